/* The one translation unit that compiles the stb image implementations (the
   OGG Vorbis decoder's is music/stb_vorbis_impl.c). */

#include "core/stb_warnings.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb_image.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

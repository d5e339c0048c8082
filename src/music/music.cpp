#include "music/music.h"

namespace qv {

int music_open(const char* /*name*/) { return 1; }
void music_stop() {}

}  // namespace qv

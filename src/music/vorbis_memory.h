#pragma once
/* Opening the OGG Vorbis decoder (stb_vorbis, compiled in
   music/stb_vorbis_impl.c with its malloc, realloc and free routed through
   this file) with its memory held in an account.

   Every block the decoder allocates while it opens a stream is counted against
   the account's budget and kept in the account. An allocation beyond the
   budget, or one the heap refuses, abandons the opening at once: the decoder
   does not go on with a null block. A failed opening is not torn down by the
   decoder (its teardown reads through tables a damaged setup header never
   allocated, and frees pointers of tables it had not filled): the account
   frees every block instead, also those the decoder would have lost. Blocks
   come zeroed. Buffers the decoder hands its caller to free()
   must not be asked for: stb_vorbis_decode_filename and
   stb_vorbis_decode_memory are not used. Needs: nothing. */
#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

struct VorbisMemoryBlock;
struct stb_vorbis;

struct VorbisMemory {
    struct VorbisMemoryBlock* blocks; /* live blocks allocated in this account */
    size_t bytes;                     /* their sizes' sum */
    size_t budget;                    /* the most the decoder may hold */
};

/* stb_vorbis_open_file over `file`, positioned at the stream's start, with the
   decoder's blocks in `memory` (empty). Null, with *error set (VORBIS_outofmem
   when the budget or the heap refused a block), when the stream cannot be
   opened; `memory` then holds nothing. The file stays open either way: the
   caller closes it after the decoder. */
struct stb_vorbis* vorbis_open_with_memory(FILE* file, struct VorbisMemory* memory, int* error);

/* Frees every block still in the account. */
void vorbis_memory_release(struct VorbisMemory* memory);

/* The decoder's malloc, realloc and free. */
void* vorbis_memory_alloc(size_t size);
void* vorbis_memory_realloc(void* block, size_t size);
void vorbis_memory_free(void* block);

#ifdef __cplusplus
}
#endif

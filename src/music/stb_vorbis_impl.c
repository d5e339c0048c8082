/* The OGG Vorbis decoder's implementation, its memory routed through
   music/vorbis_memory.h. */
#include "music/vorbis_memory.h"

#include <setjmp.h>
#include <stdalign.h>
#include <stdlib.h>
#include <string.h>
#if defined(_MSC_VER) || defined(__MINGW32__)
#include <malloc.h>
#endif

/* Each block starts with its header; the caller's bytes follow, aligned for any type. */
struct VorbisMemoryBlock {
    struct VorbisMemoryBlock* prev;
    struct VorbisMemoryBlock* next;
    struct VorbisMemory* owner;
    size_t size;
};
#define HEADER_SIZE \
    ((sizeof(struct VorbisMemoryBlock) + alignof(max_align_t) - 1) / alignof(max_align_t) * alignof(max_align_t))

/* The opening in progress on this thread: where its blocks go, and where a
   refused block sends it. */
struct Opening {
    struct VorbisMemory* memory;
    jmp_buf abandon;
};
static _Thread_local struct Opening* opening;

static void unlink_block(struct VorbisMemoryBlock* b) {
    if (b->owner == NULL) return;
    if (b->prev != NULL) {
        b->prev->next = b->next;
    } else {
        b->owner->blocks = b->next;
    }
    if (b->next != NULL) b->next->prev = b->prev;
    b->owner->bytes -= b->size;
    b->owner = NULL;
}

void vorbis_memory_release(struct VorbisMemory* memory) {
    while (memory != NULL && memory->blocks != NULL) {
        struct VorbisMemoryBlock* b = memory->blocks;
        unlink_block(b);
        free(b);
    }
}

void* vorbis_memory_alloc(size_t size) {
    struct VorbisMemory* account = opening != NULL ? opening->memory : NULL;
    const int fits = size <= (size_t)-1 - HEADER_SIZE &&
                     (account == NULL || (account->bytes <= account->budget && size <= account->budget - account->bytes));
    struct VorbisMemoryBlock* b = fits ? (struct VorbisMemoryBlock*)calloc(1, HEADER_SIZE + size) : NULL;
    if (b == NULL) {
        if (opening != NULL) longjmp(opening->abandon, 1);
        return NULL;
    }
    b->size = size;
    b->owner = account;
    if (account != NULL) {
        b->next = account->blocks;
        if (account->blocks != NULL) account->blocks->prev = b;
        account->blocks = b;
        account->bytes += size;
    }
    return (char*)b + HEADER_SIZE;
}

void vorbis_memory_free(void* block) {
    if (block == NULL) return;
    struct VorbisMemoryBlock* b = (struct VorbisMemoryBlock*)((char*)block - HEADER_SIZE);
    unlink_block(b);
    free(b);
}

void* vorbis_memory_realloc(void* block, size_t size) {
    if (block == NULL) return vorbis_memory_alloc(size);
    const struct VorbisMemoryBlock* old = (const struct VorbisMemoryBlock*)((char*)block - HEADER_SIZE);
    void* moved = vorbis_memory_alloc(size);
    if (moved == NULL) return NULL;
    memcpy(moved, block, old->size < size ? old->size : size);
    vorbis_memory_free(block);
    return moved;
}

#include "core/stb_warnings.h"

#define malloc(size) vorbis_memory_alloc(size)
#define realloc(block, size) vorbis_memory_realloc(block, size)
#define free(block) vorbis_memory_free(block)
#include <stb_vorbis.h>
#undef malloc
#undef realloc
#undef free

/* stb_vorbis_open_file (close_on_free 0, no alloc buffer), but for what a
   failed setup leaves: the decoder's own teardown (vorbis_deinit) is not run
   on it, since it reads through tables the setup never allocated (a comment
   table whose byte size wrapped to zero, for one); the account frees every
   block instead. The steps are the decoder's own: vorbis_init, the stream's
   extent, start_decoder, vorbis_alloc, vorbis_pump_first_frame. */
struct stb_vorbis* vorbis_open_with_memory(FILE* file, struct VorbisMemory* memory, int* error) {
    struct Opening here;
    struct Opening* const outer = opening;
    stb_vorbis* volatile decoder = NULL;
    here.memory = memory;
    opening = &here;
    if (setjmp(here.abandon) == 0) {
        stb_vorbis p;
        vorbis_init(&p, NULL);
        p.f = file;
        p.f_start = (uint32)ftell(file);
        fseek(file, 0, SEEK_END);
        p.stream_len = (uint32)(ftell(file) - (long)p.f_start);
        fseek(file, (long)p.f_start, SEEK_SET);
        p.close_on_free = 0;
        if (start_decoder(&p)) {
            stb_vorbis* placed = vorbis_alloc(&p);
            if (placed != NULL) {
                *placed = p;
                vorbis_pump_first_frame(placed);
                decoder = placed;
            }
        }
        if (decoder == NULL && error != NULL) *error = p.error != VORBIS__no_error ? p.error : VORBIS_outofmem;
    } else {
        /* A block was refused: nothing of the decoder is left but its blocks. */
        decoder = NULL;
        if (error != NULL) *error = VORBIS_outofmem;
    }
    opening = outer;
    if (decoder == NULL) vorbis_memory_release(memory);
    return decoder;
}

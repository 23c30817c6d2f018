// The sized allocators over block memory. Both put a 32-bit header in front of the caller's
// bytes, but the headers differ: every block goes back through the free function of the
// allocator that gave it.
//  - MAlloc/MFree serve every subsystem; the header holds the count of 64-byte blocks.
//  - rq_MAlloc/rq_MFree serve the font side and the label buffers; the header holds the byte
//    length including the header. rq_MAlloc ejects the page and tries once more when memory is
//    short, so its callers must tolerate a page end during the call.
// Memory is not cleared by either allocator.
#pragma once
#include "base/types.hpp"

// Memory for `bytes` bytes, or nullptr (also when the size cannot be represented).
void* MAlloc(U32 bytes);
// Frees memory from MAlloc; nullptr is ignored.
void MFree(void* memory);
// The 64-byte blocks that memory from MAlloc lies in: the first one's start, and (in `blocks`)
// their number. They go back as blocks (mm_RlsBlk) rather than through MFree.
U8* MBlocks(void* memory, U32* blocks);

// Memory for `bytes` bytes, or nullptr (also for a negative size or one that cannot be
// represented).
void* rq_MAlloc(S32 bytes);
// As rq_MAlloc, but never ejects the page: for memory taken while a rasteriser runs (an eject
// plays the overlay, which can print text and re-enter the front end). Freed with rq_MFree.
void* rq_TryMAlloc(S32 bytes);
// Frees memory from rq_MAlloc, to the platform's permanent region when it lies there; nullptr
// is ignored.
void rq_MFree(void* memory);

// Hands the block of memory from rq_MAlloc (its start and size in 64-byte units) to the
// platform's permanent-block hook: a record of a permanent soft font.
void rq_SetPermBlk(void* memory);

// Fill or copy n bytes in pieces of at most 32000 bytes; n <= 0 does nothing.
void rq_Memset(void* destination, U8 value, S32 n);
void rq_Memcpy(void* destination, const void* source, S32 n);

// The job arena: every piece of interpreter memory (block memory, the font ROM image, band
// images, every table that an order or a record can name) is carved from one contiguous region.
// A 32-bit address is an offset into it; 0 means none. Addresses become pointers, and pointers
// addresses, only through ar_Ptr and ar_Addr, which check that the bytes lie inside the arena.
//
// Memory is handed out in 64-byte units. Free memory is poisoned for AddressSanitizer, so a
// use after release or a read past an allocation in a sanitizer build is reported at once.
#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/types.hpp"

inline constexpr U32 kArenaUnit = 64;

// Raised by ar_Ptr/ar_Addr when an address does not name arena memory: an internal fault.
struct ArenaFault : std::logic_error {
    using std::logic_error::logic_error;
};

// Reserves the arena (address space only; pages are committed when touched). Called once per
// process before the job starts; a second call keeps the existing arena.
void ar_Create(size_t reserveBytes = size_t(1) << 30);
// Releases the whole arena; every address handed out becomes invalid.
void ar_Destroy();
bool ar_Exists();

// Where the arena lies and which arena it is: read by the inline conversions below, written by
// ar_Create, ar_Destroy and ar_Rewind alone.
struct ArenaBounds {
    U8* base = nullptr;  // offset 0 of the arena; nullptr when there is none
    size_t size = 0;     // bytes of the arena
    U32 generation = 0;  // arenas created (and rewinds) in the process
};
extern constinit ArenaBounds ArBounds;

// Counts the arenas created in the process: memory kept across jobs can tell whether it still
// belongs to the arena in use.
inline U32 ar_Generation() { return ArBounds.generation; }

// Allocates bytes rounded up to whole 64-byte units; 0 when the arena (or its limit) is full.
// The memory's content is unspecified.
U32 ar_Alloc(U32 bytes);
// Returns an allocation; bytes must be the size it was allocated with. 0 is ignored.
void ar_Free(U32 address, U32 bytes);

// As ar_Alloc, at the start of a page (the units skipped to reach it are free memory): where a
// file can be mapped by ar_LoadFile.
U32 ar_AllocPages(U32 bytes);
// Fills the allocation at address with the first bytes of the open file fd; false when the file
// is shorter. Where the allocation starts a page (ar_AllocPages, or the first allocation of an
// arena), the file's whole pages are mapped there instead of read: private and copy-on-write, so a
// write changes the arena's image only, as in a copy. The allocation is released as any other.
bool ar_LoadFile(U32 address, int fd, U32 bytes);

// A point to come back to: everything allocated so far stays, everything allocated after it is
// given up at once by ar_Rewind. For in-process harnesses that run job after job in one arena
// (the fuzz targets): what the arena holds for every job (the font ROM image) is allocated first
// and marked; each job then starts from the mark.
struct ArenaMark {
    U32 top = 0;
    size_t inUse = 0;
};
// The mark of the arena as it stands; none (top 0) when memory has been released in it.
ArenaMark ar_Mark();
// Releases every allocation made after the mark: that memory reads as zero again and is poisoned,
// as in a new arena, and the generation advances (memory kept across jobs is stale). Only the
// pages the jobs touched cost anything.
void ar_Rewind(const ArenaMark& mark);

// The arena above a point, as a step of a job left it: for an in-process harness that keeps what
// the step built and puts it back, at the same addresses, for a later job that reached the step
// with the arena as the first job had it (the fuzz targets keep the font ROM scan this way). It
// holds every byte from `from` up to the highest top since the last rewind (free memory too: its
// content is unspecified, yet a job may read it) and the allocator's state.
struct ArenaImage {
    U32 from = 0, top = 0, highest = 0;
    U32 generation = 0;  // the arena's when the image was taken
    size_t inUse = 0;
    std::vector<std::pair<U32, U32>> freeBlocks;  // offset and bytes, ascending, all above `from`
    std::vector<U8> bytes;                        // [from, highest)
    // Noted by ar_NoteChanges: the page runs [begin, end) where the bytes differ from the arena
    // the image is put back over; else every byte is put back.
    bool changesNoted = false;
    std::vector<std::pair<U32, U32>> changes;
};
// Takes the image of the arena above `from`; false (and no image) when a free block or a mapped
// file lies above `from` but starts below it, or `from` is above the top.
bool ar_TakeImage(U32 from, ArenaImage& image);
// Whether the arena stands as the image says: the same top, use and free blocks, the same bytes.
bool ar_MatchesImage(const ArenaImage& image);
// Puts the image back over the arena above its `from`: its bytes, its free blocks (poisoned again)
// and its top and use. False, with the arena left alone, when the arena holds a free block or a
// mapped file above `from`, or the image's use passes the limit.
bool ar_PutBackImage(const ArenaImage& image);
// ... and the generation the image was taken in, for a harness that puts back every state along
// with it (the states of that time name the image's memory, which is theirs again); the generation
// advances from there at the next rewind.
bool ar_PutBackImageAndGeneration(const ArenaImage& image);
// Notes in `image` the pages where its bytes differ from those of `standing` (an image above the
// same point; the arena reads zero above its highest, as after a rewind), so that putting it back
// copies those alone: it must then be put back over an arena that stands as `standing` does
// (ar_MatchesImage).
void ar_NoteChanges(ArenaImage& image, const ArenaImage& standing);

// Memory held ahead of need by its holder (a block of rows built where its image will live): the
// holder's operation gives it back when an allocation would otherwise fail, and the allocation is
// tried once more, so that holding it never changes what fails. nullptr: none.
void ar_SetReserveRelease(void (*release)());

// A cap on the bytes in use, to exercise the paths that run out of memory (0 = no cap).
void ar_SetLimit(size_t bytes);
size_t ar_InUse();
size_t ar_Reserved();

// Raises the ArenaFault of an address whose bytes do not lie in the arena.
[[noreturn]] void ar_AddressFault(U32 address);

// Checked conversions. ar_Ptr(0) is nullptr; ar_Addr(nullptr) is 0. The address check is inline:
// every row, glyph and order converts addresses, and a call each would cost more than the check.
inline U8* ar_BytePtr(U32 address, size_t bytes) {
    if (address == 0) return nullptr;
    if (!ArBounds.base || size_t(address) + bytes > ArBounds.size) [[unlikely]]
        ar_AddressFault(address);
    return ArBounds.base + address;
}
U32 ar_Addr(const void* pointer);

template <class T = U8>
inline T* ar_Ptr(U32 address, size_t bytes = sizeof(T)) {
    return reinterpret_cast<T*>(ar_BytePtr(address, bytes));
}
// Is the pointer inside the arena (no throw)?
bool ar_Contains(const void* pointer);

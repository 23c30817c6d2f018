#include "base/arena.hpp"

#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <utility>

#if defined(PCL5E_ASAN)
#include <sanitizer/asan_interface.h>

#define AR_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define AR_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define AR_POISON(p, n) ((void)(p), (void)(n))
#define AR_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

constinit ArenaBounds ArBounds;

namespace {

constexpr size_t kMaxReserve = size_t(1) << 32;  // addresses are 32 bits
constexpr U32 kPoisonStep = 16u << 20;           // untouched arena is poisoned this far ahead
constexpr size_t kRewindClearBytes = 64u << 20;  // a rewind clears this much by writing zeros

// The free lists' nodes come from spares when there are any, and a released node becomes a spare
// (up to kMaxSpareNodes of a kind): a job frees and makes free blocks by the thousand, and a node
// from the heap costs an allocation each time (under AddressSanitizer a stack trace recorded as
// well). The spares are raw memory that holds nothing of a job.
constexpr size_t kMaxSpareNodes = size_t(1) << 16;

template <class T>
struct SpareNodes {
    using value_type = T;

    SpareNodes() = default;
    template <class U>
    SpareNodes(const SpareNodes<U>&) noexcept {}

    T* allocate(size_t n) {
        static_assert(sizeof(Spare) <= sizeof(T) && alignof(Spare) <= alignof(T));  // a node holds a link
        Pool& pool = Spares();
        if (n != 1 || !pool.first) return std::allocator<T>{}.allocate(n);
        Spare* const spare = pool.first;
        pool.first = spare->next;
        --pool.count;
        return reinterpret_cast<T*>(spare);
    }
    void deallocate(T* node, size_t n) noexcept {
        Pool& pool = Spares();
        if (n != 1 || pool.count >= kMaxSpareNodes) return std::allocator<T>{}.deallocate(node, n);
        pool.first = ::new (static_cast<void*>(node)) Spare{pool.first};
        ++pool.count;
    }
    friend bool operator==(const SpareNodes&, const SpareNodes&) { return true; }

private:
    struct Spare {
        Spare* next;
    };
    struct Pool {
        Spare* first = nullptr;
        size_t count = 0;
    };
    static Pool& Spares() {
        static Pool pool;
        return pool;
    }
};

// The arena's allocator; where it lies is ArBounds.
struct Arena {
    U8* reserved = nullptr;  // the start of the address space reserved (base lies inside it)
    size_t reservedBytes = 0;
    U32 top = kArenaUnit;         // first byte never handed out; offset 0 stays unused
    U32 poisonedTo = kArenaUnit;  // [top, poisonedTo) is poisoned
    U32 highest = kArenaUnit;     // the highest top since the arena was made or rewound
    size_t inUse = 0;
    size_t limit = 0;
    // offset -> bytes, coalesced
    std::map<U32, U32, std::less<U32>, SpareNodes<std::pair<const U32, U32>>> freeByAddress;
    // (bytes, offset), for best fit
    std::set<std::pair<U32, U32>, std::less<std::pair<U32, U32>>, SpareNodes<std::pair<U32, U32>>> freeBySize;
    std::map<U32, U32> fileMapped;       // offset -> bytes of file pages mapped over the arena
    void (*releaseReserve)() = nullptr;  // see ar_SetReserveRelease
};

Arena g_arena;

// Whether a reserve was given back for an allocation that failed: it is then tried once more.
bool ReleasedReserve() {
    if (!g_arena.releaseReserve) return false;
    void (*const release)() = std::exchange(g_arena.releaseReserve, nullptr);  // no nested release
    const size_t before = g_arena.inUse;
    release();
    g_arena.releaseReserve = release;
    return g_arena.inUse < before;
}

U32 RoundToUnits(U32 bytes) { return (bytes + kArenaUnit - 1) / kArenaUnit * kArenaUnit; }

size_t PageBytes() { return size_t(sysconf(_SC_PAGESIZE)); }

// Puts plain zeroed arena memory back over the file pages mapped inside [from, to).
void UnmapFilesIn(size_t from, size_t to) {
    auto it = g_arena.fileMapped.lower_bound(U32(std::min<size_t>(from, 0xFFFFFFFFu)));
    while (it != g_arena.fileMapped.end() && it->first < to) {
        mmap(ArBounds.base + it->first, it->second, PROT_READ | PROT_WRITE,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
        it = g_arena.fileMapped.erase(it);
    }
}

void InsertFree(U32 offset, U32 bytes) {
    g_arena.freeByAddress.emplace(offset, bytes);
    g_arena.freeBySize.emplace(bytes, offset);
}

void EraseFree(std::map<U32, U32>::iterator it) {
    g_arena.freeBySize.erase({it->second, it->first});
    g_arena.freeByAddress.erase(it);
}

// The free block at `it` becomes [offset, offset + bytes): both entries are moved rather than
// erased and made again, so that a block that grows or shrinks costs no heap node.
void ReplaceFree(std::map<U32, U32>::iterator it, U32 offset, U32 bytes) {
    auto bySize = g_arena.freeBySize.extract({it->second, it->first});
    bySize.value() = {bytes, offset};
    g_arena.freeBySize.insert(std::move(bySize));
    if (it->first == offset) {
        it->second = bytes;
        return;
    }
    auto byAddress = g_arena.freeByAddress.extract(it);
    byAddress.key() = offset;
    byAddress.mapped() = bytes;
    g_arena.freeByAddress.insert(std::move(byAddress));
}

void PoisonAhead(U32 upTo) {
    if (upTo <= g_arena.poisonedTo) return;
    const size_t end = std::min<size_t>(size_t(upTo) + kPoisonStep, ArBounds.size);
    AR_POISON(ArBounds.base + g_arena.poisonedTo, end - g_arena.poisonedTo);
    g_arena.poisonedTo = U32(end);
}

U32 TakeFromFreeList(U32 bytes) {
    auto fit = g_arena.freeBySize.lower_bound({bytes, 0});
    if (fit == g_arena.freeBySize.end()) return 0;
    const auto [have, offset] = *fit;
    const auto block = g_arena.freeByAddress.find(offset);
    if (have > bytes)
        ReplaceFree(block, offset + bytes, have - bytes);
    else
        EraseFree(block);
    return offset;
}

U32 TakeFromTop(U32 bytes) {
    if (size_t(g_arena.top) + bytes > ArBounds.size) return 0;
    const U32 offset = g_arena.top;
    PoisonAhead(offset + bytes);
    g_arena.top += bytes;
    g_arena.highest = std::max(g_arena.highest, g_arena.top);
    return offset;
}

}  // namespace

void ar_Create(size_t reserveBytes) {
    if (ArBounds.base) return;
    reserveBytes = std::min(reserveBytes, kMaxReserve - kArenaUnit);
    reserveBytes = reserveBytes / kArenaUnit * kArenaUnit;
    // One page more than asked, the arena placed in it so that its first allocation (offset one
    // unit) starts a page: a file mapped there (the font ROM) keeps the address a copy would have.
    const size_t page = PageBytes();
    void* p = mmap(nullptr, reserveBytes + page, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::runtime_error("cannot reserve the job arena");
    g_arena = Arena{};
    ++ArBounds.generation;
    g_arena.reserved = static_cast<U8*>(p);
    g_arena.reservedBytes = reserveBytes + page;
    ArBounds.base = g_arena.reserved + page - kArenaUnit;
    ArBounds.size = reserveBytes;
    AR_POISON(ArBounds.base, kArenaUnit);
}

void ar_Destroy() {
    if (!ArBounds.base) return;
    AR_UNPOISON(ArBounds.base, g_arena.poisonedTo);
    munmap(g_arena.reserved, g_arena.reservedBytes);
    g_arena = Arena{};
    ArBounds.base = nullptr;
    ArBounds.size = 0;
}

bool ar_Exists() { return ArBounds.base != nullptr; }

namespace {

U32 Allocate(U32 bytes) {
    if (bytes == 0) bytes = 1;
    if (bytes > 0xFFFFFFFFu - kArenaUnit) return 0;
    bytes = RoundToUnits(bytes);
    if (g_arena.limit && g_arena.inUse + bytes > g_arena.limit) return 0;
    U32 offset = TakeFromFreeList(bytes);
    if (!offset) offset = TakeFromTop(bytes);
    if (!offset) return 0;
    g_arena.inUse += bytes;
    AR_UNPOISON(ArBounds.base + offset, bytes);
    return offset;
}

U32 AllocatePages(U32 bytes) {
    if (bytes == 0) bytes = 1;
    if (bytes > 0xFFFFFFFFu - kArenaUnit) return 0;
    bytes = RoundToUnits(bytes);
    if (g_arena.limit && g_arena.inUse + bytes > g_arena.limit) return 0;
    const size_t page = PageBytes();
    const uintptr_t top = reinterpret_cast<uintptr_t>(ArBounds.base) + g_arena.top;
    const size_t gap = (page - top % page) % page;
    if (size_t(g_arena.top) + gap + bytes > ArBounds.size) return 0;
    const U32 offset = TakeFromTop(U32(gap + bytes));
    if (!offset) return 0;
    if (gap) InsertFree(offset, U32(gap));  // the units before the page serve smaller requests
    g_arena.inUse += bytes;
    AR_UNPOISON(ArBounds.base + offset + gap, bytes);
    return U32(offset + gap);
}

}  // namespace

U32 ar_Alloc(U32 bytes) {
    if (!ArBounds.base) ar_Create();
    const U32 offset = Allocate(bytes);
    return offset || !ReleasedReserve() ? offset : Allocate(bytes);
}

U32 ar_AllocPages(U32 bytes) {
    if (!ArBounds.base) ar_Create();
    const U32 offset = AllocatePages(bytes);
    return offset || !ReleasedReserve() ? offset : AllocatePages(bytes);
}

void ar_SetReserveRelease(void (*release)()) { g_arena.releaseReserve = release; }

void ar_Free(U32 address, U32 bytes) {
    if (address == 0) return;
    if (bytes == 0) bytes = 1;
    bytes = RoundToUnits(bytes);
    if (address % kArenaUnit || size_t(address) + bytes > g_arena.top)
        throw ArenaFault("ar_Free: " + std::to_string(address) + " is not an arena block");
    UnmapFilesIn(address, size_t(address) + bytes);
    AR_POISON(ArBounds.base + address, bytes);
    g_arena.inUse -= std::min<size_t>(bytes, g_arena.inUse);

    U32 start = address, length = bytes;
    const auto none = g_arena.freeByAddress.end();
    auto next = g_arena.freeByAddress.lower_bound(address);
    if (next != none && next->first < address + bytes)
        throw ArenaFault("ar_Free: block " + std::to_string(address) + " released twice");
    auto merged = none;  // a free neighbour the block joins
    if (next != g_arena.freeByAddress.begin()) {
        auto prev = std::prev(next);
        if (prev->first + prev->second > address)
            throw ArenaFault("ar_Free: block " + std::to_string(address) + " released twice");
        if (prev->first + prev->second == address) {
            start = prev->first;
            length += prev->second;
            merged = prev;
        }
    }
    if (next != none && next->first == address + bytes) {
        length += next->second;
        if (merged == none) {
            merged = next;
        } else {
            EraseFree(next);
        }
    }
    if (start + length == g_arena.top) {  // give the tail back to the untouched top
        if (merged != none) EraseFree(merged);
        g_arena.top = start;
        return;
    }
    if (merged != none) {
        ReplaceFree(merged, start, length);
    } else {
        InsertFree(start, length);
    }
}

ArenaMark ar_Mark() {
    if (!ArBounds.base || !g_arena.freeByAddress.empty()) return {};
    return {g_arena.top, g_arena.inUse};
}

void ar_Rewind(const ArenaMark& mark) {
    if (!ArBounds.base || mark.top < kArenaUnit || mark.top > g_arena.top)
        throw ArenaFault("ar_Rewind: no such mark");
    g_arena.freeByAddress.clear();
    g_arena.freeBySize.clear();
    // The memory handed out since the mark back to zero: written over where the next job will
    // most likely use it again (a page given back costs a fault when it is touched again), the
    // pages beyond that given back. Above the highest top nothing was touched: it is zero, and
    // still poisoned.
    const size_t page = PageBytes();
    const size_t from = mark.top, to = g_arena.highest;
    const uintptr_t origin = reinterpret_cast<uintptr_t>(ArBounds.base);
    const size_t cleared = std::min(to, (origin + from + kRewindClearBytes) / page * page - origin);
    UnmapFilesIn(from, to);
    AR_UNPOISON(ArBounds.base + from, to - from);
    std::memset(ArBounds.base + from, 0, cleared - from);
    if (to > cleared) madvise(ArBounds.base + cleared, to - cleared, MADV_DONTNEED);
    AR_POISON(ArBounds.base + from, to - from);
    g_arena.top = g_arena.highest = mark.top;
    g_arena.inUse = mark.inUse;
    ++ArBounds.generation;
}

bool ar_LoadFile(U32 address, int fd, U32 bytes) {
    U8* const at = ar_BytePtr(address, bytes);
    if (!at) return bytes == 0;
    const size_t page = PageBytes();
    size_t loaded = 0;
    if (reinterpret_cast<uintptr_t>(at) % page == 0 && !g_arena.fileMapped.count(address)) {
        const size_t whole = bytes / page * page;
        if (whole && mmap(at, whole, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0) != MAP_FAILED) {
            g_arena.fileMapped.emplace(address, U32(whole));
            loaded = whole;
        } else if (whole) {  // a failed fixed mapping may have taken the arena pages away
            mmap(at, whole, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED,
                 -1, 0);
        }
    }
    while (loaded < bytes) {
        const ssize_t got = pread(fd, at + loaded, bytes - loaded, off_t(loaded));
        if (got <= 0) return false;
        loaded += size_t(got);
    }
    return true;
}

namespace {

// Whether the allocator's state can be cut at `from`: no free block runs across it and no file is
// mapped above it.
bool CutAt(U32 from) {
    auto after = g_arena.freeByAddress.lower_bound(from);
    if (after != g_arena.freeByAddress.begin() && std::prev(after)->first + std::prev(after)->second > from)
        return false;
    for (const auto& [offset, bytes] : g_arena.fileMapped)
        if (offset + bytes > from) return false;
    return true;
}

// Poisons what the allocator does not hand out in [from, to): the free blocks and the top.
void PoisonUnused(U32 from, U32 to) {
    for (auto it = g_arena.freeByAddress.lower_bound(from); it != g_arena.freeByAddress.end() && it->first < to; ++it)
        AR_POISON(ArBounds.base + it->first, it->second);
    if (g_arena.top < to) AR_POISON(ArBounds.base + g_arena.top, to - g_arena.top);
}

}  // namespace

bool ar_TakeImage(U32 from, ArenaImage& image) {
    if (!ArBounds.base || from < kArenaUnit || from > g_arena.top || !CutAt(from)) return false;
    image.from = from;
    image.top = g_arena.top;
    image.highest = std::max(g_arena.highest, g_arena.top);
    image.inUse = g_arena.inUse;
    image.generation = ArBounds.generation;
    image.changesNoted = false;
    image.changes.clear();
    image.freeBlocks.assign(g_arena.freeByAddress.lower_bound(from), g_arena.freeByAddress.end());
    AR_UNPOISON(ArBounds.base + from, image.highest - from);
    image.bytes.assign(ArBounds.base + from, ArBounds.base + image.highest);
    PoisonUnused(from, image.highest);
    return true;
}

bool ar_MatchesImage(const ArenaImage& image) {
    if (!ArBounds.base || g_arena.top != image.top || std::max(g_arena.highest, g_arena.top) != image.highest ||
        g_arena.inUse != image.inUse)
        return false;
    if (!CutAt(image.from)) return false;
    const auto it = g_arena.freeByAddress.lower_bound(image.from);
    if (size_t(std::distance(it, g_arena.freeByAddress.end())) != image.freeBlocks.size() ||
        !std::equal(image.freeBlocks.begin(), image.freeBlocks.end(), it,
                    [](const std::pair<U32, U32>& a, const std::pair<const U32, U32>& b) {
                        return a.first == b.first && a.second == b.second;
                    }))
        return false;
    AR_UNPOISON(ArBounds.base + image.from, image.highest - image.from);
    const bool same =
        image.bytes.empty() || std::memcmp(ArBounds.base + image.from, image.bytes.data(), image.bytes.size()) == 0;
    PoisonUnused(image.from, image.highest);
    return same;
}

bool ar_PutBackImage(const ArenaImage& image) {
    if (!ArBounds.base || image.from < kArenaUnit || image.highest > ArBounds.size || !CutAt(image.from) ||
        (g_arena.limit && image.inUse > g_arena.limit))
        return false;
    const U32 to = std::max(image.highest, g_arena.highest);
    PoisonAhead(to);
    AR_UNPOISON(ArBounds.base + image.from, to - image.from);
    if (!image.changesNoted) {
        if (!image.bytes.empty()) std::memcpy(ArBounds.base + image.from, image.bytes.data(), image.bytes.size());
    } else {
        for (const auto& [begin, end] : image.changes)
            std::memcpy(ArBounds.base + begin, image.bytes.data() + (begin - image.from), end - begin);
    }
    // Above the image's bytes the arena was never handed out in the job the image came from.
    std::memset(ArBounds.base + image.highest, 0, to - image.highest);
    for (auto it = g_arena.freeByAddress.lower_bound(image.from); it != g_arena.freeByAddress.end();)
        EraseFree(it++);
    for (const auto& [offset, bytes] : image.freeBlocks) InsertFree(offset, bytes);
    g_arena.top = image.top;
    g_arena.highest = image.highest;
    g_arena.inUse = image.inUse;
    PoisonUnused(image.from, to);
    return true;
}

void ar_NoteChanges(ArenaImage& image, const ArenaImage& standing) {
    image.changes.clear();
    image.changesNoted = standing.from == image.from;
    if (!image.changesNoted) return;
    const size_t page = PageBytes();
    const size_t count = image.bytes.size();
    for (size_t at = 0; at < count; at += page) {
        const size_t length = std::min(page, count - at);
        const size_t known = at < standing.bytes.size() ? std::min(length, standing.bytes.size() - at) : 0;
        const U8* now = image.bytes.data() + at;
        bool same = known == 0 || std::memcmp(now, standing.bytes.data() + at, known) == 0;
        for (size_t i = known; same && i < length; ++i) same = now[i] == 0;
        if (same) continue;
        const U32 begin = U32(image.from + at), end = U32(image.from + at + length);
        if (!image.changes.empty() && image.changes.back().second == begin)
            image.changes.back().second = end;
        else
            image.changes.emplace_back(begin, end);
    }
}

bool ar_PutBackImageAndGeneration(const ArenaImage& image) {
    if (!ar_PutBackImage(image)) return false;
    ArBounds.generation = image.generation;
    return true;
}

void ar_SetLimit(size_t bytes) { g_arena.limit = bytes; }
size_t ar_InUse() { return g_arena.inUse; }
size_t ar_Reserved() { return ArBounds.size; }

void ar_AddressFault(U32 address) {
    throw ArenaFault("address " + std::to_string(address) + " is outside the job arena");
}

bool ar_Contains(const void* pointer) {
    const U8* p = static_cast<const U8*>(pointer);
    return ArBounds.base && p >= ArBounds.base + kArenaUnit && p < ArBounds.base + ArBounds.size;
}

U32 ar_Addr(const void* pointer) {
    if (pointer == nullptr) return 0;
    if (!ar_Contains(pointer)) throw ArenaFault("pointer is outside the job arena");
    return U32(static_cast<const U8*>(pointer) - ArBounds.base);
}

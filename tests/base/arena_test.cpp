#include "base/arena.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

class ArenaTest : public ::testing::Test {
protected:
    void SetUp() override { ar_Create(size_t(64) << 20); }
    void TearDown() override {
        ar_SetLimit(0);
        ar_Destroy();
    }
};

TEST_F(ArenaTest, AddressesAreUnitAlignedNonZeroOffsets) {
    const U32 a = ar_Alloc(1);
    const U32 b = ar_Alloc(65);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(a % kArenaUnit, 0u);
    EXPECT_EQ(b % kArenaUnit, 0u);
    EXPECT_GE(b, a + 64);
    EXPECT_EQ(ar_InUse(), 64u + 128u);
    EXPECT_EQ(ar_Addr(ar_Ptr(b)), b);
    EXPECT_EQ(ar_Ptr(0u), nullptr);
    EXPECT_EQ(ar_Addr(nullptr), 0u);
}

TEST_F(ArenaTest, CheckedConversionsRefuseForeignMemory) {
    int local = 0;
    EXPECT_THROW(ar_Addr(&local), ArenaFault);
    EXPECT_THROW(ar_Ptr(U32(ar_Reserved() - 2), 4), ArenaFault);
}

TEST_F(ArenaTest, FreedMemoryIsReusedAndAccountingReturnsToStart) {
    const size_t start = ar_InUse();
    std::mt19937 rng(7);
    std::vector<std::pair<U32, U32>> live;
    for (int round = 0; round < 5000; ++round) {
        if (live.empty() || rng() % 3) {
            const U32 bytes = 1 + rng() % 9000;
            const U32 a = ar_Alloc(bytes);
            ASSERT_NE(a, 0u);
            std::memset(ar_Ptr(a, bytes), 0x5A, bytes);
            live.emplace_back(a, bytes);
        } else {
            const size_t i = rng() % live.size();
            ar_Free(live[i].first, live[i].second);
            live.erase(live.begin() + long(i));
        }
    }
    for (auto [a, n] : live) ar_Free(a, n);
    EXPECT_EQ(ar_InUse(), start);
    // Everything coalesced: one block of almost the whole arena fits again.
    EXPECT_NE(ar_Alloc(U32(ar_Reserved() / 2)), 0u);
}

// Allocation is best fit over coalesced free blocks (the smallest that holds the request, the
// lowest of equal ones), a block freed next to the top gives the top back: checked against a
// plain list of free blocks on random allocations and releases.
TEST_F(ArenaTest, AllocationFollowsBestFitOverCoalescedBlocks) {
    struct Model {
        std::vector<std::pair<U32, U32>> free;  // (offset, bytes), by offset, coalesced
        U32 top = 0;
        U32 Alloc(U32 bytes) {
            auto best = free.end();
            for (auto it = free.begin(); it != free.end(); ++it)
                if (it->second >= bytes && (best == free.end() || it->second < best->second)) best = it;
            if (best == free.end()) {
                top += bytes;
                return top - bytes;
            }
            const U32 offset = best->first;
            if (best->second == bytes) {
                free.erase(best);
            } else {
                *best = {offset + bytes, best->second - bytes};
            }
            return offset;
        }
        void Free(U32 offset, U32 bytes) {
            auto it = free.insert(std::lower_bound(free.begin(), free.end(), std::make_pair(offset, 0u)),
                                  {offset, bytes});
            if (it + 1 != free.end() && it->first + it->second == (it + 1)->first) {
                it->second += (it + 1)->second;
                free.erase(it + 1);
            }
            if (it != free.begin() && (it - 1)->first + (it - 1)->second == it->first) {
                (it - 1)->second += it->second;
                it = free.erase(it) - 1;
            }
            if (it->first + it->second == top) {
                top = it->first;
                free.erase(it);
            }
        }
    };
    const U32 first = ar_Alloc(1);
    ar_Free(first, 1);  // the arena is empty: the model's top is the arena's
    Model model{{}, first};
    std::mt19937 rng(11);
    std::vector<std::pair<U32, U32>> live;
    for (int round = 0; round < 4000; ++round) {
        if (live.empty() || rng() % 5 < 3) {
            const U32 bytes = (1 + rng() % (rng() % 4 ? 40 : 400)) * kArenaUnit;
            const U32 a = ar_Alloc(bytes - U32(rng() % kArenaUnit));  // rounded up to the same units
            ASSERT_EQ(a, model.Alloc(bytes)) << "round " << round;
            live.emplace_back(a, bytes);
        } else {
            const size_t i = rng() % live.size();
            ar_Free(live[i].first, live[i].second);
            model.Free(live[i].first, live[i].second);
            live.erase(live.begin() + long(i));
        }
    }
    EXPECT_EQ(ar_Alloc(kArenaUnit), model.Alloc(kArenaUnit));
}

TEST_F(ArenaTest, LimitRefusesAndDoubleReleaseIsAFault) {
    ar_SetLimit(4096);
    const U32 a = ar_Alloc(4096);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(ar_Alloc(64), 0u);
    ar_Free(a, 4096);
    EXPECT_THROW(ar_Free(a, 4096), ArenaFault);
}

}  // namespace

// A rewind gives back everything allocated after the mark as a new arena would hold it: zero,
// handed out again from the same place, the count of bytes in use as at the mark, and a new
// generation; what lies below the mark stays as it was.
TEST_F(ArenaTest, ARewindGivesBackWhatFollowsTheMark) {
    ar_Destroy();
    ar_Create(size_t(256) << 20);
    const U32 kept = ar_Alloc(100);
    std::memset(ar_Ptr(kept, 100), 0x5A, 100);
    const ArenaMark mark = ar_Mark();
    ASSERT_NE(mark.top, 0u);
    const size_t inUse = ar_InUse();
    const U32 generation = ar_Generation();
    for (int round = 0; round < 2; ++round) {
        const U32 small = ar_Alloc(64), large = ar_Alloc(U32(80) << 20);  // past the part cleared by writing
        ASSERT_NE(large, 0u);
        std::memset(ar_Ptr(small, 64), 0xFF, 64);
        std::memset(ar_Ptr(large, size_t(80) << 20), 0xFF, size_t(80) << 20);
        ar_Free(small, 64);  // a free list the rewind forgets
        ar_Rewind(mark);
        EXPECT_EQ(ar_InUse(), inUse);
        EXPECT_NE(ar_Generation(), generation);
        const U32 again = ar_Alloc(U32(80) << 20);
        EXPECT_EQ(again, mark.top);
        const U8* p = ar_Ptr(again, size_t(80) << 20);
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[(size_t(80) << 20) - 1], 0);
        ar_Rewind(mark);
    }
    EXPECT_EQ(ar_Ptr(kept, 100)[99], 0x5A);
    const U32 hole = ar_Alloc(64);
    ar_Alloc(64);
    ar_Free(hole, 64);
    EXPECT_EQ(ar_Mark().top, 0u);  // memory released below the top: no mark to take
}

// An image of what a step of a job left, put back over an arena rewound and brought to where the
// step began, stands as the step left it: its bytes (whole, or only the pages noted as changed
// since the step began), its free blocks, its top and use; put back with its generation, the
// arena counts as the one the image was taken in. The image of the start is one with memory,
// and one without (nothing allocated yet).
TEST_F(ArenaTest, AnImagePutBackStandsAsTheStepLeftIt) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const ArenaMark mark = ar_Mark();
    ASSERT_NE(mark.top, 0u);
    // The step's start: nothing, or a block of its own.
    const auto start = [&](bool withBlock) {
        if (!withBlock) return;
        const U32 block = ar_Alloc(U32(3 * page));
        std::memset(ar_Ptr(block, 3 * page), 0x11, 3 * page);
    };
    // The step: a block written on one page only, a large block left zero, one freed between.
    const auto step = [&] {
        const U32 written = ar_Alloc(U32(2 * page)), freed = ar_Alloc(64), zero = ar_Alloc(U32(8 * page));
        ar_Ptr(written, 2 * page)[page + 5] = 0x77;
        ar_Free(freed, 64);
        ASSERT_NE(zero, 0u);
    };
    for (const bool withBlock : {false, true})
        for (const bool noted : {false, true}) {
            SCOPED_TRACE(testing::Message() << "start with a block " << withBlock << ", changes noted " << noted);
            ar_Rewind(mark);
            start(withBlock);
            ArenaImage before, after;
            ASSERT_TRUE(ar_TakeImage(mark.top, before));
            step();
            ASSERT_TRUE(ar_TakeImage(mark.top, after));
            const U32 generation = ar_Generation();
            if (noted) {
                ar_NoteChanges(after, before);
                EXPECT_TRUE(after.changesNoted);
                EXPECT_EQ(after.changes.size(), 1u);  // the one page written
            }
            ar_Rewind(mark);
            start(withBlock);
            ASSERT_TRUE(ar_MatchesImage(before));
            EXPECT_NE(ar_Generation(), generation);
            ASSERT_TRUE(ar_PutBackImageAndGeneration(after));
            EXPECT_TRUE(ar_MatchesImage(after));
            EXPECT_EQ(ar_Generation(), generation);
            EXPECT_EQ(ar_InUse(), after.inUse);
            // The freed block is handed out again, as it would be after the step.
            EXPECT_EQ(ar_Alloc(64), after.freeBlocks.front().first);
        }
}

// A file loaded into the arena reads as its bytes wherever the allocation lies (mapped where it
// starts a page, as the first allocation does, read elsewhere); a write changes the arena's image
// only; released, or given back by a rewind, the memory is plain arena memory again (zero after a
// rewind); a file shorter than the allocation is refused.
TEST_F(ArenaTest, AFileLoadsAsACopyWouldWhereverItLies) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<U8> bytes(3 * page + 100);
    std::mt19937 rng(3);
    for (U8& b : bytes) b = U8(rng());
    char path[] = "/tmp/arena_fileXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    unlink(path);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    const U32 size = U32(bytes.size());

    const ArenaMark mark = ar_Mark();
    const U32 first = ar_Alloc(size);
    EXPECT_EQ(first, kArenaUnit);  // the arena's first address, as a copy would have it
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ar_Ptr(first)) % page, 0u);
    const U32 second = ar_Alloc(size);  // not on a page
    const U32 paged = ar_AllocPages(size);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ar_Ptr(paged)) % page, 0u);
    EXPECT_EQ(ar_Alloc(64), second + ((size + 63) & ~63u));  // the units skipped are free memory
    for (U32 at : {first, second, paged}) {
        ASSERT_TRUE(ar_LoadFile(at, fd, size));
        EXPECT_EQ(std::memcmp(ar_Ptr(at, size), bytes.data(), size), 0);
    }
    const U32 next = ar_Alloc(64);  // shares the image's last page: writable
    std::memset(ar_Ptr(next, 64), 0x11, 64);
    ar_Ptr(first, size)[5] ^= 0xFF;
    ar_Ptr(first, size)[size - 1] ^= 0xFF;
    U8 inFile[6] = {};
    ASSERT_EQ(pread(fd, inFile, 6, 0), 6);
    EXPECT_EQ(inFile[5], bytes[5]);

    EXPECT_FALSE(ar_LoadFile(ar_Alloc(size + 1), fd, size + 1));
    ar_Free(second, size);
    ar_Free(paged, size);
    ar_Rewind(mark);
    const U32 again = ar_Alloc(size);
    EXPECT_EQ(again, first);
    const U8* p = ar_Ptr(again, size);
    EXPECT_TRUE(std::all_of(p, p + size, [](U8 b) { return b == 0; }));
    std::memset(ar_Ptr(again, size), 0x22, size);  // anonymous memory again, writable
    close(fd);
}

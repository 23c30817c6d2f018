// The sized allocators: block counts, the page eject and retry, and frees that return exactly
// what was taken.
#include <gtest/gtest.h>

#include "base/arena.hpp"
#include "base/kcall.hpp"
#include "base/rq_alloc.hpp"
#include "support/kc_script.hpp"

namespace {

class SizedAllocators : public ::testing::Test {
protected:
    // Each test gets an arena and a platform script of its own, so the script's counters start
    // afresh.
    void SetUp() override {
        ar_Create();
        kc.Install();
    }
    KcScript kc;
};

TEST_F(SizedAllocators, BlockCountsIncludeTheHeader) {
    struct Case {
        U32 bytes;
        size_t units;
    };
    // The sizes sit on both sides of a unit boundary and show a header of 4 bytes: 60 + 4 = 64 is
    // one unit, 61 + 4 = 65 is two, 124 + 4 = 128 is still two.
    for (const Case c : {Case{0, 1}, Case{60, 1}, Case{61, 2}, Case{124, 2}, Case{125, 3}}) {
        const size_t before = ar_InUse();
        void* m = MAlloc(c.bytes);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(ar_InUse() - before, c.units * kArenaUnit) << c.bytes;
        MFree(m);
        EXPECT_EQ(ar_InUse(), before) << c.bytes;

        void* r = rq_MAlloc(S32(c.bytes));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(ar_InUse() - before, c.units * kArenaUnit) << c.bytes;
        rq_MFree(r);
        EXPECT_EQ(ar_InUse(), before) << c.bytes;
    }
    MFree(nullptr);
    rq_MFree(nullptr);
}

TEST_F(SizedAllocators, SizesThatCannotBeRepresentedAreRefused) {
    EXPECT_EQ(MAlloc(0xFFFFFFFF), nullptr);
    // Here adding the header still fits 32 bits, but rounding 0xFFFFFFC4 up to a whole unit does
    // not. With 0xFFFFFFFF the header alone already wraps, to 3.
    EXPECT_EQ(MAlloc(0xFFFFFFC0), nullptr);
    EXPECT_EQ(rq_MAlloc(-1), nullptr);
    // The refusal has to come before the platform is asked for a block.
    EXPECT_EQ(kc.blockRequests, 0);
}

TEST_F(SizedAllocators, ExhaustedPlatformWithAnEmptyPageEjectsNothing) {
    // Holding a block keeps the limit set below from being 0, the value used afterwards to lift
    // it.
    void* held = rq_MAlloc(10);
    ASSERT_NE(held, nullptr);
    kc.blockRequests = 0;
    ar_SetLimit(ar_InUse());
    EXPECT_EQ(rq_MAlloc(100), nullptr);
    EXPECT_EQ(kc.pagesCheckedIn, 0);
    // At least two requests mean that the allocator tried again after the first failure, even
    // though there was no page to eject.
    EXPECT_GE(kc.blockRequests, 2);
    EXPECT_EQ(MAlloc(100), nullptr);
    ar_SetLimit(0);
    rq_MFree(held);
}

TEST_F(SizedAllocators, FillAndCopyInPieces) {
    // More than 16 bits can count, so a length cut to 16 bits would leave the last byte checked
    // below unwritten.
    const S32 n = 70000;
    U8* a = static_cast<U8*>(rq_MAlloc(n));
    U8* b = static_cast<U8*>(rq_MAlloc(n));
    ASSERT_TRUE(a && b);
    rq_Memset(a, 0x5A, n);
    rq_Memcpy(b, a, n);
    EXPECT_EQ(b[0], 0x5A);
    EXPECT_EQ(b[32000], 0x5A);
    EXPECT_EQ(b[n - 1], 0x5A);
    rq_Memset(a, 0, 0);
    // Zero and negative lengths must write nothing; taken as unsigned, -5 would be almost 4 GB.
    rq_Memset(a, 0, -5);
    EXPECT_EQ(a[0], 0x5A);
    rq_MFree(a);
    rq_MFree(b);
}

}  // namespace

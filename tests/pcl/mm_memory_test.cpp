#include "pcl/mm_memory.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>

#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "pcl/crp_eject.hpp"
#include "support/kc_script.hpp"

namespace {

void* gPageMemory = nullptr;  // what the page being built holds
bool gEjectFrees = false;

class BlockMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ar_Create(size_t(64) << 20);
        kc_.Install();
        // The page eject gives the page's memory back.
        kc_.onPageCheckIn = [] {
            SbBandstore.sb__DataExist = 0;
            if (gEjectFrees) mm_RlsBlk(gPageMemory, 4);
        };
        gEjectFrees = false;
        SbBandstore.sb__DataExist = 0;
        // As power-up does, before memory runs short: the page's records and band list.
        crp_AllocPageRecords();
        sb_ResetJobState();
        sb_Initial();
        kc_.blockRequests = 0;
    }
    void TearDown() override {
        ar_SetLimit(0);
        ar_Destroy();
    }
    KcScript kc_;
};

TEST_F(BlockMemoryTest, RequestThatSucceedsAtOnce) {
    void* memory = mm_ReqBlk(4);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(MmMemory.CheckOverflow, 0);
    EXPECT_EQ(kc_.blockRequests, 1);
    mm_RlsBlk(memory, 4);
    mm_RlsBlk(nullptr, 4);
}

TEST_F(BlockMemoryTest, ShortageEjectsThePageAndRetriesOnce) {
    struct Case {
        const char* what;
        bool pageHasMarks;
        bool ejectFrees;
        bool served;
        int ejects;
    };
    const Case kCases[] = {
        {"the page's memory comes back", true, true, true, 1},
        {"the page frees nothing", true, false, false, 1},
        {"empty page: nothing to eject", false, false, false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        kc_.pagesCheckedIn = 0;
        ar_SetLimit(0);
        sb_Initial();  // a fresh page with its band list
        ar_SetLimit(ar_InUse() + 4 * kArenaUnit);
        gPageMemory = mm_ReqBlk(4);
        ASSERT_NE(gPageMemory, nullptr);
        SbBandstore.sb__DataExist = c.pageHasMarks;
        gEjectFrees = c.ejectFrees;
        const int before = kc_.blockRequests;

        void* memory = mm_ReqBlk(1);
        EXPECT_EQ(memory != nullptr, c.served);
        EXPECT_EQ(MmMemory.CheckOverflow, 1);
        // The request and its retry; the page end may ask for the next page's band list between.
        EXPECT_GE(kc_.blockRequests - before, 2);
        EXPECT_EQ(kc_.pagesCheckedIn, c.ejects);
        mm_RlsBlk(memory, 1);
        if (!c.ejectFrees) mm_RlsBlk(gPageMemory, 4);
    }
}

TEST_F(BlockMemoryTest, MemoryQueriesAndClearing) {
    EXPECT_EQ(GetFreeMem(), 0u);
    EXPECT_EQ(Req_SysRamEnd(), 0xFFFF0000u);
    U32 words[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(hw_ClrMemory(words, 4), static_cast<void*>(words + 4));
    EXPECT_EQ(words[0] | words[1] | words[2] | words[3], 0u);
    EXPECT_EQ(words[4], 5u);
}

}  // namespace

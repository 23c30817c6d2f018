// The raster-fill store: RF on bytes of a test in its three forms, the copies turned for the
// page's rotation, and the lifetime of copies that pages still use after a pattern was cleared.
#include "hpgl/rf_store.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/arena.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "base/uev.hpp"
#include "graphics/color_commands.hpp"
#include "host/kc_table.hpp"
#include "hpgl/cpc_color.hpp"
#include "hpgl/cpi_params.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/rj_round.hpp"
#include "support/hpgl_input.hpp"
#include "support/kc_double.hpp"

namespace {

// Runs RF right after its dispatch on the given parameter bytes.
void RF(const std::string& bytes) {
    testsupport::FeedAfterDispatch(bytes + ";");
    CpiParams.cpi_ScanChar1 = 'R';
    CpiParams.cpi_ScanChar2 = 'F';
    cpi_RF_cmd();
}

const RFTrashNode& NodeAt(U32 address) { return *ar_Ptr<RFTrashNode>(address); }

// The pixels of a turned 1-bit copy, row after row, as '0' and '1'.
std::string Bits(U32 node) {
    if (!node) return "none";
    const RFTrashNode& n = NodeAt(node);
    const U8* image = ar_Ptr(n.image, 1);
    std::string s;
    for (U32 i = 0; i < U32(n.width) * n.height; ++i) s += char('0' + ((image[i / 8] >> (7 - i % 8)) & 1));
    return s;
}
std::string Greys(U32 node) {
    const RFTrashNode& n = NodeAt(node);
    const U8* image = ar_Ptr(n.image, 1);
    std::string s;
    for (U32 i = 0; i < U32(n.width) * n.height; ++i) s += std::to_string(image[i]) + " ";
    return s;
}

// RF of slot 1 with n pixels of pen 1 in one row.
std::string Ones(int n) {
    std::string s = "1," + std::to_string(n) + ",1";
    for (int i = 0; i < n; ++i) s += ",1";
    return s;
}

class RfStore : public ::testing::Test {
protected:
    KcDouble kc;
    U32 checkIns = 0, completed = 0;
    void SetUp() override {
        ar_Create(size_t(256) << 20);
        kc.Override(KcMiscel::GetCheckInCount, [this](KcArg, KcArg, KcArg, KcArg, KcArg) { return KcArg(checkIns); })
            .Override(KcMiscel::GetCompleteCount,
                      [this](KcArg, KcArg, KcArg, KcArg, KcArg) { return KcArg(completed); });
        kc.Install();
        std::memset(UevRecord.stUEV, 0, sizeof UevRecord.stUEV);
        UevRecord.pstUEV = UevRecord.stUEV;
        McVar = {};
        HpglDb = {};
        KcTable.ul_remain_mem = 0;
    }
    void TearDown() override { cpi_RFdef(); }
};

TEST_F(RfStore, CommandForms) {
    struct Case {
        const char* what;
        std::string before, rf;
        U16 width, height;
        std::string bits;  // of slot 1 at 0 degrees
    };
    const Case kCases[] = {
        {"3 x 2 given four values: the last two stay white", "", "1,3,2,1,0,1,1", 3, 2, "101100"},
        {"a pen above 0 is 1; fractions round at one half", "", "1,2,2,5,0,0.5,0.4", 2, 2, "1010"},
        {"more than 32 pixels span words", "", Ones(33), 33, 1, std::string(33, '1')},
        {"a width of 5000 is stored as 4096", "", "1,5000,1", 4096, 1, std::string(4096, '0')},
        {"index 0 is ignored", "1,2,1,1,1", "0,2,2,1,1,1,1", 2, 1, "11"},
        {"index 17 is ignored", "1,2,1,1,1", "17,2,2,1,1,1,1", 2, 1, "11"},
        {"a width of 0 is ignored", "1,2,1,1,1", "1,0,2", 2, 1, "11"},
        {"the index alone clears the slot", "1,2,1,1,1", "1", 0, 0, "none"},
        {"index and width alone clear the slot", "1,2,1,1,1", "1,4", 0, 0, "none"},
        {"no parameters clear every slot", "1,2,1,1,1", "", 0, 0, "none"},
        {"another slot is left alone", "1,2,1,1,1", "2,1,1,1", 2, 1, "11"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        cpi_RFdef();
        if (!c.before.empty()) RF(c.before);
        RF(c.rf);
        EXPECT_EQ(::RfStore.cpi_RFwidth[0], c.width);
        EXPECT_EQ(::RfStore.cpi_RFheight[0], c.height);
        EXPECT_EQ(Bits(rf_getRFptr(0, 0)), c.bits);
    }
}

TEST_F(RfStore, TurnedCopiesFollowTheRotationTable) {
    // 5 x 3, no symmetry: rows 11000, 00101, 10011.
    RF("1,5,3,1,1,0,0,0,0,0,1,0,1,1,0,0,1,1");
    const std::string src = "110000010110011";
    auto at = [&](U32 x, U32 y) { return src[y * 5 + x]; };
    struct Turn {
        S16 angle;
        U16 w, h;
    };
    for (const Turn t : {Turn{0, 5, 3}, Turn{90, 3, 5}, Turn{180, 5, 3}, Turn{270, 3, 5}}) {
        SCOPED_TRACE(t.angle);
        std::string expected;
        for (U32 y = 0; y < t.h; ++y)
            for (U32 x = 0; x < t.w; ++x) {
                switch (t.angle) {
                    case 90: expected += at(5 - 1 - y, x); break;
                    case 180: expected += at(5 - 1 - x, 3 - 1 - y); break;
                    case 270: expected += at(y, 3 - 1 - x); break;
                    default: expected += at(x, y); break;
                }
            }
        const U32 node = rf_getRFptr(0, t.angle);
        EXPECT_EQ(NodeAt(node).width, t.w);
        EXPECT_EQ(NodeAt(node).height, t.h);
        EXPECT_EQ(Bits(node), expected);
        EXPECT_EQ(rf_getRFptr(0, t.angle), node) << "one copy per angle";
    }
    EXPECT_EQ(rf_getRFptr(1, 0), 0u) << "an empty slot";
}

TEST_F(RfStore, ACopyOutlivesItsPatternUntilItsLastPageIsReleased) {
    const U32 baseline = KcTable.ul_remain_mem;
    RF("1,2,2,1,0,0,1");
    checkIns = 0;  // page 1 is built
    const U32 node = rf_getRFptr(0, 90);
    checkIns = 2;  // page 3 is built: the same copy, stamped for page 3
    EXPECT_EQ(rf_getRFptr(0, 90), node);
    EXPECT_EQ(NodeAt(node).stamp, 3u);
    RF("1,1,1,1");  // redefined: the copy goes to the trash list
    EXPECT_EQ(::RfStore.cpi_RFtrashPtr, node);
    EXPECT_NE(rf_getRFptr(0, 90), node);
    for (U32 done : {1u, 2u}) {
        completed = done;
        cpi_rlsRFpage();
        EXPECT_EQ(::RfStore.cpi_RFtrashPtr, node) << "released up to page " << done;
    }
    ::RfStore.cpi_stopTrashClean = 1;  // a list being extended waits for the next release
    completed = 3;
    cpi_rlsRFpage();
    EXPECT_EQ(::RfStore.cpi_RFtrashPtr, node);
    ::RfStore.cpi_stopTrashClean = 0;
    cpi_rlsRFpage();
    EXPECT_EQ(::RfStore.cpi_RFtrashPtr, 0u);
    cpi_RFdef();
    cpi_rlsRFpage();
    EXPECT_EQ(KcTable.ul_remain_mem, baseline) << "every block given back";
}

TEST_F(RfStore, ObjectListGreyForms) {
    UevRecord.stUEV[kUevObjectList] = 1;
    RF("1,2,1,0,3");
    EXPECT_EQ(Greys(rf_getRFptr_obj(0, 0)), "255 0 ");
    // Colour mode: the pen's palette grey; a pen of 32768 and more is no negative index.
    McVar.colorMode = 1;
    SetHPGLColorMode(8);
    RF("1,3,1,2,32769,9");
    EXPECT_EQ(Greys(rf_getRFptr_obj(0, 0)), "76 0 0 ") << "red, then 32769 and 9 wrap to pen 1";
}

// The pattern code of round ends for raster-fill screens: the pattern when it exists at the
// page's turn, else solid; on both paths.
TEST_F(RfStore, RoundEndPatternCodeOfRasterFillScreens) {
    for (const U8 objectList : {0, 1}) {
        SCOPED_TRACE(int(objectList));
        UevRecord.stUEV[kUevObjectList] = objectList;
        cpi_RFdef();
        HpglDb.db_SV_type = 11;
        HpglDb.db_SV_patNum = 1;
        HpglDb.db_ROwithOrient = 90;
        rj_SetPattern();
        EXPECT_EQ(RjRound.cpf_Pattern, 0xFFFF);
        RF("1,2,1,0,3");
        rj_SetPattern();
        EXPECT_EQ(RjRound.cpf_Pattern, 99);
        HpglDb.db_SV_type = 22;  // no user pattern is active
        rj_SetPattern();
        EXPECT_EQ(RjRound.cpf_Pattern, 0xFFFF);
    }
}

TEST_F(RfStore, LargePatternsAreReleasedWhole) {
    const U32 baseline = KcTable.ul_remain_mem;
    UevRecord.stUEV[kUevObjectList] = 1;
    RF("1,4096,4096");  // 262144 blocks: beyond a 16-bit count
    ASSERT_EQ(::RfStore.cpi_RFwidth[0], 4096);
    ASSERT_NE(rf_getRFptr_obj(0, 90), 0u);
    RF("1");
    completed = 1;
    cpi_rlsRFpage();
    EXPECT_EQ(::RfStore.cpi_RFtrashPtr, 0u);
    EXPECT_EQ(KcTable.ul_remain_mem, baseline);
}

TEST_F(RfStore, AColourPatternTooWideForItsImageFailsCleanly) {
    const U32 baseline = KcTable.ul_remain_mem;
    McVar.colorMode = 1;
    SetHPGLColorMode(8);
    RF("1,4095,1,1,1");  // 32 repeats make it 131040 wide, twice that for the image
    EXPECT_EQ(::RfStore.cpi_RFwidth[0], 0) << "no image: it draws as an empty slot";
    EXPECT_NE(::RfStore.cpi_RFPenNum[0], 0u) << "the pen grid stays";
    EXPECT_EQ(rf_getRFptr(0, 0), 0u);
    cpi_clearRF(0);
    EXPECT_EQ(::RfStore.cpi_RFPenNum[0], 0u);
    EXPECT_EQ(KcTable.ul_remain_mem, baseline);
}

}  // namespace

/*
 * Tests the store that keeps a page band's drawing orders in a chain of memory blocks. Orders
 * enter directly through sb_AppendOrder or through writers such as Blt2bb_d, and the tests then
 * read back the raw block bytes, the memory counters, the table of band images and the finished
 * page. Executing a band early turns its list into a stored image and empties the list, so both
 * have to be followed up to sb_EndPage. The store, the spool and the job settings are globals, so
 * the order of setup, drawing and page end matters within a test.
 */
#include "band/sb_bandstore.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "band/dl_displist.hpp"
#include "band/dl_orders.hpp"
#include "band/sp_spool.hpp"
#include "base/job_control.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "base/uev.hpp"
#include "pcl/job/jpc_control.hpp"
#include "support/band_fixture.hpp"
#include "support/call_trace.hpp"

namespace {

using namespace bandtest;

class BandStoreTest : public BandTest {
protected:
    // Each order is a single byte, so on an empty band `count` is also the fill level reached. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    static void AppendNops(U32 band, U32 count) {
        const U8 nop = kDlNop;
        for (U32 i = 0; i < count; ++i) ASSERT_EQ(sb_AppendOrder(&nop, 1, band), kSbStored);
    }
    static int AppendRect(U32 band, U32 x, U32 row, U32 w, U32 h) {
        Orders o;
        // The destination is given as a pixel offset from the top of the page, hence band * 128 +
        // row; the store makes it relative to the band when it takes the order.
        o.B56(x + (band * 128 + row) * SbBandstore.uwBandWidth, w, h);
        return sb_AppendOrder(o.b.data(), 9, band);
    }
    static U8* Block(U32 address) { return At(address, kSbBlockBytes); }
};

TEST_F(BandStoreTest, FirstOrderStartsAChainWithItsEndMark) {
    EXPECT_EQ(sb_BandHead(3), 0u);
    EXPECT_EQ(sb_DataExist(), 0u);
    ASSERT_EQ(AppendRect(3, 5, 7, 10, 2), kSbStored);
    const U32 head = sb_BandHead(3);
    ASSERT_NE(head, 0u);
    EXPECT_EQ(SbBandstore.sbEndBlockPtr[3], head);
    EXPECT_EQ(Get_U16(Block(head) + kSbBlockTrailer), 0xFFFFu);
    EXPECT_EQ(Get_U16(Block(head) + kSbBlockFill), 9u);
    EXPECT_EQ(Get_U32(Block(head) + 1), 5u + 7u * SbBandstore.uwBandWidth);  // band-relative destination
    // The stop opcode sits directly behind the 9 order bytes and is not part of the fill count, so
    // the next order can overwrite it and the list can be executed at any point.
    EXPECT_EQ(Block(head)[9], kDlStop);
    EXPECT_EQ(sb_DataExist(), 1u);
    // Memory is charged by whole blocks: 9 bytes of orders already cost the band and the page one
    // full block.
    EXPECT_EQ(SpSpool.AllocTable[3], kSbBlockBytes);
    EXPECT_EQ(SpSpool.TotalAllocCount, kSbBlockBytes);
    EXPECT_EQ(SbBandstore.ComplexCount[3][kCcBlitWork], 1u * 2u);  // (10 + 31) / 32 x 2 rows
    EXPECT_EQ(SbBandstore.ComplexCount[3][kCcOrderWords], 3u);     // (9 + 3) / 4
}

// A block is given up when fewer than 15 + the order's size bytes remain before its trailer.
TEST_F(BandStoreTest, BlockBoundaryLeavesRoomForTheJump) {
    struct Case {
        U32 fill;
        bool newBlock;
    };
    // The rectangle takes 9 bytes, so it needs 24 with the reserve. 4068 + 24 = 4092 just reaches
    // the trailer and fits; 4069 + 24 = 4093 does not, and a second block is chained.
    for (const Case c : {Case{4068, false}, Case{4069, true}}) {
        sb_InitPage();
        AppendNops(0, c.fill);
        const U32 first = sb_BandHead(0);
        ASSERT_EQ(AppendRect(0, 1, 2, 3, 4), kSbStored);
        const U32 tail = SbBandstore.sbEndBlockPtr[0];
        EXPECT_EQ(sb_BandHead(0), first);
        EXPECT_EQ(tail != first, c.newBlock);
        if (c.newBlock) {
            // The jump opcode lies where the next order would have gone, with the new block's
            // address in the four bytes after it. The trailer of the full block, until now the end
            // mark, takes the same address.
            EXPECT_EQ(Block(first)[c.fill], kDlJump);
            EXPECT_EQ(Get_U32(Block(first) + c.fill + 1), tail);
            EXPECT_EQ(Get_U32(Block(first) + kSbBlockTrailer), tail);
            EXPECT_EQ(Get_U16(Block(tail) + kSbBlockTrailer), 0xFFFFu);
            EXPECT_EQ(Get_U16(Block(tail) + kSbBlockFill), 9u);
            EXPECT_EQ(SpSpool.AllocTable[0], 2 * kSbBlockBytes);
        } else {
            EXPECT_EQ(Get_U16(Block(first) + kSbBlockFill), c.fill + 9);
        }
        // The executor follows the chain to the rectangle.
        const std::vector<U8> page = EndPage();
        // The rectangle covers columns 1 to 3 and rows 2 to 5: (1, 2) and (3, 5) are its opposite
        // corners, and column 4 is the first one outside.
        EXPECT_EQ(PlanePixel(page, 1, 2), 1u);
        EXPECT_EQ(PlanePixel(page, 3, 5), 1u);
        EXPECT_EQ(PlanePixel(page, 4, 2), 0u);
    }
}

TEST_F(BandStoreTest, AppendRefusesBadBandsAndSizes) {
    // sb_PutCmd_org gets no pointer to the order, so its byte is placed in the store's buffer
    // first. Refused with 0 are a band just past the tables, a second and third argument that
    // differ, and a fourth argument of 0; the last valid band is accepted.
    SbBandstore.sb_CmdBlkPutBuf[0] = kDlNop;
    EXPECT_EQ(sb_PutCmd_org(1, kMaxBands, kMaxBands, 1), 0u);
    EXPECT_EQ(sb_PutCmd_org(1, 2, 3, 1), 0u);
    EXPECT_EQ(sb_PutCmd_org(1, 2, 2, 0), 0u);
    EXPECT_EQ(sb_PutCmd_org(1, kMaxBands - 1, kMaxBands - 1, 1), 1u);
    EXPECT_EQ(sb_DataExist(), 1u);
}

TEST_F(BandStoreTest, ThresholdsFollowMemorySizeAndDuplex) {
    struct Case {
        U32 memory;
        U8 jobDuplex;
        U32 pclDuplex;
        U32 band, page;
    };
    // A size of exactly 4 MB still belongs to the lowest step, and one byte more leaves it. Duplex
    // from either setting lowers the larger sizes, at 12 MB from 120000 and 5000000 to 100000 and
    // 3000000, but leaves the lowest step alone. PCL values 0 and 255 both count as no duplex.
    const Case cases[] = {
        {4u << 20, 0, 255, 60000, 1200000},        {4u << 20, 1, 255, 60000, 1200000},
        {(4u << 20) + 1, 0, 255, 100000, 3000000}, {8u << 20, 0, 2, 100000, 2000000},
        {12u << 20, 0, 255, 120000, 5000000},      {12u << 20, 2, 255, 100000, 3000000},
        {0xFFFF0000u, 0, 255, 150000, 7000000},    {0xFFFF0000u, 0, 1, 120000, 5000000},
        {0xFFFF0000u, 0, 0, 150000, 7000000},
    };
    for (const Case& c : cases) {
        UevRecord.stUEV[6] = c.jobDuplex;
        JpcControl.ulDuplexMode = c.pclDuplex;
        sb_InitSmartBand(c.memory);
        EXPECT_EQ(SbBandstore.ulUsedMemoryThreshold, c.band) << c.memory;
        EXPECT_EQ(SbBandstore.ulTotalMemoryThreshold, c.page) << c.memory;
    }
    // Both settings outlive the test, so they go back to values that mean no duplex; otherwise
    // thresholds computed later would depend on the last case.
    UevRecord.stUEV[6] = 0;
    JpcControl.ulDuplexMode = 255;
}

TEST_F(BandStoreTest, EarlyExecutionNeedsBothThresholds) {
    struct Case {
        U32 total, band, pageThreshold, bandThreshold;
        U32 expected;
    };
    // Reaching a threshold is enough: 100 of 100 and 50 of 50 give 1. One byte short on either
    // side, 99 for the page or 49 for the band, gives 0 however large the other count is.
    for (const Case c : {Case{100, 50, 100, 50, 1}, Case{99, 500, 100, 50, 0}, Case{500, 49, 100, 50, 0}}) {
        SpSpool.TotalAllocCount = c.total;
        SpSpool.AllocTable[7] = c.band;
        SbBandstore.ulTotalMemoryThreshold = c.pageThreshold;
        SbBandstore.ulUsedMemoryThreshold = c.bandThreshold;
        EXPECT_EQ(StatusAlloc(7), c.expected);
    }
    EXPECT_EQ(StatusAlloc(kMaxBands), 0u);
}

// With the page total below its threshold no band is executed, however large its own count;
// once both are reached the band is executed after the drawing order that reached them.
TEST_F(BandStoreTest, WritersExecuteABandEarlyUnderMemoryPressure) {
    SbBandstore.ulUsedMemoryThreshold = 4096;
    // The band's first block already reaches the band threshold of 4096, so only the page
    // threshold holds execution back here.
    SbBandstore.ulTotalMemoryThreshold = 0xFFFFFFFFu;
    dl_SET_BOOL_D(255, 0, 0);
    Blt2bb_d(0, 0, 8, 8);
    EXPECT_NE(sb_BandHead(0), 0u);
    EXPECT_EQ(SbBandstore.ComplexCount[0][kCcEarly], 0u);

    SbBandstore.ulTotalMemoryThreshold = 4096;
    const U32 runs = gGeuRuns;
    CallTrace trace;
    Blt2bb_d(16, 0, 8, 8);
    EXPECT_EQ(gGeuRuns, runs + 1);
    EXPECT_EQ(sb_BandHead(0), 0u);
    EXPECT_EQ(SbBandstore.ComplexCount[0][kCcEarly], 1u);
    EXPECT_EQ(SbBandstore.ComplexCount[0][kCcImageKind], 1u);
    // The image holds one bit per pixel for 128 rows: width * 128 / 8 = width * 16 bytes, whatever
    // part of the band was drawn on.
    EXPECT_EQ(SbBandstore.ComplexCount[0][kCcImageSize], SbBandstore.uwBandWidth * 16u);
    EXPECT_EQ(SbBandstore.ComplexCount[0][kCcOrderWords], 0u);
    // The band's own count restarts at 0 with its list gone, so it has to fill up again before the
    // next early execution.
    EXPECT_EQ(SpSpool.AllocTable[0], 0u);
    EXPECT_TRUE(trace.Called("CloseBuffer"));  // the open scanline order of HP-GL/2 closes first
    // With no orders left, the band still has its image at the page end.
    sb_EndPage();
    EXPECT_EQ(Get_U32(At(SbBandstore.pastPageImage, kSbPageImageWords * 4) + 4 * (kPiKind + 0)), 1u);
}

// A band executed early twice keeps one image that shows the orders of both lists (and of the
// list executed at the page end); a band with no orders is white (kind 0).
TEST_F(BandStoreTest, StoredImageCollectsEveryListOfTheBand) {
    dl_SET_BOOL_D(255, 0, 0);
    Blt2bb_d(0, 0, 4, 1);
    PreRender(0);
    dl_SET_BOOL_D(255, 0, 0);  // written again: the band's new list starts with no state
    Blt2bb_d(8, 1, 4, 1);
    PreRender(0);
    dl_SET_BOOL_D(255, 0, 0);
    Blt2bb_d(16, 2, 4, 1);  // a list until the page end
    PreRender(1);           // nothing to execute
    EXPECT_EQ(SbBandstore.ComplexCount[1][kCcImageKind], 0u);

    EXPECT_EQ(sb_EndPage(), 10u);
    const U8* table = At(SbBandstore.pastPageImage, kSbPageImageWords * 4);
    EXPECT_EQ(Get_U32(table + 4 * (kPiKind + 0)), 1u);
    EXPECT_EQ(Get_U32(table + 4 * (kPiSize + 0)), SbBandstore.uwBandWidth * 16u);
    for (U32 b = 1; b < 10; ++b) {
        EXPECT_EQ(Get_U32(table + 4 * (kPiKind + b)), 0u);
        EXPECT_EQ(Get_U32(table + 4 * (kPiAddress + b)), 0u);
    }
    const U8* rows = At(Get_U32(table + 4 * (kPiAddress + 0)), SbBandstore.uwBandWidth * 16u);
    // Four pixels from the most significant bit down give 0xF0. The three lists drew at x = 0, 8
    // and 16 on rows 0, 1 and 2, so each mark has its own byte, and a list that cleared the image
    // would lose an earlier one.
    EXPECT_EQ(rows[0], 0xF0);
    EXPECT_EQ(rows[SbBandstore.uwBandWidth / 8 + 1], 0xF0);
    EXPECT_EQ(rows[2 * SbBandstore.uwBandWidth / 8 + 2], 0xF0);
    EXPECT_EQ(sb_BandHead(0), 0u);
}

// The tables hold kMaxBands bands: a page claiming more is cut to them.
TEST_F(BandStoreTest, PageEndClampsTheBandCount) {
    SetBandCount(200);
    McVar.printableHeight = 32000;
    dl_SET_BOOL_D(255, 0, 200);
    // The mark runs from band 80 through band 99, across the end of the tables, so their last band
    // gets orders while the bands beyond it must be dropped.
    Blt2bb_d(0, 80 * 128, 8, 20 * 128);
    EXPECT_NE(sb_BandHead(kMaxBands - 1), 0u);
    EXPECT_EQ(sb_EndPage(), kMaxBands);
    const U8* table = At(SbBandstore.pastPageImage, kSbPageImageWords * 4);
    EXPECT_EQ(Get_U32(table + 4 * (kPiKind + kMaxBands - 1)), 1u);
    EXPECT_EQ(Get_U32(table + 4 * (kPiKind + kMaxBands)), 0u);
}

// Values are stored least significant byte first. Odd addresses are the normal case, since an
// order's operands follow a one-byte opcode.
TEST_F(BandStoreTest, FieldAccessAtAnyAlignment) {
    U8 bytes[8] = {};
    Put_U32(bytes + 1, 0x11223344u);
    EXPECT_EQ(bytes[1], 0x44);
    EXPECT_EQ(Get_U32(bytes + 1), 0x11223344u);
    Put_U16(bytes + 5, 0xABCD);
    EXPECT_EQ(bytes[5], 0xCD);
    EXPECT_EQ(Get_U16(bytes + 5), 0xABCDu);
}

TEST_F(BandStoreTest, PageStartForgetsTheOldPage) {
    dl_SET_BOOL_D(255, 0, 0);
    Blt2bb_d(0, 0, 8, 8);
    EndPage();
    EXPECT_EQ(sb_DataExist(), 0u);
    EXPECT_EQ(sb_BandHead(0), 0u);
    EXPECT_EQ(DlDisplist.BaseOrder[0].uwStored, 0u);
    // 0xFFFF matches neither 0 nor 255, the values a black or white setting is cached as, so the
    // new page's first setting cannot be mistaken for a repeat and left out.
    EXPECT_EQ(DlDisplist.BaseOrder[0].uwBoolD, 0xFFFFu);
    EXPECT_NE(SbBandstore.pubMultiBandList, 0u);
}

TEST_F(BandStoreTest, ObjectListBuffersAreMadeAndReleased) {
    AllocateBandMemory_obj(0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(SbBandstore.g_pub_destination[i], nullptr);
        EXPECT_EQ(SbBandstore.pDataBlockKernVirtAddr[i], SbBandstore.g_pub_destination[i]);
    }
    // Calling it again without a release replaces the buffers; one release afterwards must bring
    // the byte count back to 0.
    AllocateBandMemory_obj(0);  // renewed
    ReleaseBandMemory_obj();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(SbBandstore.g_pstImageDataBlock[i], nullptr);
    EXPECT_EQ(sb_ObjectBufferBytes(), 0u);
}

// A fresh start releases the buffers when the job's table may be gone: through the release
// operation of the table they were made through.
TEST_F(BandStoreTest, ObjectListBuffersAreReleasedWithoutATableInstalled) {
    AllocateBandMemory_obj(0);
    ASSERT_NE(SbBandstore.g_pub_destination[0], nullptr);
    const KcGroup* table = Kcall.pfaOsCall;
    // With the pointer null, the release can only work through the table remembered at allocation.
    // The pointer is put back at once because later calls need it.
    Kcall.pfaOsCall = nullptr;
    ReleaseBandMemory_obj();
    Kcall.pfaOsCall = table;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(SbBandstore.g_pub_destination[i], nullptr);
    EXPECT_EQ(sb_ObjectBufferBytes(), 0u);
}

TEST_F(BandStoreTest, ObjectListBuffersHoldFourBytesAPixelOnlyForAColourPageOfAColourJob) {
    struct Case {
        U8 colorMode, monoPrinting, isColor;
        U32 pixelBytes;
    };
    // Only the first case has colour mode on, mono printing off and a colour page. Each other case
    // changes one of these three, and that alone brings 4 bytes a pixel down to 2.
    for (const Case c : {Case{1, 0, 1, 4}, Case{1, 0, 0, 2}, Case{1, 1, 1, 2}, Case{0, 0, 1, 2}}) {
        Uev()[kUevColorMode] = c.colorMode;
        Uev()[kUevMonoPrinting] = c.monoPrinting;
        AllocateBandMemory_obj(c.isColor);
        EXPECT_EQ(sb_ObjectBufferBytes(), U32(SbBandstore.uwBandWidth) * kBandLines * c.pixelBytes)
            << int(c.colorMode) << int(c.monoPrinting) << int(c.isColor);
        ReleaseBandMemory_obj();
    }
}

}  // namespace

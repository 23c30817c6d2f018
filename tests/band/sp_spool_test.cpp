/*
 * Checks how the memory behind a page's bands is taken, chained and given back. BandAlloc() hangs
 * its blocks on one chain per band, and the table at Get_pstCurrent() holds the chain heads. To
 * release a page, a test first copies the band list and that table into a record, then resets the
 * running state, then hands the record to the release calls. Arena use measured before and after
 * exposes a block left behind.
 */
#include "band/sp_spool.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "band/dl_displist.hpp"
#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "base/page_control.hpp"
#include "pcl/crp_eject.hpp"
#include "support/band_fixture.hpp"
#include "support/call_trace.hpp"

namespace {

using namespace bandtest;

class BandMemoryTest : public BandTest {};

TEST_F(BandMemoryTest, BandAllocPutsAHeaderInFrontAndCountsIt) {
    struct Case {
        U32 size, units;
    };
    U32 previous = 0;
    // A block is whole 64-byte units with its 16-byte header included: 48 + 16 = 64 fits one unit,
    // 49 + 16 = 65 needs two, and 4088 + 16 = 4104 needs 65.
    for (const Case c : {Case{100, 2}, Case{1, 1}, Case{48, 1}, Case{49, 2}, Case{4088, 65}}) {
        const U32 before = SpSpool.AllocTable[4], total = SpSpool.TotalAllocCount;
        const U32 a = BandAlloc(c.size, 4);
        ASSERT_NE(a, 0u);
        const U8* header = At(a - kSpHeaderBytes, kSpHeaderBytes);
        EXPECT_EQ(Get_U32(header), c.units) << c.size;
        EXPECT_EQ(Get_U32(header + 4), previous);  // the chain runs from the newest
        // The counters grow by the size asked for plus the header, not by the rounded block: 100
        // bytes add 116, although the block takes 128.
        EXPECT_EQ(SpSpool.AllocTable[4], before + c.size + 16);
        EXPECT_EQ(SpSpool.TotalAllocCount, total + c.size + 16);
        std::memset(At(a, c.size), 0x5A, c.size);  // all of it is usable
        previous = a - kSpHeaderBytes;
    }
    // Word 4 of the table is the head for band 4; it holds the address of the newest header, which
    // lies 16 bytes below the address the caller got.
    EXPECT_EQ(Get_U32(At(Get_pstCurrent(), 4 * kMaxBands) + 4 * 4), previous);
    EXPECT_EQ(BandAlloc(10, kMaxBands), 0u);
}

TEST_F(BandMemoryTest, NoMemoryLeavesTheChainAsItWas) {
    const U32 first = BandAlloc(100, 2);
    ASSERT_NE(first, 0u);
    // A limit equal to the bytes in use leaves no room for another block, so the next request has
    // to fail before anything is linked.
    ar_SetLimit(ar_InUse());
    EXPECT_EQ(BandAlloc(100, 2), 0u);
    ar_SetLimit(0);
    EXPECT_EQ(Get_U32(At(Get_pstCurrent(), 4 * kMaxBands) + 4 * 2), first - kSpHeaderBytes);
}

// The page's memory comes back exactly once, whether bands are released one by one first or
// the page is released alone.
TEST_F(BandMemoryTest, ReleaseFreesEveryBlockOnce) {
    CallTrace trace;
    for (bool bandByBand : {true, false}) {
        const size_t start = ar_InUse();
        const U32 tile = Place(std::vector<U8>(128, 0xFF));
        dl_SET_BOOL_D(255, 0, 9);
        dl_SET_HTBMAP(32, 32, tile / 4, 0, 9);
        for (U32 b = 0; b < 10; ++b) {
            BandAlloc(300 + b, b);
            BandAlloc(5000, b);
        }
        for (int i = 0; i < 700; ++i) Blt2bb_d(i % 200, (i * 7) % 1280, 30, 40);  // several blocks a band
        PreRender(3);  // an early image, handed over with the page
        BandAlloc(64, 3);

        const U32 bands = sb_EndPage();
        SpPageMemory page;
        // The record is filled before InitMmVariable() runs, because the release calls below work
        // from these handles and not from the state of the next page.
        page.kcTable = Kcall.pfaOsCall;
        page.bandCount = bands;
        page.bandList = SbBandstore.pubMultiBandList;
        page.headerTable = Get_pstCurrent();
        InitMmVariable();
        const U8* table = At(SbBandstore.pastPageImage, kSbPageImageWords * 4);
        for (U32 b = 0; b < bands; ++b) {
            // The test frees the band images itself, with the address and size that the past
            // page's table gives for each band.
            ar_Free(Get_U32(table + 4 * (kPiAddress + b)), Get_U32(table + 4 * (kPiSize + b)));
            if (bandByBand) sp_ReleaseBandOf(page, b, nullptr);
        }
        sp_ReleasePageOf(page, nullptr);  // throws ArenaFault on a second release of a block
        sp_ReleasePage(nullptr);
        sb_InitPage();
        reset_CountOrder();
        ar_Free(tile, 128);
        EXPECT_EQ(ar_InUse(), start) << "band by band " << bandByBand;
        // Raster graphics, user patterns and raster-fill patterns free their part of the page.
        EXPECT_EQ(trace.Count("prb_BlkRasterRls_band"), bandByBand ? long(bands) : 0L);
        // Clearing here starts the second round's count at zero, and leaves the trace empty for
        // the exact list of calls compared after the loop.
        trace.Clear();
    }
    SpPageMemory empty;
    sp_ReleasePageOf(empty, nullptr);
    EXPECT_EQ(trace.calls(),
              (std::vector<std::string>{"prb_BlkRasterRls", "pm_PatternRls", "cpi_rlsRFpage"}));
}

// The release callbacks read the page record: the band list, the side memory and the chain of
// page tables all come back.
TEST_F(BandMemoryTest, PageReleaseReadsThePageRecord) {
    ASSERT_TRUE(crp_AllocPageRecords());
    // Measured after the page records are allocated, so those stay out of the comparison at the
    // end.
    const size_t start = ar_InUse();
    U32 chain = 0;
    for (U32 units : {2u, 1u}) {
        // A node describes itself in its first 12 bytes: its size in 64-byte units at offset 0 and
        // the next node's address at offset 8. Address 0 ends the chain.
        const U32 node = ar_Alloc(units * 64);
        Put_U16(At(node, 12), U16(units));
        Put_U32(At(node, 12) + 8, chain);
        chain = node;
    }
    BandAlloc(500, 2);
    dl_SET_BOOL_D(255, 0, 0);
    Blt2bb_d(0, 0, 8, 8);
    *CrpEject.pstPMem = TY_PMEM{};
    CrpEject.pstPCB->pmem = ar_Addr(CrpEject.pstPMem);
    TY_PMEM* mem = pcb_PMemOf(CrpEject.pstPCB);
    mem->kcTable = pcb_HandleOfKcTable(Kcall.pfaOsCall);
    mem->dl.displayList = SbBandstore.pubMultiBandList;
    mem->dl.bandAllocTable = Get_pstCurrent();
    mem->dl.scanlineTables = chain;
    InitMmVariable();
    // Band 0 is released by itself; the block taken for band 2 is left for the page release to
    // find.
    sp_ReleaseBand(CrpEject.pstPCB, 0);
    sp_ReleasePage(CrpEject.pstPCB);
    sb_InitPage();
    EXPECT_EQ(ar_InUse(), start);
}

TEST_F(BandMemoryTest, PageTableChainIsFreedNodeByNode) {
    const size_t start = ar_InUse();
    U32 chain = 0;
    for (U32 units : {1u, 3u, 2u}) {
        const U32 node = ar_Alloc(units * 64);
        Put_U16(At(node, 12), U16(units));
        Put_U32(At(node, 12) + 8, chain);
        chain = node;
    }
    rgp_TableRls(chain, Kcall.pfaOsCall);
    EXPECT_EQ(ar_InUse(), start);
    // An empty chain is address 0, and releasing it has to pass without a fault.
    rgp_TableRls(0, Kcall.pfaOsCall);
}

}  // namespace

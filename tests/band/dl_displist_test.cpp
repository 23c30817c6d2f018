#include "band/dl_displist.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "band/dl_orders.hpp"
#include "band/sb_bandstore.hpp"
#include "band/sp_spool.hpp"
#include "base/arena.hpp"
#include "base/mcvar.hpp"
#include "base/mm_memory.hpp"
#include "fonts/ptx_text.hpp"
#include "graphics/color_commands.hpp"
#include "host/band_painter.hpp"
#include "support/band_fixture.hpp"

namespace {

using namespace bandtest;

class WriterTest : public BandTest {
public:
    struct Piece {
        U32 band, x, row, height;
        bool operator==(const Piece&) const = default;
    };

protected:
    // The drawing orders of bands 0 to 9 as (band, x, row within the band, height).
    static std::vector<Piece> Pieces() {
        std::vector<Piece> out;
        for (U32 b = 0; b < 10; ++b)
            for (const auto& o : DrawingOrders(b)) {
                const U32 d = Get_U32(o.data() + 1);
                out.push_back(
                    {b, d % SbBandstore.uwBandWidth, d / SbBandstore.uwBandWidth, Get_U16(o.data() + 7)});
            }
        return out;
    }
    static U32 CountOpcode(U32 band, U8 op) {
        U32 n = 0;
        for (const auto& o : BandOrders(band)) n += o[0] == op;
        return n;
    }
};

TEST_F(WriterTest, RectangleIsCutAtBandBoundaries) {
    Blt2bb_d(7, 100, 20, 300);
    const std::vector<Piece> expected = {{0, 7, 100, 28}, {1, 7, 0, 128}, {2, 7, 0, 128}, {3, 7, 0, 16}};
    EXPECT_EQ(Pieces(), expected);
    for (U32 b = 0; b < 4; ++b) EXPECT_EQ(Get_U16(DrawingOrders(b)[0].data() + 5), 20u);
}

TEST_F(WriterTest, MarksAreClippedAtTheRightAndBottomEdge) {
    // The page is 200 x 1000 for these cases.
    McVar.printableWidth = 200;
    McVar.printableHeight = 1000;
    struct Case {
        S32 x, y, w, h;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {200, 0, 5, 5, {}},                   // at the right edge
        {0, 1000, 5, 5, {}},                  // at the bottom edge
        {195, 10, 50, 5, {{0, 195, 10, 5}}},  // cut to 5 columns
        {0, 990, 5, 50, {{7, 0, 94, 10}}},    // cut to 10 rows
        {10, 10, 0, 5, {}},                   // empty
        {10, 10, 5, 0, {}},
        {-1, 10, 5, 5, {}},  // left of the page
    };
    for (const Case& c : cases) {
        sb_InitPage();
        Blt2bb_d(c.x, c.y, c.w, c.h);
        EXPECT_EQ(Pieces(), c.pieces) << c.x << "," << c.y;
        if (c.pieces.empty()) {
            EXPECT_EQ(sb_DataExist(), 0u);
        } else {
            EXPECT_EQ(Get_U16(DrawingOrders(c.pieces[0].band)[0].data() + 5), U32(std::min(c.w, 200 - c.x)));
        }
    }
}

// A mark whose last rows lie below the page's last band is stored only in the bands it has.
TEST_F(WriterTest, PiecesBeyondThePageBandsAreNotStored) {
    SetBandCount(3);
    McVar.printableHeight = 2000;
    Blt2bb_d(0, 300, 8, 200);
    const std::vector<Piece> expected = {{2, 0, 44, 84}};
    EXPECT_EQ(Pieces(), expected);
}

TEST_F(WriterTest, StateOrdersAreWrittenOnlyWhereTheyChange) {
    dl_SET_BOOL_D(255, 0, 2);
    dl_SET_BOOL_D(7, 0, 2);  // any non-zero flag is black: no change
    dl_SET_BOOL_D(0, 2, 2);
    for (U32 b = 0; b < 3; ++b) EXPECT_EQ(CountOpcode(b, kDlBoolD), b == 2 ? 2u : 1u);

    const U32 tile = Place(std::vector<U8>(128));
    dl_SET_HTBMAP(32, 32, tile / 4, 0, 1);
    dl_SET_HTBMAP(32, 32, tile / 4, 0, 1);
    EXPECT_EQ(CountOpcode(0, kDlSetPbmap), 1u);
    dl_SET_HTBMAP(32, 32, tile / 4 + 1, 1, 1);  // the address alone changed
    EXPECT_EQ(CountOpcode(1, kDlSetPbmap), 2u);

    dl_SET_SBMAP(0xFFFF, 0, 0);  // a real pitch of 65535 is not taken for "unset"
    dl_SET_SBMAP(0xFFFF, 0, 0);
    EXPECT_EQ(CountOpcode(0, kDlSetSbmap), 1u);

    // After an early execution the band's next list gets the state again.
    Blt2bb_d(0, 0, 8, 8);
    PreRender(0);
    dl_SET_BOOL_D(255, 0, 1);
    EXPECT_EQ(CountOpcode(0, kDlBoolD), 1u);
    EXPECT_EQ(CountOpcode(1, kDlBoolD), 1u);
    EXPECT_EQ(DlDisplist.BaseOrder[0].uwBoolD, 255u);
}

TEST_F(WriterTest, TextStateWritesTheCallersRop) {
    const U32 tile = Place(std::vector<U8>(128));
    // The ROP is the caller's whatever the print environment holds.
    McVar.rop3 = 0x66;
    McVar.srcTransparency = McVar.ptnTransparency = 1;
    for (const U8 rop : {U8(0xEA), U8(0xE2), U8(0x00)}) {
        sb_InitPage();
        dl_SET_HTB_SBMAP(32, 32, tile / 4, 0, 0, 40, 0, rop);
        EXPECT_EQ(DlDisplist.BaseOrder[0].uwBoolSPD, rop);
        EXPECT_EQ(DlDisplist.BaseOrder[0].uwTileWidth, 32u);
        EXPECT_EQ(DlDisplist.BaseOrder[0].uwSourcePitch, 40u);
    }
    sb_InitPage();
    dl_SET_HTB_SBMAP(32, 32, tile / 4, 0, 0, 40, 1, 0xEA);  // no pitch
    EXPECT_EQ(CountOpcode(0, kDlSetSbmap), 0u);
    EXPECT_EQ(Set_BoolCode(kDlBoolSD, 0x66, 1, 1), 1u);
    EXPECT_EQ(Set_BoolCode(kDlBoolSD, 0x66, 1, 2), 0u);
    EXPECT_EQ(DlDisplist.BaseOrder[1].uwBoolSD, 0x66u);
}

TEST_F(WriterTest, ScanlineOrdersGoToTheBandOfTheirRow) {
    Sl2bb_d(9, 300, 0x1000);
    Sl2bb_hd(4, 130, 5, 6, 111, 222, 0x2002);
    Sl2bb_d(0, kMaxBands * 128, 0x1000);  // no band beyond the tables
    ASSERT_EQ(DrawingOrders(2).size(), 1u);
    const auto o20 = DrawingOrders(2)[0];
    EXPECT_EQ(o20[0], kDlSl2bD);
    EXPECT_EQ(Get_U32(o20.data() + 1), 9u + 44u * SbBandstore.uwBandWidth);
    EXPECT_EQ(Get_U32(o20.data() + 5), 0x800u);
    const auto o22 = DrawingOrders(1)[0];
    EXPECT_EQ(std::vector<U8>(o22.begin(), o22.end()),
              (Orders().S22(4 + 2 * SbBandstore.uwBandWidth, 5, 6, 0x2002).b));
}

// Each source row of a scaled order serves y repeat + 1 rows; a band boundary inside such a
// group carries the rows already served into the next piece as its y phase.
TEST_F(WriterTest, ScaledOrderKeepsItsSourceRowAcrossTheBandBoundary) {
    const U32 src = Place(std::vector<U8>(64, 0));
    // y repeat 2, x code 1, x phase 1 (argument form: nibbles exchanged).
    Blt2bb_xd_new(0, 120, 16, 30, src, 3, 40, 0x1102);
    const auto a = DrawingOrders(0), b = DrawingOrders(1);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(Get_U16(a[0].data() + 7), 8u);
    EXPECT_EQ(Get_U16(a[0].data() + 16), 0x1120u);  // x code 1, x phase 1, y repeat 2, y phase 0
    EXPECT_EQ(Get_U16(b[0].data() + 7), 22u);
    EXPECT_EQ(Get_U16(b[0].data() + 16), 0x1122u);  // rows 0-7 used source rows 0, 1, 2 (twice)
    EXPECT_EQ(Get_U32(b[0].data() + 10), src + (3 + 2 * 40) / 8);
    EXPECT_EQ(b[0][9], (3 + 2 * 40) % 8);
}

TEST_F(WriterTest, PatternPhaseFollowsTheRowsOfEachPiece) {
    const U32 tile = Place(std::vector<U8>(128));
    const U32 src = Place(std::vector<U8>(256));
    dl_SET_HTBMAP(8, 5, tile / 4, 0, 1);
    dl_SET_SBMAP(16, 0, 1);
    Blt2bb_shd_new(0, 126, 8, 10, src, 0, 8, 3);
    const auto a = DrawingOrders(0), b = DrawingOrders(1);
    EXPECT_EQ(Get_U16(a[0].data() + 7), 2u);
    EXPECT_EQ(Get_U16(a[0].data() + 16), 3u);
    EXPECT_EQ(Get_U16(b[0].data() + 7), 8u);
    EXPECT_EQ(Get_U16(b[0].data() + 16), 1u);
    EXPECT_EQ(Get_U32(b[0].data() + 10), src + 4);  // 2 rows of 16 bits
}

// Every mark drawn through the writers and the band store, split into band pieces, executed
// early or at the page end, gives the page that the unsplit order gives on one tall image.
TEST_F(WriterTest, SplitMarksDrawAsTheUnsplitOrder) {
    std::mt19937 rng(77);
    auto rnd = [&](U32 n) { return U32(rng() % n); };
    std::vector<U8> noise(1 << 15);
    for (U8& b : noise) b = U8(rng());
    const U32 source = Place(noise);
    const U32 bands = 6, height = bands * 128;
    SetBandCount(bands);
    McVar.printableHeight = S16(height);

    for (int pageNo = 0; pageNo < 40; ++pageNo) {
        SbBandstore.ulUsedMemoryThreshold = SbBandstore.ulTotalMemoryThreshold =
            pageNo % 3 == 0 ? 0 : 0xFFFFFFFFu;
        TestImage tall(SbBandstore.uwBandWidth, height);
        Orders reference;
        reference.Dbmap(SbBandstore.uwBandWidth, tall.start, tall.End());
        for (int n = 0; n < 10; ++n) {
            static const U32 kTileWidths[] = {1, 3, 8, 24, 32, 33, 64, 70};
            const U32 tw = kTileWidths[rnd(8)], th = 1 + rnd(40);
            const U32 tile = source + 4 * rnd(2000);
            const U32 w = 1 + rnd(120), h = 1 + rnd(330);
            const U32 x = rnd(SbBandstore.uwBandWidth - w + 1), y = rnd(height - h + 1);
            const S32 first = S32(y / 128), last = S32((y + h - 1) / 128);
            const U8 rop = U8(rng());
            const U8 fb = U8(rnd(8));
            const U32 src = source + rnd(8000);
            const U32 pitch = rnd(5) ? w + rnd(40) : 0;
            const U32 px = 1 + rnd(tw), py = 1 + rnd(th);
            // Argument form: y repeat, y phase, x code, x phase; now and then a y phase beyond
            // its repeat count, which draws nothing.
            const U32 yr = rnd(5), yp = rnd(10) ? rnd(yr + 1) : yr + 1 + rnd(3), xc = rnd(4),
                      xp = rnd(xc + 1);
            const U16 scale = U16(yr | yp << 4 | xc << 8 | xp << 12);
            const U16 stored = U16(xc << 12 | xp << 8 | yr << 4 | yp);
            const U32 d = x + y * SbBandstore.uwBandWidth;
            switch (rnd(4)) {
                case 0:
                    dl_SET_BOOL_D(rop & 1, first, last);
                    reference.Rop(kDlBoolD, rop & 1 ? 255 : 0).B56(d, w, h);
                    Blt2bb_d(S32(x), S32(y), S32(w), S32(h));
                    break;
                case 1:
                    dl_SET_BOOL_SHD_Value(rop, first, last);
                    dl_SET_HTBMAP(U16(tw), U16(th), tile / 4, first, last);
                    dl_SET_SBMAP(U16(pitch), first, last);
                    reference.Rop(kDlBoolSPD, rop)
                        .Pbmap(tw, th, tile)
                        .Sbmap(pitch)
                        .B75(d, w, h, fb, src, px, py);
                    Blt2bb_shd_new(S32(x), S32(y), S32(w), S32(h), src, fb, U16(px), U16(py));
                    break;
                case 2:
                    dl_SET_BOOL_SD(rop, first, last);
                    reference.Rop(kDlBoolSD, rop).B77(d, w, h, fb, src, w + 7, stored);
                    Blt2bb_xd_new(S32(x), S32(y), S32(w), S32(h), src, fb, U16(w + 7), scale);
                    break;
                default:
                    dl_SET_BOOL_SHD_Value(rop, first, last);
                    dl_SET_HTBMAP(U16(tw), U16(th), tile / 4, first, last);
                    reference.Rop(kDlBoolSPD, rop)
                        .Pbmap(tw, th, tile)
                        .B79(d, w, h, fb, src, w + 3, stored, px, py);
                    Blt2bb_xhd_new(S32(x), S32(y), S32(w), S32(h), src, fb, U16(w + 3), scale, U16(px),
                                   U16(py));
                    break;
            }
        }
        IRSWGEU_RenderReference(reference.Commit());
        const std::vector<U8> page = EndPage();
        ASSERT_EQ(page, tall.Copy()) << "page " << pageNo;
    }
}

// Under memory pressure no order is lost: a state order is cached only once stored, so it is
// written when memory is back.
TEST_F(WriterTest, StateIsCachedOnlyWhenStored) {
    // Block requests that find no memory and eject nothing.
    SbBandstore.sb_pfnReqBlk = [](U32 units) -> void* {
        return reinterpret_cast<void*>(KcCall(KcCommon::AllocBlock, units, 1));
    };
    Blt2bb_d(0, 0, 1, 1);  // band 0 has a block; bands 1 and 2 have none
    ar_SetLimit(ar_InUse());
    dl_SET_BOOL_D(255, 0, 2);
    EXPECT_EQ(DlDisplist.BaseOrder[0].uwBoolD, 255u);
    EXPECT_EQ(DlDisplist.BaseOrder[1].uwStored & kBoBoolD, 0);
    EXPECT_EQ(CountOpcode(1, kDlBoolD), 0u);
    ar_SetLimit(0);
    dl_SET_BOOL_D(255, 0, 2);
    EXPECT_EQ(CountOpcode(0, kDlBoolD), 1u);
    EXPECT_EQ(CountOpcode(1, kDlBoolD), 1u);
    EXPECT_EQ(CountOpcode(2, kDlBoolD), 1u);
}

// A block that could only be had by ejecting the page starts the band's list on the new page:
// the order is written there, after the state it uses, and the band memory it points to comes
// along instead of being freed with the old page. Pieces stored before the eject stay on the
// old page.
TEST_F(WriterTest, OrderWhoseBlockEjectedThePageLandsOnTheNewPage) {
    struct Case {
        U32 fullBand;
        U32 y;
        bool bandMemory;
        U32 rowsOnOldPage;
    };
    for (const Case c : {Case{1, 130, true, 0}, Case{2, 200, false, 56}}) {
        sb_InitPage();
        pagesEnded = 0;
        SbBandstore.sb_pfnReqBlk = mm_ReqBlk;
        dl_SET_BOOL_D(255, 0, 0);
        Blt2bb_d(0, 0, 16, 4);  // the page holds a mark

        const U32 tile = Place(std::vector<U8>(128, 0xFF));
        const U32 data = c.bandMemory ? BandAlloc(2 * 100, 1) : Place(std::vector<U8>(2 * 100));
        auto rowBits = [](U32 r) { return U16(0x8001 | (r << 4)); };
        for (U32 r = 0; r < 100; ++r) {  // rows of 16 pixels, most significant bit first
            At(data + 2 * r, 2)[0] = U8(rowBits(r) >> 8);
            At(data + 2 * r, 2)[1] = U8(rowBits(r));
        }
        dl_SET_HTBMAP(32, 32, tile / 4, 1, 2);
        dl_SET_BOOL_SHD_Value(0xCC, 1, 2);
        dl_SET_SBMAP(16, 1, 2);
        const U8 nop = kDlNop;
        const U32 band = c.fullBand;
        while (Get_U16(At(SbBandstore.sbEndBlockPtr[band], kSbBlockBytes) + kSbBlockFill) + kSbBlockReserve +
                   18 <=
               kSbBlockTrailer)
            ASSERT_EQ(sb_AppendOrder(&nop, 1, band), kSbStored);

        ArmEject();
        Blt2bb_shd_new(8, S32(c.y), 16, 100, data, 0, 32, 32);  // the full band needs a block
        ASSERT_FALSE(ejectArmed);
        EXPECT_EQ(pagesEnded, 1u);
        const std::vector<U8> page = EndPage();
        EXPECT_EQ(PlanePixel(ejectedPage, 0, 0), 1u);
        EXPECT_EQ(PlanePixel(page, 0, 0), 0u);
        for (U32 r = 0; r < 100; ++r) {
            const std::vector<U8>& holder = r < c.rowsOnOldPage ? ejectedPage : page;
            const std::vector<U8>& other = r < c.rowsOnOldPage ? page : ejectedPage;
            for (U32 i = 0; i < 16; ++i) {
                ASSERT_EQ(PlanePixel(holder, 8 + i, c.y + r), U32(rowBits(r) >> (15 - i) & 1))
                    << r << "," << i;
                ASSERT_EQ(PlanePixel(other, 8 + i, c.y + r), 0u);
            }
        }
    }
}

// Band memory that ejected the page to be had is the band's first allocation on the new page.
TEST_F(WriterTest, BandAllocThatEjectedThePageStartsTheNewPagesChain) {
    Blt2bb_d(0, 0, 1, 1);
    BandAlloc(100, 5);
    const U32 oldTable = Get_pstCurrent();
    ArmEject();
    const U32 a = BandAlloc(100, 5);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(pagesEnded, 1u);
    EXPECT_EQ(MmMemory.CheckOverflow, 0u);
    EXPECT_NE(Get_pstCurrent(), 0u);
    (void)oldTable;
    EXPECT_EQ(Get_U32(At(Get_pstCurrent(), 4 * kMaxBands) + 4 * 5), a - kSpHeaderBytes);
    EXPECT_EQ(Get_U32(At(a - kSpHeaderBytes, 8) + 4), 0u);
}

}  // namespace

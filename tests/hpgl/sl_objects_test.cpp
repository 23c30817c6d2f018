// HP-GL/2 marks on object-list pages: the records that spans, rectangles and label glyphs become
// (type, tag, folded code, fill and phases), and glyphs cut at the window drawn from the right bit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/arena.hpp"
#include "base/mcvar.hpp"
#include "contone/object_record.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/ptx_text.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/sl_output.hpp"
#include "hpgl/sort_text.hpp"
#include "objectlist/rgbr_builders.hpp"
#include "objectlist/rgbr_store.hpp"
#include "support/object_page.hpp"

namespace {

using testsupport::ObjectPage;

constexpr U32 kWidth = 256, kBands = 4;

// The records of the page being built, in the order they were stored.
std::vector<ObjectRecord> Records() {
    std::vector<ObjectRecord> records;
    const ObjectListHead* head = RgbrStore.pulaObjectListByVBand;
    if (!head || head->chunkCount != 1) return records;
    for (U32 at = 0; at < head->used;) {
        ObjectRecord r = {};
        const U8* p = ar_Ptr(head->firstChunk + at, kRunObjectRecordBytes);
        const U32 size = (p[0] & kObjectTypeOneBand) ? kRunObjectRecordBytes : kObjectRecordBytes;
        std::memcpy(&r, ar_Ptr(head->firstChunk + at, size), size);
        records.push_back(r);
        at += size;
    }
    return records;
}

U8* gGlyph = nullptr;  // in the arena: rows of 16 bits

void Transparency(U16 mode) { McHpgl16(kMcTransparencyMode) = mode; }
void Solid() { SetPatternParam(0, 1, 1, 0, 0, 0); }
// A 32 x 32 grey tile whose origin is at page pixel (5, 7).
void Tiled() {
    const U32 tile = RGBR_MAlloc(32 * 32);
    std::memset(ar_Ptr(tile, 32 * 32), 0x80, 32 * 32);
    SetPatternParam(tile, 32, 32, 5, 7, 0);
}

// HP-GL/2 state over an object page: the whole page as the window, PCL's default code, TR 1,
// solid black, a scalable face (glyphs at their size).
void Prepare() {
    HpglDb = {};
    HpglDb.db_win_Ixmin = 0, HpglDb.db_win_Ixmax = S16(kWidth);
    HpglDb.db_win_Iymin = 0, HpglDb.db_win_Iymax = S16(kBands * 128);
    SL_BeginPage();
    RGBR_EmptyRunPool();
    McVar.rop3 = 252;
    Transparency(1);
    Solid();
    FmCurrent.fm_Type = 0x10;
    FmCurrent.fm_Res = 600;
    SortText.sort_RoundTag = 0;
}

// A glyph of 16 x rows pixels with its top left pixel at page pixel (x, y), through the sorter.
void Glyph(S32 x, S32 y, U16 rows) {
    gGlyph = static_cast<U8*>(ar_Ptr(ar_Alloc(size_t(rows) * 2), size_t(rows) * 2));
    for (U16 r = 0; r < rows; ++r) gGlyph[2 * r] = U8(0xA5 ^ r), gGlyph[2 * r + 1] = U8(0x3C + r);
    PtxText.ptxILPCh = gGlyph;
    PtxText.ptxChWidth = 16, PtxText.ptxChHeight = rows;
    PtxText.ptxByteOrWord = kRows16;
    PtxText.ptxChLeft = 0, PtxText.ptxChTop = 0;
    SortText.cpf_ptx_strx = x, SortText.cpf_ptx_stry = y;
    sortTextSorter();
    PtxText.ptxILPCh = nullptr;
}
bool GlyphBit(S32 column, S32 row) { return (gGlyph[size_t(2 * row + column / 8)] >> (7 - column % 8)) & 1; }

class HpglObjects : public ::testing::Test {
protected:
    ObjectPage page{kWidth, kBands};
    void SetUp() override { Prepare(); }
};

// Spans, rectangles and glyphs, solid and tiled, opaque (TR 0) and transparent (TR 1): the type,
// the tag and the code that each record carries. Spans and rectangles fold TR into both modes
// and take the code for a black source; glyphs fold it into the pattern mode only.
TEST_F(HpglObjects, TypesTagsAndCodes) {
    enum Mark { kSpan, kRect, kGlyph, kTallGlyph };
    struct Case {
        const char* what;
        Mark mark;
        U16 tr;
        bool tiled;
        U8 type, tag, rop;
        U16 phaseX, phaseY;
    };
    const Case kCases[] = {
        {"span, transparent", kSpan, 1, false, kObjectRuns, kTagFill, 0xA0, 0, 0},
        {"span, opaque", kSpan, 0, false, kObjectRuns, kTagFill, 0xF0, 0, 0},
        {"span, tiled: phases of the page origin", kSpan, 0, true, kObjectRunsPattern, kTagFill, 0xF0, 27, 25},
        {"rectangle, opaque", kRect, 0, false, kObjectRect, kTagFill, 0xF0, 0, 0},
        {"rectangle, tiled, transparent", kRect, 1, true, kObjectRectPattern, kTagFill, 0xA0, 5, 13},
        {"glyph, transparent", kGlyph, 1, false, kObjectGlyph, kTagGlyph, 0xA8, 0, 0},
        {"glyph, opaque", kGlyph, 0, false, kObjectGlyph, kTagGlyph, 0xB8, 0, 0},
        {"glyph, tiled", kGlyph, 1, true, kObjectGlyphPattern, kTagGlyph, 0xA8, 5, 13},
        {"glyph of 80 rows", kTallGlyph, 1, false, kObjectGlyph, kTagTallGlyph, 0xA8, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        page.Eject();  // each case on a page of its own
        Transparency(c.tr);
        c.tiled ? Tiled() : Solid();
        switch (c.mark) {
            case kSpan:
                draw_scanline_to(10, 40, 20);
                draw_scanline_to(12, 30, 21);
                EndPackFill();
                break;
            case kRect: blt2bb_rectangle(10, 20, 40, 30); break;
            case kGlyph: Glyph(10, 20, 20); break;
            case kTallGlyph: Glyph(10, 20, 80); break;
        }
        const std::vector<ObjectRecord> records = Records();
        ASSERT_EQ(records.size(), 1u);
        const ObjectRecord& r = records[0];
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.tag, c.tag);
        EXPECT_EQ(r.rop, c.rop);
        EXPECT_EQ(r.phaseX, c.phaseX);
        EXPECT_EQ(r.phaseY, c.phaseY);
        EXPECT_EQ(r.tile != 0, c.tiled);
        if (!c.tiled) {
            EXPECT_EQ(ObjectSolidGrey(r), 0);
        }
    }
}

// Runs collected under one fill are handed over before the fill changes, and a glyph is stored
// after the runs drawn before it.
TEST_F(HpglObjects, RunsKeepTheirFillAndTheirPlaceInDrawingOrder) {
    draw_scanline_to(10, 40, 20);
    Tiled();
    draw_scanline_to(10, 40, 21);
    Glyph(50, 20, 10);
    const std::vector<ObjectRecord> records = Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].type, kObjectRuns);
    EXPECT_EQ(records[1].type, kObjectRunsPattern);
    EXPECT_EQ(records[2].type, kObjectGlyphPattern);
}

// A glyph cut at the window's left and top edges draws the glyph's own pixels from the window's
// first column and row, at its size and doubled (a 300-dpi bitmap font), whatever the number of
// columns cut off.
TEST(HpglObjectGlyphs, GlyphsCutAtTheWindowStartAtTheirPixel) {
    for (const bool doubled : {false, true}) {
        for (const S32 cut : {3, 8, 11}) {
            SCOPED_TRACE(std::to_string(cut) + (doubled ? " doubled" : ""));
            ObjectPage page{kWidth, kBands};
            Prepare();
            if (doubled) FmCurrent.fm_Type = 0, FmCurrent.fm_Res = 300;
            const S32 s = doubled ? 2 : 1, left = 40, top = 100;
            HpglDb.db_win_Ixmin = S16(left + cut);
            HpglDb.db_win_Iymin = S16(top + cut);
            Glyph(left, top, 20);
            page.Eject();
            for (S32 y = top; y < top + 20 * s; ++y)
                for (S32 x = left; x < left + 16 * s; ++x) {
                    // The glyph's box takes its tag, its 1-bits black.
                    if (x < left + cut || y < top + cut) {
                        ASSERT_EQ(page.Pixel(x, y), 0xFFFF) << x << "," << y;
                    } else {
                        const bool ink = GlyphBit((x - left) / s, (y - top) / s);
                        ASSERT_EQ(page.Pixel(x, y), ink ? 0x00F7 : 0xFFF7) << x << "," << y;
                    }
                }
        }
    }
}

}  // namespace

// Text placement with a downloaded bitmap font made in the test: the proportional advance on the
// unit grid, 300- and 600-dpi glyphs, page-use stamps, glyphs off the top of the page, and the ISO
// national substitution.
#include "fonts/ptx_text.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "base/rq_alloc.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fm_current.hpp"
#include "graphics/color_commands.hpp"
#include "pcl/crp_cursor.hpp"
#include "support/page_env.hpp"
#include "support/page_images.hpp"

namespace {

using testsupport::FindInkBox;
using testsupport::PageEnv;

// Box and metrics of one test glyph. MakeFont copies them into the 14-byte header of a glyph
// record: left at byte 4, top at 6, then width, height and escapement.
struct Glyph {
    U8 code;
    U16 width, height;
    S16 left, top;
    U16 escapement;  // quarter dots
};

// One 4-byte slot per 7-bit code. The code of a Glyph indexes the slots and must stay below this.
constexpr U32 kSlots = 128;

// A downloaded 7-bit bitmap font whose glyphs are solid boxes, made the current font.
FontTabEntry* MakeFont(U16 flags, U8 spacing, std::initializer_list<Glyph> glyphs, U16 resolution = 300) {
    namespace h = bitmap_header;
    // Entry, descriptor header and slots share one block, so the descriptor starts right behind
    // the entry.
    const S32 bytes = S32(sizeof(FontTabEntry) + h::kSize + 4 * kSlots);
    auto* e = static_cast<FontTabEntry*>(rq_MAlloc(bytes));
    // A slot left at zero is an absent character; the advance test prints 'z' to reach one.
    std::memset(static_cast<void*>(e), 0, size_t(bytes));
    e->uniqueId = fi_NewUniqueId();
    e->flags = flags;
    e->fontId = 1;
    e->sel.symbolSet = 277;
    e->sel.spacing = spacing;
    e->sel.width = 61440;  // 10 pitch
    U8* d = reinterpret_cast<U8*>(e + 1);
    e->descriptor = ar_Addr(d);
    d[h::kSpacing] = spacing;
    Put_U16(d + h::kLastCode, kSlots - 1);
    Put_U16(d + h::kXResolution, resolution);
    for (const Glyph& g : glyphs) {
        // Rows are padded to whole bytes: 20 by 30 pixels take 27 / 8 = 3 bytes times 30 rows, 90
        // bytes.
        const U32 rows = U32(g.width + 7) / 8 * g.height;
        U8* r = static_cast<U8*>(rq_MAlloc(S32(14 + rows + 1)));
        std::memset(r, 0, 14);
        // The padding bits are set as well, so a 20-pixel row that drew all of its 24 bits would
        // show up in the measured ink box.
        std::memset(r + 14, 0xFF, rows + 1);
        Put_U16(r + 4, U16(g.left));
        Put_U16(r + 6, U16(g.top));
        Put_U16(r + 8, g.width);
        Put_U16(r + 10, g.height);
        Put_U16(r + 12, g.escapement);
        Put_U32(d + h::kSize + 4 * g.code, ar_Addr(r));
    }
    fi_InsertFont(e);
    McVar.activeFont[0].font = fi_Addr(e);
    // A unit is 7200 / 300 = 24 steps of the cursor, the grid on which the proportional advances
    // must land.
    McVar.unitOfMeasure = 300;
    // Set before fm_ReadFontInfo, so that no earlier font's ID is in place when the new one is
    // read.
    FmCurrent.fm_ActiveUniqueId = kNoActiveFont;
    fm_ReadFontInfo();
    return e;
}

// The character travels in the global PaValue.pi_Ch, which has to be set before the call.
void Print(U8 byte) {
    PaValue.pi_Ch = byte;
    ptx_PrintData();
}

// 0xEA changes the destination only where source and pattern are both 1; 0xE2 writes the pattern,
// zeros included, wherever the source is 1. The cases get 0xE2 with a black or user pattern and a
// nonzero paletteMode.
TEST(TextRop, BlackOrUserPatternOfAColourPaletteIsOpaque) {
    PageEnv env;
    struct Case {
        U16 ptn, colorMode;
        U8 paletteMode;
        U8 rop;
    };
    // ROP3 252, transparent source and pattern: 0xEA; with the pattern taken as opaque: 0xE2.
    McVar.rop3 = 252;
    McVar.srcTransparency = McVar.ptnTransparency = 0;
    for (const Case c :
         {Case{kPatternBlack, 0, 0, 0xEA}, Case{kPatternBlack, 1, 1, 0xE2}, Case{kPatternUser, 1, 2, 0xE2},
          Case{12, 1, 1, 0xEA}, Case{kPatternBlack, 1, 0, 0xEA}}) {
        PtxText.ptn = c.ptn;
        McVar.colorMode = c.colorMode;
        ColorCommands.ColorInfo.paletteMode = c.paletteMode;
        EXPECT_EQ(ptx_TextRop(), c.rop) << c.ptn << " " << c.colorMode << " " << int(c.paletteMode);
    }
}

// At 600 dpi a quarter dot is 3/7200 inch: 10 give 30, or 1.25 units, rounded to 24; 12 give 36,
// or 1.5 units, rounded up to 48. Doubled for 300 dpi, 10 give 60, or 2.5 units, hence 72.
TEST(TextPlacement, ProportionalAdvanceLiesOnTheUnitGrid) {
    struct Case {
        U16 flags, resolution;
        U8 byte;
        S32 advance;  // 1/7200 inch
    };
    // Escapements of 10, 11 and 12 quarter dots; a 300-dpi font's are doubled; an absent
    // character moves by the HMI.
    const Case cases[] = {
        {kFontBitmapRes | kFontDownloaded, 600, 'a', 24}, {kFontBitmapRes | kFontDownloaded, 600, 'b', 24},
        {kFontBitmapRes | kFontDownloaded, 600, 'c', 48}, {kFontBitmapRes | kFontDownloaded, 600, 'z', 720},
        {kFontBitmap | kFontDownloaded, 300, 'a', 72},    {kFontBitmap | kFontDownloaded, 300, 'c', 72},
    };
    for (const Case& c : cases) {
        PageEnv env;
        MakeFont(c.flags, 1, {{'a', 4, 4, 0, 4, 10}, {'b', 4, 4, 0, 4, 11}, {'c', 4, 4, 0, 4, 12}}, c.resolution);
        crp_HomeCAP();
        const S32 x = CrpCursor.crp__CAP.x;
        Print(c.byte);
        EXPECT_EQ(CrpCursor.crp__CAP.x - x, c.advance) << c.resolution << " " << c.byte;
    }
}

TEST(TextPlacement, GlyphsOfThreeHundredDpiFontsAreDrawnTwiceTheirSize) {
    struct Case {
        U16 flags, resolution;
        int width, height;
    };
    // The middle case has the resolution flag but a descriptor of 300, and is still doubled.
    for (const Case c : {Case{kFontBitmap | kFontDownloaded, 300, 40, 60},
                         Case{kFontBitmapRes | kFontDownloaded, 300, 40, 60},
                         Case{kFontBitmapRes | kFontDownloaded, 600, 20, 30}}) {
        PageEnv env;
        FontTabEntry* font = MakeFont(c.flags, 0, {{'H', 20, 30, 0, 30, 0}}, c.resolution);
        crp_HomeCAP();
        // Low enough on the page for the whole box, which rises above the cursor, to be printed.
        CrpCursor.crp__CAP.y = 3000;
        Print('H');
        const U8* record = ar_Ptr(Get_U32(ar_Ptr(font->descriptor + bitmap_header::kSize + 4 * 'H', 4)), 4);
        // Read before crp_CodeFf, while the page is still open and so one ahead of the count.
        EXPECT_EQ(Get_U16(record + 2), KcCall(KcMiscel::GetCheckInCount) + 1);  // the page that uses it
        crp_CodeFf();
        ASSERT_EQ(env.pages().size(), 1u);
        const auto box = FindInkBox(env.pages()[0].black);
        ASSERT_TRUE(box.has_value());
        // The box edges are inclusive, hence the + 1.
        EXPECT_EQ(box->x1 - box->x0 + 1, c.width);
        EXPECT_EQ(box->y1 - box->y0 + 1, c.height);
    }
}

TEST(TextPlacement, GlyphAboveThePageMarksItWithoutInk) {
    PageEnv env;
    MakeFont(kFontBitmap | kFontDownloaded, 0, {{'H', 20, 30, 0, 30, 0}});
    crp_HomeCAP();
    CrpCursor.crp__CAP.y = -30000;
    // Cleared after the set-up, so only the Print below can have set it again.
    SbBandstore.sb__DataExist = 0;
    Print('H');
    EXPECT_EQ(SbBandstore.sb__DataExist, 1);
    crp_CodeFf();
    ASSERT_EQ(env.pages().size(), 1u);
    EXPECT_FALSE(FindInkBox(env.pages()[0].black).has_value());
}

// A byte that the variant does not replace comes back unchanged, as 0x41 does in variant 4 but not
// in variant 20.
TEST(TextPlacement, IsoVariantsReplaceTheNationalCodes) {
    struct Case {
        U16 variant;
        U8 byte, printed;
    };
    for (const Case c : {Case{4, 0x5B, 0xD8}, Case{4, 0x41, 0x41}, Case{1, 0x24, 0xBA}, Case{19, 0x7E, 0xAC},
                         Case{20, 0x41, 0xC1}, Case{3, 0x23, 0x23}}) {
        PaValue.pi_Ch = c.byte;
        EXPECT_EQ(ptxIsoCh(c.variant), c.printed) << c.variant << " " << int(c.byte);
    }
}

}  // namespace

// Selection by attributes: the order of the attributes, the tolerances of pitch and height, the
// stroke-weight ordering, the fall-back to Roman-8, ISO variants, the secondary font, and the
// slots across macros and print-direction changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "base/arena.hpp"
#include "base/mcvar.hpp"
#include "base/rq_alloc.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fi_romscan.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/fm_select.hpp"
#include "fonts/ss_mapping.hpp"
#include "support/font_env.hpp"

namespace {

using testsupport::FontEnv;

U16 TypefaceOf(const FontTabEntry* e) { return U16(e->sel.typefaceHigh << 8 | e->sel.typefaceLow); }

// ---- A font table made in the test: downloaded bitmap fonts in symbol set 277 ----

struct Font {
    U32 cpi = 1000000;  // 1/100000 character per inch
    U32 points100k = 1200000;
    U16 style = 0;
    S8 weight = 0;
    U16 typeface = 3;
    U8 spacing = 0;
};

// A 10-pitch 12-point upright medium request in Roman-8 for typeface 3.
FontSelection Request() {
    FontSelection s{};
    s.symbolSet = 277;
    s.typefaceLow = 3;
    s.cpi = 1000000;
    s.width = 61440;
    s.height100k = 1200000;
    return s;
}

// Enters the fonts as downloaded bitmap fonts with IDs 1, 2, ... (the list keeps that order).
std::vector<FontTabEntry*> MakeTable(std::initializer_list<Font> fonts) {
    std::vector<FontTabEntry*> made;
    S16 id = 1;
    for (const Font& f : fonts) {
        FontTabEntry* e = fi_NewEntry();
        e->sel.symbolSet = 277;
        e->sel.spacing = f.spacing;
        e->sel.cpi = f.cpi;
        e->sel.width = U32(61440000ull * 1000 / f.cpi);
        e->sel.height100k = f.points100k;
        e->sel.style = f.style;
        e->sel.strokeWeight = f.weight;
        e->sel.typefaceLow = U8(f.typeface);
        e->sel.typefaceHigh = U8(f.typeface >> 8);
        e->fontId = id++;
        e->flags = kFontBitmap | kFontDownloaded;
        fi_InsertFont(e);
        made.push_back(e);
    }
    return made;
}

int Chosen(const std::vector<FontTabEntry*>& fonts, const FontSelection& request) {
    McVar.fontSel[kSlotPrimary] = request;
    const FontTabEntry* chosen = fm_SearchFont(kSlotPrimary);
    for (size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i] == chosen) return int(i);
    return -1;
}

struct SelectionCase {
    const char* name;
    std::initializer_list<Font> fonts;
    FontSelection request;
    int winner;
};

FontSelection With(FontSelection s, void (*change)(FontSelection&)) {
    change(s);
    return s;
}

const SelectionCase kSelections[] = {
    {"equal fonts: the earlier", {{}, {}}, Request(), 0},
    {"spacing before pitch", {{.cpi = 1000000, .spacing = 1}, {.cpi = 1200000}}, Request(), 1},
    // Bitmap fonts of the right height count as the right pitch too: these are 20 point.
    {"pitch 10.04 and 9.97 both match 10", {{.cpi = 1004000, .points100k = 2000000}, {.cpi = 997000, .points100k = 2000000}},
     Request(), 0},
    {"pitch 9.94 does not", {{.cpi = 994000, .points100k = 2000000}, {.cpi = 1004000, .points100k = 2000000}}, Request(), 1},
    {"no pitch match: the least dense of the denser",
     {{.cpi = 800000, .points100k = 2000000}, {.cpi = 1500000, .points100k = 2000000}, {.cpi = 1200000, .points100k = 2000000}},
     Request(), 2},
    {"no pitch match: less dense, the later of equals",
     {{.cpi = 600000, .points100k = 2000000}, {.cpi = 800000, .points100k = 2000000}, {.cpi = 800000, .points100k = 2000000}},
     Request(), 2},
    {"pitch before height", {{.cpi = 1200000, .points100k = 2000000}, {.cpi = 800000}}, Request(), 0},
    {"the right height counts as the right pitch", {{.cpi = 800000}, {.cpi = 1200000}}, Request(), 0},
    {"height before style", {{.points100k = 1400000}, {.style = 1}}, Request(), 1},
    {"style before stroke", {{.weight = 3}, {.style = 1}}, With(Request(), [](FontSelection& s) {
         s.style = 1;
         s.strokeWeight = 3;
     }), 1},
    {"stroke 3: 4 beats 5", {{.weight = 5}, {.weight = 4}}, With(Request(), [](FontSelection& s) { s.strokeWeight = 3; }), 1},
    {"stroke 3: 2 beats 0", {{.weight = 0}, {.weight = 2}}, With(Request(), [](FontSelection& s) { s.strokeWeight = 3; }), 1},
    {"stroke 3: 4 beats 2", {{.weight = 2}, {.weight = 4}}, With(Request(), [](FontSelection& s) { s.strokeWeight = 3; }), 1},
    {"stroke -3: -4 beats -5", {{.weight = -5}, {.weight = -4}}, With(Request(), [](FontSelection& s) { s.strokeWeight = -3; }), 1},
    {"stroke before typeface", {{.weight = 3}, {.typeface = 9}}, Request(), 1},
    {"typeface: the low byte when the request names no vendor", {{.typeface = 0x2009}, {.typeface = 0x1003}}, Request(), 1},
    {"typeface: both bytes when it does", {{.typeface = 0x1003}, {.typeface = 0x2003}},
     With(Request(), [](FontSelection& s) { s.typefaceHigh = 0x20; }), 1},
};

TEST(FontSelection, AttributesInOrderOfPriority) {
    for (const SelectionCase& c : kSelections) {
        SCOPED_TRACE(c.name);
        FontEnv env(std::vector<U8>{});
        const auto fonts = MakeTable(c.fonts);
        EXPECT_EQ(Chosen(fonts, c.request), c.winner);
    }
}

TEST(FontSelection, BitmapHeightsCompareInWholeThousandthsOfAPoint) {
    FontEnv env(std::vector<U8>{});
    // No font matches the typeface, so the walk examines every one.
    const auto fonts = MakeTable({{.points100k = 1175000, .typeface = 9},
                                  {.points100k = 1225000, .typeface = 9},
                                  {.points100k = 1170000, .typeface = 9},
                                  {.points100k = 1225049, .typeface = 9}});
    Chosen(fonts, Request());
    EXPECT_TRUE(fonts[0]->matchMask & kMatchHeight);
    EXPECT_TRUE(fonts[1]->matchMask & kMatchHeight);
    EXPECT_FALSE(fonts[2]->matchMask & kMatchHeight);
    EXPECT_TRUE(fonts[3]->matchMask & kMatchHeight);
}

// Unbound TrueType fonts serve a symbol set as their header's complement (eight bytes, most
// significant first) allows: bit 31 of the second word rules Roman-8 out.
TEST(FontSelection, UnboundSoftFontsServeTheSetsTheirComplementAllows) {
    FontEnv env(std::vector<U8>{});
    const auto unbound = [](S16 id, U8 byte4) {
        FontTabEntry* e = fi_NewEntry();
        U8* desc = static_cast<U8*>(rq_MAlloc(96));
        std::fill(desc, desc + 96, U8(0));
        desc[72 + 4] = byte4;
        e->descriptor = ar_Addr(desc);
        e->sel.symbolSet = kSymbolSetByComplement;
        e->sel.spacing = 1;
        e->sel.typefaceLow = 3;
        e->fontId = id;
        e->flags = kFontTrueType | kFontDownloaded;
        fi_InsertFont(e);
        return e;
    };
    const std::vector<FontTabEntry*> fonts = {unbound(1, 0x80), unbound(2, 0x01)};
    U32 complement[2] = {};
    ASSERT_TRUE(check_Complement_fonttype(fonts[0], complement));
    EXPECT_EQ(complement[0], 0u);
    EXPECT_EQ(complement[1], 0x80000000u);
    EXPECT_EQ(Chosen(fonts, With(Request(), [](FontSelection& s) { s.spacing = 1; })), 1);
}

TEST(FontSelection, NoFontAtAllLeavesTheSlotWithoutOne) {
    FontEnv env(std::vector<U8>{});
    EXPECT_EQ(FiFonttab.fi_FirstFont, nullptr);
    McVar.fontSel[kSlotPrimary] = Request();
    fm_SelNewFont(kSlotPrimary);
    EXPECT_EQ(FmCurrent.fm_Fptr, nullptr);
    EXPECT_EQ(McVar.activeFont[kSlotPrimary].font, 0u);
}

// ---- The built ROM ----

void Select(U16 slot, void (*change)(FontSelection&)) {
    McVar.fontSel[slot] = FiRomscan.fi_DefaultSelection;
    change(McVar.fontSel[slot]);
    fm_SelNewFont(slot);
}

TEST(FontSelection, ResidentFacesBySymbolSetFirst) {
    FontEnv env;
    // Symbol set outranks typeface: Symbol asked for in Courier gives the Symbol face.
    Select(kSlotPrimary, [](FontSelection& s) { s.symbolSet = 621; });
    ASSERT_NE(FmCurrent.fm_Fptr, nullptr);
    EXPECT_EQ(TypefaceOf(FmCurrent.fm_Fptr), 16686);

    // Proportional Courier gives the first proportional upright medium face.
    Select(kSlotPrimary, [](FontSelection& s) { s.spacing = 1; });
    EXPECT_EQ(TypefaceOf(FmCurrent.fm_Fptr), 4101);

    // ISO 0E takes the Roman-8 Line Printer font with its variant.
    Select(kSlotPrimary, [](FontSelection& s) { s.symbolSet = 5; });
    EXPECT_TRUE(fi_HasAll(FmCurrent.fm_Fptr, kFontResidentBitmap));
    EXPECT_EQ(FmCurrent.fm_Iso, 20);
    // ISO 6S likewise; 1F has a map of its own that the scalable face serves.
    Select(kSlotPrimary, [](FontSelection& s) { s.symbolSet = 211; });
    EXPECT_EQ(FmCurrent.fm_Iso, 17);
    Select(kSlotPrimary, [](FontSelection& s) { s.symbolSet = 38; });
    EXPECT_EQ(TypefaceOf(FmCurrent.fm_Fptr), 4099);
    EXPECT_EQ(FmCurrent.fm_Iso, 0);
    EXPECT_EQ(FmCurrent.fm_SymbolSet, 38);
}

TEST(FontSelection, UnservedSetFallsBackToRoman8) {
    FontEnv env;
    // No face serves OCR-A.
    Select(kSlotPrimary, [](FontSelection& s) { s.symbolSet = 15; });
    EXPECT_EQ(McVar.fontSel[kSlotPrimary].symbolSet, 277);
    EXPECT_EQ(FmCurrent.fm_SymbolSet, 277);
    EXPECT_EQ(TypefaceOf(FmCurrent.fm_Fptr), 4099);
    // An HP-GL/2 slot keeps its own set and prints in Roman-8.
    Select(kSlotHpglStandard, [](FontSelection& s) { s.symbolSet = 15; });
    EXPECT_EQ(McVar.fontSel[kSlotHpglStandard].symbolSet, 15);
    EXPECT_EQ(McVar.activeFont[kSlotHpglStandard].romanFallback, 1);
    EXPECT_EQ(FmCurrent.fm_SymbolSet, 277);  // the primary is still the current font
    // The slot's next search, in a set a face serves (Symbol), prints in that set again.
    Select(kSlotHpglStandard, [](FontSelection& s) { s.symbolSet = 621; });
    EXPECT_EQ(McVar.activeFont[kSlotHpglStandard].romanFallback, 0);
}

TEST(FontSelection, SecondaryFontAfterShiftOut) {
    FontEnv env;
    Select(kSlotSecondary, [](FontSelection& s) {
        s.spacing = 1;
        s.typefaceLow = 4148 & 0xFF;
        s.typefaceHigh = 4148 >> 8;
    });
    EXPECT_EQ(TypefaceOf(FmCurrent.fm_Fptr), 4099);  // the primary stays current
    McVar.activeSlot = kSlotSecondary;
    fm_ReadFontInfo();
    EXPECT_EQ(TypefaceOf(FmCurrent.fm_Fptr), 4148);
    EXPECT_EQ(FmCurrent.fm_Spacing, 1);
    McVar.activeSlot = kSlotPrimary;
    fm_ReadFontInfo();
    EXPECT_EQ(TypefaceOf(FmCurrent.fm_Fptr), 4099);
    EXPECT_EQ(McVar.hmi, 720);
}

TEST(FontSelection, FontIdsMatchOnlyDownloadedFonts) {
    FontEnv env;
    EXPECT_EQ(fm_GetFontId(5), nullptr);
    EXPECT_EQ(fm_GetFontId(0xFF00), nullptr);  // resident fonts are numbered, not identified
    const auto fonts = MakeTable({{}, {}});
    EXPECT_EQ(fm_GetFontId(2), fonts[1]);
    fonts[1]->fontId = -1;
    EXPECT_EQ(fm_GetFontId(0xFFFF), nullptr);
    EXPECT_EQ(fm_GetFontId(32768), nullptr);
}

TEST(FontSelection, MacroLevelsKeepTheirFonts) {
    FontEnv env;
    const TY_MCVAR caller = McVar;
    FontTabEntry* const courier = FmCurrent.fm_Fptr;
    fm_McSave();
    Select(kSlotPrimary, [](FontSelection& s) { s.spacing = 1; });
    ASSERT_NE(FmCurrent.fm_Fptr, courier);
    McVar = caller;  // the macro's environment is restored, then the fonts
    McVar.hmi = 1234;
    fm_McRestore();
    EXPECT_EQ(FmCurrent.fm_Fptr, courier);
    EXPECT_EQ(McVar.hmi, 1234);
    EXPECT_EQ(McVar.cellWidth, 1234);
    EXPECT_EQ(FmSelect.fmFptrTop, kFptrStackSize);
}

TEST(FontSelection, DeletedFontOfAMacroLevelIsSelectedAgainByAttributes) {
    FontEnv env;
    const auto fonts = MakeTable({{.cpi = 1666670, .points100k = 850000, .typeface = 77}});
    Select(kSlotPrimary, [](FontSelection& s) {
        s.typefaceLow = 77;
        s.cpi = 1666670;
        s.width = 36863;
        s.height100k = 850000;
    });
    ASSERT_EQ(FmCurrent.fm_Fptr, fonts[0]);
    const TY_MCVAR caller = McVar;
    fm_McSave();
    fm_DeleteFontTabEntry(fonts[0]);
    EXPECT_EQ(FmSelect.fmFptrStack[kFptrStackSize - 1], nullptr);
    rq_MFree(fonts[0]);
    McVar = caller;
    fm_McRestore();
    ASSERT_NE(FmCurrent.fm_Fptr, nullptr);
    EXPECT_EQ(TypefaceOf(FmCurrent.fm_Fptr), 4099);  // a scalable face matches any pitch and height
}

TEST(FontSelection, PrintDirectionTurnsBothSlots) {
    FontEnv env;
    McVar.printDirection = 1;
    McVar.orientation = 1;
    fm_ChangePclDir();
    EXPECT_EQ(McVar.fontSel[kSlotPrimary].orientation, 2);
    EXPECT_EQ(McVar.fontSel[kSlotSecondary].orientation, 2);
    EXPECT_EQ(TypefaceOf(FmCurrent.fm_Fptr), 4099);  // scalable faces serve every orientation
}

}  // namespace

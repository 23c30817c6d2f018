// The font ROM scan and the default font: the resident font table built from the ROM that the
// build makes, and the default font that the job record's font keys give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/mcvar.hpp"
#include "base/uev.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fi_romscan.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/fm_select.hpp"
#include "fonts/fontrom_layout.hpp"
#include "fonts/ss_mapping.hpp"
#include "support/font_env.hpp"

namespace {

using testsupport::FontEnv;
using testsupport::UevByteSetting;

U16 TypefaceOf(const FontTabEntry* e) { return U16(e->sel.typefaceHigh << 8 | e->sel.typefaceLow); }
// The logical face index of a resident scalable face (our FIT keeps it at the descriptor).
U16 FaceIndexOf(const FontTabEntry* e) { return Get_U16(ar_Ptr(e->descriptor, 2)); }

int Count(U16 allFlags) {
    int n = 0;
    for (FontTabEntry* e = fi_FirstFont; e; e = fi_Next(e)) n += fi_HasAll(e, allFlags);
    return n;
}

TEST(FontRomScan, BuiltRomGivesCourierTenPitchTwelvePointInRoman8) {
    FontEnv env;
    EXPECT_EQ(Count(kFontResidentBitmap), 7);
    EXPECT_EQ(Count(kFontResident | kFontPfr), 74);  // 89 faces less 11 plug-ins and 4 dark Courier
    EXPECT_NE(BitFontPointer, 0u);
    ASSERT_NE(fm_R8Map, nullptr);
    EXPECT_EQ(ss_MapFirst(fm_R8Map), 32);

    ASSERT_NE(fm_Fptr, nullptr);
    EXPECT_EQ(TypefaceOf(fm_Fptr), 4099);
    EXPECT_EQ(FaceIndexOf(fm_Fptr), 64);  // regular Courier
    EXPECT_TRUE(fi_Has(fm_Fptr, kFontDefault));
    EXPECT_EQ(fm_SymbolSet, 277);
    EXPECT_EQ(fm_Spacing, 0);
    EXPECT_EQ(fm_Height, 48);
    EXPECT_EQ(McVar.hmi, 720);
    EXPECT_EQ(McVar.cellWidth, 720);
    EXPECT_EQ(fi_DefaultSelection.cpi, 1000000u);
    EXPECT_EQ(McVar.fontSel[kSlotSecondary].symbolSet, 277);
    EXPECT_EQ(McVar.activeFont[kSlotSecondary].font, fi_Addr(fm_Fptr));
    EXPECT_NE(fi_SpeedoPlugins[0], nullptr);
    EXPECT_NE(fi_SpeedoPlugins[10], nullptr);
}

TEST(FontRomScan, LinePrinterSelectsWithItsOwnAdvance) {
    FontEnv env;
    FontSelection& slot = McVar.fontSel[kSlotPrimary];
    slot.typefaceLow = slot.typefaceHigh = 0;
    slot.cpi = 1666670;
    slot.width = 36863;
    slot.height100k = 850000;
    fm_SelNewFont(kSlotPrimary);
    ASSERT_NE(fm_Fptr, nullptr);
    EXPECT_TRUE(fi_HasAll(fm_Fptr, kFontResidentBitmap));
    EXPECT_EQ(fm_Fptr->sel.symbolSet, 277);
    EXPECT_EQ(McVar.hmi, 432);
    EXPECT_EQ(fm_ChDeltaX, 432);
    EXPECT_EQ(fm_ChFirst, 32);
}

struct JobFontCase {
    const char* name;
    std::vector<UevByteSetting> uev;
    U16 typeface, faceIndex, symbolSet, height, hmi;
};

// Job record u16 fields, little-endian.
std::vector<UevByteSetting> U16At(int position, U16 value) {
    return {{position, U8(value)}, {position + 1, U8(value >> 8)}};
}
std::vector<UevByteSetting> Join(std::vector<UevByteSetting> a, const std::vector<UevByteSetting>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(FontRomScan, DefaultFontFollowsTheJobRecord) {
    const JobFontCase cases[] = {
        {"factory", {}, 4099, 64, 277, 48, 720},
        {"dark Courier", {{kUevCourier, 1}}, 4099, 65, 277, 48, 720},
        {"12 pitch", U16At(kUevPitch, 1200), 4099, 64, 277, 40, 600},
        {"PC-8 panel set", {{kUevSymbol, 33}}, 4099, 64, 341, 48, 720},
        {"CG Times 10 point", Join({{kUevTypeface, 13}}, U16At(kUevPointSize, 40)), 4101, 0, 277, 40, 0},
        {"Line Printer", {{kUevTypeface, 0x4A}}, 0, 0, 277, 0, 432},
        {"no such typeface", {{kUevTypeface, 200}}, 4099, 64, 277, 48, 720},
        {"soft source without fonts", {{kUevFontSource, 3}}, 4099, 64, 277, 48, 720},
        {"cartridge source", {{kUevFontSource, 1}}, 4099, 64, 277, 48, 720},
    };
    for (const JobFontCase& c : cases) {
        SCOPED_TRACE(c.name);
        FontEnv env(testsupport::BuiltFontRom(), c.uev);
        ASSERT_NE(fm_Fptr, nullptr);
        EXPECT_EQ(TypefaceOf(fm_Fptr), c.typeface);
        if (c.faceIndex) {
            EXPECT_EQ(FaceIndexOf(fm_Fptr), c.faceIndex);
        }
        EXPECT_EQ(fm_SymbolSet, c.symbolSet);
        if (c.height) {
            EXPECT_EQ(fm_Height, c.height);
        }
        if (c.hmi) {
            EXPECT_EQ(McVar.hmi, c.hmi);
        }
    }
}

}  // namespace

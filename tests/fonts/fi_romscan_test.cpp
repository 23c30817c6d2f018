// The font ROM scan and the default font: the resident font table built from the ROM that the
// build makes, and the default font that the job record's font keys give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fontrom_layout.hpp"
#include "base/mcvar.hpp"
#include "base/uev.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fi_romscan.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/fm_select.hpp"
#include "fonts/ss_mapping.hpp"
#include "support/font_env.hpp"

namespace {

using testsupport::FontEnv;
using testsupport::UevByteSetting;

// The high byte goes on top, so 0x10 and 0x03 give 4099, the value the cases below expect for
// Courier.
U16 TypefaceOf(const FontTabEntry* e) { return U16(e->sel.typefaceHigh << 8 | e->sel.typefaceLow); }
// The logical face index of a resident scalable face (our FIT keeps it at the descriptor).
U16 FaceIndexOf(const FontTabEntry* e) { return Get_U16(ar_Ptr(e->descriptor, 2)); }

// Counts the entries that carry all the flags given; other flags on an entry do not exclude it. An
// empty list gives 0, which the damage cases rely on.
int Count(U16 allFlags) {
    int n = 0;
    for (FontTabEntry* e = FiFonttab.fi_FirstFont; e; e = fi_Next(e)) n += fi_HasAll(e, allFlags);
    return n;
}

// The FontEnv constructor has already scanned the ROM and chosen the default font, so the test
// reads nothing but the globals left behind. The scalable count is 75 main faces (98 - 11 - 8 - 4)
// plus 12 Arabic ones (16 - 4), which makes 87.
TEST(FontRomScan, BuiltRomGivesCourierTenPitchTwelvePointInRoman8) {
    FontEnv env;
    EXPECT_EQ(Count(kFontResidentBitmap), 7);
    // 98 main faces less 11 plug-ins, 8 free places and 4 dark Courier; 16 Arabic faces less the 4
    // dark mono faces.
    EXPECT_EQ(Count(kFontResident | kFontPfr), 87);
    EXPECT_NE(FiRomscan.BitFontPointer, 0u);
    ASSERT_NE(SsMapping.fm_R8Map, nullptr);
    EXPECT_EQ(ss_MapFirst(SsMapping.fm_R8Map), 32);

    ASSERT_NE(FmCurrent.fm_Fptr, nullptr);
    EXPECT_EQ(TypefaceOf(FmCurrent.fm_Fptr), 4099);
    EXPECT_EQ(FaceIndexOf(FmCurrent.fm_Fptr), 64);  // regular Courier
    EXPECT_TRUE(fi_Has(FmCurrent.fm_Fptr, kFontDefault));
    EXPECT_EQ(FmCurrent.fm_SymbolSet, 277);
    EXPECT_EQ(FmCurrent.fm_Spacing, 0);
    // Heights are in quarter points, so 48 is 12 point. The advance is 7200 divided by the pitch:
    // 7200 / 10 gives the 720 below.
    EXPECT_EQ(FmCurrent.fm_Height, 48);
    EXPECT_EQ(McVar.hmi, 720);
    EXPECT_EQ(McVar.cellWidth, 720);
    // The selection holds characters per inch times 100000, so ten pitch is 1000000.
    EXPECT_EQ(FiRomscan.fi_DefaultSelection.cpi, 1000000u);
    // The default goes to both slots: the secondary slot must name the same set and the same font
    // entry as the current font.
    EXPECT_EQ(McVar.fontSel[kSlotSecondary].symbolSet, 277);
    EXPECT_EQ(McVar.activeFont[kSlotSecondary].font, fi_Addr(FmCurrent.fm_Fptr));
    EXPECT_NE(FmCurrent.fi_SpeedoPlugins[0], nullptr);
    EXPECT_NE(FmCurrent.fi_SpeedoPlugins[10], nullptr);
}

TEST(FontRomScan, LinePrinterSelectsWithItsOwnAdvance) {
    FontEnv env;
    FontSelection& slot = McVar.fontSel[kSlotPrimary];
    // Typeface 0 in both bytes asks for Line Printer, which the typeface check in the job record
    // cases confirms.
    slot.typefaceLow = slot.typefaceHigh = 0;
    // 16.6667 characters per inch times 100000, and below it a height of 8.5 points in the same
    // scale.
    slot.cpi = 1666670;
    slot.width = 36863;
    slot.height100k = 850000;
    fm_SelNewFont(kSlotPrimary);
    ASSERT_NE(FmCurrent.fm_Fptr, nullptr);
    EXPECT_TRUE(fi_HasAll(FmCurrent.fm_Fptr, kFontResidentBitmap));
    EXPECT_EQ(FmCurrent.fm_Fptr->sel.symbolSet, 277);
    // 7200 / 16.6667 gives 432. The character advance must agree with it, or text would be spaced
    // differently from the motion index.
    EXPECT_EQ(McVar.hmi, 432);
    EXPECT_EQ(FmCurrent.fm_ChDeltaX, 432);
    EXPECT_EQ(FmCurrent.fm_ChFirst, 32);
}

// One job record and the default font it must give. A 0 in faceIndex, height or hmi means that the
// value is not checked, so the 0 given for CG Times does not prove its face index.
struct JobFontCase {
    const char* name;
    std::vector<UevByteSetting> uev;
    U16 typeface, faceIndex, symbolSet, height, hmi;
};

// Job record u16 fields, little-endian.
std::vector<UevByteSetting> U16At(int position, U16 value) {
    // The low byte goes to the lower position: 1200 is 0x04B0, so 0xB0 is written at position and
    // 0x04 after it.
    return {{position, U8(value)}, {position + 1, U8(value >> 8)}};
}
// The first list is taken by value, so the caller's list does not change. CG Times needs this
// because it sets a typeface byte and a two-byte point size together.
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
        {"Line Printer", {{kUevTypeface, 0x4B}}, 0, 0, 277, 0, 432},
        {"no such typeface", {{kUevTypeface, 200}}, 4099, 64, 277, 48, 720},
        {"soft source without fonts", {{kUevFontSource, 3}}, 4099, 64, 277, 48, 720},
        {"cartridge source", {{kUevFontSource, 1}}, 4099, 64, 277, 48, 720},
    };
    for (const JobFontCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new environment for each case, because the job record is read while the default font
        // is chosen in the constructor. The cases with an unknown typeface or an empty font source
        // must fall back to the factory Courier.
        FontEnv env(testsupport::BuiltFontRom(), c.uev);
        ASSERT_NE(FmCurrent.fm_Fptr, nullptr);
        EXPECT_EQ(TypefaceOf(FmCurrent.fm_Fptr), c.typeface);
        // FaceIndexOf reads a scalable face's descriptor, so the bitmap Line Printer case must
        // skip this check.
        if (c.faceIndex) {
            EXPECT_EQ(FaceIndexOf(FmCurrent.fm_Fptr), c.faceIndex);
        }
        EXPECT_EQ(FmCurrent.fm_SymbolSet, c.symbolSet);
        if (c.height) {
            EXPECT_EQ(FmCurrent.fm_Height, c.height);
        }
        if (c.hmi) {
            EXPECT_EQ(McVar.hmi, c.hmi);
        }
    }
}

// ---- Damaged copies of the built ROM ----

std::vector<U8> Damaged(void (*damage)(std::vector<U8>&)) {
    // The damage is done to this function's own vector, so one case cannot spoil the ROM of the
    // next.
    std::vector<U8> rom = testsupport::BuiltFontRom();
    damage(rom);
    return rom;
}

// Offset of the first block with the tag in the built ROM.
U32 BlockAt(const std::vector<U8>& rom, U32 tag) {
    // A block starts with its tag and its length, four bytes each, and the length counts this
    // header too. The next block starts at the following multiple of 4: a 10-byte block at 0 puts
    // it at 12. The loop condition keeps both words inside the vector.
    for (U32 at = 0; at + 8 <= rom.size();) {
        if (fontrom::Le32(&rom[at]) == tag) return at;
        at = (at + fontrom::Le32(&rom[at + 4]) + 3) & ~3u;
    }
    // A missing tag gives 0, which cannot be told from a match on the first block, so callers must
    // ask for tags that the built ROM has.
    return 0;
}
// The end is taken before the padding to 4 bytes, so offsets counted back from it, such as -8 for
// the FIT count, fall on the block's own last fields.
U32 BlockEnd(const std::vector<U8>& rom, U32 tag) {
    const U32 at = BlockAt(rom, tag);
    return at + fontrom::Le32(&rom[at + 4]);
}
void Put32(std::vector<U8>& rom, U32 at, U32 value) { fontrom::PutLe32(&rom[at], value); }

// One kind of damage and what must survive it. A scalableFaces of -1 means the number depends on
// garbage, so it is merely checked against a limit.
struct DamageCase {
    const char* name;
    void (*damage)(std::vector<U8>&);
    int bitmapFonts, scalableFaces;
    bool roman8Map;
};

// The lambdas look up their offsets before they overwrite a length, because BlockAt walks by those
// lengths. The expected counts show that damage in one block leaves fonts from the blocks before
// it usable.
const DamageCase kDamage[] = {
    {"cut inside the first block", [](std::vector<U8>& r) { r.resize(100); }, 0, 0, false},
    {"cut inside the scalable block", [](std::vector<U8>& r) { r.resize(BlockAt(r, fontrom::kTagScalable) + 5000); }, 7, 0,
     true},
    {"cut before the end block", [](std::vector<U8>& r) { r.resize(BlockAt(r, fontrom::kTagEnd)); }, 7, 87, true},
    {"first block length below its header", [](std::vector<U8>& r) { Put32(r, 4, 4); }, 0, 0, false},
    {"directory length past the end",
     [](std::vector<U8>& r) { Put32(r, BlockAt(r, fontrom::kTagDirectory) + 4, 0xFFFFFFF0); }, 7, 0, false},
    {"zero FIT count", [](std::vector<U8>& r) { Put32(r, BlockEnd(r, fontrom::kTagScalable) - 8, 0); }, 7, 0, true},
    {"FIT count past its records",
     [](std::vector<U8>& r) { Put32(r, BlockEnd(r, fontrom::kTagScalable) - 8, 0xFFFFFFFF); }, 7, 87, true},
    {"FIT count and face bundle trailer both damaged",  // the block seems to hold thousands of faces
     [](std::vector<U8>& r) {
         // This write changes the block's trailer and not its length field, so the second BlockEnd
         // call still finds the same end.
         Put32(r, BlockEnd(r, fontrom::kTagScalable) - 16, 0xFFFFFFFF);
         Put32(r, BlockEnd(r, fontrom::kTagScalable) - 8, 0xFFFFFFFF);
     },
     7, -1, true},
    {"Roman-8 map offset past the end",
     [](std::vector<U8>& r) {
         // The 8 bytes skipped are the tag and length. Records of 6 bytes follow, each starting
         // with a symbol set number, up to one that starts with 0xFFFF.
         const U32 dir = BlockAt(r, fontrom::kTagDirectory) + 8;
         for (U32 at = dir; fontrom::Le16(&r[at]) != 0xFFFF; at += 6)
             if (fontrom::Le16(&r[at]) == 277) fontrom::PutLe16(&r[at + 2], 0xFFFF);
     },
     7, 87, false},
    {"directory without its end record",
     [](std::vector<U8>& r) {
         const U32 dir = BlockAt(r, fontrom::kTagDirectory) + 8;
         U32 at = dir;
         while (fontrom::Le16(&r[at]) != 0xFFFF) at += 6;
         // With the end mark gone, the scan has to stop by the block's length instead.
         fontrom::PutLe16(&r[at], 0xFFFE);
     },
     7, 87, true},
};

TEST(FontRomScan, DamagedRomsNeverStopTheJob) {
    for (const DamageCase& c : kDamage) {
        SCOPED_TRACE(c.name);
        // Capture has to start before FontEnv is built, since the scan reports its notices from
        // the constructor.
        testing::internal::CaptureStderr();
        FontEnv env(Damaged(c.damage));
        const std::string notices = testing::internal::GetCapturedStderr();
        EXPECT_NE(notices.find("PCL5e : "), std::string::npos);
        EXPECT_EQ(Count(kFontResidentBitmap), c.bitmapFonts);
        if (c.scalableFaces >= 0)
            EXPECT_EQ(Count(kFontResident | kFontPfr), c.scalableFaces);
        else  // garbage faces: no more than a ROM is read for
            EXPECT_LE(Count(kFontResident | kFontPfr), 1024);
        EXPECT_EQ(SsMapping.fm_R8Map != nullptr, c.roman8Map);
        // Zero only when neither kind survives: the case with 7 bitmap fonts and -1 faces sums to
        // 6 and still requires a current font.
        if (c.bitmapFonts + c.scalableFaces == 0) {
            EXPECT_EQ(FmCurrent.fm_Fptr, nullptr);
        } else {
            ASSERT_NE(FmCurrent.fm_Fptr, nullptr);
            EXPECT_EQ(FmCurrent.fm_SymbolSet, 277);
        }
        // Every selection still ends with a font or none, and the current font stays sane.
        for (U16 set : {U16(277), U16(341), U16(621), U16(18540), U16(5)}) {
            // The slot keeps its other values, so each pass asks for the same font in a different
            // set, including sets that the ROM may not offer.
            McVar.fontSel[kSlotPrimary].symbolSet = set;
            fm_SelNewFont(kSlotPrimary);
            if (FmCurrent.fm_Fptr && fi_IsScalable(FmCurrent.fm_Fptr)) {
                EXPECT_GE(FmCurrent.fm_Height, 1);
                EXPECT_LE(FmCurrent.fm_Height, 3999);
            }
        }
    }
}

}  // namespace

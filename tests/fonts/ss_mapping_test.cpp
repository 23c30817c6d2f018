// Symbol sets: the code maps of the sets that drivers and applications send, the face each set
// selects in the built ROM, the directory lookup with its aliases, the user slot, the complement
// test and the glyph-code translation.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/arena.hpp"
#include "base/mcvar.hpp"
#include "base/rq_alloc.hpp"
#include "fonts/engine/scalable_frontend.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fi_romscan.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/fm_select.hpp"
#include "fonts/ss_mapping.hpp"
#include "support/font_env.hpp"

namespace {

using testsupport::FontEnv;

U16 TypefaceOf(const FontTabEntry* e) { return U16(e->sel.typefaceHigh << 8 | e->sel.typefaceLow); }

// Does some row of the glyph-code table give this character ID this Unicode value?
bool IdIsUnicode(U16 id, U16 unicode) {
    for (const GlyphCodeRow& row : CgMasterGlyphCodes)
        if (row.bcid == id && row.unicode == unicode) return true;
    return false;
}

struct SetCase {
    const char* name;
    U16 value;
    U8 code;
    U16 unicode;   // kNoGlyph: the set has no character there
    U16 typeface;  // of the face the set selects from the Courier default
    U16 printedIn;  // the symbol set the text is then printed in
};

const SetCase kSets[] = {
    {"8U Roman-8", 277, 0xA1, 0x00C0, 4099, 277},
    {"8U black square", 277, 0xFC, 0x25A0, 4099, 277},
    {"8U delete", 277, 0x7F, kNoGlyph, 4099, 277},
    {"10U PC-8", 341, 0x82, 0x00E9, 4099, 341},
    {"10U smiling face", 341, 0x01, 0x263A, 4099, 341},
    {"0N Latin 1", 14, 0xE9, 0x00E9, 4099, 14},
    {"0N C1 control", 14, 0x80, kNoGlyph, 4099, 14},
    {"19U Windows Latin 1 euro", 629, 0x80, 0x20AC, 4099, 629},
    {"19U quote", 629, 0x93, 0x201C, 4099, 629},
    {"7J DeskTop", 234, 0x8E, 0x00E9, 4099, 234},
    {"6J Microsoft Publishing", 202, 0x93, 0x201C, 4099, 202},
    {"8M Math-8 minus", 269, 0x2D, 0x2212, 4099, 269},
    {"19M Symbol alpha", 621, 0x61, 0x03B1, 16686, 621},
    {"579L Wingdings pencil", 18540, 0x21, 0x270F, 31402, 18540},
    {"14L Dingbats", 460, 0x21, 0x2701, 45101, 460},
    {"9J PC-1004 euro", 298, 0x80, 0x20AC, 4099, 298},
};

TEST(SymbolSets, DriverSetsMapTheirCodesAndSelectAFaceThatServesThem) {
    FontEnv env;
    for (const SetCase& c : kSets) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(fi_select_symbol_set(c.value), 1);
        const U16 id = fi_CodeMap()[c.code];
        if (c.unicode == kNoGlyph)
            EXPECT_EQ(id, kNoGlyph);
        else
            EXPECT_TRUE(IdIsUnicode(id, c.unicode)) << "character ID " << id;

        McVar.fontSel[kSlotPrimary] = FiRomscan.fi_DefaultSelection;
        McVar.fontSel[kSlotPrimary].symbolSet = c.value;
        fm_SelNewFont(kSlotPrimary);
        ASSERT_NE(FmCurrent.fm_Fptr, nullptr);
        EXPECT_EQ(TypefaceOf(FmCurrent.fm_Fptr), c.typeface);
        EXPECT_EQ(FmCurrent.fm_SymbolSet, c.printedIn);
        EXPECT_EQ(McVar.fontSel[kSlotPrimary].symbolSet, c.printedIn);
    }
}

TEST(SymbolSets, DirectoryLookupFollowsAliasesAfterDownloadedSets) {
    FontEnv env;
    // 14J has no map of its own in the directory: it is looked up as 9U.
    const U8* windows = fmCheckSymbolSetDir(0, 309);
    ASSERT_NE(windows, nullptr);
    EXPECT_EQ(fmCheckSymbolSetDir(0, 458), windows);
    EXPECT_EQ(SsMapping.softFlag, 0);
    EXPECT_EQ(fmCheckSymbolSetDir(0, 999), nullptr);

    // A downloaded set with the value of an alias source is found first.
    const U16 codes[] = {0x41, 0x42};
    auto* set = static_cast<SoftSymbolSet*>(rq_MAlloc(sizeof(SoftSymbolSet) + 6 + sizeof codes));
    ASSERT_NE(set, nullptr);
    *set = {458, kSoftSetDummy, 0};
    U8* map = ss_SoftSetMap(set);
    map[0] = 3;
    map[1] = 1;
    Put_U16(map + 2, 0x41);
    Put_U16(map + 4, 0x42);
    std::memcpy(map + 6, codes, sizeof codes);
    fm_AppendSymbolSetEntry(set);
    EXPECT_EQ(fmCheckSymbolSetDir(0, 458), map);
    EXPECT_EQ(SsMapping.softFlag, 1);
    EXPECT_EQ(SsMapping.dummy_symbol, 1);
    EXPECT_EQ(fm_GetSymbolId(458), set);
}

TEST(SymbolSets, BaseSetPairsComeFirstAndTheSetsOwnWin) {
    FontEnv env;
    // 0D (Norwegian) is 1U with its national letters over it.
    ASSERT_EQ(fi_select_symbol_set(53), 1);
    const U16 base = fi_CodeMap()['['];
    ASSERT_EQ(fi_select_symbol_set(4), 1);
    EXPECT_NE(fi_CodeMap()['['], base);
    EXPECT_TRUE(IdIsUnicode(fi_CodeMap()['['], 0x00C6));
    EXPECT_EQ(fi_CodeMap()['A'], 'A');
    EXPECT_EQ(fi_select_symbol_set(999), 0);
}

// A switch clears only what the last set wrote, and a set selected again is kept as it is: the
// whole map after any set followed by set b is the map after the user slot (which writes every
// code) followed by b.
TEST(SymbolSets, EverySwitchLeavesTheMapOfTheNewSetAlone) {
    FontEnv env;
    const U8 codes[] = {0x41, 0x00, 0xE9, 0x00};
    ASSERT_EQ(fi_set_cset(1000, codes, kProtoUnicode, 65000, 65001), 1);
    const U16 sets[] = {277, 4, 53, 14, 1000};
    const auto map = [] { return std::vector<U16>(fi_CodeMap(), fi_CodeMap() + 65536); };
    for (const U16 b : sets) {
        ASSERT_EQ(fi_select_symbol_set(1000), 1);
        ASSERT_EQ(fi_select_symbol_set(b), 1);
        const std::vector<U16> reference = map();
        for (const U16 a : sets) {
            ASSERT_EQ(fi_select_symbol_set(a), 1);
            ASSERT_EQ(fi_select_symbol_set(b), 1);
            EXPECT_EQ(map(), reference) << a << " then " << b;
        }
    }
    // The user slot's codes change under the same set value: selecting it again shows them.
    const U8 other[] = {0x42, 0x00};
    ASSERT_EQ(fi_set_cset(1000, other, kProtoUnicode, 65000, 65000), 1);
    ASSERT_EQ(fi_select_symbol_set(1000), 1);
    EXPECT_EQ(fi_CodeMap()[65000], 0x42);
    EXPECT_EQ(fi_CodeMap()[65001], kNoGlyph);
}

TEST(SymbolSets, UserSlotHoldsMapsThatAreNoMasterSet) {
    FontEnv env;
    const U8 codes[] = {0x41, 0x00, 0xE9, 0x00};  // Unicode 'A', 'é'
    EXPECT_EQ(fi_set_cset(277, codes, kProtoUnicode, 65, 66), 0);  // a master set: nothing done
    ASSERT_EQ(fi_set_cset(1000, codes, kProtoUnicode, 65, 66), 1);
    ASSERT_EQ(fi_select_symbol_set(1000), 1);
    EXPECT_EQ(fi_CodeMap()[65], 0x41);
    EXPECT_EQ(fi_CodeMap()[66], 0xE9);
    EXPECT_EQ(fi_CodeMap()[67], kNoGlyph);

    // MSL codes are translated to character IDs: MSL 1 is '!'.
    const U8 msl[] = {0x01, 0x00};
    ASSERT_EQ(fi_set_cset(1001, msl, kProtoMsl, 33, 33), 1);
    ASSERT_EQ(fi_select_symbol_set(1001), 1);
    EXPECT_EQ(fi_CodeMap()[33], '!');

    // A range whose first code is past its last leaves the slot empty but named.
    ASSERT_EQ(fi_set_cset(1002, codes, kProtoUnicode, 66, 65), 1);
    ASSERT_EQ(fi_select_symbol_set(1002), 1);
    EXPECT_EQ(fi_CodeMap()[65], kNoGlyph);
    EXPECT_EQ(fi_CodeMap()[66], kNoGlyph);

    // The user slot requires nothing of a complement.
    EXPECT_EQ(ms_check_ssd(0xFFFFFFFF, 0xFFFFFFFF, 1002), 1);
    EXPECT_EQ(ms_check_ssd(0xFFFFFFFF, 0xFFFFFFFF, 1003), 0);
}

TEST(SymbolSets, ComplementDecidesWhichSetsAFaceServes) {
    struct Case {
        U32 c0, c1;
        U16 value;
        U8 serves;
    };
    const Case cases[] = {
        {0x0DF7FFF9, 0xFFFFFFFF, 277, 1},    // Latin text face: Roman-8
        {0x0DF7FFF9, 0xFFFFFFFF, 202, 1},    // ... and publishing
        {0x0DF7FFF9, 0xFFFFFFFF, 621, 0},    // ... but not Symbol
        {0x80000006, 0xFFFFFFFF, 277, 0},    // Hebrew face
        {0x80000006, 0xFFFFFFFF, 264, 1},
        {0xFFFFFFFE, 0xFFFFFFFF, 300, 1},    // unbound Dingbats: 9L
        {0xFFFFFFFE, 0xFFFFFFFF, 277, 0},
        {0x00000000, 0x00000000, 277, 1},    // bit 0 clear: the second mask pair
        {0x00000000, 0xC2000000, 277, 0},
        {0x0DF7FFF9, 0xFFFFFFFF, 999, 0},    // no such set
    };
    FontEnv env(std::vector<U8>{});
    for (const Case& c : cases)
        EXPECT_EQ(ms_check_ssd(c.c0, c.c1, c.value), c.serves) << c.value << " " << std::hex << c.c0;
}

TEST(SymbolSets, TranslationSortsTheTableByTheColumnSearched) {
    FontEnv env(std::vector<U8>{});
    U16 out = 0;
    ASSERT_EQ(fi_CharCodeXLate(0x00C0, &out, kProtoUnicode, kProtoCharId), 1);
    EXPECT_EQ(SsMapping.gCurrentSort, kProtoUnicode);
    U16 back = 0;
    ASSERT_EQ(fi_CharCodeXLate(out, &back, kProtoCharId, kProtoUnicode), 1);
    EXPECT_EQ(SsMapping.gCurrentSort, kProtoCharId);
    EXPECT_EQ(back, 0x00C0);
    ASSERT_EQ(fi_CharCodeXLate(1, &out, kProtoMsl, kProtoUnicode), 1);
    EXPECT_EQ(out, '!');
    EXPECT_EQ(SsMapping.gCurrentSort, kProtoMsl);
    for (U16 i = 1; i < kGlyphNumElements; ++i)
        ASSERT_LE(SsMapping.gMasterGlyphCodes[i - 1].msl, SsMapping.gMasterGlyphCodes[i].msl);

    EXPECT_EQ(fi_CharCodeXLate(0x1234, &out, kProtoPass, kProtoCharId), 1);
    EXPECT_EQ(out, 0x1234);
    EXPECT_EQ(fi_CharCodeXLate(65, &out, 1, kProtoCharId), 0);
    EXPECT_EQ(fi_CharCodeXLate(0xFFFE, &out, kProtoUnicode, kProtoCharId), 0);
    EXPECT_EQ(fi_CharCodeXLate(65, &out, 5, kProtoCharId), 0);
}

TEST(SymbolSets, IsoVariantsOfTheSevenBitSets) {
    EXPECT_EQ(fmIsoSelTab(5), 20);
    EXPECT_EQ(fmIsoSelTab(38), 15);
    EXPECT_EQ(fmIsoSelTab(211), 17);
    EXPECT_EQ(fmIsoSelTab(277), 0);
    EXPECT_EQ(fmIsoSelTab(0xFFFF), 0);
}

}  // namespace

// The generated symbol-set tables and the font ROM that the build makes from them.
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>

#include "base/fontrom_layout.hpp"
#include "fonts/engine/ss_tables.hpp"
#include "support/run_job.hpp"

namespace {

using namespace fontrom;

// Returns the first row of the table with this value, or null. Callers pass the table because the
// three master tables hold different pair lists for some of the same values.
const MasterSymbolSet* Master(const MasterSymbolSet* table, int value) {
    for (int i = 0; i < kNumSymSets; ++i)
        if (table[i].value == value) return &table[i];
    return nullptr;
}

// Glyph 0 ends a pair list, so it can't serve as a mapped glyph. A pair with glyph 0xFFFF doesn't
// end the list and is counted like the others.
size_t PairCount(const SymbolSetPair* p) {
    size_t n = 0;
    while (p[n].glyph != 0) ++n;
    return n;
}

// The code map a master set gives: its base's pairs, then its own.
std::map<uint32_t, uint16_t> CodeMap(int value) {
    // The base's pairs go in first and the set's own pairs overwrite them, so the order of the two
    // loops decides which glyph a shared code gets. An own pair with glyph 0xFFFF replaces the
    // base's glyph too: the code stays in the map, but with no character behind it.
    std::map<uint32_t, uint16_t> map;
    const MasterSymbolSet* m = Master(gMasternewSymbolSets_oldArabic, value);
    // An unknown value gives an empty map, so a later at() throws, while find() and count() report
    // the code as absent.
    if (!m) return map;
    // One step to the base is enough: the master-table test requires that a base has base -1
    // itself. That test also requires the base row to exist, which the dereference here relies on.
    if (m->base > 0)
        for (const SymbolSetPair* p = Master(gMasternewSymbolSets_oldArabic, m->base)->pairs; p->glyph; ++p)
            map[p->code] = p->glyph;
    for (const SymbolSetPair* p = m->pairs; p->glyph; ++p) map[p->code] = p->glyph;
    return map;
}

// Character IDs repeat in the glyph-code table, so row order matters: the first row with the ID
// decides. An ID without a row gives 0xFFFF, the same value that marks an unmapped character.
uint16_t UnicodeOfId(uint16_t id) {
    for (const auto& row : CgMasterGlyphCodes)
        if (row.bcid == id) return row.unicode;
    return 0xFFFF;
}

TEST(FontRomTables, GlyphCodeTableKeepsTheFixedRows) {
    // The three columns run in step only at first: ID 39 has MSL number 8, not 7, and Unicode 8217
    // (U+2019, the curly quote) instead of 39.
    const GlyphCodeRow head[] = {{32, 0, 32}, {33, 1, 33}, {34, 2, 34}, {35, 3, 35},
                                 {36, 4, 36}, {37, 5, 37}, {38, 6, 38}, {39, 8, 8217}};
    ASSERT_EQ(kGlyphNumElements, 1725);
    for (size_t i = 0; i < std::size(head); ++i) {
        EXPECT_EQ(CgMasterGlyphCodes[i].bcid, head[i].bcid) << i;
        EXPECT_EQ(CgMasterGlyphCodes[i].msl, head[i].msl) << i;
        EXPECT_EQ(CgMasterGlyphCodes[i].unicode, head[i].unicode) << i;
    }
    const GlyphCodeRow& last = CgMasterGlyphCodes[kGlyphNumElements - 1];
    EXPECT_EQ(last.bcid, 19821);
    EXPECT_EQ(last.msl, 0xFFFF);
    EXPECT_EQ(last.unicode, 974);
    // Every column repeats values; no character ID exceeds the faces' character count.
    for (auto column : {&GlyphCodeRow::bcid, &GlyphCodeRow::msl, &GlyphCodeRow::unicode}) {
        // The pointer to member lets one loop check all three columns. insert() returns false in
        // its second member when the value is already there, so a single duplicate sets the flag.
        // Code that searches a column therefore has to say which of several rows it takes, as
        // UnicodeOfId does by stopping at the first.
        std::set<uint16_t> seen;
        bool repeated = false;
        for (const auto& row : CgMasterGlyphCodes) repeated |= !seen.insert(row.*column).second;
        EXPECT_TRUE(repeated);
    }
    for (const auto& row : CgMasterGlyphCodes) EXPECT_LE(row.bcid, kMaxCharacterId);
}

TEST(FontRomTables, MasterTablesAgreeExceptTheirVariantRows) {
    // The IDs are gathered once, so that each pair of the three tables can be checked against the
    // glyph-code table without searching it again.
    std::set<uint16_t> ids;
    for (const auto& row : CgMasterGlyphCodes) ids.insert(row.bcid);
    for (int i = 0; i < kNumSymSets; ++i) {
        const auto& a = gMasternewSymbolSets_oldArabic[i];
        const auto& h = gMasternewSymbolSets_oldArabic_hebrewsec[i];
        const auto& n = gMasternewSymbolSets_newArabic[i];
        EXPECT_EQ(a.value, h.value);
        EXPECT_EQ(a.value, n.value);
        EXPECT_EQ(a.base, n.base);
        // This compares the addresses of the pair lists, not their contents: rows outside the
        // variant ranges must share one list between the tables, and rows inside must point to
        // another. An equal copy of a list would fail here.
        EXPECT_EQ(a.pairs != h.pairs, i >= 57 && i <= 59) << i;
        EXPECT_EQ(a.pairs != n.pairs, i >= 64 && i <= 67) << i;
        EXPECT_EQ(a.maskSet[0] != h.maskSet[0], i >= 57 && i <= 59) << i;
        if (a.base > 0) {
            const MasterSymbolSet* base = Master(gMasternewSymbolSets_oldArabic, a.base);
            ASSERT_NE(base, nullptr) << a.value;
            // A base may not build on a further base. CodeMap follows one link only and would lose
            // the pairs of a deeper one.
            EXPECT_EQ(base->base, -1) << a.value;
        }
        // Glyph 0xFFFF marks a code without a character and is exempt. Any other glyph needs a row
        // in the glyph-code table, or its code could not be turned into Unicode.
        for (const auto* t : {&a, &h, &n})
            for (const SymbolSetPair* p = t->pairs; p->glyph; ++p)
                if (p->glyph != 0xFFFF) {
                    EXPECT_TRUE(ids.count(p->glyph)) << a.value << " code " << p->code;
                }
    }
    EXPECT_EQ(gMasternewSymbolSets_oldArabic[0].value, 0);
    EXPECT_EQ(gMasternewSymbolSets_oldArabic[1].value, -1);
    EXPECT_EQ(gMasternewSymbolSets_oldArabic_hebrewsec[57].maskSet[0], 0x80000006u);
    // The secondary lists are shorter than the primary ones: set 497 has 222 pairs instead of 224,
    // and sets 264 and 8 have 195 instead of 224.
    const struct {
        int row, value;
        size_t pairs, secPairs;
    } hebrew[] = {{57, 497, 224, 222}, {58, 264, 224, 195}, {59, 8, 224, 195}};
    for (const auto& c : hebrew) {
        EXPECT_EQ(gMasternewSymbolSets_oldArabic[c.row].value, c.value);
        EXPECT_EQ(PairCount(gMasternewSymbolSets_oldArabic[c.row].pairs), c.pairs);
        EXPECT_EQ(PairCount(gMasternewSymbolSets_oldArabic_hebrewsec[c.row].pairs), c.secPairs);
    }
}

// One expectation: in this symbol set, this character code prints this Unicode character.
struct KnownMapping {
    int set;
    uint32_t code;
    uint16_t unicode;
};
// The samples favour codes where a set departs from ASCII or Latin-1. In set 277, for instance,
// 0x27 is the curly quote U+2019, and 0xA1 is U+00C0, where Latin-1 has U+00A1. Both the master
// tables and the directory maps must agree with each row.
const KnownMapping kKnown[] = {
    {277, 0x41, 0x0041}, {277, 0x27, 0x2019}, {277, 0xA1, 0x00C0}, {277, 0xC5, 0x00E9}, {277, 0xDE, 0x00DF},
    {277, 0xFC, 0x25A0}, {277, 0xAF, 0x20A4}, {277, 0xBB, 0x00A3}, {341, 0x01, 0x263A}, {341, 0x81, 0x00FC},
    {341, 0x9B, 0x00A2}, {341, 0xB3, 0x2502}, {341, 0xC9, 0x2554}, {341, 0xDB, 0x2588}, {341, 0xE1, 0x00DF},
    {341, 0xE3, 0x03C0}, {14, 0xA9, 0x00A9},  {14, 0xC4, 0x00C4},  {14, 0xE9, 0x00E9},  {14, 0xFF, 0x00FF},
    {629, 0x80, 0x20AC}, {629, 0x93, 0x201C}, {629, 0x99, 0x2122}, {629, 0xE9, 0x00E9}, {7, 0x5B, 0x00C4},
    {7, 0x5C, 0x00D6},   {7, 0x7D, 0x00FC},   {7, 0x7E, 0x00DF},   {7, 0x41, 0x0041},   {39, 0x40, 0x00A7},
    {39, 0x5D, 0x00DC},  {6, 0x40, 0x00E0},   {6, 0x7B, 0x00E9},   {19, 0x5B, 0x00C4},  {19, 0x5D, 0x00C5},
    {4, 0x5B, 0x00C6},   {4, 0x5C, 0x00D8},   {621, 0x61, 0x03B1}, {621, 0xE5, 0x2211}, {460, 0x21, 0x2701},
    {460, 0xAC, 0x2460}, {78, 0xA3, 0x0141},  {334, 0xB0, 0x0410}, {398, 0xE1, 0x03B1}, {497, 0xE0, 0x05D0},
    // The printer's codes (groff's descriptions): Math-8 Greek and minus, the publishing sets'
    // ligatures and minus, Wingdings' pencil.
    {269, 0x61, 0x03B1}, {269, 0x2D, 0x2212}, {269, 0xA2, 0x2192}, {202, 0xAB, 0xFB00}, {202, 0xAD, 0xFB04},
    {234, 0xAD, 0xFB01}, {234, 0xC0, 0x2212}, {18540, 0x21, 0x270F},
};

// MSL numbers of the glyph-code table (code protocol 4) where the printer's descriptions give them.
TEST(FontRomTables, MslNumbersAreThePrinters) {
    const struct {
        uint16_t unicode, msl;
    } cases[] = {{0x0020, 0}, {0x0021, 1}, {0x2019, 8}, {0x005F, 64}, {0x2018, 66}, {0x0061, 67},
                 {0x007A, 92}, {0x007E, 96}, {0x0060, 107}, {0x0027, 329}, {0x2212, 183}, {0x03B1, 522}};
    for (const auto& c : cases) {
        // Unicode values repeat in the table, so the first row with the value counts. The null
        // test on row keeps later rows from replacing it.
        const GlyphCodeRow* row = nullptr;
        for (const GlyphCodeRow& r : CgMasterGlyphCodes)
            if (!row && r.unicode == c.unicode) row = &r;
        ASSERT_NE(row, nullptr) << c.unicode;
        EXPECT_EQ(row->msl, c.msl) << "U+" << std::hex << c.unicode;
    }
}

TEST(FontRomTables, KnownCharactersMapThroughTheMasterSetsAndTheDirectory) {
    for (const auto& k : kKnown) {
        // The first route goes from the code to a character ID through the master set, then from
        // the ID to Unicode through the glyph-code table. The second reads Unicode straight from
        // the directory map. Both must end at the same character.
        const auto map = CodeMap(k.set);
        const auto it = map.find(k.code);
        ASSERT_NE(it, map.end()) << k.set << " code " << k.code;
        EXPECT_EQ(UnicodeOfId(it->second), k.unicode) << k.set << " code " << k.code;
        const SsDirectoryMap* dir = nullptr;
        for (const auto& m : ss_DirectoryMaps)
            if (m.value == k.set) dir = &m;
        ASSERT_NE(dir, nullptr) << k.set;
        // Both bounds are asserted, because the map is indexed by code minus first: the difference
        // is unsigned, and a code below first would wrap to a huge index.
        ASSERT_GE(k.code, dir->first);
        ASSERT_LE(k.code, dir->last);
        EXPECT_EQ(dir->unicode[k.code - dir->first], k.unicode) << k.set << " code " << k.code;
    }
}

// Farsi's final-form map: Unicode's joining types choose the form, the presentation forms that
// decompose into the one letter give it; everything without contextual forms keeps its glyph.
TEST(FontRomTables, FarsiFinalFormsFollowUnicodesShapingData) {
    // The normal form is what set 374 maps the code to, and the final form is the entry of the
    // final-form table at the same code. For beh, 0xC8 gives U+FE8F and U+FE90. Where the two
    // columns are equal, the character has no separate final form.
    const struct {
        uint8_t code;
        uint16_t normal, final;
    } cases[] = {
        {0xC7, 0xFE8D, 0xFE8E},  // alef: right-joining
        {0xC8, 0xFE8F, 0xFE90},  // beh: dual-joining
        {0x81, 0xFB56, 0xFB57},  // peh
        {0xE1, 0xFEDD, 0xFEDE},  // lam, no ligature
        {0xC1, 0xFE80, 0xFE80},  // hamza: joins on neither side
        {0xDC, 0x0640, 0x0640},  // tatweel
        {0xF3, 0x064E, 0x064E},  // fatha: a mark
        {0x41, 0x0041, 0x0041},
        {0x36, 0x0036, 0x0036},
        {0xE9, 0x00E9, 0x00E9},
    };
    const auto map = CodeMap(374);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.code));
        ASSERT_TRUE(map.count(c.code));
        EXPECT_EQ(UnicodeOfId(map.at(c.code)), c.normal);
        EXPECT_EQ(UnicodeOfId(gFarsiFinalSymbolSet[c.code]), c.final);
    }
    // This runs over the whole final-form table, so that the ten samples above don't have to stand
    // for it. Codes that set 374 leaves out must hold 0xFFFF, and of the others those whose final
    // glyph differs from the normal one are counted.
    int contextual = 0;
    for (uint32_t code = 0; code < kFarsiFinalCodes; ++code) {
        const auto it = map.find(code);
        if (it == map.end()) {
            EXPECT_EQ(gFarsiFinalSymbolSet[code], 0xFFFF) << code;
            continue;
        }
        contextual += gFarsiFinalSymbolSet[code] != it->second;
    }
    EXPECT_EQ(contextual, 47) << "the right- and dual-joining letters of Windows Arabic";
    // The sets that print isolated forms take the letter's own form, never a ligature.
    EXPECT_EQ(UnicodeOfId(CodeMap(366).at(0xE4)), 0xFEDD) << "lam";
    EXPECT_EQ(UnicodeOfId(CodeMap(366).at(0x20)), 0x20);
    EXPECT_EQ(UnicodeOfId(CodeMap(366).at(0xEE)), 0x064E) << "fatha stays a mark";
}

// ISO 646 variants print like a Roman-8 font with the national substitution: the same
// characters as Roman-8 at the replacement codes.
TEST(FontRomTables, IsoVariantsAgreeWithTheRoman8Substitution) {
    // Each row pairs a code of the national set with the Roman-8 code of the same character. Set 7
    // at 0x7E and Roman-8 at 0xDE both give U+00DF, for example. The row for set 21 names the same
    // code twice, because that position is not replaced.
    const struct {
        int set;
        uint32_t code;
        uint32_t roman8;
    } cases[] = {
        {4, 0x5B, 0xD3},  {4, 0x7E, 0xB0},   {7, 0x40, 0xBD},   {7, 0x7E, 0xDE},  {9, 0x5C, 0xB5},
        {19, 0x60, 0xC5}, {19, 0x40, 0xDC},  {83, 0x23, 0xBB},  {83, 0x5D, 0xB9}, {85, 0x24, 0xBA},
        {38, 0x60, 0xF3}, {147, 0x7E, 0xB3}, {179, 0x40, 0xA8}, {21, 0x5E, 0x5E}, {51, 0x7C, 0xB7},
    };
    const auto r8 = CodeMap(277);
    for (const auto& c : cases) {
        const auto map = CodeMap(c.set);
        ASSERT_TRUE(map.count(c.code)) << c.set;
        // Comparing Unicode rather than character IDs lets the two sets use different IDs for one
        // character.
        EXPECT_EQ(UnicodeOfId(map.at(c.code)), UnicodeOfId(r8.at(c.roman8))) << c.set << " code " << c.code;
    }
}

TEST(FontRomTables, DirectoryHasAMapForEveryMasterSet) {
    std::set<int> dir;
    for (int i = 0; i < kSsDirectoryCount; ++i) {
        const auto& m = ss_DirectoryMaps[i];
        dir.insert(m.value);
        if (i > 0) {
            // Strictly rising values mean that the directory is sorted and that no set has two
            // maps, so a search by value can find at most one.
            EXPECT_LT(ss_DirectoryMaps[i - 1].value, m.value);
        }
        EXPECT_LE(m.first, m.last);
        EXPECT_LE(m.type, 2);
    }
    // Values 0 and -1, as in the first two rows, name no symbol set that needs a map.
    for (const auto& m : gMasternewSymbolSets_oldArabic)
        if (m.value > 0) {
            EXPECT_TRUE(dir.count(m.value)) << m.value;
        }
}

TEST(FontRomTables, CommittedTablesMatchTheGenerator) {
    // The generator gets the temporary directory for both of its output arguments, so all three
    // files land side by side there and the committed tree is not touched.
    testsupport::TempDir dir;
    const auto r = testsupport::RunProcess(
        "/usr/bin/python3",
        {PCL5E_SOURCE_DIR "/tools/fontrom/gen_symbolsets.py", dir.path().string(), dir.path().string()}, "");
    // A failed generator may leave files missing, so the comparison stops here and shows its error
    // output.
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    for (const char* name : {"src/fonts/engine/ss_tables.hpp", "src/fonts/engine/ss_tables.cpp", "tools/fontrom/printer_faces.cpp"}) {
        const std::filesystem::path committed = std::filesystem::path(PCL5E_SOURCE_DIR) / name;
        // Only the file name is looked up in the temporary directory, since the generated files
        // don't lie under src or tools there. EXPECT_TRUE on the comparison reports a difference
        // by name, where EXPECT_EQ would print both files in full.
        EXPECT_TRUE(testsupport::ReadFile(dir / committed.filename().string()) == testsupport::ReadFile(committed))
            << name << " differs from what tools/fontrom/gen_symbolsets.py makes";
    }
}

// ---------------------------------------------------------------------------------------------
// The ROM made by the build
// ---------------------------------------------------------------------------------------------
const std::string kRomPath = PCL5E_BUILD_DIR "/pcl5e.rom";
const std::string kRomdump = PCL5E_BUILD_DIR "/tools/romdump/romdump";

// The ROM is read once, at the first call, and shared by all the tests as a constant; a test that
// changes bytes has to copy it. A file that can't be opened gives an empty vector rather than an
// error, which SetUp turns into a failure.
const std::vector<uint8_t>& Rom() {
    static const std::vector<uint8_t> rom = [] {
        std::ifstream in(kRomPath, std::ios::binary);
        return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }();
    return rom;
}

// Gives the ROM tests little-endian reads at absolute offsets and a walk over the block chain. The
// reads have no bounds check of their own; SetUp makes sure that the fixed areas up to the end of
// the bitmap tail are there.
class FontRom : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running, so no test indexes into a
        // missing or short ROM.
        ASSERT_GT(Rom().size(), kBitmapAreaTailRom + kBitmapAreaTail) << kRomPath << " missing";
    }
    static uint32_t W32(uint32_t at) { return Le32(Rom().data() + at); }
    static uint16_t W16(uint32_t at) { return Le16(Rom().data() + at); }
    // Blocks of the chain as {offset, tag}.
    static std::vector<std::pair<uint32_t, uint32_t>> Blocks() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        // A block starts with its tag and its length, four bytes each, so a header is read only if
        // all eight bytes are there. The end block is listed too and stops the walk.
        for (uint32_t at = 0; at + 8 <= Rom().size();) {
            out.push_back({at, W32(at)});
            if (W32(at) == kTagEnd) break;
            // The length counts from the block's own start, header included, and the next block
            // begins at the next multiple of four. A block at 0x100 with length 14 ends at 0x10E,
            // and the next one starts at 0x110.
            at = (at + W32(at + 4) + 3) & ~3u;
        }
        return out;
    }
    // The result 0 means that no block has the tag, but it is also the offset of the first block.
    // The two can't be told apart for the tag of the bitmap font that opens the ROM.
    static uint32_t FirstBlock(uint32_t tag) {
        for (auto [at, t] : Blocks())
            if (t == tag) return at;
        return 0;
    }
};

TEST_F(FontRom, RomdumpValidatesTheBuiltRom) {
    const auto r = testsupport::RunProcess(kRomdump, {kRomPath}, "");
    // A valid ROM needs more than exit status 0: the report must name the result and both record
    // counts, and nothing may be written to the error stream, so a mere warning fails the test as
    // well.
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_NE(r.out.find("result: valid"), std::string::npos);
    EXPECT_NE(r.out.find("98 FIT records"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Arabic faces: 16 FIT records"), std::string::npos) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST_F(FontRom, RomdumpRejectsDamagedCopies) {
    // The offsets of the two blocks come from the intact ROM, since the damage below is placed
    // relative to them and the chain of a damaged copy may not be walkable.
    const uint32_t scalable = FirstBlock(kTagScalable);
    const uint32_t scalableEnd = scalable + W32(scalable + 4);
    const uint32_t directory = FirstBlock(kTagDirectory);
    struct Case {
        const char* name;
        // Changes the copy in place. It may shorten the vector as well as overwrite bytes.
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    // Each case breaks one rule and names a part of the message it must cause, so a rejection for
    // another reason fails. The scalable block ends in the bundle trailer, 16 bytes before the
    // end, and the FIT count, 8 bytes before it. The trailer's length is big-endian: 0xFF in its
    // first byte makes it at least 0xFF0000 bytes. In the glyph table, entry 33 belongs to code 32
    // + 33 = 65, the letter A. In the directory, 0x7FFF goes into the high word of the first map
    // offset.
    const Case cases[] = {
        {"short", [](auto& r) { r.resize(5); }, "too short"},
        {"empty", [](auto& r) { r.clear(); }, "too short"},
        {"truncated", [](auto& r) { r.resize(r.size() / 2); }, "bad length"},
        {"no end block", [](auto& r) { r.resize(r.size() > 8 ? r.size() - 8 : 0); }, "past the end"},
        {"first word", [](auto& r) { r[0] = 0x02; }, "first word"},
        {"block length below its header", [&](auto& r) { PutLe32(r.data() + directory + 4, 3); },
         "bad length 3"},
        {"block length past the end", [&](auto& r) { PutLe32(r.data() + directory + 4, 0xFFFFFFF0); },
         "bad length"},
        {"arc marker", [](auto& r) { PutLe32(r.data() + kArcFontOffset, 761); }, "not 760"},
        {"stick offset", [](auto& r) { PutLe32(r.data() + kStickFontOffset + 8, 0x9000); },
         "offset out of range"},
        {"disc block", [](auto& r) { PutLe32(r.data() + kDiscOffset, 8); }, "disc block"},
        {"glyph offset", [](auto& r) { PutLe32(r.data() + kBitmapGlyphTable + 4 * 33, 30980); },
         "outside the bitmap area"},
        {"directory map", [&](auto& r) { PutLe16(r.data() + directory + 8 + 2, 0x7FFF); },
         "outside the block"},
        {"FIT count", [&](auto& r) { PutLe32(r.data() + scalableEnd - 8, 88); }, "differs"},
        {"trailer length", [&](auto& r) { r[scalableEnd - 16] = 0xFF; }, "does not fit"},
        {"bundle byte", [&](auto& r) { r[scalableEnd - 100] ^= 0x5A; }, "CRC"},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one kind of damage from hiding or causing the next.
        std::vector<uint8_t> rom = Rom();
        c.damage(rom);
        const auto path = dir.Write("damaged.rom", std::string(rom.begin(), rom.end()));
        const auto r = testsupport::RunProcess(kRomdump, {"-q", path.string()}, "");
        EXPECT_EQ(r.exitStatus, 1) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    }
}

TEST_F(FontRom, FixedOffsetsHoldWhatTheInterpreterReads) {
    EXPECT_EQ(W32(0), kTagBitmapFont);
    EXPECT_EQ(W32(kArcFontOffset), 760u);
    EXPECT_EQ(W32(kStickFontOffset), 760u);
    EXPECT_EQ(W32(kDiscOffset), 4u);
    EXPECT_EQ(W32(kFontVersionOffset), 0x00010000u);
    // Nothing answers the probes for optional fonts.
    EXPECT_NE(W32(kEuroProbe1), kTagScalable);
    // The probes are fixed offsets at which a tag announces an optional font. Other data may lie
    // there, but it must not happen to equal the tag. The Arabic probe is the one that has to
    // answer.
    EXPECT_NE(W32(kHebrewProbe), kHebrewTag);
    EXPECT_EQ(W32(kArabicProbe), kArabicTag);
    // The stick glyph of "A" strokes inside its grid.
    const uint32_t a = kStickFontOffset + W32(kStickFontOffset + 4 * ('A' - 0x20));
    // A glyph opens with a pen-up move, so that its first stroke has a starting point.
    EXPECT_EQ(Rom()[a], 0xFF);
    int maxY = 0;
    // Points are byte pairs with y in the second byte, and 0xFE ends the glyph. A pen-up marker
    // fills a pair of its own, so skipping two bytes lands on its target, which counts towards the
    // height like any other point.
    for (uint32_t p = a; Rom()[p] != 0xFE;) {
        if (Rom()[p] == 0xFF) p += 2;  // pen-up move: its target follows
        maxY = std::max(maxY, int(Rom()[p + 1]));
        p += 2;
    }
    EXPECT_NEAR(maxY, 88, 2);  // cap height: 64 units above the baseline at 24
    // Every printable index of both stroke fonts draws something; space and index 95 are blank.
    for (uint32_t font : {kStickFontOffset, kArcFontOffset}) {
        for (uint32_t i = 0; i < kStrokeGlyphCount; ++i) {
            // Glyph offsets in the stroke fonts count from the start of the font, unlike those in
            // the bitmap fonts, which count from the start of the ROM.
            const uint32_t g = font + W32(font + 4 * i);
            // A blank glyph holds nothing but its end mark. In the stick font that is the first
            // byte; in the arc font it is a 16-bit word after eight bytes of glyph header.
            const bool blank = font == kStickFontOffset ? Rom()[g] == 0xFE : W16(g + 8) == 0x00FE;
            // The index is the code minus 0x20, so index 0 is the space and index 95 is code 0x7F.
            EXPECT_EQ(blank, i == 0 || i == 95) << (font == kStickFontOffset ? "stick " : "arc ") << i;
        }
    }
}

TEST_F(FontRom, DiscsAreRoundAndSymmetric) {
    // The discs follow each other without a table of offsets, so the position has to be carried
    // from one diameter to the next. The first begins six bytes into the block.
    uint32_t at = kDiscOffset + 4 + 2;
    for (int d = 1; d <= 64; ++d) {
        // Rows are padded to 16-bit words: a disc of 16 pixels takes one word a row, one of 17
        // takes two.
        const int w = (d + 15) / 16;
        auto px = [&](int row, int x) {
            // The leftmost pixel is the highest bit of its byte. Pixel 10 is bit 5 of the row's
            // second byte, since 10 / 8 = 1 and 7 - 10 % 8 = 5.
            return (Rom()[at + uint32_t(row * w * 2 + x / 8)] >> (7 - x % 8)) & 1;
        };
        int previous = 0;
        for (int row = 0; row < d; ++row) {
            int count = 0;
            for (int x = 0; x < d; ++x) {
                count += px(row, x);
                EXPECT_EQ(px(row, x), px(row, d - 1 - x)) << "d " << d << " row " << row;
                EXPECT_EQ(px(row, x), px(d - 1 - row, x)) << "d " << d << " row " << row;
            }
            // Down to the middle, no row may have fewer pixels than the one above it. For d = 5
            // these are rows 0 to 2, for d = 4 rows 0 and 1. The mirror check covers the lower
            // half.
            if (row <= (d - 1) / 2) {
                EXPECT_GE(count, previous) << "d " << d << " row " << row;
            }
            // The disc must reach its full diameter in the middle: row 2 both for d = 5 and for d
            // = 4, where row 1 is its mirror image.
            if (row == d / 2) {
                EXPECT_EQ(count, d) << "d " << d;
            }
            previous = count;
        }
        // The size is rows times words times two bytes, so the disc of 17 takes 17 * 2 * 2 = 68
        // bytes.
        at += uint32_t(d * w * 2);
    }
    // Ending exactly at the block's end shows that the 64 sizes fill it without a gap or a
    // remainder.
    EXPECT_EQ(at, kDiscOffset + kDiscBlockSize);
}

TEST_F(FontRom, LinePrinterFontsLieInTheCopiedArea) {
    std::set<uint16_t> sets;
    for (auto [at, tag] : Blocks()) {
        if (tag != kTagBitmapFont) continue;
        EXPECT_LT(at, kBitmapAreaHead);
        // The font's fields are read relative to its descriptor: the symbol set at 14, the pitch
        // at 16, the first code at 36 and the last code at 38.
        const uint8_t* d = Rom().data() + at + kBitmapDescriptor;
        sets.insert(Le16(d + 14));
        EXPECT_EQ(Le16(d + 36), 32) << "first code";
        EXPECT_EQ(d[12], 0) << "portrait";
        EXPECT_EQ(d[25] | d[26] << 8, 0) << "typeface 0";
        EXPECT_EQ(Le16(d + 16), 72) << "16.67 pitch at 300 dpi";
        // The table index starts at the first code, 32, and the last code is included. A last code
        // of 255 gives the indexes 0 to 223.
        for (uint32_t c = 0; c <= uint32_t(Le16(d + 38) - 32); ++c) {
            const uint32_t g = W32(at + kBitmapGlyphTable + 4 * c);
            // Offset 0 stands for a code without a glyph. Whether the gap is right is checked
            // against the directory map further down.
            if (g == 0) continue;
            ASSERT_LT(g + 8, kBitmapAreaHead);
            // Eight bytes of header, with the width at 4 and the height at 6, come before rows
            // padded to whole bytes. A glyph 20 wide and 30 high takes 3 * 30 = 90 bytes and ends
            // 98 bytes after its offset.
            const uint32_t end = g + 8 + uint32_t((W16(g + 4) + 7) / 8 * W16(g + 6));
            EXPECT_LE(end, kBitmapAreaHead);
            if (c == 140) {
                EXPECT_NE(g, 25228u);
            }
            if (c == 132) {
                EXPECT_TRUE(g != 28028 && g != 26724);
            }
        }
        if (Le16(d + 14) == 405) {
            EXPECT_EQ(W32(at + kBitmapGlyphTable + 4 * 163), 2680u) << "PC-850 code 163 is read at 2680";
        }
        for (const auto& m : ss_DirectoryMaps) {  // every character of the set has a glyph
            if (m.value != Le16(d + 14)) continue;
            for (uint32_t c = 32; c <= Le16(d + 38); ++c) {
                // The comparison works both ways: a mapped code without a glyph fails, and so does
                // a glyph at a code that the set doesn't map. The range test comes first because
                // it guards the index into the map.
                const bool mapped = c >= m.first && c <= m.last && m.unicode[c - m.first] != 0xFFFF;
                EXPECT_EQ(W32(at + kBitmapGlyphTable + 4 * (c - 32)) != 0, mapped)
                    << m.value << " code " << c;
            }
        }
        const uint32_t glyphA = W32(at + kBitmapGlyphTable + 4 * ('A' - 32));
        ASSERT_NE(glyphA, 0u);
        EXPECT_GT(W16(glyphA + 6), 15);  // a capital is more than 15 rows at 300 dpi
    }
    // The exact set is required, so a missing font fails as much as an unexpected one.
    EXPECT_EQ(sets, (std::set<uint16_t>{14, 53, 277, 341, 373, 405, 629}));
}

TEST_F(FontRom, DirectoryMapsMatchTheTables) {
    const uint32_t start = FirstBlock(kTagDirectory) + kBlockHeader;
    size_t n = 0;
    // Directory records are three words long, and a set value of 0xFFFF ends the list. They must
    // come in the order of the generated table, which is compared by position.
    for (uint32_t rec = start; W16(rec) != 0xFFFF; rec += 6, ++n) {
        const SsDirectoryMap& m = ss_DirectoryMaps[n];
        ASSERT_EQ(W16(rec), m.value);
        // The map offset is stored with its high word first, although each word is little-endian,
        // and it counts from the first record rather than from the block. The words 1 and 0x0200
        // mean 0x10200 bytes after start.
        const uint32_t map = start + (uint32_t(W16(rec + 2)) << 16 | W16(rec + 4));
        EXPECT_NE(Rom()[map], 1) << "Unicode codes";
        EXPECT_EQ(Rom()[map + 1], m.type);
        EXPECT_EQ(W16(map + 2), m.first);
        EXPECT_EQ(W16(map + 4), m.last);
        for (uint32_t c = 0; c <= uint32_t(m.last - m.first); ++c)
            ASSERT_EQ(W16(map + 6 + 2 * c), m.unicode[c]);
    }
    EXPECT_EQ(n, kSsDirectoryCount);
}

TEST_F(FontRom, ScalableFacesFollowTheInterpretersFaceOrder) {
    const uint32_t block = FirstBlock(kTagScalable);
    const uint32_t end = block + W32(block + 4);
    const uint32_t count = W32(end - 8);
    // The trailer's length reaches back from the end of the trailer, which lies eight bytes before
    // the block's end because the FIT count follows it.
    const uint32_t bundle = end - 8 - Be24(Rom().data() + end - 16);
    ASSERT_EQ(std::memcmp(Rom().data() + bundle, kBundleMagic, 4), 0);
    EXPECT_EQ(W16(bundle + 8), count);
    EXPECT_EQ(count, kMainFaces);
    auto fit = [&](uint32_t i) { return Rom().data() + block + kBlockHeader + i * kFitSize; };
    // The face table's offset is stored in the bundle at byte 12 and counts from the bundle's
    // start, so a bundle can be placed anywhere in the ROM.
    auto face = [&](uint32_t i) {
        return DecodeBundleFace(Rom().data() + bundle + W32(bundle + 12) + i * kBundleFace);
    };
    // The typeface number is split over two separate bytes: 4099 is 0x1003, with 0x03 in the low
    // byte and 0x10 in the high one.
    auto typeface = [&](uint32_t i) { return fit(i)[fit::kTypefaceLow] | fit(i)[fit::kTypefaceHigh] << 8; };
    // Courier regular and dark pairs at 64 .. 71.
    for (uint32_t i = 64; i < 72; ++i) {
        EXPECT_EQ(typeface(i), 4099) << i;
        EXPECT_EQ(fit(i)[fit::kSpacing], 0) << i;
        EXPECT_EQ(Le16(fit(i) + fit::kPitch), 600) << i;
        // Even records are the regular faces, and the odd record after each is its dark partner,
        // made by emboldening.
        EXPECT_EQ(face(i).styleMode == kStyleEmboldened, i % 2 == 1) << i;
        EXPECT_EQ(Le16(fit(i) + fit::kUnitsPerEm), 1000) << i;
    }
    EXPECT_EQ(Le16(fit(86) + fit::kLinkWord), 0x240);
    EXPECT_EQ(Le16(fit(87) + fit::kLinkWord), 0x242);
    EXPECT_EQ(typeface(86), 4102);
    EXPECT_EQ(Le16(fit(86) + fit::kPitch), 500) << "Letter Gothic, 12 pitch";
    // The families a PCL user expects, and the plug-in faces in their slots.
    std::multiset<int> typefaces;
    // Plug-in places are recognised by their record's name, which is a zero-terminated string at
    // its start. Collecting the identifiers in a set and comparing it whole catches missing ones
    // as well as extra ones.
    std::set<uint32_t> plugins;
    for (uint32_t i = 0; i < count; ++i) {
        typefaces.insert(typeface(i));
        if (std::string(reinterpret_cast<const char*>(fit(i))) == "Unnamed")
            plugins.insert(Le32(fit(i) + fit::kPluginId));
        // The bundle's faces and the FIT records must be in the same order, so that one index
        // serves both.
        EXPECT_EQ(face(i).fitIndex, i);
    }
    for (int tf : {4099, 4101, 4148, 4102, 16602, 16901, 16686, 45101})
        EXPECT_GT(typefaces.count(tf), 0u) << tf;
    EXPECT_EQ(typefaces.count(4148), 8u) << "Univers and Univers Condensed";
    // The plug-in faces, and the free places 90 .. 97, whose identifiers name no slot.
    EXPECT_EQ(plugins, (std::set<uint32_t>{3158, 3159, 3160, 3161, 3162, 3227, 3228, 3229, 3230, 3231, 3232, 90,
                                           91, 92, 93, 94, 95, 96, 97}));
    // Bound symbol faces.
    EXPECT_EQ(Le16(fit(20) + fit::kSymbolSet), 621);
    EXPECT_EQ(Le16(fit(21) + fit::kSymbolSet), 460);
    EXPECT_EQ(Le16(fit(89) + fit::kSymbolSet), 18540);
    EXPECT_EQ(typeface(89), 31402) << "Wingdings";
    // The printer's space as the pitch word: CG Times 0.295 em; Arial in its 2048 units to the em.
    EXPECT_EQ(Le16(fit(0) + fit::kPitch), 295);
    EXPECT_EQ(Le16(fit(12) + fit::kUnitsPerEm), 2048);
    EXPECT_EQ(Le16(fit(12) + fit::kPitch), 569);
}

// The Arabic block at its probe: 16 faces that serve the Arabic sets alone, their records again
// behind the main FIT (where the fallback walk reads link words), the bitmap area's tail blank
// in its zeros; the text faces' chain ends in Arabic Sans.
TEST_F(FontRom, ArabicBlockHoldsTheArabicFacesAtItsProbe) {
    ASSERT_EQ(W32(kArabicProbe), kArabicTag);
    const uint32_t end = kArabicProbe + W32(kArabicProbe + 4);
    // No FIT count follows the trailer in this block, so the length reaches back from the block's
    // end itself, without the eight bytes taken off for the main block.
    const uint32_t bundle = end - Be24(Rom().data() + end - kBundleTrailer);
    ASSERT_EQ(std::memcmp(Rom().data() + bundle, kBundleMagic, 4), 0);
    EXPECT_EQ(W16(bundle + 8), kArabicFaces);
    EXPECT_GT(bundle, kBitmapAreaTailRom + kBitmapAreaTail);
    for (uint32_t k = 0; k < kBitmapAreaTail; ++k) EXPECT_EQ(Rom()[kBitmapAreaTailRom + k], 0) << k;
    const uint32_t main = FirstBlock(kTagScalable) + kBlockHeader;
    auto face = [&](uint32_t k) {
        return DecodeBundleFace(Rom().data() + bundle + W32(bundle + 12) + k * kBundleFace);
    };
    for (uint32_t k = 0; k < kArabicFaces; ++k) {
        SCOPED_TRACE(k);
        const uint8_t* r = Rom().data() + kArabicProbe + kBlockHeader + k * kFitSize;
        // The copy must match byte for byte, since a link to a record number from kMainFaces on is
        // read from the copy and not from this block.
        EXPECT_EQ(std::memcmp(r, Rom().data() + main + (kMainFaces + k) * kFitSize, kFitSize), 0);
        // The face index goes on counting after the main faces, while the bundle's own fitIndex
        // starts again at 0.
        EXPECT_EQ(Le16(r + fit::kFaceIndex), kMainFaces + k);
        EXPECT_EQ(face(k).fitIndex, k);
        EXPECT_EQ(Le16(r + fit::kSymbolSet), 0);
        EXPECT_EQ(Le32(r + fit::kComplement), kArabicComplement[0]);
        EXPECT_EQ(Le32(r + fit::kComplement + 4), kArabicComplement[1]);
        // The first eight records are the proportional Sans faces, and the last eight are the
        // fixed-pitch ones.
        const bool mono = k >= 8;
        EXPECT_EQ(r[fit::kTypefaceLow] | r[fit::kTypefaceHigh] << 8, mono ? 4264 : 4124);
        EXPECT_EQ(r[fit::kSpacing], mono ? 0 : 1);
        EXPECT_EQ(face(k).styleMode == kStyleEmboldened, k >= 8 && k < 12) << "records 8 .. 11: dark";
        // Mono falls back to the Sans face of its style; Sans ends the chain.
        EXPECT_EQ(Le16(r + fit::kLinkWord), mono ? kLinkAbsolute | (kMainFaces + k % 4) : kLinkEnd);
    }
    EXPECT_EQ(W16(main + 21 * kFitSize + fit::kLinkWord), kLinkAbsolute | kMainFaces);
}

// Every text face, with its fallback chain, has a glyph for every Roman-8 character, found the
// way the player finds it: the character ID's Unicode rows, or a symbol face's remap table.
TEST_F(FontRom, TextFacesCoverRoman8ThroughThePlayersLookup) {
    const uint32_t block = FirstBlock(kTagScalable);
    const uint32_t end = block + W32(block + 4);
    const uint8_t* bundle = Rom().data() + end - 8 - Be24(Rom().data() + end - 16);
    const uint16_t count = Le16(bundle + 8);
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    std::vector<FT_Face> faces(count);
    std::vector<BundleFace> info(count);
    for (uint16_t i = 0; i < count; ++i) {
        // A face entry names its font file by index, and the file entry gives the offset and
        // length within the bundle. Several faces can therefore share one file.
        info[i] = DecodeBundleFace(bundle + Le32(bundle + 12) + i * kBundleFace);
        const BundleFile f = DecodeBundleFile(bundle + Le32(bundle + 16) + info[i].file * kBundleFile);
        // FreeType reads from this memory for as long as the face is open and makes no copy. The
        // bytes belong to the static vector in Rom(), which outlives the faces.
        ASSERT_EQ(FT_New_Memory_Face(lib, bundle + f.offset, FT_Long(f.length), 0, &faces[i]), 0) << i;
    }
    auto hasId = [&](uint16_t i, uint16_t id) {
        // A symbol-encoded face is looked up through its remap table alone, in entries of two
        // words: the character ID, then the code to ask the font for. An ID that isn't listed is
        // missing, with no second try by Unicode.
        if (info[i].flags & kFaceSymbolEncoded) {
            for (uint16_t k = 0; k < info[i].remapCount; ++k)
                if (Le16(bundle + info[i].remapOffset + 4 * k) == id)
                    return FT_Get_Char_Index(faces[i], Le16(bundle + info[i].remapOffset + 4 * k + 2)) != 0;
            return false;
        }
        // Every row with the ID is tried, not just the first as in UnicodeOfId, so a face that has
        // the character under another of its Unicode values still counts.
        for (const auto& row : CgMasterGlyphCodes)
            if (row.bcid == id && row.unicode != 0xFFFF && FT_Get_Char_Index(faces[i], row.unicode))
                return true;
        return false;
    };
    const auto roman8 = CodeMap(277);
    const auto symbol = CodeMap(621);
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* r = Rom().data() + block + kBlockHeader + i * kFitSize;
        const uint16_t set = Le16(r + fit::kSymbolSet);
        if (set == 460 || Le32(r + fit::kComplement) == 0xFFFFFFFE) continue;  // dingbats
        // The face bound to set 621 is measured against that set's own characters, the others
        // against Roman-8.
        for (const auto& [code, id] : set == 621 ? symbol : roman8) {
            // Unmapped codes have nothing to find, and the space is left out of the check.
            if (id == 0xFFFF || code == 0x20) continue;
            bool found = false;
            // The face itself is the first of at most eight steps, so links that form a circle
            // can't keep the loop running.
            for (int k = i, steps = 0; k >= 0 && steps < 8 && !found; ++steps) {
                found = hasId(uint16_t(k), id);
                const uint16_t link =
                    Le16(Rom().data() + block + kBlockHeader + uint32_t(k) * kFitSize + fit::kLinkWord);
                // The end flag is tested before the absolute one. An absolute link holds the next
                // record's number in its low byte, and a link with neither flag ends the search
                // here as well.
                k = (link & kLinkEnd) ? -1 : (link & kLinkAbsolute) ? (link & 0xFF) : -1;
            }
            EXPECT_TRUE(found) << "face " << i << " (" << reinterpret_cast<const char*>(r) << ") code "
                               << code;
        }
    }
    // The faces are closed before the library that they belong to.
    for (FT_Face f : faces) FT_Done_Face(f);
    FT_Done_FreeType(lib);
}

}  // namespace

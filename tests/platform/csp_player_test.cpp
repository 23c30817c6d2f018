// The character-shape player over FreeType: opening the ROM's face bundle, the logical fonts,
// the refusals with their codes, raw widths, and the walk into the output operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/arena.hpp"
#include "base/fontrom_layout.hpp"
#include "fonts/engine/ss_tables.hpp"
#include "platform/csp_player.hpp"
#include "support/font_rom.hpp"

namespace {

// ---- A recorder of the output operations ----

struct Event {
    char op;  // b begin_char, c begin_contour, l line, q curve, e end_contour, z end_char
    // The character's width for b, the point reached for c, l and q, and 0 for e and z. A curve
    // keeps its end point only, not its control points.
    CspPoint p;
};
// Global because the output operations are plain function pointers with no context argument. SetUp
// empties it, and tests that draw more than once clear it in between.
std::vector<Event> gEvents;
int gRepeats = 0;  // end_char asks for the outline again this many times

U8 RecInit(const void*) { return 1; }
U8 RecBeginChar(CspPoint w, CspPoint, CspPoint) {
    gEvents.push_back({'b', w});
    return 1;
}
void RecBeginSub(CspPoint, CspPoint, CspPoint) {}
void RecContour(CspPoint p, U8) { gEvents.push_back({'c', p}); }
void RecCurve(CspPoint, CspPoint, CspPoint p3, S16) { gEvents.push_back({'q', p3}); }
void RecLine(CspPoint p) { gEvents.push_back({'l', p}); }
void RecEndContour() { gEvents.push_back({'e', 0}); }
void RecEndSub() {}
// The count is tested before it is lowered, and 0 asks for another walk: with gRepeats at 2 the
// answers are 0, 0, 1, so the outline is walked three times.
U8 RecEndChar() {
    gEvents.push_back({'z', 0});
    return gRepeats-- > 0 ? 0 : 1;
}
// A 0 from begin_char turns the character down, which CspDoChar reports as kCspRefused.
U8 RefuseChar(CspPoint, CspPoint, CspPoint) { return 0; }

// The null entry is the curve operation; without one the player delivers curves as lines. Tests
// that want whole curves copy this table and fill in that entry.
const CspOutputOps kRecorder{RecInit, RecBeginChar, RecBeginSub, RecContour, nullptr,
                             RecLine, RecEndContour, RecEndSub,  RecEndChar};

// Size that Grant reports: 0 means as much as was asked for, and any other value is reported as it
// is, which lets a test imitate a shortage of memory.
U32 gGranted = 0;
U8 gWork[16384];
void* Grant(U32, U32 size, U32, U32* granted) {
    *granted = gGranted ? gGranted : size;
    return gWork;
}

class PlayerTest : public ::testing::Test {
protected:
    // The character names are handed over before any test opens the bundle. The recorder's globals
    // outlive a test, so they are reset here.
    void SetUp() override {
        rom_ = LoadFontRom();
        std::vector<CspCharName> names;
        for (const GlyphCodeRow& row : CgMasterGlyphCodes) names.push_back({row.bcid, row.unicode});
        CspSetCharNames(names.data(), U32(names.size()));
        gEvents.clear();
        gRepeats = 0;
        gGranted = 0;
    }
    // The player's state is global too. Closing it here, even after a failed ASSERT, lets the next
    // test start with no bundle open, which the kCspNotOpen checks depend on.
    void TearDown() override { CspClose(); }

    S16 Open() {
        const CspFontEntry entry{kCspKindMemory, rom_.bundle};
        return CspOpenAlt1(600, 1, &entry, Grant);
    }
    // Selects a face and an output matrix of `ppem` pixels per em.
    void Select(U16 face, S32 ppem, const CspOutputOps& ops = kRecorder) {
        // A failed ASSERT in this helper leaves only Select, not the test that called it.
        ASSERT_EQ(CspSetFont(face), kCspOk);
        // The matrix is 16.16 fixed point, so 100 pixels per em is 100 x 65536 = 6553600 on the
        // diagonal. The zeros elsewhere mean no slant or rotation.
        CspOutputSpecs out{kCspOutputWalk, {ppem << 16, 0, 0, ppem << 16}, ops};
        ASSERT_EQ(CspSetOutputSpecs(&out), kCspOk);
    }

    LoadedRom rom_;
};

TEST_F(PlayerTest, OpensEveryFaceOfTheBundle) {
    ASSERT_EQ(Open(), kCspOk);
    EXPECT_EQ(CspGetFontCount(), fontrom::kMainFaces);  // the main bundle's; the Arabic block has its own
    for (U16 i = 0; i < CspGetFontCount(); ++i) {
        ASSERT_EQ(CspSetFont(i), kCspOk);
        EXPECT_EQ(CspGetLogicalFontIndex(), i);
        // Starts at 99 so that a call that leaves ref unwritten already fails at face 0.
        U32 ref = 99;
        CspFontInfo info{};
        CspFontSpecs specs{};
        ASSERT_EQ(CspGetFontSpecs(&ref, &info, &specs), kCspOk);
        EXPECT_EQ(ref, i);
        EXPECT_EQ(info.outlineResolution, 1000) << i;
        EXPECT_EQ(info.metricsResolution, 1000) << i;
        // The same figure for every face, so it is no count of the shapes a face has: Courier
        // reports it and still lacks ID 19500.
        EXPECT_EQ(info.charCount, 19822) << i;
        EXPECT_LT(info.bbox[0], info.bbox[2]) << i;
        // Every face draws a character: its space or its first remapped symbol.
        S16 w = 0, h = 0;
        // Faces 20, 21, 22 and 52 are excused from having a space. Face 20 is symbol-encoded, and
        // its own IDs are tried in the last test.
        EXPECT_TRUE(CspGetRawCharWidth(32, &w, &h) == kCspOk || i == 20 || i == 21 || i == 22 || i == 52) << i;
    }
    // Letter Gothic is Liberation Mono narrowed to 5/6.
    ASSERT_EQ(CspSetFont(86), kCspOk);
    CspFontSpecs specs{};
    ASSERT_EQ(CspGetFontSpecs(nullptr, nullptr, &specs), kCspOk);
    // 65536 x 5 / 6 is 54613 in whole numbers, and the margin of 2 allows for rounding. The
    // vertical factor stays at 65536, so only the widths shrink.
    EXPECT_NEAR(specs.matrix[0], 65536 * 5 / 6, 2);
    EXPECT_EQ(specs.matrix[3], 65536);
}

TEST_F(PlayerTest, RawWidthsAreInMetricsUnitsAfterTheFontMatrix) {
    ASSERT_EQ(Open(), kCspOk);
    struct Case {
        U16 face, id;
        S16 width;
    };
    // Widths are in thousandths of an em. Face 86 shows that the font matrix is applied: 600 x 5/6
    // = 500.
    const Case cases[] = {
        {64, 'A', 600},  // Courier
        {64, ' ', 600},
        {86, 'A', 500},  // Letter Gothic, 0.5 em
        {0, 'A', 719},   // CG Times, the printer's widths
        {0, ' ', 295},  // the printer's space
        {4, 'i', 240},   // Univers
    };
    for (const Case& c : cases) {
        ASSERT_EQ(CspSetFont(c.face), kCspOk);
        // h starts at 7 so that the check for 0 below proves the call wrote it.
        S16 w = 0, h = 7;
        ASSERT_EQ(CspGetRawCharWidth(c.id, &w, &h), kCspOk) << c.face << " " << c.id;
        EXPECT_EQ(w, c.width) << c.face << " " << c.id;
        EXPECT_EQ(h, 0);
    }
    ASSERT_EQ(CspSetFont(64), kCspOk);
    S16 w = 0, h = 0;
    EXPECT_EQ(CspGetRawCharWidth(19500, &w, &h), kCspAbsent);  // an Arabic letter: not in Courier
}

TEST_F(PlayerTest, RefusesWhatItCannotDoWithItsCodes) {
    S16 w, h;
    // These two checks have to come before the first successful open.
    EXPECT_EQ(CspGetRawCharWidth('A', &w, &h), kCspNotOpen);
    EXPECT_EQ(CspSetFont(0), kCspNotOpen);
    const CspFontEntry entry{kCspKindMemory, rom_.bundle};
    // Nine copies of an entry that is valid by itself, so only their number can be the reason for
    // the refusal.
    const CspFontEntry nine[9] = {entry, entry, entry, entry, entry, entry, entry, entry, entry};
    EXPECT_EQ(CspOpenAlt1(600, 9, nine, Grant), kCspBadData);
    EXPECT_EQ(CspOpenAlt1(0, 1, &entry, Grant), kCspBadData);
    const CspFontEntry wrongKind{1, rom_.bundle}, notBundle{kCspKindMemory, rom_.base};
    EXPECT_EQ(CspOpenAlt1(600, 1, &wrongKind, Grant), kCspBadData);
    EXPECT_EQ(CspOpenAlt1(600, 1, &notBundle, Grant), kCspBadData);
    // A grant of 100 bytes is too small to open with. It must go back to 0 afterwards, or the Open
    // below would fail as well.
    gGranted = 100;
    EXPECT_EQ(CspOpenAlt1(600, 1, &entry, Grant), kCspNoMemory);
    gGranted = 0;
    ASSERT_EQ(Open(), kCspOk);

    // Indices start at 0, so the face count itself is the first index out of range.
    EXPECT_EQ(CspSetFont(fontrom::kMainFaces), kCspBadFont);
    const S32 x = 0, y = 0;
    EXPECT_EQ(CspDoChar('A', &x, &y), kCspBadOutput);  // no output specs yet

    CspFontSpecs specs{};
    ASSERT_EQ(CspGetFontSpecs(nullptr, nullptr, &specs), kCspOk);
    // Each bad set starts again from the valid specs, so the code returned belongs to the one
    // setting spoiled. Zeroing matrix entries 0 and 2 makes m0 x m3 - m1 x m2 zero, which is a
    // singular matrix.
    CspFontSpecs bad = specs;
    bad.styleMode = 3;
    EXPECT_EQ(CspSetFontSpecs(&bad), kCspBadStyle);
    bad = specs;
    bad.styleMode = kCspStyleEmboldened;
    bad.thickness = 1001;
    EXPECT_EQ(CspSetFontSpecs(&bad), kCspBadStroke);
    bad = specs;
    bad.matrix[0] = bad.matrix[2] = 0;
    EXPECT_EQ(CspSetFontSpecs(&bad), kCspBadStroke);

    struct OutCase {
        U16 kind;
        S32 matrix[4];
        S16 code;
    };
    // The quarter turn has zeros on its diagonal but a determinant of 50 x 50, so it must pass: a
    // zero entry alone is no reason to refuse.
    const OutCase outs[] = {
        {2, {65536 * 50, 0, 0, 65536 * 50}, kCspBadOutput},     // another kind
        {3, {65536 * 50, 0, 0, 0}, kCspBadOutput},              // singular
        {3, {0, 0, 0, 0}, kCspBadOutput},                       // zero size
        {3, {65536 * 30000, 0, 0, 65536 * 30000}, kCspBadOutput},  // beyond 16-bit points
        {3, {65536 * 8331, 0, 0, 65536 * 8331}, kCspOk},        // 999.75 points at 600 dpi
        {3, {0, -65536 * 50, 65536 * 50, 0}, kCspOk},           // a quarter turn
    };
    for (const OutCase& c : outs) {
        CspOutputSpecs out{c.kind, {c.matrix[0], c.matrix[1], c.matrix[2], c.matrix[3]}, kRecorder};
        EXPECT_EQ(CspSetOutputSpecs(&out), c.code) << c.matrix[0];
    }
    // Reads the scaling left by the last row of the table, the 50-pixel quarter turn, so a row
    // added after it would change what is checked here.
    EXPECT_EQ(CspGetScaling().pixel_shift, 8);  // 50 pixels an em keep all 8 fraction bits
    CspOutputSpecs big{kCspOutputWalk, {65536 * 8331, 0, 0, 65536 * 8331}, kRecorder};
    ASSERT_EQ(CspSetOutputSpecs(&big), kCspOk);
    // One fraction bit gives 8331 x 2 = 16662, which fits a signed 16-bit point; two would give
    // 33324, past 32767.
    EXPECT_LE(CspGetScaling().pixel_shift, 1);

    Select(0, 50);
    // An absent character must be found out before any output: not even begin_char may be called.
    EXPECT_EQ(CspDoChar(19500, &x, &y), kCspAbsent);
    EXPECT_TRUE(gEvents.empty());
    CspOutputOps refusing = kRecorder;
    refusing.begin_char = RefuseChar;
    Select(0, 50, refusing);
    EXPECT_EQ(CspDoChar('A', &x, &y), kCspRefused);
}

TEST_F(PlayerTest, WalksClosedContoursOfLinesOrCurves) {
    ASSERT_EQ(Open(), kCspOk);
    Select(0, 100);
    const S32 x = 0, y = 0;
    ASSERT_EQ(CspDoChar('O', &x, &y), kCspOk);
    ASSERT_FALSE(gEvents.empty());
    EXPECT_EQ(gEvents.front().op, 'b');
    // 719 thousandths of 100 pixels is 71.9 pixels, scaled by the fraction bits in use. With a
    // shift of 8, for example, 71.9 x 256 = 18406.4 rounds to 18406.
    EXPECT_EQ(CspX(gEvents.front().p), std::lround(71.9 * (1 << CspGetScaling().pixel_shift)));  // 719 units
    EXPECT_EQ(gEvents.back().op, 'z');
    int contours = 0;
    CspPoint start = 0, last = 0;
    for (const Event& e : gEvents) {
        EXPECT_NE(e.op, 'q');  // no curve operation: curves come as lines
        if (e.op == 'c') start = last = e.p, ++contours;
        if (e.op == 'l') last = e.p;
        if (e.op == 'e') {
            // The player must draw the closing line itself: the last point has to equal the start
            // exactly, not just come near it.
            EXPECT_EQ(last, start);
        }
    }
    EXPECT_EQ(contours, 2);  // the O's outer and inner contours

    // With a curve operation the curves arrive whole; the space walks no contour at all.
    CspOutputOps curves = kRecorder;
    curves.curve = RecCurve;
    // The operations travel with the output specs, so the changed table takes effect only once it
    // is selected again.
    Select(0, 100, curves);
    gEvents.clear();
    ASSERT_EQ(CspDoChar('O', &x, &y), kCspOk);
    int curveCount = 0;
    for (const Event& e : gEvents) curveCount += e.op == 'q';
    // A lower bound, since the exact number of curves depends on the face's outline.
    EXPECT_GE(curveCount, 8);
    gEvents.clear();
    ASSERT_EQ(CspDoChar(' ', &x, &y), kCspOk);
    ASSERT_EQ(gEvents.size(), 2u);
    EXPECT_EQ(gEvents[0].op, 'b');
    EXPECT_EQ(gEvents[1].op, 'z');
}

TEST_F(PlayerTest, WalksTheOutlineAgainWhileEndCharAsks) {
    ASSERT_EQ(Open(), kCspOk);
    Select(64, 80);
    const S32 x = 0, y = 0;
    ASSERT_EQ(CspDoChar('H', &x, &y), kCspOk);
    // Leaves out the leading begin_char, so this is exactly one walk with its closing end_char.
    const std::vector<Event> once(gEvents.begin() + 1, gEvents.end());
    gEvents.clear();
    gRepeats = 2;
    ASSERT_EQ(CspDoChar('H', &x, &y), kCspOk);
    // One begin_char and three walks: if a walk had 10 events, the total would be 31. The loop
    // below uses the remainder to compare each walk with the first recording, point by point.
    ASSERT_EQ(gEvents.size(), 1 + 3 * once.size());
    EXPECT_EQ(std::count_if(gEvents.begin(), gEvents.end(), [](const Event& e) { return e.op == 'b'; }), 1);
    for (size_t i = 0; i < 3 * once.size(); ++i) {
        EXPECT_EQ(gEvents[1 + i].op, once[i % once.size()].op) << i;
        EXPECT_EQ(gEvents[1 + i].p, once[i % once.size()].p) << i;
    }
}

TEST_F(PlayerTest, SymbolEncodedFacesUseTheirRemapTableOnly) {
    ASSERT_EQ(Open(), kCspOk);
    const U8* bundle = ar_Ptr(rom_.bundle, fontrom::kBundleHeader);
    const U32 faceTable = fontrom::Le32(bundle + 12);
    // The face table's offset is read from the bundle header and counts from the start of the
    // bundle. Entry 20 lies 20 record lengths into that table.
    const fontrom::BundleFace symbol =
        fontrom::DecodeBundleFace(ar_Ptr(rom_.bundle + faceTable + 20 * fontrom::kBundleFace, fontrom::kBundleFace));
    // Guards the test's premise: if face 20 were no longer symbol-encoded, the checks below would
    // prove nothing. More than 10 remap entries means that the loop's step of 7 tries at least two
    // IDs, at 0 and 7.
    ASSERT_TRUE(symbol.flags & fontrom::kFaceSymbolEncoded);
    ASSERT_GT(symbol.remapCount, 10);
    // Each remap entry takes 4 bytes and starts with the character ID as a little-endian 16-bit
    // number.
    const U8* remap = ar_Ptr(rom_.bundle + symbol.remapOffset, 4u * symbol.remapCount);
    ASSERT_EQ(CspSetFont(20), kCspOk);
    S16 w = 0, h = 0;
    for (U16 k = 0; k < symbol.remapCount; k += 7)
        EXPECT_EQ(CspGetRawCharWidth(fontrom::Le16(remap + 4 * k), &w, &h), kCspOk) << k;
    EXPECT_EQ(CspGetRawCharWidth('a', &w, &h), kCspAbsent);  // Latin a is not one of its IDs
}

}  // namespace

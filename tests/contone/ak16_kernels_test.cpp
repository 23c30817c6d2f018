/*
 * Checks the kernels that draw object records into a band of two-byte pixels, a tag followed by a
 * grey. Record() fills in what the objects have in common, a test adds source, tile, colours or
 * phase, and Draw() picks the kernel by the record's type. Sources and tiles are placed in the
 * arena, because a record refers to them by arena address, while the band is ordinary memory with
 * guard bytes on both sides. The first tests compare with values worked out by hand; the last
 * compares random objects with a per-pixel reference.
 */
#include "contone/ak16_kernels.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/arena.hpp"
#include "contone/object_record.hpp"
#include "contone/rgb_rop3.hpp"

namespace {

constexpr U32 kWidth = 64;  // band width in pixels
constexpr U32 kRows = 16;   // band height
constexpr U32 kRowBytes = kWidth * 2;
constexpr U32 kGuard = 64;  // bytes before and after the band that no kernel may touch

// Arena bytes holding a copy of the given bytes.
U32 ArenaBytes(const std::vector<U8>& bytes) {
    // An empty vector still gets a one-byte block, so the record has an address to hold.
    const U32 address = ar_Alloc(U32(bytes.size() ? bytes.size() : 1));
    if (!bytes.empty()) std::memcpy(ar_Ptr(address, bytes.size()), bytes.data(), bytes.size());
    return address;
}

// A band with guard bytes around it.
struct Band {
    std::vector<U8> bytes = std::vector<U8>(kGuard + kRowBytes * kRows + kGuard, 0xA5);
    // Only the pixels between the guards become 0xFF, white with an untouched tag; the guards keep
    // 0xA5, so a stray write of another value shows.
    Band() { std::fill(data(), data() + kRowBytes * kRows, 0xFF); }
    U8* data() { return bytes.data() + kGuard; }
    U8 tag(U32 x, U32 y) { return data()[y * kRowBytes + 2 * x]; }
    U8 grey(U32 x, U32 y) { return data()[y * kRowBytes + 2 * x + 1]; }
};

// Everything not set here is zero, so ink, solid grey, first bit and phases start at 0. The 1 x 1
// tile means that the solid grey is used in place of a pattern.
ObjectRecord Record(U8 type, U8 rop, S16 x, S16 y, U16 width, U16 height) {
    ObjectRecord r = {};
    r.type = type;
    r.tag = kTagFill;
    r.rop = rop;
    r.x = x;
    r.y = y;
    r.currentRow = y;
    r.width = width;
    r.height = height;
    r.tileWidth = r.tileHeight = 1;
    r.destinationBytesPerRow = kRowBytes;
    r.bandHeight = kRows;
    return r;
}

// The record comes by value, so whatever a kernel changes through the pointer stays in this copy.
// The comparison with the reference relies on that, since it draws the same record twice.
void Draw(ObjectRecord r, Band& band) {
    switch (r.type) {
        case kObjectGlyph:
        case kObjectRaster1: return Q3V_CRP_S1HD_TO_aK16_CLIP(&r, band.data());
        case kObjectRaster1Pattern:
        case kObjectGlyphPattern: return Q3V_CRP_S1HD_TO_aK16_CLIP_R(&r, band.data());
        case kObjectRect: return Q3V_CRP_HD_TO_aK16_CLIP(&r, band.data());
        case kObjectRectPattern: return Q3V_CRP_HD_TO_aK16_RasterPattern(&r, band.data());
        case kObjectRaster8: return CRP_S_S8HD_TO_aK16_noscale(&r, band.data());
        // Both kinds of run stream, plain and patterned, end up here.
        default: return CRP_New_ScanLine_TO_aK16(&r, band.data());
    }
}

class Ak16Kernels : public ::testing::Test {
protected:
    void SetUp() override { ar_Create(size_t(64) << 20); }
};

TEST_F(Ak16Kernels, SolidBlackRectangleOverAFreshBand) {
    Band band;
    ObjectRecord r = Record(kObjectRect, 0xF0, 3, 2, 5, 4);
    Draw(r, band);
    for (U32 y = 0; y < kRows; ++y)
        for (U32 x = 0; x < kWidth; ++x) {
            // Left and top are inside and the far edges are not: x = 3 with width 5 covers columns
            // 3 to 7, y = 2 with height 4 covers rows 2 to 5.
            const bool in = x >= 3 && x < 8 && y >= 2 && y < 6;
            EXPECT_EQ(band.tag(x, y), in ? kTagFill : 0xFF) << x << "," << y;
            EXPECT_EQ(band.grey(x, y), in ? 0x00 : 0xFF) << x << "," << y;
        }
    EXPECT_EQ(band.bytes.front(), 0xA5);
    EXPECT_EQ(band.bytes.back(), 0xA5);
}

// Glyph rows of 0x5A (0 1 0 1 1 0 1 0) over a page that is grey 0x40 at the start.
TEST_F(Ak16Kernels, OneBitSourcePaintsByModeAndCode) {
    struct Case {
        U8 paintMode, rop;
        U8 greyOnes, greyZeros;  // what the 1-bits and 0-bits leave
        bool zerosTagged;        // do the 0-bits take the object's tag?
        bool onesTagged;
    };
    // With this code ink gives 0x00 AND 0x40 = 0x00 and paper gives 0xFF AND 0x40 = 0x40.
    const U8 kTransparentCopy = U8(SetRGBROP3(0xCC, 1, 0));  // S AND D
    const Case kCases[] = {
        {kPaintBoth, 0xCC, 0x00, 0xFF, true, true},
        {kPaintBoth, kTransparentCopy, 0x00, 0x40, true, true},  // paper keeps its grey, not its tag
        {kPaintOnes, 0xCC, 0x00, 0x40, false, true},
        {kPaintZeros, 0xCC, 0x40, 0xFF, true, false},
        {3, 0xCC, 0x40, 0x40, false, false},  // no mode: nothing
    };
    for (const Case& c : kCases) {
        Band band;
        // Sets the grey bytes only; the tags stay 0xFF, so a pixel that took the object's tag can
        // be told from one left alone.
        for (U32 i = 0; i < kWidth * kRows; ++i) band.data()[2 * i + 1] = 0x40;
        ObjectRecord r = Record(kObjectGlyph, c.rop, 10, 1, 8, 2);
        r.tag = kTagGlyph;
        r.source = ArenaBytes({0x5A, 0x5A});
        r.sourceBytesPerRow = 1;
        r.inkColour = 0;
        r.paperColour = 0xFFFFFFFF;
        r.paintMode = c.paintMode;
        r.solid = ObjectSolidWord(0);
        Draw(r, band);
        for (U32 i = 0; i < 8; ++i) {
            // The highest bit is the leftmost pixel, so 0x5A has its ones at i = 1, 3, 4 and 6,
            // which are columns 11, 13, 14 and 16.
            const bool one = (0x5A >> (7 - i)) & 1;
            EXPECT_EQ(band.grey(10 + i, 1), one ? c.greyOnes : c.greyZeros) << int(c.paintMode) << " " << i;
            // The grey is read in the object's first row and the tag in its second, so both source
            // rows have to be drawn.
            EXPECT_EQ(band.tag(10 + i, 2), (one ? c.onesTagged : c.zerosTagged) ? kTagGlyph : 0xFF) << i;
        }
    }
}

TEST_F(Ak16Kernels, FirstBitAndPatternPhases) {
    // First bit 5: the sixth pixel is bit 0x20 of the second byte.
    Band band;
    ObjectRecord r = Record(kObjectRaster1, 0xCC, 0, 0, 6, 1);
    r.source = ArenaBytes({0x00, 0x20});
    r.sourceBytesPerRow = 2;
    // Pixel x reads source bit firstBit + x: pixel 5 reads bit 10, the third bit from the left in
    // the second byte. The other five pixels read zeros, which this mode leaves unpainted.
    r.firstBit = 5;
    r.paintMode = kPaintOnes;
    Draw(r, band);
    for (U32 x = 0; x < 6; ++x) EXPECT_EQ(band.grey(x, 0), x == 5 ? 0 : 0xFF) << x;

    // A patterned grey image whose x phase is 3 takes tile column 3 for its left pixel.
    ObjectRecord image = Record(kObjectRaster8, 0xF0, 20, 4, 3, 1);
    image.source = ArenaBytes({1, 2, 3});
    image.sourceBytesPerRow = 3;
    image.tile = ArenaBytes({10, 11, 12, 13, 14});
    image.tileWidth = 5;
    image.phaseX = 3;
    Draw(image, band);
    // The columns are (3 + i) mod 5, that is 3, 4 and then 0 again, giving 13, 14 and 10. The
    // source bytes 1, 2, 3 must not show, because code 0xF0 takes the pattern alone.
    EXPECT_EQ(band.grey(20, 4), 13);
    EXPECT_EQ(band.grey(21, 4), 14);
    EXPECT_EQ(band.grey(22, 4), 10);
    EXPECT_EQ(band.tag(20, 4), kTagFill);
}

TEST_F(Ak16Kernels, GreyImages) {
    struct Case {
        U8 rop;
        U32 solid;  // the solid grey of a 1 x 1 tile
        U8 expected[3];
    };
    const Case kCases[] = {
        {0xCC, 0, {0x10, 0x80, 0xF0}},     // copies the source
        {0x88, 0, {0x10, 0x80, 0xF0}},     // source AND white
        {0xF0, 0x80, {0x80, 0x80, 0x80}},  // the solid grey, whatever the source
    };
    for (const Case& c : kCases) {
        // A new band for each case, because code 0x88 reads the destination and its expected
        // values hold over white only.
        Band band;
        ObjectRecord r = Record(kObjectRaster8, c.rop, 0, 3, 3, 1);
        r.tag = kTagRaster;
        r.source = ArenaBytes({0x10, 0x80, 0xF0});
        r.sourceBytesPerRow = 3;
        r.solid = ObjectSolidWord(U8(c.solid));
        Draw(r, band);
        for (U32 x = 0; x < 3; ++x) {
            EXPECT_EQ(band.grey(x, 3), c.expected[x]) << int(c.rop) << " " << x;
            EXPECT_EQ(band.tag(x, 3), kTagRaster);
        }
    }
}

TEST_F(Ak16Kernels, RunStreams) {
    // One run [2, 5) on page row 33 (band row 1), then flag 0x54: one to the right and one lower.
    const std::vector<U8> oneRun = {0xA8, 2, 0, 5, 0, 33, 0};
    std::vector<U8> twoRuns = oneRun;
    // Bits 0x40, 0x10 and 0x04 of 0x54 each move a value on by one without further bytes: start 3,
    // end 6, row 34.
    twoRuns.push_back(0x54);
    for (const auto& stream : {oneRun, twoRuns}) {
        Band band;
        ObjectRecord r = Record(kObjectRuns, 0xF0, 0, 0, 0, 0);
        r.source = ArenaBytes(stream);
        // For run streams this field holds the length of the stream in bytes.
        r.firstBit = U16(stream.size());
        Draw(r, band);
        for (U32 y = 0; y < 4; ++y)
            for (U32 x = 0; x < 8; ++x) {
                const bool in = (y == 1 && x >= 2 && x < 5) || (stream.size() == 8 && y == 2 && x >= 3 && x < 6);
                EXPECT_EQ(band.grey(x, y), in ? 0 : 0xFF) << x << "," << y;
            }
    }
    // Row 32 of the page is the band's first row; a stream cut short inside a value stops there.
    Band band;
    ObjectRecord r = Record(kObjectRuns, 0xF0, 0, 0, 0, 0);
    // The second flag, 0x88, announces a start and a row, but only one byte follows. The first run
    // must still be drawn, as pixel 0 of row 0.
    r.source = ArenaBytes({0xA8, 0, 0, 1, 0, 32, 0, 0x88, 7});
    r.firstBit = 9;
    Draw(r, band);
    EXPECT_EQ(band.grey(0, 0), 0);
    EXPECT_EQ(band.grey(7, 0), 0xFF);
}

// Random objects of every kind, drawn in the band by the fast kernels and by the per-pixel
// reference: the same bytes, and nothing outside the band touched.
TEST_F(Ak16Kernels, FastKernelsMatchTheReference) {
    // A fixed seed gives the same objects on each run, so the object number in a failure message
    // can be found again.
    std::mt19937 random(5103);
    auto pick = [&](U32 n) { return U32(random() % n); };
    const U8 kTypes[] = {kObjectGlyph,       kObjectRaster1, kObjectRaster1Pattern, kObjectRect, kObjectRectPattern,
                         kObjectGlyphPattern, kObjectRaster8, kObjectRuns,           kObjectRunsPattern};
    int drawn[sizeof kTypes] = {};
    for (int n = 0; n < 3000; ++n) {
        const U32 kind = pick(sizeof kTypes);
        const U8 type = kTypes[kind];
        // The band starts at page row 0, 16, 32 or 48. Records carry page rows, and the kernel has
        // to find the row within the band by itself.
        const S32 bandTop = S32(pick(4) * kRows);
        const U16 width = U16(1 + pick(kWidth)), height = U16(1 + pick(kRows));
        // Position and size are chosen together so that the object lies wholly inside the band;
        // the runs further down are the ones that cross its edges.
        const S16 x = S16(pick(kWidth - width + 1)), y = S16(bandTop + S32(pick(kRows - height + 1)));
        U8 rop = U8(pick(256));
        if (type == kObjectRect || type == kObjectRectPattern) rop = U8(GetROP_SourceDummy(rop));
        if (pick(4) == 0) rop = 0xF0;
        if (pick(6) == 0) rop = 0xCC;
        // Applied again because the two lines above may have put in a code that reads a source,
        // such as 0xCC, and a rectangle has none.
        if (type == kObjectRect || type == kObjectRectPattern) rop = U8(GetROP_SourceDummy(rop));
        ObjectRecord r = Record(type, rop, x, y, width, height);
        r.tag = U8(pick(256));
        r.solid = ObjectSolidWord(U8(pick(256)));
        r.inkColour = pick(256);
        r.paperColour = pick(256);
        r.paintMode = U8(pick(4));
        const bool patterned = type == kObjectRaster1Pattern || type == kObjectRectPattern ||
                               type == kObjectGlyphPattern || type == kObjectRunsPattern ||
                               (type == kObjectRaster8 && pick(2));
        if (patterned) {
            r.tileWidth = U16(1 + pick(9));
            // At least two rows, so the tile cannot come out as 1 x 1, which stands for the solid
            // grey.
            r.tileHeight = U16(2 + pick(8));
            std::vector<U8> tile(size_t(r.tileWidth) * r.tileHeight);
            for (U8& t : tile) t = U8(pick(256));
            r.tile = ArenaBytes(tile);
            // Phases go up to 39 while a tile is at most 9 on a side, so they have to be wrapped
            // to the tile.
            r.phaseX = U16(pick(40));
            r.phaseY = U16(pick(40));
        }
        if (type == kObjectRaster8 || type == kObjectGlyph || type == kObjectRaster1 ||
            type == kObjectRaster1Pattern || type == kObjectGlyphPattern) {
            const bool grey = type == kObjectRaster8;
            r.firstBit = grey ? 0 : U16(pick(16));
            // The bits skipped at the start of a row need room too: first bit 15 and width 64 make
            // 79 bits, which is 10 bytes. Up to two spare bytes then separate the rows.
            const U32 rowBytes = grey ? width : (r.firstBit + width + 7) / 8;
            r.sourceBytesPerRow = U16(rowBytes + pick(3));
            std::vector<U8> source(size_t(r.sourceBytesPerRow) * height);
            for (U8& b : source) b = U8(pick(256));
            r.source = ArenaBytes(source);
        }
        if (type == kObjectRuns || type == kObjectRunsPattern) {
            std::vector<U8> stream = {0xA8};
            auto put = [&](S32 v) {
                stream.push_back(U8(v));
                stream.push_back(U8(v >> 8));
            };
            // Start and end range independently from -10 to 73 in a band 64 wide, so runs hang
            // over either edge, and some end before they start.
            put(S32(pick(kWidth + 20)) - 10);
            put(S32(pick(kWidth + 20)) - 10);
            put(bandTop + S32(pick(kRows)));
            for (U32 k = pick(12); k > 0; --k) {
                // The two lowest bits are cleared; the values that follow have to be appended in
                // the order start, end, row, as the flag bits announce them.
                const U8 flag = U8(pick(256) & 0xFC);
                stream.push_back(flag);
                if (flag & 0x80) put(S32(pick(kWidth + 20)) - 10);
                if (flag & 0x20) put(S32(pick(kWidth + 20)) - 10);
                // About one row in four is negative, from -1 to -16, and so lies above the page.
                if (flag & 0x08) put(pick(4) ? bandTop + S32(pick(kRows)) : -S32(pick(kRows)) - 1);
            }
            r.source = ArenaBytes(stream);
            r.firstBit = U16(stream.size() - pick(2));  // sometimes cut inside a value
            r.x = r.y = 0;
            r.width = r.height = 0;
        }
        Band fast, reference;
        // Both bands start from the same random tags and greys, so codes that read the destination
        // are compared on more than white.
        for (U32 i = 0; i < kRowBytes * kRows; ++i) fast.data()[i] = reference.data()[i] = U8(pick(256));
        const Band before = fast;
        Draw(r, fast);
        AK16_DrawReference(r, reference.data(), bandTop, kWidth);
        // Compares the guards as well as the pixels, so a fast kernel that writes outside the band
        // differs from the reference even where the pixels agree.
        ASSERT_EQ(fast.bytes, reference.bytes) << "object " << n << " type " << int(type) << " rop " << int(rop);
        EXPECT_EQ(fast.bytes.front(), 0xA5);
        EXPECT_EQ(fast.bytes.back(), 0xA5);
        // Counts the objects that changed something. Without the final check on these counts, a
        // kind that draws nothing in both versions would pass as equal.
        drawn[kind] += fast.bytes != before.bytes;
    }
    for (U32 k = 0; k < sizeof kTypes; ++k) EXPECT_GT(drawn[k], 0) << "type " << int(kTypes[k]);
}

}  // namespace

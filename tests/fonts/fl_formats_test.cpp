// Soft-font download formats: header byte order and selection values, segment walks, the
// class-2 bitmap decoder across blocks, the code lists and the dummy symbol set.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/arena.hpp"
#include "fonts/fl_formats.hpp"
#include "fonts/ss_mapping.hpp"
#include "support/kc_double.hpp"

namespace {

// Stores the high byte first, as a downloaded header carries it: 277 (0x0115) becomes 0x01, 0x15.
// Put_U16 writes the order Get_U16 reads, so it suits a header only after the swap.
void PutBe16(U8* p, U16 v) { p[0] = U8(v >> 8), p[1] = U8(v); }

TEST(DownloadFormats, BitmapHeaderFieldsAndSelection) {
    U8 h[68] = {};
    PutBe16(h + 0, 64);
    // The style is split over two bytes: h[4] gives the high half and h[23] the low half, hence
    // 0x0102 below. 0xFD in h[24] is a signed weight, -3.
    h[2] = 0, h[3] = 1, h[4] = 0x01, h[12] = 1, h[13] = 5;
    PutBe16(h + 14, 277);
    PutBe16(h + 16, 120);  // pitch, quarter dots
    PutBe16(h + 18, 200);
    // h[40] and h[41] are fractions in 1/256 of a pitch or height unit, so the pitch is 120 +
    // 64/256 = 120.25 quarter dots and the height 200.5.
    h[23] = 0x02, h[24] = 0xFD, h[25] = 3, h[26] = 0x10, h[40] = 64, h[41] = 128;
    PutBe16(h + 36, 33);
    PutBe16(h + 38, 126);
    PutBe16(h + 64, 600);
    // The swap must come first, because flBitmapSelection is given the header with its words
    // already converted.
    swapBitmapFontHead(h);
    EXPECT_EQ(Get_U16(h + fh::kSymbolSet), 277);
    EXPECT_EQ(Get_U16(h + fh::kFirstCode), 33);
    EXPECT_EQ(Get_U16(h + fh::kXResolution), 600);
    struct Case {
        U8 k;
        U16 pitch, height;
        // Width is the pitch times 256 plus the fraction: 120 * 256 + 64 = 30784. Height100k
        // counts 3000 per quarter dot: 600000 + 1500 = 601500. With k = 2 the fractions double as
        // well, giving 61568 and 1203000.
        U32 width, height100k;
    };
    const Case cases[] = {
        {1, 120, 200, 120 * 256 + 64, 200 * 3000 + ((128 * 3000 + 128) >> 8)},
        {2, 240, 400, 240 * 256 + 128, 400 * 3000 + ((128 * 3000 * 2 + 128) >> 8)},
    };
    for (const Case& c : cases) {
        FontSelection s{};
        flBitmapSelection(&s, h, c.k);
        EXPECT_EQ(s.symbolSet, 277);
        EXPECT_EQ(s.spacing, 1);
        EXPECT_EQ(s.orientation, 1);
        EXPECT_EQ(s.pitch, c.pitch);
        EXPECT_EQ(s.height, c.height);
        EXPECT_EQ(s.style, 0x0102);
        EXPECT_EQ(s.strokeWeight, -3);
        EXPECT_EQ(s.typefaceLow, 3);
        EXPECT_EQ(s.typefaceHigh, 0x10);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height100k, c.height100k);
        // The constant is 2400 quarter dots per inch * 256 * 100000, so cpi is in 1/100000
        // character per inch. A width of 30784 gives 1995842, about 19.96 characters.
        EXPECT_EQ(s.cpi, U32(61440000000.0 / c.width + 0.5));
    }
    // Doubling is clamped; a zero pitch gives 598.83 characters per inch.
    Put_U16(h + fh::kPitch, 20000);
    // Doubled, both values would be 40000, which lies above either limit and still fits in 16
    // bits, so the clamp and not a wraparound decides the result.
    Put_U16(h + fh::kHeight, 20000);
    FontSelection s{};
    flBitmapSelection(&s, h, 2);
    EXPECT_EQ(s.pitch, 33600);
    EXPECT_EQ(s.height, 33300);
    Put_U16(h + fh::kPitch, 0);
    // The fraction has to go too: with 64 left in it the width would be 64, not zero, and the
    // zero-pitch case would not be reached.
    h[fh::kPitchExtended] = 0;
    flBitmapSelection(&s, h, 1);
    EXPECT_EQ(s.cpi, 59883000u);
}

TEST(DownloadFormats, ScalableHeadersConvertTheirOwnWords) {
    U8 h[88];
    // Each byte holds its own offset, so a read shows whether a pair was swapped: a converted word
    // at 70 reads 70 << 8 | 71, while a kept byte at 70 still reads 70.
    for (int i = 0; i < 88; ++i) h[i] = U8(i);
    U8 f10[88], f11[88], f15[88];
    std::copy(h, h + 88, f10), std::copy(h, h + 88, f11), std::copy(h, h + 88, f15);
    swapScalableFontHead(f10);
    swapUBScalableFontHead(f11);
    swapTrueTypeFontHead(f15);
    EXPECT_EQ(Get_U16(f10 + 70), 70 << 8 | 71);  // technology and variety: one word
    EXPECT_EQ(Get_U16(f10 + 78), 78 << 8 | 79);
    EXPECT_EQ(Get_U16(f11 + 86), 86 << 8 | 87);
    EXPECT_EQ(f11[78], 78);  // the complement is kept
    EXPECT_EQ(Get_U16(f15 + 68), 68 << 8 | 69);
    EXPECT_EQ(f15[70], 70);  // technology and variety kept as bytes
    EXPECT_EQ(f15[72], 72);
    EXPECT_EQ(Get_U16(f15 + 44), 44 << 8 | 45);  // the font number: two words
    EXPECT_EQ(Get_U16(f15 + 46), 46 << 8 | 47);
}

TEST(DownloadFormats, GlobalIntellifontDataStaysInside) {
    // N1 = 1 word converted, N2 = 1 word kept, N3 = 1: a word and a byte and a pad, N4 = 0,
    // then the 16-byte block.
    std::vector<U8> d = {0, 1, 0x12, 0x34, 0, 1, 0x56, 0x78, 0, 1, 0x9A, 0xBC, 0xEE, 0, 0, 0};
    // The block starts at offset 16 and its bytes count from 0, so its word 5, at d[26], holds
    // 0x0A and 0x0B.
    for (int i = 0; i < 16; ++i) d.push_back(U8(i));
    swapGlobalIntellifontData(d.data(), U32(d.size()));
    EXPECT_EQ(Get_U16(&d[0]), 1);
    EXPECT_EQ(Get_U16(&d[2]), 0x1234);
    // Bytes 0x56, 0x78 left in place read as 0x7856 on a little-endian host, which this
    // expectation relies on.
    EXPECT_EQ(Get_U16(&d[6]), 0x7856);  // the second block's words stay as received
    EXPECT_EQ(Get_U16(&d[10]), 0x9ABC);
    EXPECT_EQ(d[12], 0xEE);
    EXPECT_EQ(Get_U16(&d[16 + 10]), 0x0A0B);
    EXPECT_EQ(d[16], 0);  // words 0 to 4 stay
    // Counts that promise more than the data never lead outside it.
    std::mt19937 rng(7);
    // The fixed seed repeats the same 200 inputs on each run. Lengths go from 0 to 39, so empty
    // data and cut-off counts occur. Nothing is compared here; an access outside the exactly sized
    // buffer has to show as a crash or in a memory checker.
    for (int n = 0; n < 200; ++n) {
        std::vector<U8> junk(size_t(rng() % 40));
        for (U8& b : junk) b = U8(rng());
        swapGlobalIntellifontData(junk.data(), U32(junk.size()));
    }
}

// A segment: 2-byte id, a 16-bit or 32-bit big-endian length, the data.
std::string Seg(const char* id, const std::string& data, bool wide = false) {
    std::string s(id, 2);
    // Two zero bytes in front turn the 16-bit length into a 32-bit big-endian one, so data must
    // stay below 65536 bytes in both forms.
    if (wide) s += std::string(2, '\0');
    s += char(data.size() >> 8);
    s += char(data.size());
    return s + data;
}
const U8* Bytes(const std::string& s) { return reinterpret_cast<const U8*>(s.data()); }

TEST(DownloadFormats, SegmentWalksFindTheirSegmentsAndStopAtTheEnd) {
    const std::string cc = "\x01\x02\x03\x04\x05\x06\x07\x08\x09";
    struct Case {
        std::string data;
        bool wide;
        // Compared only for the 16-bit form. It reports a well-formed walk, not a found segment:
        // data without CC gives 1 with a zero complement, a CC that runs past the end gives 0.
        U8 ok;
        U8 first;      // first complement byte
        bool gt;
    };
    const Case cases[] = {
        {Seg("XX", "abc") + Seg("CC", cc) + Seg("GT", "tables"), false, 1, 1, true},
        {Seg("GT", "tables"), false, 1, 0, true},
        {Seg("CC", cc).substr(0, 6), false, 0, 0, false},     // runs past the data
        {Seg("CC", cc, true) + Seg("GT", "t", true), true, 1, 1, true},
        {std::string("CC\x00"), false, 1, 0, false},          // less than a segment header
    };
    for (const Case& c : cases) {
        // The 9s tell the outcomes apart: 1 means the segment's bytes were copied, 0 that the call
        // cleared the buffer, and 9 would mean it was left untouched.
        U8 complement[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        U32 gtLength = 0;
        const U8* gt;
        if (c.wide) {
            universal_getcomplement(Bytes(c.data), U32(c.data.size()), complement);
            gt = universal_getGTptr(Bytes(c.data), U32(c.data.size()), &gtLength);
        } else {
            EXPECT_EQ(tt_getcomplement(Bytes(c.data), U32(c.data.size()), complement), c.ok) << c.data;
            gt = tt_getGTptr(Bytes(c.data), U32(c.data.size()), &gtLength);
        }
        EXPECT_EQ(complement[0], c.first) << c.data;
        EXPECT_EQ(gt != nullptr, c.gt) << c.data;
    }
    // The data imitates a table directory entry: tag, checksum, offset, length, four bytes each.
    // The result must point at the offset field, 8 bytes after the tag.
    const std::string os = Seg("GT", std::string("....OS/2ckskOFFS") + "len.");
    const U8* at = universal_getOSptr(Bytes(os), U32(os.size()));
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(at), 4), "OFFS");
    // 24 bytes less 6 leave 18, which ends the data two bytes into the offset field at 16 to 19.
    EXPECT_EQ(universal_getOSptr(Bytes(os), U32(os.size()) - 6), nullptr);  // no room for the offset
    const std::string br = Seg("BR", std::string("\x01\x2C\x02\x58", 4), true);
    const U8* res = universal_getBRptr(Bytes(br), U32(br.size()));
    ASSERT_NE(res, nullptr);
    // The segment's data is still big-endian, so it is read with flBe16: 0x012C is 300 and 0x0258
    // is 600.
    EXPECT_EQ(flBe16(res), 300);
    EXPECT_EQ(flBe16(res + 2), 600);
}

// Gives the decoder a zeroed glyph buffer and reads the result back as text. The decoder works
// through the global FlFormats, so a test calls Start before each fresh decode.
class Class2Test : public ::testing::Test {
protected:
    void Start(U16 width, U16 height) {
        // The buffer must have its final size before fl_ConB takes its address; resizing glyph_
        // later could leave that pointer dangling. Rows are padded to whole bytes: 20 pixels take
        // 3.
        glyph_.assign(kCharHeader + size_t((width + 7) / 8) * height, 0);
        FlFormats.fl_ConB = {glyph_.data(), 0, 2, width, U32((width + 7) / 8) * height, 0, 0, 0, 0, 0, 0, 0};
        flClass2Start();
    }
    // The leftmost pixel is the top bit of its byte, and rows follow the character header. Padding
    // bits beyond the width are not shown.
    std::string Row(int y) const {
        std::string s;
        const U32 rowBytes = (FlFormats.fl_ConB.width + 7u) / 8;
        for (U32 x = 0; x < FlFormats.fl_ConB.width; ++x)
            s += glyph_[kCharHeader + y * rowBytes + x / 8] & (0x80 >> (x % 8)) ? '#' : '.';
        return s;
    }
    std::vector<U8> glyph_;
};

TEST_F(Class2Test, RowsRepeatAndRunsAreCutAtTheWidth) {
    Start(20, 5);
    // Each row is a repeat count, then white and black runs in turn until the width is filled. 2
    // means two extra copies; 3 + 5 + 12 = 20 closes the row. The last row's repeat of 9 asks for
    // ten rows where one is left, so the height cuts it.
    const U8 data[] = {2, 3, 5, 12,      // three rows of pixels 3 to 7
                       0, 0, 25,         // a black run past the width ends the row, so
                       9, 18, 1, 1};     // 9 is the next row's repeat byte: pixel 18
    EXPECT_TRUE(flClass2Decode(data, sizeof data));
    for (int y = 0; y < 3; ++y) EXPECT_EQ(Row(y), "...#####............") << y;
    EXPECT_EQ(Row(3), "####################");
    EXPECT_EQ(Row(4), "..................#.");
}

TEST_F(Class2Test, ABlockMayEndAnywhere) {
    // The first row, 2 + 3 + 4 + 5 = 14, is cut at 13 and repeated once. The next has repeat 6 and
    // fills the four rows left, so the six bytes from the second-to-last 9 group onward are
    // surplus.
    const std::vector<U8> data = {1, 2, 3, 4, 5, 6, 0, 0, 7, 1, 2, 3, 0, 9, 0, 0, 20, 0};
    Start(13, 6);
    ASSERT_TRUE(flClass2Decode(data.data(), U32(data.size())));
    const std::vector<U8> whole = glyph_;
    // Both ends are included, so the first or the second block may be empty. Cuts fall before a
    // repeat byte, between runs and inside the surplus, and the decoder must carry its position
    // across each.
    for (size_t cut = 0; cut <= data.size(); ++cut) {
        Start(13, 6);
        // The result is ignored, since the glyph may or may not be complete at this cut; the
        // second call must report completion even when it gets no bytes.
        flClass2Decode(data.data(), U32(cut));
        EXPECT_TRUE(flClass2Decode(data.data() + cut, U32(data.size() - cut))) << cut;
        EXPECT_EQ(glyph_, whole) << cut;
    }
}

TEST(DownloadFormats, CodeListsFindFillOrRefuse) {
    // Zero marks a free slot, not the end: 67 is found at index 3 behind the gap at 2, while 68 is
    // offered slot 2 with the new-slot flag.
    const U16 list[5] = {65, 66, 0, 67, 0};
    const U8* l = reinterpret_cast<const U8*>(list);
    struct Case {
        U16 code;
        // The count is in 16-bit entries, although the list is passed as bytes. With a count of 2
        // the free slot at index 2 is out of reach, so 68 gets no slot.
        U32 count, msl, uni;
    };
    const Case cases[] = {
        {66, 5, 1, 1},
        {67, 5, 3, 3},
        {68, 5, 2 | kMslNewSlot, 2 | kUniNewSlot},
        {68, 2, kMslNone, kUniNone},  // full
        {0, 5, kMslNone, kUniNone},
        {65, 0, kMslNone, kUniNone},
        {0xFFFF, 5, 2 | kMslNewSlot, 2 | kUniNewSlot},  // TrueType: a composite's component, never found
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MSL2Index(c.code, l, c.count), c.msl) << c.code;
        EXPECT_EQ(UNI2Index(c.code, l, c.count), c.uni) << c.code;
    }
    // Components already stored under 0xFFFF leave the next one a new slot.
    const U16 components[3] = {0xFFFF, 0xFFFF, 0};
    EXPECT_EQ(UNI2Index(0xFFFF, reinterpret_cast<const U8*>(components), 3), 2 | kUniNewSlot);
}

TEST(DownloadFormats, DummySymbolSetMapsItsRangeOneToOne) {
    ar_Create(size_t(16) << 20);
    KcDouble kc;
    kc.Install();
    SsMapping.fi_FirstSoftSym = 0;
    // The requested range 0 to 300 is wider than the type 1 map allows, so the map is expected to
    // cover 32 to 255. Its 224 entries make 223 the last index.
    FlFormats.defType = 1, FlFormats.defSymbolSet = 1000, FlFormats.defFirst = 0, FlFormats.defLast = 300;
    FlFormats.flFailId = kFailNone;
    fl_MakeDummySymbolSet();
    SoftSymbolSet* set = fm_GetSymbolId(1000);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->kind, kSoftSetDummy);
    const U8* map = ss_SoftSetMap(set);
    EXPECT_EQ(ss_MapSystem(map), kMapSystemMsl);
    EXPECT_EQ(ss_MapType(map), 1);
    EXPECT_EQ(ss_MapFirst(map), 32);
    EXPECT_EQ(ss_MapLast(map), 255);
    EXPECT_EQ(ss_MapCode(map, 0), 0);
    EXPECT_EQ(ss_MapCode(map, 223), 223);
    // No memory: error 6, no set.
    ar_Alloc(kArenaUnit);
    // Setting the limit to the amount in use makes the next allocation fail.
    ar_SetLimit(ar_InUse());
    // A new id is needed, because set 1000 still exists and a lookup of it would succeed whatever
    // this call did.
    FlFormats.defSymbolSet = 1001;
    fl_MakeDummySymbolSet();
    EXPECT_EQ(FlFormats.flFailId, 6);
    EXPECT_EQ(fm_GetSymbolId(1001), nullptr);
    ar_SetLimit(0);
    // These globals outlive the test, but the arena and kc do not, so they are cleared before
    // later tests can follow them.
    SsMapping.fi_FirstSoftSym = 0;
    Kcall.pfaOsCall = nullptr;
    ar_Destroy();
}

}  // namespace

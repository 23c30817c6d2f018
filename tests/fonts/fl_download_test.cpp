// Bitmap soft fonts received from the job: font headers (formats 0 and 20), characters of
// classes 1 and 2 with their continuation blocks, and every refusal with its number.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/arena.hpp"
#include "base/job_entry.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "base/rq_alloc.hpp"
#include "fonts/fd_control.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fl_download.hpp"
#include "fonts/fl_formats.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/perm_store.hpp"
#include "fonts/ss_mapping.hpp"
#include "pcl/job/emu_entry.hpp"
#include "support/kc_double.hpp"
#include "support/payload_input.hpp"

namespace {

using testsupport::gPayload;

// High byte first, as the download formats send it: 341 is 0x0155 and becomes 0x01, 0x55. The
// braces build the string from two characters, so zero bytes are kept.
std::string Be16(unsigned v) { return {char(v >> 8), char(v)}; }

// The fields of a font header that the tests vary. The defaults make an acceptable format 20
// header of 68 bytes: 64 common bytes and two resolution words.
struct Head {
    U8 format = 20, type = 1, orientation = 0, spacing = 0;
    U16 symbolSet = 341, pitch = 200, height = 400, resolution = 600;
    U32 size = 68;
};
// Builds the header in wire order: format at byte 2, type at 3, orientation at 12, spacing at 13,
// symbol set at 14, pitch at 16, height at 18. Bytes not set here, the first and last code at 36
// and 38 among them, stay zero.
std::string Header(const Head& h) {
    std::string s = Be16(64) + char(h.format) + char(h.type) + std::string(2, '\0') + Be16(50) + Be16(40) +
                    Be16(60) + char(h.orientation) + char(h.spacing) + Be16(h.symbolSet) + Be16(h.pitch) +
                    Be16(h.height) + std::string(48 - 22, '\0');
    // Padding to 64 first puts the two resolution words at 64 and 66 however long the part before
    // them is.
    s += std::string(64 - s.size(), '\0') + Be16(h.resolution) + Be16(h.resolution);
    s.resize(h.size, '\0');
    return s;
}

// The defaults match the default font header, orientation included, so a test can change one field
// and know which one caused the refusal.
struct Char {
    U8 cls = 1, size = 14, orientation = 0;
    S16 left = 1, top = 20, deltaX = 48;
    U16 width = 20, height = 30;
};
// Sixteen bytes: format 4, the continuation flag, the descriptor size and class, then orientation,
// a zero and five big-endian words. Signed offsets go through U16 so that negative values keep
// their two's complement bits.
std::string CharHead(const Char& c, bool continuation = false) {
    return std::string{char(4), char(continuation), char(c.size), char(c.cls), char(c.orientation), '\0'} +
           Be16(U16(c.left)) + Be16(U16(c.top)) + Be16(c.width) + Be16(c.height) + Be16(U16(c.deltaX));
}

// Sets up the download code alone, without a font ROM: an arena, a scripted input and empty font
// and symbol set lists. Tests send payloads through Send and then read the resulting entries
// straight from the arena.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The arena comes first because the fonts made later live in it. The list heads are then
        // emptied by hand, as a head left by another test would point into an arena that no longer
        // exists.
        ar_Create(size_t(64) << 20);
        kc_.Install();
        testsupport::InstallPayloadInput();
        FiFonttab.fi_FirstFont = nullptr;
        SsMapping.fi_FirstSoftSym = 0;
        fl_Init();
        // Font() looks up ID 7 and most Glyph calls ask for code 65, so a test that changes these
        // must set them back before using the helpers.
        McVar.fontId = 7;
        McVar.charCode = 65;
    }
    void TearDown() override {
        // The heads are cleared and the download state reset while the arena still exists, so no
        // global keeps an address into it afterwards.
        FiFonttab.fi_FirstFont = nullptr;
        SsMapping.fi_FirstSoftSym = 0;
        fl_Init();
        ar_Destroy();
    }
    // Sends a payload with a count (default: its size) and a trailer the handler must not read.
    size_t Send(void (*handler)(), const std::string& payload, long count = -1) {
        // The trailer makes an overrun visible: a handler that reads too far returns more than the
        // payload size and does not simply run out of input.
        gPayload.bytes = payload + "after";
        gPayload.at = 0;
        PaValue.pi__ValField = {};
        // A count of -1 stands for the real size. Other values let a test announce a length that
        // differs from what is sent.
        PaValue.pi__ValField.integer = U16(count < 0 ? payload.size() : size_t(count));
        handler();
        return gPayload.at;
    }
    // Returns null when no font of ID 7 exists. Desc() and Glyph() do not check for that, so tests
    // assert the font first.
    FontTabEntry* Font() const { return fm_GetFontId(7); }
    const U8* Desc() const { return ar_Ptr(Font()->descriptor, 68); }
    // For bitmap fonts a table of 4-byte addresses follows the 68-byte header, indexed by code:
    // code 65 is at 68 + 260 = 328. Both 0 and 0xFFFFFFFF count as no character.
    const U8* Glyph(U16 code) const {
        const U32 slot = Get_U32(Desc() + 68 + 4 * code);
        return slot && slot != 0xFFFFFFFF ? ar_Ptr(slot, 14) : nullptr;
    }
    // Rows are padded to whole bytes and start after the 14-byte glyph header, leftmost pixel in
    // the top bit. With width 20 a row has 3 bytes, so pixel (10, 1) is bit 0x20 of byte 14 + 3 +
    // 1 = 18.
    bool Pixel(const U8* g, int x, int y) const {
        const int rowBytes = (Get_U16(g + 8) + 7) / 8;
        return g[14 + y * rowBytes + x / 8] & (0x80 >> (x % 8));
    }
    KcDouble kc_;
};

TEST_F(DownloadTest, BitmapHeadersMakeASoftFont) {
    struct Case {
        Head head;
        U16 flags, pitch, height, first, last;
        U16 resolution;
    };
    // Format 0 has no resolution of its own and is taken as 300 dpi, so pitch 200 becomes 400 and
    // height 400 becomes 800. Type 0 limits the codes to 0 to 127, where type 1 allows 255.
    Head f0;
    f0.format = 0, f0.type = 0, f0.resolution = 0;
    Head f20;
    Head big;
    // Doubling gives 40000 for both values, which is past the limits, so the pitch stops at 33600
    // and the height at 33300.
    big.format = 0, big.pitch = 20000, big.height = 20000;
    const Case cases[] = {
        {f0, 0x1001, 400, 800, 0, 127, 300},     // 300 dpi: quarter dots doubled
        {f20, 0x1002, 200, 400, 0, 255, 600},
        {big, 0x1001, 33600, 33300, 0, 255, 300},
    };
    for (const Case& c : cases) {
        // The extra bytes are inside the announced count but past the header. The handler has to
        // consume them, or the parser would take them for job text.
        const std::string payload = Header(c.head) + "extra bytes";
        EXPECT_EQ(Send(fl_DownloadFont, payload), payload.size());
        // An accepted header leaves the fail number at its starting value, so this is the check
        // for success.
        EXPECT_EQ(FlFormats.flFailId, kFailHeaderStart);
        ASSERT_NE(Font(), nullptr);
        EXPECT_EQ(Font()->flags, c.flags);
        EXPECT_EQ(Font()->sel.pitch, c.pitch);
        EXPECT_EQ(Font()->sel.height, c.height);
        EXPECT_EQ(Font()->sel.symbolSet, 341);
        EXPECT_EQ(Get_U16(Desc() + 36), c.first);
        EXPECT_EQ(Get_U16(Desc() + 38), c.last);
        EXPECT_EQ(Get_U16(Desc() + 64), c.resolution);
        EXPECT_EQ(Get_U16(Desc() + 66), c.resolution);
        // The unknown symbol set gets a dummy set mapping the font's codes.
        ASSERT_NE(fm_GetSymbolId(341), nullptr);
        EXPECT_EQ(fm_GetSymbolId(341)->kind, kSoftSetDummy);
    }
    // The last header replaced the others: one font of ID 7.
    int fonts = 0;
    // All three headers used ID 7, so a count above 1 would mean that a replaced entry was left in
    // the list.
    for (FontTabEntry* e = FiFonttab.fi_FirstFont; e; e = fi_Next(e)) fonts += e->fontId == 7;
    EXPECT_EQ(fonts, 1);
}

TEST_F(DownloadTest, ShortAndOddHeaders) {
    Head h;
    // 26 bytes: the rest of the header is zero and the underline sits 5 dots down.
    Send(fl_DownloadFont, Header(h).substr(0, 26));
    ASSERT_NE(Font(), nullptr);
    // The underline position is a signed byte, hence the cast: -5 is stored as 0xFB.
    EXPECT_EQ(S8(Desc()[30]), -5);
    // The resolution words lie at 64, beyond the 26 bytes sent, so they stay zero and no default
    // is filled in.
    EXPECT_EQ(Get_U16(Desc() + 64), 0);
    // A count of 0 still reads the three bytes of size and format.
    EXPECT_EQ(Send(fl_DownloadFont, Header(h), 0), 3u);
    struct Case {
        std::string payload;
        U16 error;
        size_t read;
    };
    Head badOrientation, badType, format12;
    badOrientation.orientation = 4;
    badType.type = 3;
    format12.format = 12;
    // The format is the third byte, here an ESC, so the header is refused as unknown. Reading 3
    // and then dropping 36 leaves 4 of the 43 bytes for the parser.
    const std::string esc = std::string(3, '\x1b') + std::string(40, 'x');
    const Case cases[] = {
        {Header(badOrientation), 62, 68},
        {Header(badType), 33, 68},
        {Header(format12), 55, 3},  // the rest goes back to the parser
        {esc, 55, 39},              // three ESC bytes lose 36 more
    };
    for (const Case& c : cases) {
        // ID 9 has not been used in this test, so finding no such font afterwards shows that a
        // refused header created nothing.
        McVar.fontId = 9;
        EXPECT_EQ(Send(fl_DownloadFont, c.payload), c.read);
        EXPECT_EQ(FlFormats.flFailId, c.error);
        EXPECT_EQ(fm_GetFontId(9), nullptr);
    }
}

TEST_F(DownloadTest, Class1CharacterInContinuationBlocks) {
    Send(fl_DownloadFont, Header(Head{}));
    // Width 20 needs 3 bytes per row, and 30 rows make 90.
    const Char c;  // 20 x 30: 90 raster bytes
    std::string raster;
    for (int i = 0; i < 90; ++i) raster += char(i % 3 == 0 ? 0xF0 : 0x0F);
    // Forty of the 90 bytes arrive, so the character stays pending with 50 still to come, although
    // its address is already in the font's table.
    Send(fl_DownloadChar, CharHead(c) + raster.substr(0, 40));
    const U8* g = Glyph(65);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(FlFormats.fl_ConB.glyph, g);
    McVar.charCode = 90;  // the continuation takes the pending character's code back
    // A continuation block carries a two-byte prefix and then raster data, with no second
    // descriptor.
    Send(fl_DownloadChar, std::string{char(4), char(1)} + raster.substr(40));
    EXPECT_EQ(McVar.charCode, 65);
    EXPECT_EQ(FlFormats.fl_ConB.glyph, nullptr);
    // The pointer taken before the continuation is still used here: the second block must fill the
    // same glyph in place, starting after the 40 bytes already stored.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g) + 14, 90), raster);
    EXPECT_EQ(S16(Get_U16(g + 4)), 1);
    EXPECT_EQ(S16(Get_U16(g + 6)), 20);
    EXPECT_EQ(Get_U16(g + 8), 20);
    EXPECT_EQ(Get_U16(g + 10), 30);
    EXPECT_EQ(Get_U16(g + 12), 48);
    // The character is complete, so another continuation has nothing to add to and is refused with
    // 112.
    Send(fl_DownloadChar, std::string{char(4), char(1)} + "more");
    EXPECT_EQ(FlFormats.flFailId, 112);
}

TEST_F(DownloadTest, Class2CharacterDecodesAcrossBlocks) {
    Send(fl_DownloadFont, Header(Head{}));
    Char c;
    c.cls = 2, c.width = 20, c.height = 4, c.deltaX = -3;
    // Class 2 data holds a repeat count for each row, then runs that alternate white and black.
    // Here the row is to be repeated 2 times and begins with 3 white and 5 black dots; the block
    // ends before the row is full, so the decoder must remember its position, colour and repeat
    // count.
    Send(fl_DownloadChar, CharHead(c) + std::string{2, 3, 5});
    EXPECT_NE(FlFormats.fl_ConB.glyph, nullptr);
    // After the two prefix bytes, 12 white dots complete the row, since 3 + 5 + 12 = 20, and it is
    // written three times. The last row has repeat 0, no white dots and 20 black ones.
    Send(fl_DownloadChar, std::string{4, 1, 12, 0, 0, 20});
    EXPECT_EQ(FlFormats.fl_ConB.glyph, nullptr);
    const U8* g = Glyph(65);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Get_U16(g + 12), 0);  // a negative escapement is kept as 0
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 20; ++x) EXPECT_EQ(Pixel(g, x, y), x >= 3 && x <= 7) << x << "," << y;
    // The zero-length white run must still switch the colour, or this row would come out white.
    for (int x = 0; x < 20; ++x) EXPECT_TRUE(Pixel(g, x, 3));
}

TEST_F(DownloadTest, CharacterRefusals) {
    Send(fl_DownloadFont, Header(Head{}));
    Char ok;
    // Each variant differs from the good character in one field, so the error number can be tied
    // to that field. Orientation 1 is a valid value in itself but does not match the font's 0.
    Char badClass = ok, badSize = ok, badOrientation = ok, badWidth = ok, badLeft = ok;
    badClass.cls = 3, badSize.size = 12, badOrientation.orientation = 1, badWidth.width = 0;
    badLeft.left = 20000;
    struct Case {
        std::string payload;
        U16 code;
        U16 fontId;
        U16 error;
    };
    const Case cases[] = {
        {CharHead(ok), 65, 8, 9},                 // no font of the current ID
        {CharHead(ok), 256, 7, 7},                // code 256 in a format 20 font
        {CharHead(ok).substr(0, 12), 65, 7, 8},   // shorter than a descriptor
        {CharHead(badClass), 65, 7, 43},
        {CharHead(badSize), 65, 7, 40},
        {CharHead(badOrientation), 65, 7, 1},
        {CharHead(badLeft), 65, 7, 2},
        {CharHead(badWidth), 65, 7, 3},
        {std::string{char(5), 0, 1, 2, 3}, 65, 7, 39},
        {std::string{char(4), 1}, 65, 7, 112},      // continuation with nothing pending
    };
    for (const Case& c : cases) {
        McVar.charCode = c.code;
        McVar.fontId = c.fontId;
        // A refused character must still consume its whole payload, or its raster bytes would be
        // printed as text.
        EXPECT_EQ(Send(fl_DownloadChar, c.payload), c.payload.size()) << c.error;
        EXPECT_EQ(FlFormats.flFailId, c.error);
    }
    McVar.fontId = 7;
    // Sweeps the whole table, so a refusal that stored its glyph under some other code would be
    // noticed too.
    for (U16 code = 0; code < 256; ++code) EXPECT_EQ(Glyph(code), nullptr) << code;
    // A count below 2 reads the two bytes anyway and nothing more.
    EXPECT_EQ(Send(fl_DownloadChar, CharHead(ok), 1), 2u);
    EXPECT_EQ(FlFormats.flFailId, 72);
}

TEST_F(DownloadTest, ACharacterSentAgainReplacesTheOldOne) {
    Send(fl_DownloadFont, Header(Head{}));
    Char c;
    // Eight dots by one row is a single raster byte, so byte 14 of the glyph shows which of the
    // characters is in place.
    c.width = 8, c.height = 1;
    Send(fl_DownloadChar, CharHead(c) + "\xAA");
    Send(fl_DownloadChar, CharHead(c) + "\x55");
    const U8* g = Glyph(65);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g[14], 0x55);
    // A refused character leaves the one before it in place.
    Char bad = c;
    bad.cls = 3;
    Send(fl_DownloadChar, CharHead(bad) + "\x0F");
    EXPECT_EQ(FlFormats.flFailId, 43);
    // The same address, not merely equal contents: the refused character must not have released or
    // moved the old glyph.
    ASSERT_EQ(Glyph(65), g);
    EXPECT_EQ(g[14], 0x55);
    // A new header under the same ID drops the font and its characters.
    Send(fl_DownloadFont, Header(Head{}));
    EXPECT_EQ(Glyph(65), nullptr);
}

// ---- Scalable fonts ----

std::string Seg(const char* id, const std::string& data) { return std::string(id, 2) + Be16(U16(data.size())) + data; }
// Adds the bytes from an offset on, modulo 256, which is how the font and character checksums
// work: 0xFF and 0x02 give 1.
U8 Sum(const std::string& s, size_t from = 0) {
    U8 n = 0;
    for (size_t i = from; i < s.size(); ++i) n = U8(n + U8(s[i]));
    return n;
}
// A header of format 15 or 16 (72 bytes) and its segment data, the last byte making the sum 0.
std::string TrueTypeFont(U8 format, U8 spacing, U16 symbolSet, U8 type = 2, bool goodSum = true) {
    // Builds a complete font that the handler accepts, unless goodSum is false or a test edits the
    // bytes. A resolution of 1 puts nonzero bytes inside the summed range, so a sum begun at the
    // wrong offset can be noticed.
    Head h;
    h.format = format, h.type = type, h.spacing = spacing, h.symbolSet = symbolSet, h.resolution = 1;
    std::string head = Header(h);
    head.resize(72, '\0');
    // The size field in the header has to say 72 as well, because the segments are looked for
    // right after that many bytes.
    head[0] = 0, head[1] = 72;
    head[38] = 1, head[39] = 44;  // last code 300
    // A table directory with one "OS/2" record (offset 28) and the table: average width 500.
    std::string gt = std::string("\0\1\0\0\0\1\0\0\0\0\0\0", 12) + "OS/2" + std::string(4, 'c') +
                     std::string("\0\0\0\x1c", 4) + std::string("\0\0\0\x04", 4) + std::string("\0\3\x01\xf4", 4);
    // Format 16 uses segment heads of 6 bytes with a 32-bit length, format 15 heads of 4 bytes
    // with a 16-bit one. CC carries the eight complement bytes and GT the small table directory.
    std::string data = (format == 16 ? std::string("CC\0\0\0\x08", 6) + "\1\2\3\4\5\6\7\x08" : Seg("CC", "\1\2\3\4\5\6\7\x08")) +
                       (format == 16 ? std::string("GT\0\0", 4) + Be16(U16(gt.size())) + gt : Seg("GT", gt));
    // The closing segment declares one byte, and the checksum serves as that byte, so the segment
    // lengths add up to the end of the payload.
    const std::string pad = format == 16 ? std::string("XX\0\0\0\x01", 6) : std::string("XX\0\x01", 4);
    // The sum starts at byte 64, so the common header fields are not covered by it. Changing one
    // of those in a test does not cause a checksum refusal, while a change from byte 64 on does.
    const U8 sum = U8(Sum(head, 64) + Sum(data) + Sum(pad));
    return head + data + pad + char(U8(0 - sum + (goodSum ? 0 : 1)));
}

// Does the work of Send, but also gives the size in the 32-bit count field, which Send leaves as
// it was.
size_t SendWide(void (*handler)(), const std::string& payload) {
    gPayload.bytes = payload + "after";
    gPayload.at = 0;
    PaValue.pi__ValField = {};
    PaValue.pi__ValField.integer = U16(payload.size());
    PaValue.pi_LValField = U32(payload.size());
    handler();
    return gPayload.at;
}

TEST_F(DownloadTest, TrueTypeHeadersKeepTheirSegmentsAndComplement) {
    EXPECT_EQ(SendWide(fl_DownloadFont, TrueTypeFont(15, 1, 277)), TrueTypeFont(15, 1, 277).size());
    EXPECT_EQ(FlFormats.flFailId, kFailHeaderStart);
    ASSERT_NE(Font(), nullptr);
    EXPECT_EQ(Font()->flags, 0x1080);
    // Spacing 1 makes the font proportional, so the header's pitch of 200 gives way to the 0x01F4
    // stored in the OS/2 table.
    EXPECT_EQ(Font()->sel.pitch, 500);  // proportional: the OS/2 average width
    EXPECT_EQ(Font()->sel.width, 500u);
    // The kept descriptor is 84 bytes: the 72-byte header, the eight complement bytes at 72 and
    // the length of the segment data at 80.
    const U8* d = ar_Ptr(Font()->descriptor, 84);
    EXPECT_EQ(Get_U16(d + 38), 600);  // the last code doubled
    for (int i = 0; i < 8; ++i) EXPECT_EQ(d[72 + i], i + 1);
    // The slot table starts right after the segment data, so a length that is a multiple of 4
    // keeps its 32-bit addresses aligned.
    EXPECT_EQ(Get_U32(d + 80) % 4, 0u);
    // A fixed-pitch font keeps its header pitch; a universal font finds its 6-byte segments.
    SendWide(fl_DownloadFont, TrueTypeFont(16, 0, 277));
    ASSERT_NE(Font(), nullptr);
    EXPECT_EQ(Font()->flags, 0x1080);
    EXPECT_EQ(Font()->sel.pitch, 200);
    d = ar_Ptr(Font()->descriptor, 84);
    EXPECT_EQ(Get_U16(d + 38), 300);  // kept as received
    EXPECT_EQ(d[72], 1);
}

TEST_F(DownloadTest, ScalableHeaderRefusalsKeepTheOldFont) {
    Send(fl_DownloadFont, Header(Head{}));
    // Compares the unique ID and not the entry's address, because a font made anew could be given
    // the same memory again.
    const U32 old = Font()->uniqueId;
    std::string shortDesc = TrueTypeFont(15, 0, 277);
    // A header size of 70 is below the 72 bytes that this format needs.
    shortDesc[1] = 70;
    std::string cut = TrueTypeFont(15, 0, 277);
    // Byte 75 is the low byte of the CC length, which goes from 8 to 127, more than the data left.
    cut[73 + 2] = char(0x7F);  // the "CC" segment now runs past the data
    const std::string cases[] = {TrueTypeFont(15, 0, 277, 2, false), shortDesc, TrueTypeFont(15, 0, 277, 12),
                                 TrueTypeFont(15, 0, 277, 11), TrueTypeFont(15, 0, 277).substr(0, 74), cut};
    // One error for each case in the same order, so the two arrays have to be changed together. A
    // broken segment and a wrong checksum share error 53.
    const U16 errors[] = {53, 63, 50, 50, 49, 53};
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(SendWide(fl_DownloadFont, cases[i]), cases[i].size()) << i;
        EXPECT_EQ(FlFormats.flFailId, errors[i]) << i;
        ASSERT_NE(Font(), nullptr);
        EXPECT_EQ(Font()->uniqueId, old) << i;
    }
}

TEST_F(DownloadTest, UniversalBitmapHeaderTakesItsResolution) {
    Head h;
    // With type 1 a format 16 header describes a bitmap font, not an outline. Its resolution then
    // comes from a BR segment, and the zero words at byte 64 are not taken over.
    h.format = 16, h.resolution = 0;
    std::string head = Header(h);
    head.resize(72, '\0');
    head[0] = 0, head[1] = 72;
    head[38] = 1, head[39] = 44;  // last code 300
    SendWide(fl_DownloadFont, head + std::string("XX\0\0\0\0", 6));  // no "BR": 600 dpi
    ASSERT_NE(Font(), nullptr);
    EXPECT_EQ(Font()->flags, 0x1002);
    EXPECT_EQ(Get_U16(Desc() + 64), 600);
    EXPECT_EQ(Get_U16(Desc() + 38), 300);
    // A BR segment holds two 16-bit values after its 32-bit length of 4: 0x012C twice, which is
    // 300 by 300.
    SendWide(fl_DownloadFont, head + std::string("BR\0\0\0\x04\x01\x2c\x01\x2c", 10));
    // Desc() looks the font up again because the second header replaced the first one.
    EXPECT_EQ(Get_U16(Desc() + 64), 300);
    // Its characters may use codes above 255.
    McVar.charCode = 300;
    Char c;
    c.width = 8, c.height = 1;
    Send(fl_DownloadChar, CharHead(c) + "\xFF");
    EXPECT_EQ(FlFormats.flFailId, kFailCharStart);
}

// A TrueType character: class 15, data of S bytes from byte 4 (size, glyph index, glyph data),
// then the reserved byte and the checksum.
std::string TrueTypeChar(U16 glyph, const std::string& body, bool continuation = false, bool goodSum = true) {
    // The size counts itself, the glyph index and the body: "glyph" gives 2 + 2 + 5 = 9. The
    // checksum covers just this part, not the four bytes before it.
    const std::string data = Be16(U16(4 + body.size())) + Be16(glyph) + body;
    return std::string{char(15), char(continuation), char(2), char(15)} + data + '\0' +
           char(U8(0 - Sum(data) + (goodSum ? 0 : 1)));
}

TEST_F(DownloadTest, TrueTypeCharactersFillSlotsInArrivalOrder) {
    SendWide(fl_DownloadFont, TrueTypeFont(15, 0, 277));
    const U8* d = ar_Ptr(Font()->descriptor, 84);
    const U32 length = Get_U32(d + 80);
    // The last code 300 was doubled to 600, so there are 601 slots. All the 4-byte record
    // addresses come first and all the 2-byte codes after them, which makes 6 bytes for each slot.
    const U8* slots = ar_Ptr(Font()->descriptor + 84 + length, 601 * 6);
    const U8* codes = slots + 601 * 4;
    struct Case {
        U16 code;
        U16 error;
        U32 slot;
    };
    // Code 66 takes slot 0 although it is higher than 65, and sending it again reuses that slot.
    // Code 0 is refused with error 66; its slot value of 99 marks that there is nothing to look
    // up.
    const Case cases[] = {{66, kFailCharStart, 0}, {65, kFailCharStart, 1}, {66, kFailCharStart, 0}, {0, 66, 99}};
    for (const Case& c : cases) {
        McVar.charCode = c.code;
        Send(fl_DownloadChar, TrueTypeChar(c.code + 100, "glyph"));
        EXPECT_EQ(FlFormats.flFailId, c.error) << c.code;
        if (c.slot == 99) continue;
        EXPECT_EQ(Get_U16(codes + 2 * c.slot), c.code);
        const U32 record = Get_U32(slots + 4 * c.slot);
        ASSERT_NE(record, 0u);
        const U8* r = ar_Ptr(record, 13);
        EXPECT_EQ(r[3], 15);
        EXPECT_EQ(Get_U16(r + 4), 9);            // the data size, now in host order
        EXPECT_EQ(Get_U16(r + 6), c.code + 100);  // the glyph index
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r) + 8, 5), "glyph");
    }
    // In two blocks: the class is pending, then complete again.
    McVar.charCode = 67;
    const std::string whole = TrueTypeChar(7, "abcdefghij");
    // The whole is 20 bytes: 4 of prefix, 14 of data and 2 at the end. The first block of 10
    // therefore stops after two bytes of the glyph body.
    Send(fl_DownloadChar, whole.substr(0, 10), long(10));
    // Offset 8 is slot 2, because codes 66 and 65 hold the first two and the refused code 0 took
    // none.
    const U8* r = ar_Ptr(Get_U32(slots + 8), 20);
    // While more data is awaited, the class byte of the record is 0xFE, so that it is not taken
    // for a complete character. The last block puts 15 back.
    EXPECT_EQ(r[3], 0xFE);
    Send(fl_DownloadChar, std::string{char(15), char(1)} + whole.substr(10));
    EXPECT_EQ(FlFormats.flFailId, kFailCharStart);
    EXPECT_EQ(r[3], 15);
    EXPECT_EQ(Get_U16(r + 6), 7);
}

TEST_F(DownloadTest, ScalableCharacterRefusals) {
    SendWide(fl_DownloadFont, TrueTypeFont(15, 0, 277));
    struct Case {
        std::string payload;
        U16 error;
    };
    std::string wrongClass = TrueTypeChar(1, "x");
    wrongClass[3] = 3;
    std::string wrongSize = TrueTypeChar(1, "xyz");
    // The size field now says 3, while the data really takes 7 bytes.
    wrongSize[5] = 3;  // says 3 bytes of data
    std::string tinySize = TrueTypeChar(1, std::string(200, 'y'));
    tinySize[4] = 0, tinySize[5] = 1;  // says 1 byte: the 200 that follow must not land in its record
    const Case cases[] = {
        {TrueTypeChar(1, "").substr(0, 8), 64},
        {wrongClass, 70},
        {TrueTypeChar(1, "x", false, false), 81},
        {wrongSize, 80},
        {tinySize, 80},
        {std::string{char(15), char(1), 'x'}, 96},
    };
    for (const Case& c : cases) {
        McVar.charCode = 65;
        EXPECT_EQ(Send(fl_DownloadChar, c.payload), c.payload.size()) << c.error;
        EXPECT_EQ(FlFormats.flFailId, c.error);
    }
    // A refused character leaves the one before it in its slot.
    McVar.charCode = 66;
    Send(fl_DownloadChar, TrueTypeChar(1, "keep"));
    const U8* d = ar_Ptr(Font()->descriptor, 84);
    // The refusals above ran under code 65, which holds slot 0, so code 66 is four bytes into the
    // address table.
    const U32 slotAt = Font()->descriptor + 84 + Get_U32(d + 80) + 4;  // code 66 came second
    const U32 slot = Get_U32(ar_Ptr(slotAt, 4));
    Send(fl_DownloadChar, wrongClass);
    EXPECT_EQ(FlFormats.flFailId, 70);
    EXPECT_EQ(Get_U32(ar_Ptr(slotAt, 4)), slot);
    // The glyph body starts at byte 8 of a record, so this is the first letter of "keep".
    EXPECT_EQ(ar_Ptr(slot, 14)[8], 'k');
    // Two refusals that depend on the font: ID 8 has none, which gives 65, while ID 9 is about to
    // hold a bitmap font, which does not accept this character format and gives 71.
    McVar.fontId = 8;
    Send(fl_DownloadChar, TrueTypeChar(1, "x"));
    EXPECT_EQ(FlFormats.flFailId, 65);
    McVar.fontId = 9;
    Send(fl_DownloadFont, Header(Head{}));
    Send(fl_DownloadChar, TrueTypeChar(1, "x"));
    EXPECT_EQ(FlFormats.flFailId, 71);
    // Continuations of the wrong length or sum.
    McVar.fontId = 7;
    McVar.charCode = 70;
    const std::string whole = TrueTypeChar(7, "abcdefghij");
    Send(fl_DownloadChar, whole.substr(0, 10), long(10));
    // Three of the 10 missing bytes leave the character pending. The next block brings 14 where 7
    // are wanted and is refused as too long.
    Send(fl_DownloadChar, std::string{char(15), char(1)} + whole.substr(10, 3));
    Send(fl_DownloadChar, std::string{char(15), char(1)} + "toolongtoolong");
    EXPECT_EQ(FlFormats.flFailId, 98);
    // The failed continuation ended the pending character, so the first block is sent again before
    // the wrong checksum is tried.
    Send(fl_DownloadChar, whole.substr(0, 10), long(10));
    std::string bad = whole.substr(10);
    bad.back() = char(bad.back() + 1);
    Send(fl_DownloadChar, std::string{char(15), char(1)} + bad);
    EXPECT_EQ(FlFormats.flFailId, 97);
}

TEST_F(DownloadTest, IntellifontHeadersAndCompoundCharacters) {
    // Format 10: an 80-byte header, 4 bytes of global data, a reserved byte and the checksum.
    Head h;
    h.format = 10, h.type = 1, h.resolution = 1;
    std::string head = Header(h);
    head.resize(80, '\0');
    head[0] = 0, head[1] = 80;
    head[38] = 0, head[39] = 200;
    // Bytes 78 and 79 give the length of the global data, which must match the four bytes that
    // follow the header.
    head[78] = 0, head[79] = 4;
    const std::string global("\0\0\0\0", 4);
    std::string payload = head + global + '\0';
    // As for the other scalable formats, the checksum starts at byte 64; the final byte brings the
    // total to 0 modulo 256.
    payload += char(U8(0 - Sum(payload, 64)));
    Send(fl_DownloadFont, payload);
    ASSERT_NE(Font(), nullptr);
    EXPECT_EQ(Font()->flags, 0x1020);
    EXPECT_EQ(Get_U16(Desc() + 36), 0);
    EXPECT_EQ(Get_U16(Desc() + 78), 4);
    // A compound character of 3 components must come with a count of exactly 28.
    McVar.charCode = 65;
    // The size is 8 bytes of head, 6 for each of 3 components, a reserved byte and the checksum: 8
    // + 18 + 2 = 28. One byte more is refused with 72 further down.
    std::string compound = std::string{char(10), 0, char(2), char(4), 0, 0, char(3), 0} + std::string(18, '\x01');
    compound += '\0';
    compound += char(U8(0 - Sum(compound, 4)));
    ASSERT_EQ(compound.size(), 28u);
    Send(fl_DownloadChar, compound);
    EXPECT_EQ(FlFormats.flFailId, kFailCharStart);
    Send(fl_DownloadChar, compound + "x");
    EXPECT_EQ(FlFormats.flFailId, 72);
    // A wrong checksum: error 53, the old font stays, its dummy symbol set too.
    payload.back() = char(payload.back() + 1);
    // The wrong checksum is found after the header has been read, so the unique ID shows whether
    // the old font was dropped too early.
    const U32 old = Font()->uniqueId;
    Send(fl_DownloadFont, payload);
    EXPECT_EQ(FlFormats.flFailId, 53);
    EXPECT_EQ(Font()->uniqueId, old);
}

TEST_F(DownloadTest, RandomHeadersAndCharactersNeverReadOrWriteAstray) {
    // Valid starts with random damage, and random bytes, under every format: each call reads
    // its payload (or, for error 55, three bytes) and the fonts stay consistent.
    std::mt19937 rng(17);
    // The fixed seed makes a failure repeatable, and n in the message tells which round it was.
    const std::string starts[] = {Header(Head{}), TrueTypeFont(15, 1, 277), TrueTypeFont(16, 0, 277),
                                  CharHead(Char{}) + std::string(90, '\x55'), TrueTypeChar(1, "glyph")};
    for (int n = 0; n < 3000; ++n) {
        std::string payload = starts[rng() % std::size(starts)];
        // One round in four is cut at a random length, which can be 0, so empty payloads are
        // covered too.
        if (rng() % 4 == 0) payload.resize(rng() % (payload.size() + 1));
        for (int k = int(rng() % 6); k > 0 && !payload.empty(); --k) payload[rng() % payload.size()] = char(rng());
        if (rng() % 8 == 0) {
            payload.assign(rng() % 200, '\0');
            for (char& c : payload) c = char(rng());
        }
        // Just three font IDs and 300 codes, so that fonts and characters often replace one
        // another or meet a font of the wrong kind.
        McVar.fontId = U16(rng() % 3);
        McVar.charCode = U16(rng() % 300);
        // Font headers are sent only with a format byte that the handler knows, since an unknown
        // one ends the call after three bytes. The rest goes to the character handler.
        const bool font = payload.size() >= 3 && (payload[2] == 0 || payload[2] == 20 || payload[2] == 10 ||
                                                 payload[2] == 11 || payload[2] == 15 || payload[2] == 16);
        if (rng() % 2 && font)
            SendWide(fl_DownloadFont, payload);
        else
            Send(fl_DownloadChar, payload);
        // The two extra bytes allow for the character prefix, which is read even when the payload
        // is empty.
        ASSERT_LE(gPayload.at, payload.size() + 2) << n;
    }
    for (FontTabEntry* e = FiFonttab.fi_FirstFont; e; e = fi_Next(e)) EXPECT_TRUE(fi_Has(e, kFontDownloaded));
}

// ---- Copies of scalable fonts (ESC * c 6 F) ----

TEST_F(DownloadTest, ACopyOfATrueTypeFontSharesItsCompleteCharacters) {
    SendWide(fl_DownloadFont, TrueTypeFont(15, 0, 277));
    FontTabEntry* source = Font();
    // Sent in this order, code 66 is in slot 0 and code 65 in slot 1; the unfinished code 67 then
    // takes slot 2.
    for (U16 code : {66, 65}) {
        McVar.charCode = code;
        Send(fl_DownloadChar, TrueTypeChar(code, "glyph"));
    }
    McVar.charCode = 67;  // still waiting for its continuation block
    Send(fl_DownloadChar, TrueTypeChar(7, "abcdefghij").substr(0, 10), long(10));
    // The copy is made from the current font, in the current symbol set, under the current font
    // ID, so all three are set first. The current font is cleared afterwards because the source is
    // deleted later in the test.
    FmCurrent.fm_Fptr = source;
    FmCurrent.fm_SymbolSet = 341;
    McVar.fontId = 8;
    fa_CopyAssignFont();
    FmCurrent.fm_Fptr = nullptr;
    FontTabEntry* copy = fm_GetFontId(8);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->flags, kFontDownloaded | kFontCopy | kFontTrueType);
    EXPECT_EQ(copy->sel.symbolSet, 341);
    EXPECT_NE(copy->uniqueId, source->uniqueId);
    const FlScalableSlots from = fl_ScalableSlots(source), to = fl_ScalableSlots(copy);
    ASSERT_EQ(to.count, from.count);
    const U32 length = Get_U32(ar_Ptr(source->descriptor + 80, 4));
    EXPECT_EQ(Get_U32(ar_Ptr(copy->descriptor + 80, 4)), length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ar_Ptr(copy->descriptor, 84 + length)), 84 + length),
              std::string(reinterpret_cast<const char*>(ar_Ptr(source->descriptor, 84 + length)), 84 + length));
    for (U32 i = 0; i < 2; ++i) {
        EXPECT_EQ(to.slots[i], from.slots[i]);
        // The first two bytes of a record count its owners beyond the first: 0 while one font uses
        // it, 1 once the copy does too.
        EXPECT_EQ(Get_U16(ar_Ptr(from.slots[i], 2)), 1);  // one more owner
    }
    EXPECT_EQ(to.slots[2], 0u);  // the pending record is not shared
    // Six bytes are three codes, so the pending character's code is copied although its record is
    // not.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(to.codes), 6), std::string(reinterpret_cast<const char*>(from.codes), 6));
    // The source goes; the copy keeps the records.
    const U32 record = from.slots[1];
    McVar.fontId = 7;
    fd_DeleteFont();
    EXPECT_EQ(Font(), nullptr);
    EXPECT_EQ(to.slots[1], record);
    // Deleting the source takes one owner away and does not release the record, so the copy can
    // still print it.
    EXPECT_EQ(Get_U16(ar_Ptr(record, 2)), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ar_Ptr(record + 8, 5)), 5), "glyph");
    McVar.fontId = 8;
    fd_DeleteFont();
    EXPECT_EQ(FiFonttab.fi_FirstFont, nullptr);
}

TEST_F(DownloadTest, ACopyUnderAnIsoVariantTakesTheNationalCharacters) {
    // A bound Intellifont font with contour characters under 0x24 and 0xBA (variant 1 prints
    // 0xBA for "$").
    Head h;
    h.format = 10, h.type = 1, h.resolution = 1;
    std::string head = Header(h);
    head.resize(80, '\0');
    head[0] = 0, head[1] = 80;
    head[38] = 0, head[39] = char(255);
    head[79] = 4;  // global data
    std::string payload = head + std::string(4, '\0') + '\0';
    payload += char(U8(0 - Sum(payload, 64)));
    Send(fl_DownloadFont, payload);
    FontTabEntry* source = Font();
    ASSERT_NE(source, nullptr);
    // A class 3 character with 6 bytes of data: the size word, three marked bytes and a zero. The
    // mark tells the two characters apart in memory.
    const auto contour = [](char mark) {
        const std::string data = Be16(6) + std::string(3, mark) + '\0';
        return std::string{char(10), 0, char(2), char(3)} + data + '\0' + char(U8(0 - Sum(data)));
    };
    McVar.charCode = 0x24;
    Send(fl_DownloadChar, contour('d'));
    McVar.charCode = 0xBA;
    Send(fl_DownloadChar, contour('n'));
    ASSERT_EQ(FlFormats.flFailId, kFailCharStart);
    const FlScalableSlots from = fl_ScalableSlots(source);
    FmCurrent.fm_Fptr = source;
    // The variant has to be in force when the copy is made, since the exchange of characters
    // happens during copying and is stored in the copy's own slots.
    FmCurrent.fm_Iso = 1;
    McVar.fontId = 8;
    fa_CopyAssignFont();
    FmCurrent.fm_Fptr = nullptr;
    FmCurrent.fm_Iso = 0;
    FontTabEntry* copy = fm_GetFontId(8);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->flags, kFontDownloaded | kFontCopy | kFontIfBound);
    const U8* d = ar_Ptr(copy->descriptor, 80);
    EXPECT_EQ(d[3], 0);  // the 7-bit type under a variant: codes 0 to 127
    EXPECT_EQ(Get_U16(d + 38), 127);
    const FlScalableSlots to = fl_ScalableSlots(copy);
    // Codes 0 to 127 give 128 slots, so the copy can reach the character of 0xBA through 0x24
    // alone.
    ASSERT_EQ(to.count, 128u);
    EXPECT_EQ(to.slots[0x24], from.slots[0xBA]);
    // The source has no character at 0x23, so its slot must be empty and not filled from a
    // neighbour.
    EXPECT_EQ(to.slots[0x23], 0u);
}

TEST_F(DownloadTest, ACopyOfAResidentFaceDrawsOnTheFace) {
    // A resident face entry whose descriptor carries its 80-byte header from byte 8.
    FontTabEntry* face = fi_NewEntry();
    ASSERT_NE(face, nullptr);
    auto* desc = static_cast<U8*>(rq_MAlloc(96));
    // Each byte holds its own offset, so a copied byte tells where it came from: header byte 0
    // must be 8 and byte 35 must be 43.
    for (int i = 0; i < 96; ++i) desc[i] = U8(i);
    face->descriptor = ar_Addr(desc);
    face->flags = kFontResident | kFontPfr;
    face->fontId = S16(0xFF01);
    fi_InsertFont(face);
    const U8 map[6] = {1, 0, 32, 0, 127, 0};  // a 7-bit set
    FmCurrent.fm_SSMap = map;
    FmCurrent.fm_Fptr = face;
    FmCurrent.fm_SymbolSet = 14;
    McVar.fontId = 8;
    fa_CopyAssignFont();
    FmCurrent.fm_Fptr = nullptr;
    FmCurrent.fm_SSMap = nullptr;
    FontTabEntry* copy = fm_GetFontId(8);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->flags, kFontResident | kFontPfr | kFontCopy);
    // The copy points back to the face and owns no outlines, so the face has to outlive it.
    EXPECT_EQ(copy->base, fi_Addr(face));
    EXPECT_EQ(copy->sel.symbolSet, 14);
    // The copy's 80-byte header is followed by one 4-byte slot for each of the 128 codes.
    const U8* d = ar_Ptr(copy->descriptor, 80 + 4 * 128);
    EXPECT_EQ(d[0], 8);
    EXPECT_EQ(d[35], 43);
    EXPECT_EQ(d[3], 0);
    EXPECT_EQ(Get_U16(d + 36), 0);
    EXPECT_EQ(Get_U16(d + 38), 127);
    // The pattern would leave 86 and 87 here, so a 0 shows that the length of the global data was
    // cleared on purpose.
    EXPECT_EQ(Get_U16(d + 78), 0);
    // Empty slots mean that no code has been given a character of its own; the outlines are found
    // through base.
    for (int i = 0; i < 128; ++i) EXPECT_EQ(Get_U32(d + 80 + 4 * i), 0u);
    McVar.fontId = 8;
    fd_DeleteFont();  // the copy goes, the face stays
    EXPECT_EQ(fm_GetFontId(8), nullptr);
    EXPECT_EQ(FiFonttab.fi_FirstFont, face);
}

TEST_F(DownloadTest, TheResourceStoreReplayRecordsItsFonts) {
    // Three places hold two fonts, because entry 0 stays unused: IDs 7 and 8 go to entries 1 and
    // 2, and ID 9 finds no room.
    FmuTableEntry table[3] = {};
    PermStore.pub_FMUInfoTablePtr = table;
    PermStore.ulMaxFMUList = 3;
    EmuEntry.ubCheckFMU = 1;
    for (U16 id : {7, 8, 9}) {  // the third finds the table full and is made all the same
        McVar.fontId = id;
        Send(fl_DownloadFont, Header(Head{}));
        ASSERT_NE(fm_GetFontId(id), nullptr);
        // The storage flag comes from the replay and not from a place in the table, so the third
        // font has it as well.
        EXPECT_TRUE(fi_Has(fm_GetFontId(id), kFontStorage));
    }
    // The table is a local array, so the global pointer to it must be taken back before the test
    // returns.
    EmuEntry.ubCheckFMU = 0;
    PermStore.pub_FMUInfoTablePtr = nullptr;
    PermStore.ulMaxFMUList = 0;
    EXPECT_EQ(table[0].kind, 0);
    for (U16 i : {1, 2}) {
        const FontTabEntry* font = fm_GetFontId(U16(6 + i));
        EXPECT_EQ(table[i].kind, 1);
        EXPECT_EQ(table[i].fontId, 6 + i);
        EXPECT_EQ(table[i].object, fi_Addr(font));
        // The table refers to the name inside the descriptor, at byte 48, and holds no copy, so
        // the entry is meaningful just as long as the font exists.
        EXPECT_EQ(table[i].fontName, font->descriptor + 48);
        EXPECT_EQ(table[i].symbolSet, 341);
    }
}

}  // namespace

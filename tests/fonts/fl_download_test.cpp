// Bitmap soft fonts received from the job: font headers (formats 0 and 20), characters of
// classes 1 and 2 with their continuation blocks, and every refusal with its number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/arena.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fl_download.hpp"
#include "fonts/fl_formats.hpp"
#include "fonts/ss_mapping.hpp"
#include "support/kc_double.hpp"

namespace {

std::string gInput;
size_t gAt = 0;
U8 GetC() { return gAt < gInput.size() ? U8(gInput[gAt++]) : 0; }
void GetS(U32 mode, U8* buffer, U32 count) {
    for (U32 i = 0; i < count; ++i) {
        const U8 b = GetC();
        if (mode == 1) buffer[i] = b;
    }
}

std::string Be16(unsigned v) { return {char(v >> 8), char(v)}; }

struct Head {
    U8 format = 20, type = 1, orientation = 0, spacing = 0;
    U16 symbolSet = 341, pitch = 200, height = 400, resolution = 600;
    U32 size = 68;
};
std::string Header(const Head& h) {
    std::string s = Be16(64) + char(h.format) + char(h.type) + std::string(2, '\0') + Be16(50) + Be16(40) +
                    Be16(60) + char(h.orientation) + char(h.spacing) + Be16(h.symbolSet) + Be16(h.pitch) +
                    Be16(h.height) + std::string(48 - 22, '\0');
    s += std::string(64 - s.size(), '\0') + Be16(h.resolution) + Be16(h.resolution);
    s.resize(h.size, '\0');
    return s;
}

struct Char {
    U8 cls = 1, size = 14, orientation = 0;
    S16 left = 1, top = 20, deltaX = 48;
    U16 width = 20, height = 30;
};
std::string CharHead(const Char& c, bool continuation = false) {
    return std::string{char(4), char(continuation), char(c.size), char(c.cls), char(c.orientation), '\0'} +
           Be16(U16(c.left)) + Be16(U16(c.top)) + Be16(c.width) + Be16(c.height) + Be16(U16(c.deltaX));
}

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ar_Create(size_t(64) << 20);
        kc_.Install();
        pi__GetC = GetC;
        pi__GetS = GetS;
        fi_FirstFont = nullptr;
        fi_FirstSoftSym = 0;
        fl_Init();
        McVar.fontId = 7;
        McVar.charCode = 65;
    }
    void TearDown() override {
        fi_FirstFont = nullptr;
        fi_FirstSoftSym = 0;
        fl_Init();
        ar_Destroy();
    }
    // Sends a payload with a count (default: its size) and a trailer the handler must not read.
    size_t Send(void (*handler)(), const std::string& payload, long count = -1) {
        gInput = payload + "after";
        gAt = 0;
        pi__ValField = {};
        pi__ValField.integer = U16(count < 0 ? payload.size() : size_t(count));
        handler();
        return gAt;
    }
    FontTabEntry* Font() const { return fm_GetFontId(7); }
    const U8* Desc() const { return ar_Ptr(Font()->descriptor, 68); }
    const U8* Glyph(U16 code) const {
        const U32 slot = Get_U32(Desc() + 68 + 4 * code);
        return slot && slot != 0xFFFFFFFF ? ar_Ptr(slot, 14) : nullptr;
    }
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
    Head f0;
    f0.format = 0, f0.type = 0, f0.resolution = 0;
    Head f20;
    Head big;
    big.format = 0, big.pitch = 20000, big.height = 20000;
    const Case cases[] = {
        {f0, 0x1001, 400, 800, 0, 127, 300},     // 300 dpi: quarter dots doubled
        {f20, 0x1002, 200, 400, 0, 255, 600},
        {big, 0x1001, 33600, 33300, 0, 255, 300},
    };
    for (const Case& c : cases) {
        const std::string payload = Header(c.head) + "extra bytes";
        EXPECT_EQ(Send(fl_DownloadFont, payload), payload.size());
        EXPECT_EQ(flFailId, kFailHeaderStart);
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
    for (FontTabEntry* e = fi_FirstFont; e; e = fi_Next(e)) fonts += e->fontId == 7;
    EXPECT_EQ(fonts, 1);
}

TEST_F(DownloadTest, ShortAndOddHeaders) {
    Head h;
    // 26 bytes: the rest of the header is zero and the underline sits 5 dots down.
    Send(fl_DownloadFont, Header(h).substr(0, 26));
    ASSERT_NE(Font(), nullptr);
    EXPECT_EQ(S8(Desc()[30]), -5);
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
    const std::string esc = std::string(3, '\x1b') + std::string(40, 'x');
    const Case cases[] = {
        {Header(badOrientation), 62, 68},
        {Header(badType), 33, 68},
        {Header(format12), 55, 3},  // the rest goes back to the parser
        {esc, 55, 39},              // three ESC bytes lose 36 more
    };
    for (const Case& c : cases) {
        McVar.fontId = 9;
        EXPECT_EQ(Send(fl_DownloadFont, c.payload), c.read);
        EXPECT_EQ(flFailId, c.error);
        EXPECT_EQ(fm_GetFontId(9), nullptr);
    }
}

TEST_F(DownloadTest, Class1CharacterInContinuationBlocks) {
    Send(fl_DownloadFont, Header(Head{}));
    const Char c;  // 20 x 30: 90 raster bytes
    std::string raster;
    for (int i = 0; i < 90; ++i) raster += char(i % 3 == 0 ? 0xF0 : 0x0F);
    Send(fl_DownloadChar, CharHead(c) + raster.substr(0, 40));
    const U8* g = Glyph(65);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(fl_ConB.glyph, g);
    McVar.charCode = 90;  // the continuation takes the pending character's code back
    Send(fl_DownloadChar, std::string{char(4), char(1)} + raster.substr(40));
    EXPECT_EQ(McVar.charCode, 65);
    EXPECT_EQ(fl_ConB.glyph, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g) + 14, 90), raster);
    EXPECT_EQ(S16(Get_U16(g + 4)), 1);
    EXPECT_EQ(S16(Get_U16(g + 6)), 20);
    EXPECT_EQ(Get_U16(g + 8), 20);
    EXPECT_EQ(Get_U16(g + 10), 30);
    EXPECT_EQ(Get_U16(g + 12), 48);
    Send(fl_DownloadChar, std::string{char(4), char(1)} + "more");
    EXPECT_EQ(flFailId, 112);
}

TEST_F(DownloadTest, Class2CharacterDecodesAcrossBlocks) {
    Send(fl_DownloadFont, Header(Head{}));
    Char c;
    c.cls = 2, c.width = 20, c.height = 4, c.deltaX = -3;
    Send(fl_DownloadChar, CharHead(c) + std::string{2, 3, 5});
    EXPECT_NE(fl_ConB.glyph, nullptr);
    Send(fl_DownloadChar, std::string{4, 1, 12, 0, 0, 20});
    EXPECT_EQ(fl_ConB.glyph, nullptr);
    const U8* g = Glyph(65);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Get_U16(g + 12), 0);  // a negative escapement is kept as 0
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 20; ++x) EXPECT_EQ(Pixel(g, x, y), x >= 3 && x <= 7) << x << "," << y;
    for (int x = 0; x < 20; ++x) EXPECT_TRUE(Pixel(g, x, 3));
}

TEST_F(DownloadTest, CharacterRefusals) {
    Send(fl_DownloadFont, Header(Head{}));
    Char ok;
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
        EXPECT_EQ(Send(fl_DownloadChar, c.payload), c.payload.size()) << c.error;
        EXPECT_EQ(flFailId, c.error);
    }
    McVar.fontId = 7;
    for (U16 code = 0; code < 256; ++code) EXPECT_EQ(Glyph(code), nullptr) << code;
    // A count below 2 reads the two bytes anyway and nothing more.
    EXPECT_EQ(Send(fl_DownloadChar, CharHead(ok), 1), 2u);
    EXPECT_EQ(flFailId, 72);
}

TEST_F(DownloadTest, ACharacterSentAgainReplacesTheOldOne) {
    Send(fl_DownloadFont, Header(Head{}));
    Char c;
    c.width = 8, c.height = 1;
    Send(fl_DownloadChar, CharHead(c) + "\xAA");
    Send(fl_DownloadChar, CharHead(c) + "\x55");
    const U8* g = Glyph(65);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g[14], 0x55);
    // A new header under the same ID drops the font and its characters.
    Send(fl_DownloadFont, Header(Head{}));
    EXPECT_EQ(Glyph(65), nullptr);
}

}  // namespace

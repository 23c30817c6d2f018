// User-defined patterns: downloads in their stored forms, refused headers, turned tiles, pattern
// control, and the release of patterns that pages still use.
#include "graphics/pm_userpattern.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/arena.hpp"
#include "base/geometry.hpp"
#include "base/mcvar.hpp"
#include "base/pattern.hpp"
#include "base/uev.hpp"
#include "graphics/pf_fill.hpp"
#include "graphics/pm_printmodel.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/crp_page.hpp"
#include "support/page_env.hpp"
#include "support/page_images.hpp"
#include "support/pcl_commands.hpp"
#include "support/pcl_feed.hpp"

namespace {

using testsupport::BitImage;
using testsupport::Cmd;
using testsupport::kEsc;
using testsupport::PageEnv;
using testsupport::RunPcl;

using Bytes = std::vector<U8>;

// The payload of a download: header (format, continuation, bits a pixel, reserved, height,
// width), the resolution of format 20, then the rows.
Bytes Header(U8 format, U16 height, U16 width, U8 bits = 1, U8 continuation = 0, U8 reserved = 0) {
    // Two-byte fields go high byte first: a width of 7001 (0x1B59) is sent as 0x1B, 0x59. No field
    // is checked here, so the tests can build headers that must be refused.
    return {format, continuation, bits, reserved, U8(height >> 8), U8(height), U8(width >> 8), U8(width)};
}
// The two resolutions follow the 8 header bytes, high byte first, so 600 is sent as 0x02, 0x58. At
// 600 dpi the rows are stored at their own size; at 300 dpi each pixel is doubled both ways.
Bytes Format20(U16 height, U16 width, U16 xRes = 600, U16 yRes = 600) {
    Bytes b = Header(20, height, width);
    for (const U16 r : {xRes, yRes}) {
        b.push_back(U8(r >> 8));
        b.push_back(U8(r));
    }
    return b;
}
// The left operand is taken by value and extended, so a header and its rows chain in one
// expression without changing either source.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes Repeat(U8 value, size_t n) { return Bytes(n, value); }
// ESC * c # G names the pattern and ESC * c # W announces exactly as many bytes as follow. The
// string is built from an iterator range, so zero bytes in the payload do not end it.
std::string Download(int id, const Bytes& payload) {
    return Cmd("*c", id, 'G') + Cmd("*c", int(payload.size()), 'W') +
           std::string(payload.begin(), payload.end());
}

// Walks the list of records by their arena references, where 0 ends the chain. The ids come out in
// list order, so a comparison also checks the order of the patterns.
std::vector<U16> StoredIds() {
    std::vector<U16> ids;
    for (U32 a = PmUserpattern.First_patdata; a; a = ar_Ptr<UserDefPtn>(a)->next)
        ids.push_back(ar_Ptr<UserDefPtn>(a)->id);
    return ids;
}
// Gives null when no record has the id. The pointer leads into the arena and belongs to one
// record, so it must be looked up again after a download that replaces the pattern.
const UserDefPtn* Stored(U16 id) {
    for (U32 a = PmUserpattern.First_patdata; a; a = ar_Ptr<UserDefPtn>(a)->next)
        if (ar_Ptr<UserDefPtn>(a)->id == id) return ar_Ptr<UserDefPtn>(a);
    return nullptr;
}
// Pixels are packed from the top bit down: index 10 is byte 1, shifted right by 5.
U32 Bit(const U8* bits, U64 index) { return (bits[index / 8] >> (7 - index % 8)) & 1; }

// Each test starts with pattern, print model and fill state set up anew on a small custom page.
// The unit of measure is set to 600 an inch, so cursor positions in the tests count 600 dpi dots.
class UserPatternTest : public ::testing::Test {
protected:
    PageEnv env{{.paper = kPaperCustom, .customShortMm = 60, .customLongMm = 70}};
    void SetUp() override {
        InitDramPatternArry();
        pm_Initial();
        pf_Initial();
        InitROP3();
        RunPcl(Cmd("&u", 600, 'D'));
    }
    // The form feed completes the page, and the result refers to the black plane of the newest
    // page held by env; it is not a copy.
    const BitImage& EjectPage() {
        crp__FfPage();
        return env.pages().back().black;
    }
};

TEST_F(UserPatternTest, DownloadsAreStoredAndWidenedIntoTiles) {
    struct Case {
        const char* what;
        Bytes payload;
        U16 pitch, height, width, tileWidth;
        Bytes firstRows;  // stored data
    };
    // At 300 dpi the bits are doubled: 0xA0 over 4 pixels is 1010, stored as 11001100, 0xCC, and
    // each row is stored twice. Tile widths of 8 and 16 stay as they are, while 12 grows to 96,
    // the least common multiple of 12 and 32. For 2049 that would be 65568, too large for 16 bits,
    // so the tile keeps the pattern's width.
    const Case kCases[] = {
        {"8 x 8 at 300 dpi", Header(0, 8, 8) + Repeat(0xF0, 8), 2, 16, 16, 16, {0xFF, 0x00, 0xFF, 0x00}},
        {"4 wide at 300 dpi",
         Header(0, 2, 4) + Bytes{0xA0, 0x50},
         2,
         4,
         8,
         8,
         {0xCC, 0x00, 0xCC, 0x00, 0x33, 0x00}},
        {"12 wide at 600 dpi",
         Format20(2, 12) + Bytes{0xFF, 0xF0, 0x80, 0x10},
         2,
         2,
         12,
         96,
         {0xFF, 0xF0, 0x80, 0x10}},
        {"7001 wide", Format20(1, 7001) + Repeat(0x80, 876), 876, 1, 7001, 7001, {0x80, 0x80}},
        {"odd width past 16 bits widened", Format20(1, 2049) + Repeat(0x80, 257), 257, 1, 2049, 2049, {0x80}},
        {"short payload: rows left out are white",
         Format20(3, 8) + Bytes{0xFF},
         1,
         3,
         8,
         8,
         {0xFF, 0x00, 0x00}},
        {"300 dpi by format 20",
         Format20(1, 8, 300, 300) + Bytes{0x81},
         2,
         2,
         16,
         16,
         {0xC0, 0x03, 0xC0, 0x03}},
    };
    for (const Case& c : kCases) {
        RunPcl(Download(3, c.payload) + Cmd("*c", 4, 'P'));  // the fill makes the 0-degree tile
        const UserDefPtn* r = Stored(3);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->pitch, c.pitch) << c.what;
        EXPECT_EQ(r->height, c.height) << c.what;
        EXPECT_EQ(r->width, c.width) << c.what;
        // Bytes 6 and 7 hold the width in both header forms, so this recognises a doubled pattern
        // whether 300 dpi came from format 0 or from the resolution of format 20.
        const bool dpi300 = r->width == 2 * (c.payload[6] << 8 | c.payload[7]);  // stored doubled
        EXPECT_EQ(r->attributes, kPtnTemporary | (dpi300 ? kPtn300Dpi : 0)) << c.what;
        const U8* data = ar_Ptr(r->data, c.firstRows.size());
        EXPECT_EQ(Bytes(data, data + c.firstRows.size()), c.firstRows) << c.what;
        // The tile repeats each stored row end to end, rows without gaps.
        EXPECT_EQ(r->tileWidth, c.tileWidth) << c.what;
        EXPECT_EQ(r->tileHeight, r->height) << c.what;
        const U64 bits = U64(r->tileWidth) * r->tileHeight;
        const U8* tile = ar_Ptr(r->activeTile, (bits + 7) / 8);
        // Tile rows follow each other without padding, but stored rows start at multiples of the
        // pitch. For the 12-wide pattern, tile bit 110 is row 1, column 14; column 14 wraps to
        // pixel 2, which is stored bit 1 * 16 + 2 = 18.
        for (U64 i = 0; i < bits; ++i)
            ASSERT_EQ(Bit(tile, i),
                      Bit(data, (i / r->tileWidth) * r->pitch * 8 + i % r->tileWidth % r->width))
                << c.what << " tile bit " << i;
    }
    EXPECT_EQ(StoredIds(), std::vector<U16>{3});  // each download replaced the one before
}

// Each refused download is sent over a good pattern 5 and followed by a command that sets id 9.
// Reading one byte too few or too many of the payload would spoil that command, so the id shows
// where reading stopped.
TEST_F(UserPatternTest, RefusedHeadersConsumeExactlyTheirPayload) {
    struct Case {
        const char* what;
        Bytes payload;
        // Selects the download form: with the object list flag on, patterns are stored as grey
        // bytes and other header limits apply.
        bool objectList = false;
    };
    const Case kCases[] = {
        {"height 0", Header(0, 0, 8) + Bytes{0xFF}},
        {"width 0", Header(0, 8, 0) + Bytes{0xFF}},
        {"continuation", Header(0, 1, 8, 1, 1) + Bytes{0xFF}},
        {"reserved byte", Header(0, 1, 8, 1, 0, 1) + Bytes{0xFF}},
        {"two bits a pixel in the 1-bit form", Header(0, 1, 8, 2) + Bytes{0xFF}},
        {"format 1 in the 1-bit form", Header(1, 1, 8) + Bytes{0xFF}},
        {"format 7", Header(7, 1, 8) + Bytes{0xFF}},
        {"nothing after the header", Header(0, 1, 8)},
        {"format 20 without rows", Format20(1, 8)},
        {"format 20, resolutions differ", Format20(1, 8, 300, 600) + Bytes{0xFF}},
        {"format 20 at 150 dpi", Format20(1, 8, 150, 150) + Bytes{0xFF}},
        {"shorter than a header", Bytes{0, 0, 1, 0, 0}},
        {"doubled height past 16 bits", Header(0, 40000, 8) + Bytes{0xFF}},
        {"grey: no bits a pixel", Header(1, 1, 8, 0) + Bytes{0xFF}, true},
        {"grey: nine bits a pixel", Header(1, 1, 8, 9) + Bytes{0xFF}, true},
        {"grey: room past 32 bits", Header(0, 65535, 65535) + Bytes{0xFF}, true},
        {"grey: blocks past 16 bits", Header(1, 65535, 65535, 8) + Bytes{0xFF}, true},
    };
    for (const Case& c : kCases) {
        UevRecord.stUEV[kUevObjectList] = c.objectList ? 1 : 0;
        RunPcl(Download(5, Header(0, 1, 8) + Bytes{0x81}));
        // Taken after the good download, which itself replaces the pattern 5 of the previous case,
        // so the later comparison covers the refused download alone.
        const U32 before = PmUserpattern.First_patdata;
        const std::string pcl = Download(5, c.payload) + Cmd("*c", 9, 'G');
        EXPECT_EQ(RunPcl(pcl), pcl.size()) << c.what;
        EXPECT_EQ(McVar.areaFillId, 9) << c.what;    // the next command was read as one
        EXPECT_EQ(PmUserpattern.First_patdata, before) << c.what;  // the stored pattern 5 survives
    }
    UevRecord.stUEV[kUevObjectList] = 0;
    // A count of 32768 or more reads nothing: what follows is parsed as commands.
    RunPcl(Cmd("*c", 32768, 'W') + Cmd("*c", 11, 'G'));
    // The loop left 9 as the id, so 11 can only come from the command after the oversized count.
    EXPECT_EQ(McVar.areaFillId, 11);
}

TEST_F(UserPatternTest, GreyDownloadsOnTheObjectList) {
    UevRecord.stUEV[kUevObjectList] = 1;
    // Bits 101 become grey 0, 255, 0, where 0 is ink and 255 is white. Doubling gives 0 0 255 255
    // 0 0 in each of two rows, one byte a pixel, hence the pitch of 6.
    RunPcl(Download(2, Header(0, 1, 3) + Bytes{0xA0}));  // 300 dpi, doubled: 2 x 6 grey
    const UserDefPtn* r = Stored(2);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->pitch, 6);
    EXPECT_EQ(r->height, 2);
    EXPECT_EQ(r->tileWidth, 6);
    const U8* grey = ar_Ptr(r->data, 12);
    EXPECT_EQ(Bytes(grey, grey + 12), (Bytes{0, 0, 255, 255, 0, 0, 0, 0, 255, 255, 0, 0}));
    RunPcl(Download(4, Header(1, 2, 2, 4) + Bytes{0x10, 0x00}));  // format 1: 4 bits a pixel, kept 2 x 2
    r = Stored(4);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->width, 2);
    EXPECT_EQ(r->tileWidth, 4);  // the tile is doubled at 300 dpi
    grey = ar_Ptr(r->data, 4);
    // The first row's 4-bit values 1 and 0 become 0 (ink) and 255 (white); the absent row is
    // filled with 255.
    EXPECT_EQ(Bytes(grey, grey + 4), (Bytes{0, 255, 255, 255}));  // the second row was not sent
    UevRecord.stUEV[kUevObjectList] = 0;
}

// A pattern with no symmetry makes each quarter turn look different, so a mirrored tile or one
// turned the wrong way fails the comparison.
TEST_F(UserPatternTest, TilesTurnWithThePage) {
    // 16 x 8 at 600 dpi, no symmetry: row y has its pixel y and pixel 15 set.
    Bytes rows;
    for (int y = 0; y < 8; ++y) rows.insert(rows.end(), {U8(0x80 >> y), U8(0x01)});
    RunPcl(Download(6, Format20(8, 16) + rows));
    const auto source = [&](int x, int y) { return x == y || x == 15; };
    struct Case {
        int orientation, direction;
        U16 tileWidth, tileHeight;
    };
    for (const Case& c : {Case{0, 0, 16, 8}, Case{1, 0, 8, 16}, Case{0, 180, 16, 8}, Case{0, 270, 8, 16}}) {
        RunPcl(Cmd("&l", c.orientation, 'O') + Cmd("&a", c.direction, 'P') + Cmd("*c", 6, 'G') +
               Cmd("*v", 4, 'T'));
        EXPECT_EQ(McVar.patternId, kPatternUser);
        const UserDefPtn* r = pm_ActiveUserPattern();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->tileWidth, c.tileWidth);
        EXPECT_EQ(r->tileHeight, c.tileHeight);
        // Orientation and print direction add up to one count of quarter turns, taken modulo 4;
        // the four cases reach 0, 1, 2 and 3. Odd counts swap the 16 x 8 tile to 8 x 16.
        const int q = (c.orientation + c.direction / 90) & 3;
        const U8* tile = ar_Ptr(r->activeTile, c.tileWidth * c.tileHeight / 8);
        for (int y = 0; y < c.tileHeight; ++y)
            for (int x = 0; x < c.tileWidth; ++x) {
                const int i = x;
                // Each tile pixel is traced back to its source pixel. With q 1, tile row 0 reads
                // source column 15, so it is all ink; with q 3 that column lands in tile row 15,
                // and with q 2 in tile column 0.
                const bool want = q == 0   ? source(i, y)
                                  : q == 1 ? source(15 - y, i)
                                  : q == 2 ? source(15 - i, 7 - y)
                                           : source(y, 7 - i);
                ASSERT_EQ(Bit(tile, U64(y) * c.tileWidth + x), U32(want))
                    << "q " << q << " at " << x << "," << y;
            }
        // The tile made for a quarter turn is kept in that turn's slot, and activeTile refers to
        // the same memory.
        EXPECT_EQ(r->tiles[q], r->activeTile);
    }
}

TEST_F(UserPatternTest, FillRepeatsTheTileFromTheReferencePoint) {
    RunPcl(Download(1, Header(0, 2, 2) + Bytes{0x80, 0x40}));  // a 4 x 4 diagonal pair, widened to 32
    // ESC * p 0 R puts the pattern's reference point at the cursor, so the tile starts at the
    // rectangle's corner. A fill 70 wide and 9 high passes the 32 x 4 tile's edges in both
    // directions.
    RunPcl(Cmd("*p", 300, 'x') + Cmd("*p", 300, 'Y') + Cmd("*p", 0, 'R') + Cmd("*c", 70, 'a') +
           Cmd("*c", 9, 'b') + Cmd("*c", 1, 'G') + Cmd("*c", 4, 'P'));
    const S32 x0 = CrpPage.crp_PaintPaX, y0 = CrpPage.crp_PaintPaY;
    const BitImage& page = EjectPage();
    BitImage want(page.width, page.height);
    // Ink falls where column and row are in the same half of the 4 x 4 cell: (5, 1) is ink, (2, 1)
    // is white. The whole page is compared, so ink outside the rectangle fails too.
    for (int v = 0; v < 9; ++v)
        for (int u = 0; u < 70; ++u) want.set(x0 + u, y0 + v, u % 4 / 2 == v % 4 / 2);
    EXPECT_TRUE(testsupport::SamePixels(page, want));
}

TEST_F(UserPatternTest, PatternControlAroundAReset) {
    struct Case {
        const char* what;
        std::string pcl;  // after downloads of ids 1, 2 and 3, with 2 the current pattern
        std::vector<U16> left;
        U16 pattern;
    };
    // Pattern 2 is active and temporary at the start, so any case that removes it must also bring
    // the current pattern back to black. The ids left are listed in download order.
    const Case kCases[] = {
        {"0 deletes all", Cmd("*c", 0, 'Q'), {}, kPatternBlack},
        {"1 deletes temporaries",
         Cmd("*c", 3, 'G') + Cmd("*c", 5, 'Q') + Cmd("*c", 1, 'Q'),
         {3},
         kPatternBlack},
        {"2 deletes one", Cmd("*c", 1, 'G') + Cmd("*c", 2, 'Q'), {2, 3}, kPatternUser},
        {"2 deletes the active one", Cmd("*c", 2, 'G') + Cmd("*c", 2, 'Q'), {1, 3}, kPatternBlack},
        {"3 and 6 do nothing", Cmd("*c", 3, 'Q') + Cmd("*c", 6, 'Q'), {1, 2, 3}, kPatternUser},
        {"5 keeps through ESC E", Cmd("*c", 1, 'G') + Cmd("*c", 5, 'Q') + kEsc + "E", {1}, kPatternBlack},
        {"4 after 5 does not",
         Cmd("*c", 1, 'G') + Cmd("*c", 5, 'Q') + Cmd("*c", 4, 'Q') + kEsc + "E",
         {},
         kPatternBlack},
    };
    for (const Case& c : kCases) {
        // Everything is deleted first because a pattern made permanent by one case would otherwise
        // still be stored in the next.
        RunPcl(Cmd("*c", 0, 'Q') + Download(1, Header(0, 1, 8) + Bytes{1}) +
               Download(2, Header(0, 1, 8) + Bytes{2}) + Download(3, Header(0, 1, 8) + Bytes{3}) +
               Cmd("*c", 2, 'G') + Cmd("*v", 4, 'T'));
        ASSERT_EQ(McVar.patternId, kPatternUser);
        RunPcl(c.pcl);
        EXPECT_EQ(StoredIds(), c.left) << c.what;
        EXPECT_EQ(McVar.patternId, c.pattern) << c.what;
    }
}

TEST_F(UserPatternTest, ReplacedAndDeletedActivePatternsLiveUntilTheirPagesAreReleased) {
    // ESC * v 1 O makes the pattern opaque: its white pixels are painted too. A second fill at the
    // same place therefore replaces the first, where a transparent one would merge 0xF0 and 0x0F
    // into solid ink.
    const std::string fill = Cmd("*v", 1, 'O') + Cmd("*p", 200, 'x') + Cmd("*p", 200, 'Y') +
                             Cmd("*p", 0, 'R') + Cmd("*c", 16, 'a') + Cmd("*c", 1, 'b') + Cmd("*c", 5, 'P');
    const auto row = [&](const BitImage& page) {
        std::string bits;
        for (int u = 0; u < 16; ++u)
            bits += page.at(CrpPage.crp_PaintPaX + u, CrpPage.crp_PaintPaY) ? '1' : '0';
        return bits;
    };
    // Page one is filled with the first form of pattern 1, so its record is still in use by the
    // page when the next download replaces it.
    RunPcl(Download(1, Format20(1, 8) + Bytes{0xF0}) + Cmd("*c", 1, 'G') + Cmd("*v", 4, 'T') + fill);
    RunPcl(Download(
        1, Format20(1, 8) + Bytes{0x0F}));  // the active pattern replaced while pattern 15 is current
    EXPECT_EQ(McVar.patternId, kPatternUser);
    RunPcl(fill);
    EXPECT_EQ(row(EjectPage()), "0000111100001111");  // the old record was freed with this page
    // A second page, made after the first was released, shows that the replacement is still usable
    // once the old record is gone.
    RunPcl(fill);
    EXPECT_EQ(row(EjectPage()), "0000111100001111");
    RunPcl(Cmd("*c", 1, 'G') + Cmd("*c", 2, 'Q'));
    EXPECT_EQ(McVar.patternId, kPatternBlack);
    McVar.patternId = kPatternUser;  // as a macro's saved environment would restore it
    RunPcl(fill);
    EXPECT_EQ(row(EjectPage()), "1111111111111111");  // no live record: black
    RunPcl(fill);
    EXPECT_EQ(row(EjectPage()), "1111111111111111");
}

TEST_F(UserPatternTest, MemoryShortageFailsCleanly) {
    RunPcl(Download(1, Format20(2, 12) + Bytes{0xFF, 0xF0, 0x80, 0x10}));
    // With the limit set to what is already in use, a request for more memory fails from here on.
    ar_SetLimit(ar_InUse());
    // A download that finds no memory must still consume its payload, or the rows would be parsed
    // as commands; the full count read confirms it.
    const std::string pcl = Download(2, Format20(1, 8) + Bytes{0x55}) + Cmd("*c", 9, 'G');
    EXPECT_EQ(RunPcl(pcl), pcl.size());
    EXPECT_EQ(StoredIds(), std::vector<U16>{1});
    // No room for the tile: the stored rows serve, as wide as their pitch.
    RunPcl(Cmd("*c", 1, 'G') + Cmd("*v", 4, 'T'));
    UserDefPtn* r = pm_ActiveUserPattern();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->activeTile, r->data);
    // The fallback tile takes in the padding of each stored row: a pitch of 2 bytes gives 16
    // pixels, though the pattern is 12 wide.
    EXPECT_EQ(r->tileWidth, 16);
    // The turn returns 0 when it gets no memory and leaves the stored rows as the active tile, so
    // the record stays usable. Once the limit is lifted, the same call on the same record
    // succeeds.
    EXPECT_EQ(Degree90_pattern(r), 0);
    EXPECT_EQ(r->activeTile, r->data);
    ar_SetLimit(0);
    EXPECT_EQ(Degree90_pattern(r), 1);
    EXPECT_NE(r->activeTile, r->data);
    EXPECT_EQ(r->tileWidth, 32);  // 2 rows turned into a width of 2, widened
}

}  // namespace

// Soft fonts and symbol sets downloaded by the job and printed: bitmap glyphs of both classes and
// continuation blocks land pixel for pixel where their offsets put them, in every orientation and
// print direction; a downloaded symbol set remaps the codes of a resident scalable face; multi-byte
// text in bitmap and Intellifont fonts prints its bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/bitmap_softfont.hpp"
#include "support/intellifont_softfont.hpp"
#include "support/page_images.hpp"
#include "support/pcl_commands.hpp"
#include "support/run_job.hpp"

namespace {

using testsupport::AtOrigin;
using testsupport::Be16;
using testsupport::BitImage;
using testsupport::BitmapFontHeader;
using testsupport::CharHead;
using testsupport::Compressed;
using testsupport::Counted;
using testsupport::Esc;
using testsupport::Glyph;
using testsupport::JobPages;
using testsupport::JobRequest;
using testsupport::Pixels;
using testsupport::Raster;
using testsupport::RunJobPages;

// A 600-dpi proportional bitmap font header (format 20, type 1, Roman-8).
std::string FontHeader() { return BitmapFontHeader(600, 277, 200); }

// A lopsided glyph, so that every turn and mirror shows.
Glyph Pattern(int width, int height, int left, int top, int deltaX, unsigned seed) {
    Glyph g{left, top, width, height, deltaX, {}};
    for (int y = 0; y < height; ++y) {
        g.rows.emplace_back();
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            g.rows.back().push_back(x == 0 || y == height - 1 || ((seed >> 16) & 3) == 0);
        }
    }
    g.rows[0][size_t(width - 1)] = true;
    return g;
}

Pixels Ink(const BitImage& page) {
    Pixels ink;
    const auto box = testsupport::FindInkBox(page);
    for (int y = box ? box->y0 : 0; box && y <= box->y1; ++y)
        for (int x = box->x0; x <= box->x1; ++x)
            if (page.at(x, y)) ink.insert({x, y});
    return ink;
}

// The pixels turned by quarter turns counter-clockwise as seen on the page, then moved so that
// the smallest x and y are 0.
Pixels Normalised(const Pixels& in, int quarterTurns) {
    Pixels turned;
    for (auto [x, y] : in) {
        for (int k = 0; k < quarterTurns; ++k) std::tie(x, y) = std::pair(y, -x);
        turned.insert({x, y});
    }
    return AtOrigin(turned);
}

// Every font ID holds a font (32,767 headers, IDs in rising order as a driver sends them, and one
// ID sent again): the last ID's character prints from its own font and the first ID's from its
// replacement. The font table finds each ID and each font's place without walking the table.
TEST(SoftFontE2E, EveryFontIdHoldsAFont) {
    const Glyph tall = Pattern(6, 40, 0, 40, 40, 3), wide = Pattern(30, 8, 0, 8, 140, 5);
    std::string job = Esc("E");
    for (int id = 0; id < 32767; ++id) job += Esc("*c" + std::to_string(id) + "D") + Counted(")s", FontHeader());
    job += Esc("*c32766D") + Esc("*c65E") + Counted("(s", CharHead(tall, 1) + Raster(tall));
    job += Esc("*c0D") + Counted(")s", FontHeader()) + Esc("*c65E") + Counted("(s", CharHead(wide, 1) + Raster(wide));
    job += Esc("*p300x300Y") + Esc("(32766X") + "A" + Esc("*p300x900Y") + Esc("(0X") + "A\f";
    const JobPages run = RunJobPages(JobRequest{.pcl = job});
    ASSERT_EQ(run.process.exitStatus, 0) << run.process.err;
    ASSERT_EQ(run.pages.size(), 1u);
    const BitImage& page = run.pages[0];
    const auto first = testsupport::FindInkBox(page, {0, 0, page.width - 1, 1200});
    const auto second = testsupport::FindInkBox(page, {0, 1201, page.width - 1, page.height - 1});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->x1 - first->x0 + 1, 6);
    EXPECT_EQ(first->y1 - first->y0 + 1, 40);
    EXPECT_EQ(second->x1 - second->x0 + 1, 30);
    EXPECT_EQ(second->y1 - second->y0 + 1, 8);
}

TEST(SoftFontE2E, BitmapGlyphsPrintExactlyInEveryOrientationAndDirection) {
    const Glyph a = Pattern(10, 14, 1, 12, 64, 1);   // class 1 in one command
    const Glyph b = Pattern(21, 12, -2, 9, 96, 2);   // class 2
    const Glyph c = Pattern(16, 10, 3, 15, 80, 3);   // class 1 in a continuation block
    const std::string rasterC = Raster(c);
    std::string job = Esc("&u600D") + Esc("*c5D") + Counted(")s", FontHeader());
    job += Esc("*c65E") + Counted("(s", CharHead(a, 1) + Raster(a));
    job += Esc("*c66E") + Counted("(s", CharHead(b, 2) + Compressed(b));
    job += Esc("*c67E") + Counted("(s", CharHead(c, 1) + rasterC.substr(0, 9));
    job += Counted("(s", std::string{char(4), char(1)} + rasterC.substr(9));
    job += Esc("(5X");

    // Expected ink with the cursor at (0, 0): a one-dot rule there, then A, B and C, each
    // advancing by its escapement.
    Pixels expected = {{0, 0}};
    int pen = 0;
    for (const Glyph* g : {&a, &b, &c}) {
        for (int y = 0; y < g->height; ++y)
            for (int x = 0; x < g->width; ++x)
                if (g->rows[size_t(y)][size_t(x)]) expected.insert({pen + g->left + x, y - g->top});
        pen += g->deltaX / 4;
    }
    expected = Normalised(expected, 0);

    struct Case {
        int orientation, direction;
    };
    for (const Case& k : {Case{0, 0}, Case{0, 90}, Case{0, 180}, Case{0, 270}, Case{1, 0}, Case{2, 0},
                          Case{3, 0}, Case{1, 90}}) {
        SCOPED_TRACE(testing::Message() << "orientation " << k.orientation << ", direction " << k.direction);
        JobRequest request;
        request.pcl = Esc("&l" + std::to_string(k.orientation) + "O") + job + Esc("&a" + std::to_string(k.direction) + "P") +
                      Esc("*p1500x1500Y") + Esc("*c1a1b0P") + "ABC\f";
        const JobPages run = RunJobPages(request);
        ASSERT_EQ(run.pages.size(), 1u) << run.process.err;
        const int turns = (k.orientation + k.direction / 90) % 4;
        EXPECT_EQ(Normalised(Ink(run.pages[0]), (4 - turns) % 4), expected);
    }
}

// A symbol set (ID 9Z) that swaps the codes of "A" and "B" and maps "C" to nothing.
std::string SwapSet(unsigned format) {
    return Be16(18) + Be16(9 * 32 + 26) + char(format) + char(2) + Be16(65) + Be16(67) + std::string(8, '\0') +
           Be16(0x42) + Be16(0x41) + Be16(0xFFFF);
}

BitImage Page(const std::string& pcl) {
    JobRequest request;
    request.pcl = pcl;
    request.extraArgs = {"-font", PCL5E_BUILD_DIR "/pcl5e.rom"};
    const JobPages run = RunJobPages(request);
    EXPECT_EQ(run.pages.size(), 1u) << run.process.err;
    return run.pages.empty() ? BitImage{} : run.pages[0];
}

TEST(SoftFontE2E, ADownloadedSymbolSetRemapsAResidentScalableFace) {
    const std::string at = Esc("*p300x300Y");
    const BitImage plain = Page(at + "BA\f");
    ASSERT_FALSE(Ink(plain).empty());
    const std::string define = Esc("*c314R") + Counted("(f", SwapSet(3));
    EXPECT_EQ(Ink(Page(define + Esc("(9Z") + at + "ABC\f")), Ink(plain));
    // Deleted (ESC * c 2 S), the set is no longer there: the face prints in Roman-8.
    const BitImage roman = Page(at + "AB\f");
    EXPECT_EQ(Ink(Page(define + Esc("*c2S") + Esc("(9Z") + at + "AB\f")), Ink(roman));
}

// Multi-byte text in bitmap and Intellifont soft fonts: each byte of PCL text stays a character of
// its own under a multi-byte text parsing method (UTF-8, 83), as under the single-byte one.
TEST(SoftFontE2E, MultiByteTextInBitmapAndIntellifontFontsPrintsItsBytes) {
    using testsupport::IfContour, testsupport::IntellifontChar, testsupport::IntellifontCharData,
        testsupport::IntellifontFontHeader, testsupport::kIfEm, testsupport::kIfOriginX, testsupport::kIfOriginY;
    const Glyph lead = Pattern(10, 14, 1, 12, 64, 4), trail = Pattern(12, 8, 0, 8, 72, 5);
    const std::string bitmap = Esc("&u600D") + Esc("*c5D") + Counted(")s", FontHeader()) + Esc("*c195E") +
                               Counted("(s", CharHead(lead, 1) + Raster(lead)) + Esc("*c169E") +
                               Counted("(s", CharHead(trail, 1) + Raster(trail)) + Esc("(5X");
    const int x = kIfOriginX, y = kIfOriginY, side = kIfEm / 2, small = kIfEm / 4;
    const IfContour square{x, y, {{x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}}};
    const IfContour bar{x, y, {{x + small, y}, {x + small, y + side}, {x, y + side}, {x, y}}};
    const std::string intellifont =
        IntellifontFontHeader(6) + IntellifontChar(0xC3, IntellifontCharData({square}, x, y, x + side, y + side, 5000)) +
        IntellifontChar(0xA9, IntellifontCharData({bar}, x, y, x + small, y + side, 3000)) + Esc("(6X") + Esc("(s36V");
    const std::string text = Esc("*p600x600Y") + "\xC3\xA9\f";  // UTF-8 for one character, two bytes here
    for (const auto& [name, font] : {std::pair{"bitmap", bitmap}, std::pair{"Intellifont", intellifont}}) {
        SCOPED_TRACE(name);
        const BitImage single = Page(font + text);
        const auto ink = testsupport::FindInkBox(single);
        ASSERT_TRUE(ink.has_value());
        const BitImage multi = Page(font + Esc("&t83P") + text);
        EXPECT_TRUE(testsupport::SamePage(multi, single));
    }
}

}  // namespace

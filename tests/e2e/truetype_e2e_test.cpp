// TrueType soft fonts printed: a font cut from a Debian TrueType font, downloaded by the job and
// printed at 12 points, matches FreeType's own unhinted rendering of the same face and size within
// a pixel at the edges, in the four print directions, for simple and composite glyphs, and under a
// code that the font's symbol set maps.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/page_images.hpp"
#include "support/run_job.hpp"
#include "support/truetype_softfont.hpp"

namespace {

using testsupport::BitImage;
using testsupport::FindInkBox;
using testsupport::JobPages;
using testsupport::JobRequest;
using testsupport::RunJobPages;
using testsupport::TrueTypeFile;
using Bitmap = std::vector<std::vector<bool>>;

// Roman-8 codes and the characters they stand for: "A", "g", "@", and "Á" and "ç" (composites).
const std::vector<std::pair<uint16_t, uint32_t>> kCharacters = {{'A', 'A'}, {'g', 'g'}, {'@', '@'}, {0xE0, 0xC1}, {0xB5, 0xE7}};

// FreeType's monochrome rendering of a character at 12 points, 600 dpi, without hinting.
Bitmap FreeTypeGlyph(uint32_t unicode) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    Bitmap rows;
    if (FT_Init_FreeType(&library)) return rows;
    if (!FT_New_Face(library, testsupport::kTrueTypeTestFont, 0, &face) && !FT_Set_Char_Size(face, 0, 12 * 64, 600, 600) &&
        !FT_Load_Char(face, unicode, FT_LOAD_NO_HINTING | FT_LOAD_TARGET_MONO | FT_LOAD_RENDER | FT_LOAD_MONOCHROME)) {
        const FT_Bitmap& b = face->glyph->bitmap;
        for (unsigned y = 0; y < b.rows; ++y) {
            rows.emplace_back();
            for (unsigned x = 0; x < b.width; ++x) rows.back().push_back((b.buffer[y * b.pitch + x / 8] >> (7 - x % 8)) & 1);
        }
    }
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return rows;
}

Bitmap TurnLeft(const Bitmap& in) {
    if (in.empty()) return {};
    const size_t h = in.size(), w = in[0].size();
    Bitmap out(w, std::vector<bool>(h));
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) out[w - 1 - x][y] = in[y][x];
    return out;
}

bool At(const Bitmap& b, int x, int y) { return y >= 0 && y < int(b.size()) && x >= 0 && x < int(b[y].size()) && b[y][x]; }

// Pixels that differ from the reference other than at its edges (a pixel whose 8 neighbours are
// all of its own colour), for the best placement of the two within two pixels.
int InnerDifferences(const Bitmap& got, const Bitmap& want) {
    int best = 1 << 30;
    const int h = int(std::max(got.size(), want.size())) + 2;
    const int w = int(std::max(got.empty() ? 0 : got[0].size(), want.empty() ? 0 : want[0].size())) + 2;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            int bad = 0;
            for (int y = -2; y < h; ++y)
                for (int x = -2; x < w; ++x) {
                    const bool g = At(got, x + dx, y + dy), r = At(want, x, y);
                    if (g == r) continue;
                    bool edge = false;
                    for (int ny = -1; ny <= 1 && !edge; ++ny)
                        for (int nx = -1; nx <= 1; ++nx) edge = edge || At(want, x + nx, y + ny) != r;
                    bad += edge ? 0 : 1;
                }
            best = std::min(best, bad);
        }
    return best;
}

// Each character on its own page, in the soft font at 12 points, in each print direction in turn.
std::vector<Bitmap> PrintedGlyphs(const std::vector<int>& directions, const std::string& codes) {
    JobRequest request;
    request.pcl = "\x1b" "E" + TrueTypeSoftFont(TrueTypeFile(), 5, kCharacters) + "\x1b(5X\x1b(s12V";
    for (int direction : directions) {
        request.pcl += "\x1b&a" + std::to_string(direction) + "P";
        for (char c : codes) request.pcl += "\x1b*p1200x1500Y" + std::string(1, c) + "\f";
    }
    request.extraArgs = {"-font", PCL5E_BUILD_DIR "/pcl5e.rom"};
    const JobPages run = RunJobPages(request);
    EXPECT_EQ(run.process.exitStatus, 0) << run.process.err;
    std::vector<Bitmap> out;
    for (const BitImage& page : run.pages) {
        const auto box = FindInkBox(page);
        out.emplace_back();
        for (int y = box ? box->y0 : 1; box && y <= box->y1; ++y) {
            out.back().emplace_back();
            for (int x = box->x0; x <= box->x1; ++x) out.back().back().push_back(page.at(x, y));
        }
    }
    return out;
}

TEST(TrueTypeE2E, SoftFontTextMatchesFreeTypeInEveryDirection) {
    ASSERT_TRUE(TrueTypeFile().ok()) << testsupport::kTrueTypeTestFont;
    const std::string codes = {'A', 'g', '@', char(0xE0), char(0xB5)};
    const std::vector<int> directions = {0, 90, 180, 270};
    const std::vector<Bitmap> glyphs = PrintedGlyphs(directions, codes);
    ASSERT_EQ(glyphs.size(), codes.size() * directions.size());
    for (size_t d = 0; d < directions.size(); ++d)
        for (size_t i = 0; i < codes.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "direction " << directions[d] << ", character " << i);
            Bitmap want = FreeTypeGlyph(kCharacters[i].second);
            for (int turn = 0; turn < directions[d]; turn += 90) want = TurnLeft(want);
            const Bitmap& got = glyphs[d * codes.size() + i];
            ASSERT_FALSE(got.empty());
            EXPECT_LE(std::abs(int(got.size()) - int(want.size())), 1);
            EXPECT_LE(std::abs(int(got[0].size()) - int(want[0].size())), 1);
            EXPECT_EQ(InnerDifferences(got, want), 0);
            // The check sees the ink: a blank of the same size is far from the glyph.
            if (i == 0) {
                EXPECT_GT(InnerDifferences(got, Bitmap(want.size(), std::vector<bool>(want[0].size()))), 100);
            }
        }
}

std::string Be16(unsigned v) { return {char(v >> 8), char(v)}; }

// The ink of a page, cut to its ink box.
Bitmap Ink(const BitImage& page) {
    Bitmap rows;
    const auto box = FindInkBox(page);
    for (int y = box ? box->y0 : 1; box && y <= box->y1; ++y) {
        rows.emplace_back();
        for (int x = box->x0; x <= box->x1; ++x) rows.back().push_back(page.at(x, y));
    }
    return rows;
}

// A font whose symbol set (9Z) the job defines: its codes reach the characters through the
// set's map, here one that swaps "A" and "B".
TEST(TrueTypeE2E, TheFontsDownloadedSymbolSetRemapsItsCodes) {
    testsupport::TrueTypeSoftFontOptions options;
    options.symbolSet = 9 * 32 + 26;
    const std::string font = TrueTypeSoftFont(TrueTypeFile(), 5, {{'A', 'A'}, {'B', 'B'}}, options);
    const std::string set = Be16(18) + Be16(9 * 32 + 26) + char(3) + char(2) + Be16(65) + Be16(66) +
                            std::string(8, '\0') + Be16(0x42) + Be16(0x41);
    const std::string define = "\x1b*c314R\x1b(f" + std::to_string(set.size()) + "W" + set;
    JobRequest request;
    const std::string text = "\x1b(5X\x1b(s12V\x1b*p300x300Y";
    request.pcl = "\x1b" "E" + font + text + "BA\f" + define + text + "AB\f";
    request.extraArgs = {"-font", PCL5E_BUILD_DIR "/pcl5e.rom"};
    const JobPages run = RunJobPages(request);
    ASSERT_EQ(run.pages.size(), 2u) << run.process.err;
    ASSERT_FALSE(Ink(run.pages[0]).empty());
    EXPECT_EQ(Ink(run.pages[1]), Ink(run.pages[0]));
}

// Multi-byte text in TrueType soft fonts, whose characters are downloaded under their Unicode
// values: a format 15 font reads UTF-8, a format 16 font two-byte text.
TEST(TrueTypeE2E, MultiByteTextReachesTheCharactersUnderTheirCodes) {
    const TrueTypeFile file;
    ASSERT_TRUE(file.ok()) << testsupport::kTrueTypeTestFont;
    testsupport::TrueTypeSoftFontOptions two;
    two.format = 16;
    const std::string utf8Font = TrueTypeSoftFont(file, 5, {{'A', 'A'}, {0xE9, 0xE9}, {0x20AC, 0x20AC}});
    const std::string twoByteFont = TrueTypeSoftFont(file, 6, {{0x889F, 0x20AC}}, two);
    const std::string at = "\x1b*p1200x1500Y";
    JobRequest request;
    request.pcl = "\x1b" "E" + utf8Font + twoByteFont + "\x1b(s12V\x1b(5X" + at + "\xE9\f" +     // 1: single byte
                  "\x1b&t83P" + at + "\xC3\xA9\f" +                                    // 2: UTF-8
                  at + "\xE2\x82\xAC\f" +                                              // 3: the euro
                  at + "\xC3\x1b*p1200X" "A\f" +                                       // 4: cut short
                  "\x1b&t0P" + at + "A\f" +                                            // 5: the A alone
                  "\x1b&t31P\x1b(6X" + at + "\x88\x9F\f";                              // 6: two-byte euro
    request.extraArgs = {"-font", PCL5E_BUILD_DIR "/pcl5e.rom"};
    const JobPages run = RunJobPages(request);
    ASSERT_EQ(run.process.exitStatus, 0) << run.process.err;
    ASSERT_EQ(run.pages.size(), 6u);
    ASSERT_FALSE(Ink(run.pages[0]).empty());
    EXPECT_TRUE(testsupport::SamePixels(run.pages[1], run.pages[0]));
    const Bitmap euro = Ink(run.pages[2]);
    const Bitmap want = FreeTypeGlyph(0x20AC);
    ASSERT_FALSE(euro.empty());
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(InnerDifferences(euro, want), 0);
    EXPECT_TRUE(testsupport::SamePixels(run.pages[3], run.pages[4]));
    EXPECT_TRUE(testsupport::SamePixels(run.pages[5], run.pages[2]));
}

}  // namespace

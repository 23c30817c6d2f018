// Colour on the mono page, end to end with the built-in colour tables: the foreground colour's
// grey prints as its dither tile, dot by dot.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "platform/color_transform.hpp"
#include "support/grey_pages.hpp"
#include "support/page_images.hpp"
#include "support/pcl_commands.hpp"
#include "support/run_job.hpp"

namespace {

using testsupport::BitImage;
using testsupport::Cmd;
using testsupport::FindInkBox;
using testsupport::InkBox;
using testsupport::JobPages;
using testsupport::JobRequest;
using testsupport::kEsc;
using testsupport::RunJobPages;

const std::string kSmallPaper = testsupport::SmallPaperUev();

TEST(ColorE2E, ForegroundGreysPrintAsTheirDitherTiles) {
    struct Case {
        const char* what;
        std::string colour;  // after ESC * r 3 U
        int grey;            // -1: white, 256: solid
    };
    const Case kCases[] = {
        {"green", Cmd("*v", "2", 'S'), 150},
        {"index 10 of 8 entries is 2", Cmd("*v", "10", 'S'), 150},
        {"gamma 2 on grey 64",
         Cmd("*t", "2", 'I') + Cmd("*v", "64", 'A') + Cmd("*v", "64", 'B') + Cmd("*v", "64", 'C') +
             Cmd("*v", "5", 'I') + Cmd("*v", "5", 'S'),
         127},
        {"white", Cmd("*v", "7", 'S'), -1},
        {"black", Cmd("*v", "0", 'S'), 256},
    };
    // A dot marks the corner; the fill of 100 x 60 dots lies right of it.
    const std::string corner = Cmd("&u", "600", 'D') + Cmd("*p", "100", 'x') + Cmd("*p", "100", 'Y');
    std::string pcl =
        kEsc + "E" + corner + Cmd("*c", "1", 'a') + Cmd("*c", "1", 'b') + Cmd("*c", "0", 'P') + "\f";
    for (const Case& c : kCases)
        pcl += kEsc + "E" + corner + Cmd("*r", "3", 'U') + c.colour + Cmd("*c", "100", 'a') +
               Cmd("*c", "60", 'b') + Cmd("*c", "0", 'P') + "\f";
    const JobPages job = RunJobPages(JobRequest{.pcl = pcl, .uev = kSmallPaper});
    ASSERT_EQ(job.pages.size(), 1 + std::size(kCases)) << job.process.err;
    const auto dot = FindInkBox(job.pages[0]);
    ASSERT_TRUE(dot);
    const unsigned char* m = tavilo_Thresholds();
    for (size_t k = 0; k < std::size(kCases); ++k) {
        const BitImage& page = job.pages[k + 1];
        int bad = 0;
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x) {
                const bool inside = x >= dot->x0 && x < dot->x0 + 100 && y >= dot->y0 && y < dot->y0 + 60;
                const int g = kCases[k].grey;
                const bool black = inside && (g > 255 || (g >= 0 && g < m[(y % 16) * 16 + x % 16]));
                bad += page.at(x, y) != black;
            }
        EXPECT_EQ(bad, 0) << kCases[k].what;
    }
}

TEST(ColorE2E, ColourUserPatternsPrintHalftoned) {
    // Format 1 (300 dpi), 8 bits a pixel, 4 x 2 indices of the ESC * r 3 U palette:
    // green 150, white, black, red 76 / blue 28, yellow 226, cyan 178, magenta 104.
    const unsigned char indices[2][4] = {{2, 7, 0, 1}, {4, 3, 6, 5}};
    const int greys[8] = {0, 76, 150, 226, 28, 104, 178, 255};
    std::string payload = {1, 0, 8, 0, 0, 2, 0, 4};
    for (const auto& row : indices) payload.append(reinterpret_cast<const char*>(row), 4);
    const std::string pcl = kEsc + "E" + Cmd("&u", "600", 'D') + Cmd("*r", "3", 'U') + Cmd("*c", "3", 'G') +
                            Cmd("*c", std::to_string(payload.size()), 'W') + payload + Cmd("*p", "100", 'x') +
                            Cmd("*p", "100", 'Y') + Cmd("*p", "0", 'R') + Cmd("*c", "64", 'a') +
                            Cmd("*c", "32", 'b') + Cmd("*v", "1", 'O') + Cmd("*c", "4", 'P') + "\f";
    const JobPages job = RunJobPages(JobRequest{.pcl = pcl, .uev = kSmallPaper});
    ASSERT_EQ(job.pages.size(), 1u) << job.process.err;
    const auto box = FindInkBox(job.pages[0]);
    ASSERT_TRUE(box);
    const unsigned char* m = tavilo_Thresholds();
    // The stored 8 x 4 tile: each pixel doubled, thresholded against the matrix from its corner.
    auto tile = [&](int x, int y) { return greys[indices[y / 2][x / 2]] < m[(y % 16) * 16 + x % 16]; };
    // Row 0 (black at x 4, 5) and column 0 (blue 28 at y 2, 3) of the tile hold ink, so the ink
    // box starts at the rectangle's corner.
    ASSERT_TRUE(tile(4, 0) && tile(0, 2));
    int bad = 0;
    const int x0 = box->x0, y0 = box->y0;
    for (int v = 0; v < 32; ++v)
        for (int u = 0; u < 64; ++u) bad += job.pages[0].at(x0 + u, y0 + v) != tile(u % 8, v % 4);
    EXPECT_EQ(bad, 0);
}

TEST(ColorE2E, IndexedRasterRowsPrintTheHalftoneOfTheirPaletteGreysScaled) {
    // Configured image data: RGB, indexed by pixel, 8 bits; the default 8 entries.
    const int greys[8] = {0, 76, 150, 226, 28, 104, 178, 255};
    constexpr int kW = 13, kH = 40, kScale = 4;  // 150 dpi: four dots a pixel
    std::mt19937 rng(3);
    std::vector<std::vector<int>> image(kH, std::vector<int>(kW));
    std::string rows;
    for (auto& row : image) {
        rows += Cmd("*b", std::to_string(kW), 'W');
        for (int& v : row) rows += char(v = int(rng() % 8));
    }
    const std::string at = Cmd("&u", "600", 'D') + Cmd("*p", "100", 'x') + Cmd("*p", "90", 'Y');
    const std::string cid = Cmd("*v", "6", 'W') + std::string("\0\x01\x08\x08\x08\x08", 6);
    // Four times by the resolution, and by scale mode with a destination width of 52 dots
    // (62.4 decipoints) and the declared height: the aspect is kept.
    const std::string byResolution =
        Cmd("*t", "150", 'R') + Cmd("*r", std::to_string(kW), 'S') + Cmd("*r", "1", 'A');
    const std::string byScaleMode = Cmd("*r", std::to_string(kW), 'S') + Cmd("*r", std::to_string(kH), 'T') +
                                    Cmd("*t", "62.4", 'H') + Cmd("*r", "3", 'A');
    const std::string pcl = kEsc + "E" + at + Cmd("*c", "1", 'a') + Cmd("*c", "1", 'b') +
                            Cmd("*c", "0", 'P') + "\f" + at + cid + byResolution + rows +
                            Cmd("*r", "0", 'B') + "\f" + kEsc + "E" + at + cid + byScaleMode + rows +
                            Cmd("*r", "0", 'B') + "\f";
    const JobPages job = RunJobPages(JobRequest{.pcl = pcl, .uev = kSmallPaper});
    ASSERT_EQ(job.pages.size(), 3u) << job.process.err;
    const auto dot = FindInkBox(job.pages[0]);
    ASSERT_TRUE(dot);
    const unsigned char* m = tavilo_Thresholds();
    for (size_t k = 1; k < 3; ++k) {
        const BitImage& page = job.pages[k];
        int bad = 0;
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x) {
                const int u = x - dot->x0, v = y - dot->y0;
                const bool inside = u >= 0 && v >= 0 && u < kW * kScale && v < kH * kScale;
                const bool black = inside && greys[image[size_t(v / kScale)][size_t(u / kScale)]] <
                                                 m[(y % 16) * 16 + x % 16];
                if (page.at(x, y) != black && bad++ < 4)
                    ADD_FAILURE() << "dot " << u << "," << v << " is " << (page.at(x, y) ? "black" : "white")
                                  << " grey " << greys[image[size_t(v / kScale)][size_t(u / kScale)]]
                                  << " threshold " << int(m[(y % 16) * 16 + x % 16]) << " page " << x << ","
                                  << y;
            }
        EXPECT_EQ(bad, 0) << (k == 1 ? "150 dpi" : "scale mode");
    }
}

TEST(ColorE2E, ScaledRasterFromABandsFirstRowPrintsWhole) {
    // A black raster at 150 dpi whose first row lands on the first row of a band (the top of the
    // printable area): its first piece runs to the next band's first row, one row more than a band.
    constexpr int kW = 300, kH = 100, kScale = 4;
    const std::string cid = Cmd("*v", "6", 'W') + std::string("\0\x01\x08\x08\x08\x08", 6);
    std::string pcl = kEsc + "E" + Cmd("&u", "600", 'D') + Cmd("*p", "0", 'x') + Cmd("*p", "-300", 'Y') + cid +
                      Cmd("*t", "150", 'R') + Cmd("*r", std::to_string(kW), 'S') + Cmd("*r", "1", 'A');
    for (int y = 0; y < kH; ++y) pcl += Cmd("*b", std::to_string(kW), 'W') + std::string(kW, '\0');
    pcl += Cmd("*r", "0", 'B') + "\f";
    const JobPages job = RunJobPages(JobRequest{.pcl = pcl});
    ASSERT_EQ(job.pages.size(), 1u) << job.process.err;
    const auto box = FindInkBox(job.pages[0]);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->x1 - box->x0 + 1, kW * kScale);
    EXPECT_EQ(box->y1 - box->y0 + 1, kH * kScale);
    EXPECT_EQ(testsupport::CountInk(job.pages[0], *box), size_t(kW * kScale) * (kH * kScale));
}

TEST(ColorE2E, RowsByPlanePrintTheGreysOfTheirIndices) {
    // ESC * r 3 U: three planes, plane 1 the least significant bit of the index.
    const int greys[8] = {0, 76, 150, 226, 28, 104, 178, 255};
    constexpr int kW = 16, kH = 10, kScale = 2;
    std::mt19937 rng(6);
    std::vector<std::vector<int>> image(kH, std::vector<int>(kW));
    std::string rows;
    for (auto& row : image) {
        for (int& v : row) v = int(rng() % 8);
        for (int plane = 0; plane < 3; ++plane) {
            rows += Cmd("*b", "2", plane < 2 ? 'V' : 'W');
            for (int byte = 0; byte < 2; ++byte) {
                unsigned bits = 0;
                for (int i = 0; i < 8; ++i) bits |= unsigned((row[size_t(byte * 8 + i)] >> plane) & 1) << (7 - i);
                rows += char(bits);
            }
        }
    }
    const std::string at = Cmd("&u", "600", 'D') + Cmd("*p", "100", 'x') + Cmd("*p", "90", 'Y');
    const std::string pcl = kEsc + "E" + at + Cmd("*c", "1", 'a') + Cmd("*c", "1", 'b') + Cmd("*c", "0", 'P') + "\f" +
                            at + Cmd("*r", "3", 'U') + Cmd("*t", "300", 'R') + Cmd("*r", std::to_string(kW), 'S') +
                            Cmd("*r", "1", 'A') + rows + Cmd("*r", "0", 'B') + "\f";
    const JobPages job = RunJobPages(JobRequest{.pcl = pcl, .uev = kSmallPaper});
    ASSERT_EQ(job.pages.size(), 2u) << job.process.err;
    const auto dot = FindInkBox(job.pages[0]);
    ASSERT_TRUE(dot);
    const unsigned char* m = tavilo_Thresholds();
    const BitImage& page = job.pages[1];
    int bad = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const int u = x - dot->x0, v = y - dot->y0;
            const bool inside = u >= 0 && v >= 0 && u < kW * kScale && v < kH * kScale;
            bad += page.at(x, y) != (inside && greys[image[size_t(v / kScale)][size_t(u / kScale)]] <
                                                   m[(y % 16) * 16 + x % 16]);
        }
    EXPECT_EQ(bad, 0);
}

TEST(ColorE2E, OwedAndSkippedRowsAreRowsOfPaletteEntryZero) {
    // RGB indexed: entry 0 is black, 7 white. Two white rows, two skipped (ESC * b 2 Y), one white
    // row, then the end owes three of the eight declared rows: skipped and owed rows print black.
    const std::string white = Cmd("*b", "4", 'W') + std::string(4, char(7));
    const std::string at = Cmd("&u", "600", 'D') + Cmd("*p", "100", 'x') + Cmd("*p", "90", 'Y');
    const std::string cid = Cmd("*v", "6", 'W') + std::string("\0\x01\x08\x08\x08\x08", 6);
    const std::string pcl = kEsc + "E" + at + Cmd("*c", "1", 'a') + Cmd("*c", "1", 'b') + Cmd("*c", "0", 'P') + "\f" +
                            at + cid + Cmd("*t", "300", 'R') + Cmd("*r", "4", 'S') + Cmd("*r", "8", 'T') +
                            Cmd("*r", "1", 'A') + white + white + Cmd("*b", "2", 'Y') + white + Cmd("*r", "0", 'B') +
                            "\f";
    const JobPages job = RunJobPages(JobRequest{.pcl = pcl, .uev = kSmallPaper});
    ASSERT_EQ(job.pages.size(), 2u) << job.process.err;
    const auto dot = FindInkBox(job.pages[0]);
    ASSERT_TRUE(dot);
    const BitImage& page = job.pages[1];
    int bad = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const int u = x - dot->x0, row = (y - dot->y0) / 2;
            const bool inside = u >= 0 && u < 8 && y >= dot->y0 && row < 8;
            bad += page.at(x, y) != (inside && (row == 2 || row == 3 || row >= 5));
        }
    EXPECT_EQ(bad, 0);
}

TEST(ColorE2E, TurnedRastersHalftoneAlongTheirOwnRows) {
    // Print directions 90 and 180, presentation 0: rows run up (left) from the start point and
    // advance right (up); the scaler's rows are turned, its matrix anchored in the raster's frame.
    const int greys[8] = {0, 76, 150, 226, 28, 104, 178, 255};
    constexpr int kW = 11, kH = 9, kScale = 2, kw = kW * kScale;
    std::mt19937 rng(8);
    std::vector<std::vector<int>> image(kH, std::vector<int>(kW));
    std::string rows;
    for (auto& row : image) {
        rows += Cmd("*b", std::to_string(kW), 'W');
        for (int& v : row) rows += char(v = int(rng() % 8));
    }
    for (const int direction : {90, 180, 270}) {
        if (direction == 270) {  // the matrix phase depends on the printable width here: black and white
            rows.clear();
            for (auto& row : image) {
                rows += Cmd("*b", std::to_string(kW), 'W');
                for (int& v : row) rows += char(v = v < 4 ? 0 : 7);
            }
        }
        const std::string at = Cmd("&a", std::to_string(direction), 'P') + Cmd("&u", "600", 'D') +
                               Cmd("*p", "200", 'x') + Cmd("*p", "100", 'Y');
        const std::string cid = Cmd("*v", "6", 'W') + std::string("\0\x01\x08\x08\x08\x08", 6);
        const std::string pcl = kEsc + "E" + at + Cmd("*c", "1", 'a') + Cmd("*c", "1", 'b') + Cmd("*c", "0", 'P') +
                                "\f" + at + cid + Cmd("*r", "0", 'F') + Cmd("*t", "300", 'R') +
                                Cmd("*r", std::to_string(kW), 'S') + Cmd("*r", "1", 'A') + rows + Cmd("*r", "0", 'B') +
                                "\f";
        const JobPages job = RunJobPages(JobRequest{.pcl = pcl, .uev = kSmallPaper});
        ASSERT_EQ(job.pages.size(), 2u) << job.process.err;
        const auto dot = FindInkBox(job.pages[0]);
        ASSERT_TRUE(dot);
        const unsigned char* m = tavilo_Thresholds();
        const int x0 = dot->x0, y0 = dot->y0;
        const BitImage& page = job.pages[1];
        int bad = 0;
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x) {
                // The scaler's row r and column k, and the matrix cell it thresholded against.
                int r, k, row = 0, column = 0;
                if (direction == 270) {  // rows run down and advance left; black and white only
                    r = x0 - x, k = y - y0;
                } else if (direction == 90) {
                    r = x - x0, k = y0 - y;
                    row = x0 + r, column = y0 + 1 - kw + k;
                } else {
                    r = y0 - y, k = x0 - x;
                    row = y0 + r, column = x0 + 1 - kw + k;
                }
                const bool inside = r >= 0 && r < kH * kScale && k >= 0 && k < kw;
                const int grey = inside ? greys[image[size_t(r / kScale)][size_t(k / kScale)]] : 255;
                const bool black = inside && (direction == 270 ? grey == 0 : grey < m[(row % 16) * 16 + column % 16]);
                if (page.at(x, y) != black && bad++ < 4)
                    ADD_FAILURE() << direction << ": dot r " << r << " k " << k << " is "
                                  << (page.at(x, y) ? "black" : "white");
            }
        EXPECT_EQ(bad, 0) << direction;
    }
}

TEST(ColorE2E, DirectPixelImagesPrintTheirGreysWhateverTheirBitsPerIndex) {
    // The header image programs and drivers send for 24-bit images: RGB, direct by pixel, bits per
    // index 0. 16 pixels by 48 rows at 300 dpi: 16 rows black, 16 mid grey (128), 16 white.
    std::string rows;
    for (const char level : {'\x00', '\x80', '\xFF'})
        for (int r = 0; r < 16; ++r) rows += Cmd("*b", "48", 'W') + std::string(48, level);
    struct Case {
        const char* what;
        std::string width;
    };
    const Case kCases[] = {
        {"declared width", Cmd("*r", "16", 'S')},
        {"no width: rows as wide as they come", ""},
    };
    std::string pcl;
    for (const Case& c : kCases)
        pcl += kEsc + "E" + Cmd("*t", "300", 'R') + c.width + Cmd("*r", "48", 'T') + Cmd("*v", "6", 'W') +
               std::string("\0\x03\0\x08\x08\x08", 6) + Cmd("*r", "1", 'A') + Cmd("*b", "0", 'M') + rows +
               Cmd("*r", "", 'B') + "\f";
    const JobPages job = RunJobPages(JobRequest{.pcl = pcl, .uev = kSmallPaper});
    ASSERT_EQ(job.pages.size(), std::size(kCases)) << job.process.err;
    const unsigned char* m = tavilo_Thresholds();
    for (size_t k = 0; k < std::size(kCases); ++k) {
        const BitImage& page = job.pages[k];
        const auto box = FindInkBox(page);  // the black stripe starts at the image's corner
        ASSERT_TRUE(box) << kCases[k].what;
        int bad = 0;
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x) {
                const int u = x - box->x0, v = y - box->y0;
                const bool inside = u >= 0 && u < 32 && v >= 0 && v < 96;
                const bool black = inside && (v < 32 || (v < 64 && 128 < m[(y % 16) * 16 + x % 16]));
                bad += page.at(x, y) != black;
            }
        EXPECT_EQ(bad, 0) << kCases[k].what;
    }
}

TEST(ColorE2E, YOffsetsSkipEveryRowOfTheOffsetOnBothPaths) {
    // Black rows 16 dots wide at 600 dpi on the white-and-black palette (entry 0 white): a block,
    // a Y offset, another block. The second block lies offset rows below the first's end, however
    // many of the zero rows fill the row buffer first.
    struct Case {
        int first, offset, second;
    };
    const Case kCases[] = {{10, 200, 10}, {34, 211, 10}, {3, 900, 5}};
    const std::string row = Cmd("*b", "2", 'W') + "\xFF\xFF";
    std::string pcl;
    for (const Case& c : kCases) {
        pcl += kEsc + "E" + Cmd("*r", "1", 'U') + Cmd("*t", "600", 'R') + Cmd("*r", "1", 'A');
        for (int i = 0; i < c.first; ++i) pcl += row;
        pcl += Cmd("*b", std::to_string(c.offset), 'Y');
        for (int i = 0; i < c.second; ++i) pcl += row;
        pcl += Cmd("*r", "", 'B') + "\f";
    }
    const JobPages band = RunJobPages(JobRequest{.pcl = pcl});
    const auto grey = testsupport::RunGreyPages(JobRequest{.pcl = pcl});
    ASSERT_EQ(band.pages.size(), std::size(kCases)) << band.process.err;
    ASSERT_EQ(grey.pages.size(), std::size(kCases)) << grey.process.err;
    for (size_t k = 0; k < std::size(kCases); ++k) {
        const Case& c = kCases[k];
        for (const BitImage& page : {band.pages[k], testsupport::InkOf(grey.pages[k])}) {
            const auto box = FindInkBox(page);
            ASSERT_TRUE(box) << k;
            BitImage want(page.width, page.height);
            testsupport::FillBox(want, {box->x0, box->y0, box->x0 + 15, box->y0 + c.first - 1});
            const int second = box->y0 + c.first + c.offset;
            testsupport::FillBox(want, {box->x0, second, box->x0 + 15, second + c.second - 1});
            EXPECT_TRUE(testsupport::SamePage(page, want)) << c.first << " rows, offset " << c.offset;
        }
    }
}

TEST(ColorE2E, ImagesScaledFarPastThePageStayBounded) {
    // A 1 x 1 black image scaled to 65535 x 65535 decipoints (54612 dots square) covers the page
    // from its start point (a dot at the cursor on the page before it) to the page's edges, in every
    // print direction and with the same pixels on both paths; only what lands on the page is scaled.
    const std::string image = Cmd("*r", "0", 'F') + Cmd("*v", "6", 'W') + std::string("\0\x03\0\x08\x08\x08", 6) +
                              Cmd("*r", "1", 'S') + Cmd("*r", "1", 'T') + Cmd("*t", "65535", 'H') +
                              Cmd("*t", "65535", 'V') + Cmd("*r", "3", 'A') + Cmd("*b", "3", 'W') +
                              std::string(3, '\0') + Cmd("*r", "", 'B') + "\f";
    const std::string dot = Cmd("*c", "1", 'a') + Cmd("*c", "1", 'b') + Cmd("*c", "0", 'P') + "\f";
    std::string pcl;
    for (const int direction : {0, 90, 180, 270}) {
        const std::string at = kEsc + "E" + Cmd("&u", "600", 'D') + Cmd("&a", std::to_string(direction), 'P') +
                               Cmd("*p", "300", 'x') + Cmd("*p", "400", 'Y');
        pcl += at + dot + at + image;
    }
    JobRequest request{.pcl = pcl, .uev = kSmallPaper};
    const JobPages band = RunJobPages(request);
    request.extraArgs = {"-output-color-space", "GRAY"};
    const JobPages grey = RunJobPages(request);
    ASSERT_EQ(band.pages.size(), 8u) << band.process.err;
    ASSERT_EQ(grey.pages.size(), 8u) << grey.process.err;
    std::vector<InkBox> boxes;
    for (size_t k = 0; k < 4; ++k) {
        const auto start = FindInkBox(band.pages[2 * k]), box = FindInkBox(band.pages[2 * k + 1]);
        ASSERT_TRUE(start && box) << k;
        EXPECT_TRUE(testsupport::IsExactlyRectangle(band.pages[2 * k + 1], *box)) << k;
        EXPECT_TRUE(testsupport::SamePage(grey.pages[2 * k + 1], band.pages[2 * k + 1])) << k;
        // The rows run right, up, left and down from the start point.
        const int x = k < 2 ? box->x0 : box->x1, y = k == 0 || k == 3 ? box->y0 : box->y1;
        EXPECT_EQ(x, start->x0) << k;
        EXPECT_EQ(y, start->y0) << k;
        boxes.push_back(*box);
    }
    // They reach the page's edges.
    EXPECT_EQ(boxes[2].x0, 0);
    EXPECT_EQ(boxes[2].y0, 0);
    EXPECT_EQ(boxes[1].y0, 0);
    EXPECT_EQ(boxes[3].x0, 0);
    EXPECT_EQ(boxes[0].x1, boxes[1].x1);
    EXPECT_EQ(boxes[0].y1, boxes[3].y1);
    EXPECT_GT(boxes[0].x1 - boxes[0].x0, 500);
    EXPECT_GT(boxes[0].y1 - boxes[0].y0, 500);
}

}  // namespace

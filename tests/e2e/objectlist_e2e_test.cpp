// Object-list pages end to end ("-output-color-space" GRAY): stand-alone into grey BMP files, and
// under the job host, where the bands go to the image enhancer, which writes each page's grey
// levels and tags. The marks must land exactly where the monochrome path puts its ink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/color_transform.hpp"
#include "support/grey_pages.hpp"
#include "support/page_images.hpp"
#include "support/pcl_commands.hpp"
#include "support/run_job.hpp"
#include "support/run_jobhost.hpp"

namespace {

using testsupport::FindInkBox;
using testsupport::GreyImage;
using testsupport::InkBox;
using testsupport::JobRequest;
using testsupport::kEsc;
using testsupport::MakeUev;
using testsupport::PageOutput;
using testsupport::ReadFile;
using testsupport::ReadGreyBmp;
using testsupport::ReadPgm;
using testsupport::RunGreyHost;
using testsupport::RunJobPages;
using testsupport::TempDir;

const std::string kSquare = kEsc + "*p300x300Y" + kEsc + "*c300a300b0P";
// A black square with a white square inside it, drawn after it.
const std::string kWhiteOverBlack = kSquare + kEsc + "*p400x400Y" + kEsc + "*c100a100b1P";

bool Inside(const InkBox& box, int x, int y) { return x >= box.x0 && x <= box.x1 && y >= box.y0 && y <= box.y1; }

// Every pixel is `in` inside the box and `out` elsewhere.
::testing::AssertionResult Exactly(const GreyImage& image, const InkBox& box, int in, int out) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y) != (Inside(box, x, y) ? in : out))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << int(image.at(x, y));
    return ::testing::AssertionSuccess();
}

// The ink box of the black square on the monochrome path.
InkBox MonoSquare() {
    const auto mono = RunJobPages(JobRequest{kSquare + "\f"});
    EXPECT_EQ(mono.pages.size(), 1u);
    const auto box = mono.pages.empty() ? std::nullopt : FindInkBox(mono.pages[0]);
    EXPECT_TRUE(box.has_value());
    return box.value_or(InkBox{0, 0, 0, 0});
}

// Runs the job stand-alone into page files in dir/out with further options; the page files written.
std::vector<std::filesystem::path> RunStandAlone(const TempDir& dir, const std::string& pcl,
                                                 const std::vector<std::string>& options,
                                                 const std::string& uev = MakeUev()) {
    const auto out = dir / "out";
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(dir / "store");
    std::vector<std::string> args = {"-uev",        dir.Write("job.xml", uev).string(),
                                     "-input-port", "FILE",
                                     dir.Write("job.pcl", pcl).string(),
                                     "-output-path", out.string(),
                                     "-output-filename-prefix", "page",
                                     "-store-path", (dir / "store").string() + "/"};
    args.insert(args.end(), options.begin(), options.end());
    const auto result = testsupport::RunPcl5e(args);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(out))
        if (entry.path().extension() != ".txt" && entry.path().extension() != ".bin")  // the enhancer's job record
            files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    return files;
}

// Runs the job on the monochrome path and stand-alone onto a grey page, both with the further
// options: the grey page read as ink has the monochrome ink pixel for pixel, of more than minInk dots.
void ExpectMonochromeInk(const std::string& job, size_t minInk, const std::vector<std::string>& options = {}) {
    const auto mono = RunJobPages(JobRequest{job, MakeUev(), PageOutput::kBmp, options});
    ASSERT_EQ(mono.pages.size(), 1u);
    TempDir dir;
    std::vector<std::string> grey = options;
    grey.insert(grey.end(), {"-output-port", "BMP", "-output-color-space", "GRAY"});
    const auto files = RunStandAlone(dir, job, grey);
    ASSERT_EQ(files.size(), 1u);
    const auto ink = testsupport::ReadBmp(dir / "out" / files[0]);
    ASSERT_EQ(ink.width, mono.pages[0].width);
    ASSERT_EQ(ink.height, mono.pages[0].height);
    EXPECT_GT(testsupport::CountInk(mono.pages[0], *FindInkBox(mono.pages[0])), minInk);
    EXPECT_EQ(testsupport::CountDifferences(ink, mono.pages[0]), 0u);
}

TEST(ObjectListE2E, StandAloneGreyPageHasTheMonochromeInk) {
    const auto mono = RunJobPages(JobRequest{kSquare + "\f"});
    ASSERT_EQ(mono.pages.size(), 1u);
    const auto box = FindInkBox(mono.pages[0]);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->x1 - box->x0 + 1, 600);

    TempDir dir;
    const auto files = RunStandAlone(dir, kSquare + "\f", {"-output-port", "BMP", "-output-color-space", "GRAY"});
    ASSERT_EQ(files, std::vector<std::filesystem::path>{"page_Gray_001.bmp"});
    const auto ink = testsupport::ReadBmp(dir / "out" / files[0]);
    EXPECT_EQ(ink.width, mono.pages[0].width);
    EXPECT_EQ(ink.height, mono.pages[0].height);
    EXPECT_TRUE(testsupport::SamePixels(ink, mono.pages[0]));  // pixel for pixel
    const GreyImage grey = ReadGreyBmp(dir / "out" / files[0]);
    EXPECT_TRUE(Exactly(grey, *box, 0, 255));

    // RAW: the grey byte of every pixel, rows top first.
    TempDir rawDir;
    const auto raw = RunStandAlone(rawDir, kSquare + "\f", {"-output-port", "RAW", "-output-color-space", "aK"});
    ASSERT_EQ(raw, std::vector<std::filesystem::path>{"page_001.raw"});
    EXPECT_EQ(ReadFile(rawDir / "out" / raw[0]), std::string(grey.pixels.begin(), grey.pixels.end()));
}

// Shadings and cross-hatches: the grey tiles the object list makes land on the monochrome ink.
TEST(ObjectListE2E, ShadedAndCrossHatchedFillsHaveTheMonochromeInk) {
    const std::string job = kEsc + "*p100x100Y" + kEsc + "*c20g400a300b2P" + kEsc + "*p700x150Y" + kEsc +
                            "*c3g300a500b3P" + kEsc + "*p150x700Y" + kEsc + "*c90g600a100b2P" + kEsc + "*p0x0Y" +
                            kEsc + "*c6g2470a60b3P\f";
    ExpectMonochromeInk(job, 1000);
}

// Text: glyph objects land on the monochrome ink, tagged as glyphs of fewer than 80 rows.
TEST(ObjectListE2E, TextHasTheMonochromeInkAndTheGlyphTag) {
    const std::string font = PCL5E_BUILD_DIR "/pcl5e.rom";
    const std::string job = kEsc + "E" + kEsc + "*p300x300YHello, grey world\f";
    ExpectMonochromeInk(job, 1000, {"-font", font});

    TempDir hostDir;
    const auto run = RunGreyHost(hostDir, job, {"-font", font});
    ASSERT_EQ(run.host.exitStatus, 0) << run.host.err;
    const auto out = hostDir / "out";
    const GreyImage tags = ReadPgm(out / "ie_001_tag.pgm"), greys = ReadPgm(out / "ie_001_grey.pgm");
    size_t ink = 0;
    for (int y = 0; y < greys.height; ++y)
        for (int x = 0; x < greys.width; ++x) {
            if (greys.at(x, y) != 0) continue;
            ASSERT_EQ(tags.at(x, y), 0xF7) << x << "," << y;
            ++ink;
        }
    EXPECT_GT(ink, 1000u);
}

// ---- Patterned text ----

const std::string kFontRom = PCL5E_BUILD_DIR "/pcl5e.rom";
// An 8 x 8 user pattern at 300 dpi (16 x 16 dots), without symmetry, as area fill id 7.
const std::string kUserPattern = kEsc + "*c7G" + kEsc + "*c16W" + std::string("\x00\x00\x01\x00\x00\x08\x00\x08", 8) +
                                 "\xF0\x81\x42\x24\x18\x0C\x06\x03";
// 48-point bold Courier, the unit of measure 600 (positions in dots).
const std::string kTextSetup = kEsc + "E" + kUserPattern + kEsc + "&u600D" + kEsc + "(10U" + kEsc + "(s0p2.5h3b4099T";

struct PatternCase {
    const char* name;
    std::string text;       // selects the pattern for text
    std::string rectangle;  // fills the current rectangle with it
};
const PatternCase kTextPatterns[] = {
    {"25 % shading", kEsc + "*c25G" + kEsc + "*v2T", kEsc + "*c25G" + kEsc + "*c2P"},
    {"cross-hatch 3", kEsc + "*c3G" + kEsc + "*v3T", kEsc + "*c3G" + kEsc + "*c3P"},
    {"cross-hatch 6", kEsc + "*c6G" + kEsc + "*v3T", kEsc + "*c6G" + kEsc + "*c3P"},
    {"user pattern", kEsc + "*c7G" + kEsc + "*v4T", kEsc + "*c7G" + kEsc + "*c4P"},
};

// The pages of a job on both paths, small paper: monochrome pages and the grey pages' levels.
struct BothPaths {
    std::vector<testsupport::BitImage> mono;
    std::vector<GreyImage> grey;
};
BothPaths RunBothPaths(const std::string& job) {
    BothPaths pages;
    const std::string uev = testsupport::SmallPaperUev();
    const auto mono = RunJobPages(JobRequest{job, uev, PageOutput::kBmp, {"-font", kFontRom}});
    EXPECT_EQ(mono.process.exitStatus, 0) << mono.process.err;
    pages.mono = mono.pages;
    TempDir dir;
    for (const auto& file : RunStandAlone(dir, job, {"-font", kFontRom, "-output-port", "BMP", "-output-color-space",
                                                     "GRAY"}, uev))
        pages.grey.push_back(ReadGreyBmp(dir / "out" / file));
    EXPECT_EQ(pages.grey.size(), pages.mono.size());
    return pages;
}

// Dots where the grey page has ink and the monochrome page has none, or the other way round.
size_t InkDiffers(const GreyImage& grey, const testsupport::BitImage& mono) {
    if (grey.width != mono.width || grey.height != mono.height) return size_t(-1);
    size_t differ = 0;
    for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x) differ += (grey.at(x, y) != 255) != mono.at(x, y);
    return differ;
}

InkBox GreyInkBox(const GreyImage& image) {
    InkBox box{image.width, image.height, -1, -1};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y) != 255)
                box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
    return box;
}

// Text in a shading, a cross-hatch or a user pattern: inside the glyphs the grey page repeats the
// tile that a rectangle in the same pattern shows, anchored at the pattern reference point, and
// has the ink of the monochrome page; black text is unchanged.
TEST(ObjectListE2E, PatternedTextShowsItsTileInsideTheGlyphs) {
    const std::string at = kEsc + "*p0x0Y" + kEsc + "*p13x7Y" + kEsc + "*p0R" + kEsc + "*p150x420Y";
    const std::string text = "HMW\f", rectangle = kEsc + "*p100x100Y" + kEsc + "*c1000a450b";
    std::string job = kTextSetup + at + text;  // black
    for (const PatternCase& c : kTextPatterns) job += at + c.text + text + rectangle + c.rectangle + "\f";
    const BothPaths pages = RunBothPaths(job);
    ASSERT_EQ(pages.grey.size(), 1 + 2 * std::size(kTextPatterns));
    for (size_t p = 0; p < pages.grey.size(); ++p) EXPECT_EQ(InkDiffers(pages.grey[p], pages.mono[p]), 0u) << p;

    const GreyImage& black = pages.grey[0];
    const InkBox glyphs = GreyInkBox(black);
    EXPECT_GT(glyphs.x1 - glyphs.x0, 500);
    EXPECT_GT(glyphs.y1 - glyphs.y0, 200);
    for (size_t k = 0; k < std::size(kTextPatterns); ++k) {
        const GreyImage &patterned = pages.grey[1 + 2 * k], &filled = pages.grey[2 + 2 * k];
        const InkBox area = GreyInkBox(filled);
        ASSERT_TRUE(area.x0 < glyphs.x0 && area.y0 < glyphs.y0 && area.x1 > glyphs.x1 && area.y1 > glyphs.y1)
            << kTextPatterns[k].name;
        size_t inkInside = 0, glyphDots = 0;
        for (int y = 0; y < black.height; ++y)
            for (int x = 0; x < black.width; ++x) {
                const bool glyph = black.at(x, y) == 0;
                ASSERT_EQ(patterned.at(x, y), glyph ? filled.at(x, y) : 255) << kTextPatterns[k].name << " " << x << "," << y;
                glyphDots += glyph;
                inkInside += glyph && patterned.at(x, y) == 0;
            }
        EXPECT_GT(inkInside, 500u) << kTextPatterns[k].name;
        EXPECT_LT(inkInside, glyphDots * 3 / 4) << kTextPatterns[k].name;
    }

    // Under the job host the patterned glyphs carry the tag of glyphs of 80 rows or more.
    TempDir hostDir;
    const auto out = hostDir / "out";
    std::filesystem::create_directories(out);
    const auto run = RunJobHost(hostDir, {"--job", hostDir.Write("job.pcl", kTextSetup + at + kTextPatterns[0].text + text).string()},
                                {"-uev", hostDir.Write("job.xml", testsupport::SmallPaperUev()).string(), "-font", kFontRom,
                                 "-output-color-space", "GRAY", "-output-path", out.string()});
    ASSERT_EQ(run.host.exitStatus, 0) << run.host.err;
    const GreyImage tags = ReadPgm(out / "ie_001_tag.pgm"), greys = ReadPgm(out / "ie_001_grey.pgm");
    for (int y = 0; y < greys.height; ++y)
        for (int x = 0; x < greys.width; ++x)
            if (greys.at(x, y) != 255) {
                ASSERT_EQ(tags.at(x, y), 0xFD) << x << "," << y;
            }
}

// Source and pattern transparency of patterned and white text over a cross-hatched area: a glyph
// dot takes the tile's black, the tile's white where the pattern is opaque and the area's dot
// where it is transparent (white text with a transparent pattern leaves its glyphs unseen); the
// dots around the glyphs follow the monochrome page (white inside the glyph's cell where the
// source is opaque).
TEST(ObjectListE2E, PatternedTextFollowsTheTransparencyModes) {
    const std::string at = kEsc + "*p150x420Y", text = "H W";  // apart: an opaque cell hides no other glyph
    const std::string background = kEsc + "*p100x100Y" + kEsc + "*c1000a450b" + kEsc + "*c6G" + kEsc + "*c3P";
    const PatternCase white = {"white", kEsc + "*v1T", kEsc + "*c1P"};
    for (const PatternCase& c : {kTextPatterns[0], kTextPatterns[3], white}) {
        std::string job = kTextSetup + at + text + "\f" + background + "\f" + kEsc + "*p100x100Y" + kEsc +
                          "*c1000a450b" + c.rectangle + "\f";
        for (int source = 0; source < 2; ++source)
            for (int pattern = 0; pattern < 2; ++pattern)
                job += background + kEsc + "*v" + std::to_string(source) + "n" + std::to_string(pattern) + "O" + at +
                       c.text + text + kEsc + "*v1n1O" + kEsc + "*v0T\f";
        const BothPaths pages = RunBothPaths(job);
        ASSERT_EQ(pages.grey.size(), 7u) << c.name;
        for (size_t p = 0; p < pages.grey.size(); ++p)
            EXPECT_EQ(InkDiffers(pages.grey[p], pages.mono[p]), 0u) << c.name << " page " << p;
        const GreyImage &black = pages.grey[0], &area = pages.grey[1], &tile = pages.grey[2];
        for (int mode = 0; mode < 4; ++mode) {
            const bool patternOpaque = mode & 1;
            const GreyImage& page = pages.grey[3 + mode];
            for (int y = 0; y < black.height; ++y)
                for (int x = 0; x < black.width; ++x) {
                    if (black.at(x, y) != 0) continue;
                    const int want = tile.at(x, y) == 0 ? 0 : patternOpaque ? 255 : area.at(x, y);
                    ASSERT_EQ(page.at(x, y), want) << c.name << " mode " << mode << " at " << x << "," << y;
                }
        }
    }
}

// In colour mode black text takes the foreground colour's grey: red (palette entry 1 of the RGB
// palette) prints in its grey 76, entry 0 in black.
TEST(ObjectListE2E, BlackTextInColourModeTakesTheForegroundGrey) {
    const std::string job = kTextSetup + kEsc + "*r3U" + kEsc + "*v1S" + kEsc + "*p100x400YH" + kEsc + "*v0S" + kEsc +
                            "*p100x900YH\f";
    TempDir dir;
    const auto files = RunStandAlone(dir, job, {"-font", kFontRom, "-output-port", "BMP", "-output-color-space", "GRAY"},
                                     testsupport::SmallPaperUev());
    ASSERT_EQ(files.size(), 1u);
    const GreyImage grey = ReadGreyBmp(dir / "out" / files[0]);
    size_t red = 0, black = 0;
    for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x) {
            if (grey.at(x, y) == 255) continue;
            const bool first = y < 800;  // the red glyph stands above row 800, the black one below
            ASSERT_EQ(grey.at(x, y), first ? 76 : 0) << x << "," << y;
            ++(first ? red : black);
        }
    EXPECT_GT(red, 1000u);
    EXPECT_EQ(red, black);
}

// The foreground colour paints a rectangle and text alike, on both paths: green (grey 150) prints
// as its dither tile in the box and inside the H on monochrome pages, and as grey 150 on grey ones.
// The same job without the colour commands gives the black box and H whose dots are the marks.
TEST(ObjectListE2E, TheForegroundColourPaintsRectanglesAndTextAlike) {
    const std::string marks = kEsc + "*c100a100b0P" + kEsc + "(s1p60v0s3b4101TH\f";
    const BothPaths pages =
        RunBothPaths(kEsc + "E" + marks + kEsc + "E" + kEsc + "*r3U" + kEsc + "*v2S" + marks);
    ASSERT_EQ(pages.mono.size(), 2u);
    ASSERT_EQ(pages.grey.size(), 2u);
    const testsupport::BitImage& shape = pages.mono[0];
    const unsigned char* m = tavilo_Thresholds();
    size_t marked = 0, bad = 0, badGrey = 0;
    for (int y = 0; y < shape.height; ++y)
        for (int x = 0; x < shape.width; ++x) {
            const bool mark = shape.at(x, y);
            marked += mark;
            bad += pages.mono[1].at(x, y) != (mark && 150 < m[(y % 16) * 16 + x % 16]);
            badGrey += pages.grey[1].at(x, y) != (mark ? 150 : 255);
        }
    EXPECT_GT(marked, 40000u + 1000u);  // the box's 200 x 200 dots and the H
    EXPECT_EQ(bad, 0u);
    EXPECT_EQ(badGrey, 0u);
}

// Glyphs cut at the left and top page edges by every phase, 300-dpi ones (the Line Printer, drawn
// doubled) and 600-dpi ones, black and patterned: the grey page has the monochrome page's ink dot
// for dot.
TEST(ObjectListE2E, CutDoubledGlyphsKeepTheirScale) {
    const std::string uev = testsupport::SmallPaperUev();
    // Where logical (0, 0) lies on the page.
    const auto origin = RunJobPages(JobRequest{kEsc + "&u600D" + kEsc + "*p0x0Y" + kEsc + "*c1a1b0P\f", uev});
    ASSERT_EQ(origin.pages.size(), 1u);
    const auto dot = FindInkBox(origin.pages[0]);
    ASSERT_TRUE(dot);
    // The logical page moved 120 dots left and 240 up (registration in decipoints), so that the
    // cursor reaches past the page's left and top edges.
    constexpr int kLeft = 120, kUp = 240;
    const std::string shift = kEsc + "&l-144u-288Z";
    const auto move = [&](int deviceX, int deviceY) {
        const int x = deviceX - dot->x0 + kLeft, y = deviceY - dot->y0 + kUp;
        EXPECT_TRUE(x >= 0 && y >= 0) << x << "," << y;
        return kEsc + "*p" + std::to_string(x) + "x" + std::to_string(y) + "Y";
    };
    // The "H" is 28 x 46 dots, its left column 4 dots right of the cursor, its top row 46 above.
    std::string lines = kEsc + "(s0p16.67h8.5v0s0b0T";
    const int cuts[] = {1, 2, 3, 5, 7, 8, 9, 13, 20};
    for (size_t i = 0; i < std::size(cuts); ++i) {
        lines += move(-4 - cuts[i], 300 + 60 * int(i)) + "HH";
        lines += move(200 + 60 * int(i), 46 - cuts[i]) + "H";
    }
    lines += move(-4 - 11, 46 - 17) + "H";
    // Bold Courier at 600 dpi, cut at the left edge by one dot after another.
    lines += kEsc + "(s0p10h12v0s3b4099T";
    for (int i = 0; i < 14; ++i) lines += move(-3 * i, 850 + 45 * i) + "HW";
    std::string job = kEsc + "E" + kUserPattern + kEsc + "&u600D" + shift + kEsc + "(10U";
    job += lines + "\f";
    for (const PatternCase& c : kTextPatterns) job += c.text + lines + "\f";
    const BothPaths pages = RunBothPaths(job);
    ASSERT_EQ(pages.grey.size(), 1 + std::size(kTextPatterns));
    const auto ink = FindInkBox(pages.mono[0]);
    ASSERT_TRUE(ink);
    EXPECT_EQ(ink->x0, 0);  // cut glyphs
    EXPECT_EQ(ink->y0, 0);
    EXPECT_GT(testsupport::CountInk(pages.mono[0], *ink), 5000u);
    for (size_t p = 0; p < pages.grey.size(); ++p) EXPECT_EQ(InkDiffers(pages.grey[p], pages.mono[p]), 0u) << p;
}

// HP-GL/2 strokes and fills become scan-run and rectangle objects with the monochrome ink.
TEST(ObjectListE2E, HpglPlotsHaveTheMonochromeInk) {
    const std::string job = kEsc + "E" + kEsc +
                            "%0BIN;SP1;PA1000,1000;PD3000,1000,3000,3000,1000,3000,1000,1000;PU;PA4000,4000;"
                            "RR1000,800;EA5000,5000;PW1.5;PA500,6000;PD7000,6500;PU;" +
                            kEsc + "%0A\f";
    ExpectMonochromeInk(job, 10000);
}

// Round ends of the font ROM's and of computed discs, and dashes, become glyph and run objects
// with the monochrome ink.
TEST(ObjectListE2E, HpglRoundEndsAndDashesHaveTheMonochromeInk) {
    const std::string font = PCL5E_BUILD_DIR "/pcl5e.rom";
    const std::string job = kEsc + "E" + kEsc +
                            "%0BIN;SP1;PW1;LA1,4,2,4;LT2,10,1;PA1000,1000;PD6000,1000,6000,3000;PU;"
                            "PW3;LT;PA1000,5000;PD6000,5000;PU;" +
                            kEsc + "%0A\f";
    ExpectMonochromeInk(job, 10000, {"-font", font});
}

// HP-GL/2 patterned fills and screened strokes: the grey tiles of the fill selection land on the
// monochrome ink, through the run collector (a polygon) and the rectangle object; runs collected
// under one pattern keep it when the next mark changes the pattern (the white stroke after SV).
TEST(ObjectListE2E, HpglPatternFillsHaveTheMonochromeInk) {
    const std::string job = kEsc + "E" + kEsc +
                            "%0BIN;SP1;FT10,30;PA1000,1000;PM0;PD3000,1000,3000,2000,3000,3000,1000,3000,1000,1000;"
                            "PM2;FP;FT21,4;PA4000,1000;PM0;PD5000,1000,5000,3000,4000,3000,4000,1000;PM2;FP;"
                            "AC100,200;FT21,2;PA1000,4000;PM0;PD2000,4000,2000,5000,1000,5000,1000,4000;PM2;FP;"
                            "SV1,30;PW2;PA500,6000;PD7000,6500;PU;SV;SP0;PA1500,1500;PD2500,2500;PU;" +
                            kEsc + "%0A\f";
    ExpectMonochromeInk(job, 10000);
}

// HP-GL/2 pen colours: the pen's palette grey fills on these pages.
TEST(ObjectListE2E, HpglPenColoursFillWithTheirGrey) {
    const std::string square = "SP1;PA1000,1000;PM0;PD3000,1000,3000,3000,1000,3000,1000,1000;PM2;FP;";
    const auto mono = RunJobPages(JobRequest{kEsc + "E" + kEsc + "%0BIN;" + square + kEsc + "%0A\f"});
    ASSERT_EQ(mono.pages.size(), 1u);
    const auto box = FindInkBox(mono.pages[0]);
    ASSERT_TRUE(box);
    TempDir dir;
    const auto files = RunStandAlone(dir, kEsc + "E" + kEsc + "%0BIN;PC1,255,0,0;" + square + kEsc + "%0A\f",
                                     {"-output-port", "BMP", "-output-color-space", "GRAY"});
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(Exactly(ReadGreyBmp(dir / "out" / files[0]), *box, 76, 255));
}

// Under the job host: three pages (a black square, white over black, a blank page) go to the
// image enhancer, 50 bands each on Letter, blank bands without data, the band buffers rotating
// across the pages without a fault.
TEST(ObjectListE2E, HostPagesReachTheImageEnhancer) {
    const InkBox square = MonoSquare();
    TempDir dir;
    const auto run = RunGreyHost(dir, kSquare + "\f" + kWhiteOverBlack + "\f" + " \f");
    ASSERT_EQ(run.host.exitStatus, 0) << run.host.err;
    const auto out = dir / "out";
    EXPECT_EQ(run.summary.at("pages"), 3);
    EXPECT_EQ(run.summary.at("page-problems"), 0);
    EXPECT_FALSE(std::filesystem::exists(out / "ie_problems.txt")) << ReadFile(out / "ie_problems.txt");
    for (const std::string& line : run.transcript) {
        if (line.rfind("< <ripSendPage>", 0) != 0) continue;
        EXPECT_EQ(testsupport::XmlValue(line.substr(2), "ripSendPage/imageDescription/imageColorSpace"), "aK");
        EXPECT_EQ(line.find("usedDatablock"), std::string::npos);  // the bands go to the enhancer
    }

    EXPECT_TRUE(Exactly(ReadPgm(out / "ie_001_grey.pgm"), square, 0, 255));
    EXPECT_TRUE(Exactly(ReadPgm(out / "ie_001_tag.pgm"), square, 0xFB, 0xFF));

    // White over black: the inner square is white again, and tagged as a fill.
    const GreyImage grey = ReadPgm(out / "ie_002_grey.pgm"), tag = ReadPgm(out / "ie_002_tag.pgm");
    const InkBox inner{square.x0 + 200, square.y0 + 200, square.x0 + 399, square.y0 + 399};
    for (int y = square.y0 - 1; y <= square.y1 + 1; y += 7)
        for (int x = square.x0 - 1; x <= square.x1 + 1; x += 7) {
            const bool black = Inside(square, x, y) && !Inside(inner, x, y);
            ASSERT_EQ(grey.at(x, y), black ? 0 : 255) << x << "," << y;
            ASSERT_EQ(tag.at(x, y), Inside(square, x, y) ? 0xFB : 0xFF) << x << "," << y;
        }

    for (const char* page : {"ie_001.txt", "ie_002.txt", "ie_003.txt"}) {
        const std::string text = ReadFile(out / page);
        std::istringstream lines(text);
        int bands = 0, withData = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("band ", 0) != 0) continue;
            ++bands;
            withData += line.find("data yes") != std::string::npos;
            if (line.find("data no") != std::string::npos) {
                EXPECT_NE(line.find("blank 1"), std::string::npos);
            }
        }
        EXPECT_EQ(bands, 50) << page;
        EXPECT_NE(text.find("ulTotalBandNum 50\n"), std::string::npos);
        const int squareBands = square.y1 / 128 - square.y0 / 128 + 1;
        EXPECT_EQ(withData, std::string(page) == "ie_003.txt" ? 0 : squareBands) << page;
    }
}

TEST(ObjectListE2E, CancelledPageSendsNoBands) {
    TempDir dir;
    const auto run = RunGreyHost(dir, kSquare + "\f" + kSquare + "\f", {}, {"--page-reply", "Cancel"});
    const auto out = dir / "out";
    EXPECT_EQ(run.summary.at("pages"), 1);
    EXPECT_FALSE(std::filesystem::exists(out / "ie_001.txt"));  // no page information, no band
    EXPECT_FALSE(std::filesystem::exists(out / "ie_problems.txt"));
    bool cancelled = false;
    for (const std::string& line : run.transcript)
        cancelled |= line.find("<ripEndOfJob><reason>Cancel</reason>") != std::string::npos;
    EXPECT_TRUE(cancelled);
}

}  // namespace

// Raster rows of `bytes` bytes each: a fixed pseudo-random picture, so that a turn or shift shows.
std::string RasterRows(int rows, int bytes, unsigned seed) {
    std::string s;
    for (int r = 0; r < rows; ++r) {
        s += kEsc + "*b" + std::to_string(bytes) + "W";
        for (int b = 0; b < bytes; ++b) {
            seed = seed * 1103515245u + 12345u;
            s += char((seed >> 16) & 0xFF);
        }
    }
    return s;
}

// 1-bit rasters in the four print directions at 600, 300 and 200 dpi, without and with a declared
// width below the row length, solid, shaded and in a user pattern, and user-pattern rectangles in
// each direction: the grey page has the monochrome ink pixel for pixel, raster ink tagged 0xFE.
TEST(ObjectListE2E, RasterImagesAndUserPatternsHaveTheMonochromeInk) {
    const std::string pattern = std::string("\x00\x00\x01\x00\x00\x08\x00\x08", 8) + "\xF0\x81\x42\x24\x18\x0C\x06\x03";
    std::string job = kEsc + "E" + kEsc + "*c7G" + kEsc + "*c16W" + pattern + kEsc + "*r0F";
    const char* kDirections[] = {"0", "90", "180", "270"};
    const char* kResolutions[] = {"600", "300", "200"};
    unsigned seed = 1;
    for (const std::string declared : {"", "100"}) {
        if (!declared.empty()) job += kEsc + "*r" + declared + "S";
        const int y = declared.empty() ? 150 : 420;
        for (const char* d : kDirections) {
            job += kEsc + "&a" + d + "P";
            for (int r = 0; r < 3; ++r) {
                job += kEsc + "*p" + std::to_string(150 + 450 * r) + "x" + std::to_string(y) + "Y";
                job += kEsc + "*t" + kResolutions[r] + "R" + kEsc + "*r1A" + RasterRows(40, 16, seed++) + kEsc + "*rC";
            }
        }
    }
    // Filled rasters and user-pattern rectangles.
    for (const char* d : kDirections) {
        job += kEsc + "&a" + d + "P" + kEsc + "*t300R";
        job += kEsc + "*p150x750Y" + kEsc + "*c30G" + kEsc + "*v2T" + kEsc + "*r1A" + RasterRows(30, 16, seed++) + kEsc + "*rC";
        job += kEsc + "*c7G" + kEsc + "*v4T";
        job += kEsc + "*p600x750Y" + kEsc + "*r1A" + RasterRows(30, 16, seed++) + kEsc + "*rC";
        job += kEsc + "*p1050x750Y" + kEsc + "*c150a90b5P" + kEsc + "*v0T";
    }
    job += "\f";
    ExpectMonochromeInk(job, 100000);

    TempDir hostDir;
    const auto run = RunGreyHost(hostDir, job);
    ASSERT_EQ(run.host.exitStatus, 0) << run.host.err;
    const auto out = hostDir / "out";
    const GreyImage tags = ReadPgm(out / "ie_001_tag.pgm"), greys = ReadPgm(out / "ie_001_grey.pgm");
    size_t raster = 0;
    for (int y = 0; y < greys.height; ++y)
        for (int x = 0; x < greys.width; ++x) {
            if (greys.at(x, y) == 255) continue;
            ASSERT_TRUE(tags.at(x, y) == 0xFE || tags.at(x, y) == 0xFB) << x << "," << y;
            raster += tags.at(x, y) == 0xFE;
        }
    EXPECT_GT(raster, 100000u);
}

// A grey raster (direct 24-bit colour of equal components) at 300 dpi, doubled both ways, starting
// 100 rows down so that it crosses a band boundary: every dot has its source pixel's grey exactly.
TEST(ObjectListE2E, GreyRasterScaledByTwoKeepsItsGreysAcrossBands) {
    constexpr int kPixels = 8, kRows = 40;
    auto value = [](int i, int j) { return 1 + (i * 31 + j * 17) % 250; };
    std::string job = kEsc + "E" + kEsc + "&u600D" + kEsc + "*v6W" + std::string("\x00\x03\x08\x08\x08\x08", 6) + kEsc + "*t300R" +
                      kEsc + "*r" + std::to_string(kPixels) + "S" + kEsc + "*p0x0Y" + kEsc + "*p-100Y" + kEsc + "*r2A";
    for (int j = 0; j < kRows; ++j) {
        job += kEsc + "*b" + std::to_string(3 * kPixels) + "W";
        for (int i = 0; i < kPixels; ++i) job += std::string(3, char(value(i, j)));
    }
    job += kEsc + "*rC\f";
    TempDir dir;
    const auto files = RunStandAlone(dir, job, {"-output-port", "BMP", "-output-color-space", "GRAY"});
    ASSERT_EQ(files.size(), 1u);
    const GreyImage grey = ReadGreyBmp(dir / "out" / files[0]);
    int x0 = grey.width, y0 = grey.height, x1 = -1, y1 = -1;
    for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x)
            if (grey.at(x, y) != 255) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    ASSERT_EQ(x1 - x0 + 1, 2 * kPixels);
    ASSERT_EQ(y1 - y0 + 1, 2 * kRows);
    EXPECT_EQ(y0, 100);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            ASSERT_EQ(grey.at(x, y), value((x - x0) / 2, (y - y0) / 2)) << x << "," << y;
}

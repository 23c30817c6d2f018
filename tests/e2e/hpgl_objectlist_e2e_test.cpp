// HP-GL/2 on object-list pages ("-output-color-space" GRAY): a table of cases, each one page of one
// job drawing one kind of mark. Run under the job host, the image enhancer writes each page's grey
// levels and object tags; the grey page must have the ink of the same job on the monochrome page
// pixel for pixel, and its ink must carry the tags of the objects that the marks become: scan
// runs and rectangles 0xFB, glyphs (label bitmaps, round pen ends) 0xF7 below 80 rows, 0xFD from 80.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/grey_pages.hpp"
#include "support/page_images.hpp"
#include "support/pcl_commands.hpp"
#include "support/run_job.hpp"
#include "support/run_jobhost.hpp"

namespace {

using testsupport::BitImage;
using testsupport::FindInkBox;
using testsupport::GreyImage;
using testsupport::InkBox;
using testsupport::JobRequest;
using testsupport::kEsc;
using testsupport::MakeUev;
using testsupport::PageOutput;
using testsupport::ReadFile;
using testsupport::ReadPgm;
using testsupport::RunJobHost;
using testsupport::RunJobPages;
using testsupport::Show;
using testsupport::TempDir;

const std::string kEtx = "\x03";
const std::string kFontRom = PCL5E_BUILD_DIR "/pcl5e.rom";

constexpr int kRuns = 0xFB, kGlyph = 0xF7, kTallGlyph = 0xFD;

const std::string kTimes12 = "SD1,21,2,1,4,12,5,0,6,0,7,4101;";
const std::string kTimes24 = "SD1,21,2,1,4,24,5,0,6,0,7,4101;";
const std::string kLinePrinter = "SD1,21,2,0,3,16.67,4,8.5,5,0,6,0,7,0;SB1;";
// 5 x 3 pixels without symmetry.
const std::string kRF = "RF1,5,3,1,1,0,0,0,0,0,1,0,1,1,0,0,1,1;";
// An 8 x 8 user pattern, id 7.
const std::string kUserPattern = kEsc + "*c7G" + kEsc + "*c16W" + std::string("\x00\x00\x01\x00\x00\x08\x00\x08", 8) +
                                 "\xF0\x81\x42\x24\x18\x0C\x06\x03";

struct Case {
    const char* name;
    std::string hpgl;         // the page's HP-GL/2, after IN, SP1 and the scaling
    std::set<int> tags;       // of the grey page's ink
    std::string pcl = {};     // PCL before HP-GL/2 is entered
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> kCases = {
        {"thin and wide solid strokes",
         "PA1000,1000;PD3000,1000,3000,3000,1000,3000;PU;PW0;PA4000,1000;PD6000,2500;PU;"
         "PW1.5;LA1,1,2,1;PA500,6000;PD7000,6500,7000,8000;PU;",
         {kRuns}},
        {"dashes",
         "PW0.5;LT2,6;PA1000,1000;PD6000,1000,6000,3000;PU;LT-4,6;PW1.2;PA1000,4000;PD6000,5000;PU;"
         "LT0;PW0.8;PA1000,6000;PD2000,6500,3000,6000;PU;",
         {kRuns}},
        {"round ends and joins",
         "PW1;LA1,4,2,4;PA1000,1000;PD6000,1000,6000,3000;PU;PW5;PA1000,5000;PD5000,5500;PU;",
         {kRuns, kGlyph, kTallGlyph}},
        {"screened round ends", "SV1,50;PW2;LA1,4,2,4;PA1000,1000;PD6000,1000,6000,3000;PU;", {kRuns, kGlyph}},
        {"polygons, rectangles and wedges",
         "PA1000,1000;PM0;PD3000,1000,2000,3000,1000,1000;PM2;FP;PA4000,1000;RA5500,2500;"
         "PA2000,5000;WG800,30,120;FT10,40;PA5000,5000;WG700,0,360;",
         {kRuns}},
        {"hatch and cross-hatch",
         "FT3,80,30;PA1000,1000;RA3000,3000;FT4,100,45;TR0;PA4000,1000;RA6000,3000;TR1;"
         "FT3,250,0;PW0.3;LT2,4;PA1000,4000;RA3000,6000;FT3,60,0;PW0.8;PA4000,4000;RA6000,6000;",
         {kRuns}},
        {"shading, PCL cross-hatch and user pattern",
         "FT10,30;PA1000,1000;RA3000,3000;FT21,4;PA4000,1000;RA6000,3000;FT22,7;PA1000,4000;RA3000,6000;"
         "PA4000,4000;PM0;PD6000,4000,5000,6000,4000,4000;PM2;FP;",
         {kRuns},
         kUserPattern},
        {"raster fill and screened strokes",
         kRF + "FT11,1;PA1000,1000;RA3000,3000;PA4000,1000;PM0;PD6000,1000,5000,3000,4000,1000;PM2;FP;"
               "SV2,1;PW2;PA1000,4000;PD6000,6000;PU;",
         {kRuns}},
        {"raster fill on a turned page", "RO90;" + kRF + "FT11,1;PA1000,1000;RA3000,3000;SV2,1;PW2;PA1000,4000;PD3000,6000;PU;",
         {kRuns}},
        {"user pattern and raster fill on a turned page",
         "RO90;FT22,7;PA1000,1000;RA3000,3000;SV22,7;PW2;LA1,4,2,4;PA4000,1000;PD6000,3000,6000,5000;PU;" + kRF +
             "SV2,1;PA1000,5000;PD3000,7000;PU;",
         {kRuns, kGlyph},
         kUserPattern},
        {"transparency and merge control",
         "PA1000,1000;RA5000,5000;TR0;FT10,30;PA2000,2000;RA6000,6000;TR1;FT10,20;PA500,3000;RA7000,3500;"
         "FT1;MC1,90;PA3000,500;RA3500,7000;MC0;TR0;MC1,102;PA6000,500;RA6500,7000;MC0;",  // MC outlives IN
         {kRuns}},
        {"stick and arc labels",
         "PA1000,1000;SI0.5,0.8;LBStick 123" + kEtx + "PA1000,3000;DI0,1;SL0.3;LBTurned" + kEtx +
             "DI;SL;SD1,21,2,1,4,20,5,0,6,0,7,48;PA3000,7500;LBArc font" + kEtx,
         {kRuns, kGlyph}},  // the strokes of large characters are wide: round ends
        {"bitmap-glyph labels", kTimes12 + "PA1000,1000;LBHbg" + kEtx + kTimes24 + "PA1000,3000;LBHbg" + kEtx,
         {kGlyph, kTallGlyph}},
        {"shaded and turned bitmap-glyph labels",
         kTimes12 + "FT10,30;CF2;PA1000,1000;LBShaded" + kEtx + "FT1;CF;DI0,1;PA3000,1000;LBUp" + kEtx +
             "DI-1,0;PA5000,3000;LBLeft" + kEtx + "DI;" + kRF + "FT11,1;CF2;PA1000,5000;LBRaster" + kEtx,
         {kGlyph}},
        {"outline labels",
         kTimes24 + "SL0.001;PA1000,1000;LBHbg" + kEtx + "SL;CF1;PA1000,3000;LBHbg" + kEtx +
             "CF2;FT10,30;SL0.001;PA1000,5000;LBHbg" + kEtx + "FT3,15,45;PA4000,1000;LBHbg" + kEtx + kRF +
             "FT11,1;PA4000,3000;LBHbg" + kEtx,
         {kRuns}},
        {"doubled bitmap-font labels", kLinePrinter + "PA1000,1000;LBHHH" + kEtx, {kGlyph}},
        {"labels clipped at the window",
         "IW1100,1200,9000,9000;" + kTimes12 + "PA1000,1000;LBHbg" + kEtx + "PA1050,3000;LBHbg" + kEtx +
             kLinePrinter + "PA1013,5000;LBHHH" + kEtx + "PA1040,1100;LBHHH" + kEtx,
         {kGlyph}},
        {"a landscape page",  // the last case: the orientation stays
         "PW1;LA1,4,2,4;PA1000,1000;PD6000,1000,6000,3000;PU;FT10,30;PA1000,4000;RA3000,6000;" + kRF +
             "FT11,1;PA4000,4000;RA6000,6000;" + kTimes12 + "PA1000,7000;LBHbg" + kEtx,
         {kRuns, kGlyph},
         kEsc + "&l1O"},
    };
    return kCases;
}

// A custom page of 100 x 110 mm keeps the pages small; user units of 0 to 8000 across and 0 to 9000
// up fill its frame.
std::string Uev() {
    return MakeUev("<Paper><Size>Custom</Size><Custom><ShortEdge>100</ShortEdge><LongEdge>110</LongEdge></Custom></Paper>");
}

std::string Job() {
    std::string job = kEsc + "E";
    for (const Case& c : Cases()) job += c.pcl + kEsc + "%0BIN;SP1;SC0,8000,0,9000;" + c.hpgl + kEsc + "%0A\f";
    return job;
}

struct GreyPage {
    GreyImage grey, tag;
};

// Runs the job under the job host on grey pages: each page's grey levels and tags.
std::vector<GreyPage> RunGrey(const std::string& job) {
    TempDir dir;
    const auto out = dir / "out";
    std::filesystem::create_directories(out);
    const auto run = RunJobHost(dir, {"--job", dir.Write("job.pcl", job).string()},
                                {"-uev", dir.Write("job.xml", Uev()).string(), "-font", kFontRom,
                                 "-output-color-space", "GRAY", "-output-path", out.string()});
    EXPECT_EQ(run.host.exitStatus, 0) << run.host.err;
    EXPECT_FALSE(std::filesystem::exists(out / "ie_problems.txt")) << ReadFile(out / "ie_problems.txt");
    std::vector<GreyPage> pages;
    for (size_t n = 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "ie_%03zu_", n);
        if (!std::filesystem::exists(out / (std::string(name) + "grey.pgm"))) return pages;
        pages.push_back({ReadPgm(out / (std::string(name) + "grey.pgm")), ReadPgm(out / (std::string(name) + "tag.pgm"))});
    }
}

TEST(HpglObjectListE2E, EveryKindOfMarkHasTheMonochromeInkAndItsObjectTag) {
    const std::string job = Job();
    const auto mono = RunJobPages(JobRequest{job, Uev(), PageOutput::kBmp, {"-font", kFontRom}});
    ASSERT_EQ(mono.process.exitStatus, 0) << mono.process.err;
    ASSERT_EQ(mono.pages.size(), Cases().size());
    const std::vector<GreyPage> greyPages = RunGrey(job);
    ASSERT_EQ(greyPages.size(), Cases().size());

    for (size_t i = 0; i < Cases().size(); ++i) {
        const Case& c = Cases()[i];
        SCOPED_TRACE(c.name);
        const GreyImage& grey = greyPages[i].grey;
        const GreyImage& tag = greyPages[i].tag;
        const BitImage& page = mono.pages[i];
        ASSERT_EQ(grey.width, page.width);
        ASSERT_EQ(grey.height, page.height);
        ASSERT_EQ(tag.pixels.size(), grey.pixels.size());
        const auto box = FindInkBox(page);
        if (!box) {
            ADD_FAILURE() << "the monochrome page is blank";
            continue;
        }
        EXPECT_GT(testsupport::CountInk(page, *box), 500u);

        const BitImage greyInk = testsupport::InkOf(grey);
        const size_t differ = testsupport::CountDifferences(greyInk, page);
        const std::set<int> tags = testsupport::ValuesAt(tag, greyInk);
        const auto greyBox = FindInkBox(greyInk);
        if (!greyBox) {
            ADD_FAILURE() << "the grey page is blank";
            continue;
        }
        EXPECT_EQ(*greyBox, *box) << Show(*greyBox) << " against " << Show(*box);
        EXPECT_EQ(differ, 0u);
        EXPECT_EQ(tags, c.tags);
    }
}

// In the PCL colour mode a pen fills grey pages in its palette grey: a solid fill throughout, a
// shading where the monochrome shading has ink (its tile starting at the page's origin rather
// than at the anchor corner).
TEST(HpglObjectListE2E, PenColoursFillAndShadeInThePensGrey) {
    const std::string marks = "FT10,30;PA1000,1000;RA3000,3000;FT1;PA4000,1000;RA6000,3000;";
    const auto mono = RunJobPages(JobRequest{kEsc + "E" + kEsc + "%0BIN;SP1;SC0,8000,0,9000;" + marks + kEsc + "%0A\f",
                                             Uev(), PageOutput::kBmp, {"-font", kFontRom}});
    ASSERT_EQ(mono.pages.size(), 1u);
    const std::vector<GreyPage> grey =
        RunGrey(kEsc + "E" + kEsc + "%0BIN;PC1,255,0,0;SP1;SC0,8000,0,9000;" + marks + kEsc + "%0A\f");
    ASSERT_EQ(grey.size(), 1u);
    const BitImage& page = mono.pages[0];
    const GreyImage& g = grey[0].grey;
    ASSERT_EQ(g.width, page.width);
    ASSERT_EQ(g.height, page.height);
    constexpr int kRed = 76;
    const auto other = testsupport::FirstPixelNotIn(g, {kRed, 0xFF});
    ASSERT_FALSE(other) << other->x << "," << other->y;

    // The two marks' boxes on the monochrome page: the shading left, the solid fill right.
    const auto all = FindInkBox(page);
    ASSERT_TRUE(all);
    const int middle = (all->x0 + all->x1) / 2;
    BitImage left = page, right = page;
    testsupport::FillBox(right, {0, 0, middle - 1, page.height - 1}, false);
    testsupport::FillBox(left, {middle, 0, page.width - 1, page.height - 1}, false);
    const auto shade = FindInkBox(left), solid = FindInkBox(right);
    ASSERT_TRUE(shade && solid);
    EXPECT_TRUE(testsupport::IsExactlyRectangle(right, *solid));
    for (int y = solid->y0; y <= solid->y1; ++y)
        for (int x = solid->x0; x <= solid->x1; ++x) ASSERT_EQ(g.at(x, y), kRed) << x << "," << y;

    // Inside the shaded square the grey page is the monochrome one at some phase of the 32-pixel tile.
    auto samePhase = [&](int dx, int dy) {
        for (int y = shade->y0 + 32; y <= shade->y1 - 32; ++y)
            for (int x = shade->x0 + 32; x <= shade->x1 - 32; ++x)
                if ((g.at(x, y) == kRed) != page.at(x + dx, y + dy)) return false;
        return true;
    };
    bool found = false;
    for (int dy = 0; dy < 32 && !found; ++dy)
        for (int dx = 0; dx < 32 && !found; ++dx) found = samePhase(dx, dy);
    EXPECT_TRUE(found);
}

// The clipped window's maximum is one past its last pixel on both paths: marks reaching past the
// input window (IW1000,1000,3000,4000 on Letter ends at page x 1822.16) stop at column 1822, and
// those reaching past the picture frame at its last column, with the same pixels on both paths.
TEST(HpglObjectListE2E, MarksStopAtTheWindowsLastPixelOnBothPaths) {
    const std::string window = "IN;SP1;IW1000,1000,3000,4000;";
    struct Case {
        const char* what;
        std::string plot;
        int lastColumn;
    };
    const Case kCases[] = {
        {"a rectangle", window + "PA0,0;RA8128,10160;", 1822},
        {"a polygon", window + "PA0,0;PM0;PD8128,0,0,10160,0,0;PM2;FP;", 1822},
        {"wide strokes", window + "PW2;PA0,0;PD8128,10160;PU;PA0,10160;PD8128,0;PU;", 1822},
        {"thin lines", window + "PW0;PA0,2500;PD8128,2500;PU;PA2000,0;PD2000,10160;PU;", 1822},
        {"the picture frame", "IN;SP1;PA0,0;RA20000,20000;", 4850},
    };
    std::vector<std::string> plots;
    for (const Case& c : kCases) plots.push_back(c.plot);
    const auto mono = testsupport::PlotPages(plots);
    const auto grey = testsupport::PlotPages(plots, {"-output-color-space", "GRAY"});
    ASSERT_EQ(mono.size(), std::size(kCases));
    ASSERT_EQ(grey.size(), std::size(kCases));
    const auto window0 = FindInkBox(mono[0]);
    ASSERT_TRUE(window0);
    for (size_t k = 0; k < std::size(kCases); ++k) {
        const auto box = FindInkBox(mono[k]);
        ASSERT_TRUE(box) << kCases[k].what;
        EXPECT_EQ(box->x1, kCases[k].lastColumn) << kCases[k].what;
        if (k < 4) {  // inside the window's rows too
            EXPECT_GE(box->y0, window0->y0) << kCases[k].what;
            EXPECT_LE(box->y1, window0->y1) << kCases[k].what;
        }
        EXPECT_TRUE(testsupport::SamePage(grey[k], mono[k])) << kCases[k].what;
    }
}

}  // namespace

// Whole pages, end to end: a PCL job runs through the real program, stand-alone into BMP files or
// under the job host into shared-memory planes announced by "ripSendPage"; the pages are read back
// and checked pixel by pixel where the page model fixes the pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/page_images.hpp"
#include "support/pcl_commands.hpp"
#include "support/run_job.hpp"

namespace {

using testsupport::FindInkBox;
using testsupport::InkBox;
using testsupport::IsExactlyRectangle;
using testsupport::JobPages;
using testsupport::JobRequest;
using testsupport::kEsc;
using testsupport::MakeUev;
using testsupport::MoveTo;
using testsupport::PageOutput;
using testsupport::Rect;
using testsupport::RunJobPages;
using testsupport::XmlValue;

// One row of the field table below: a setting, given as configuration XML or as program arguments,
// and the texts the page message must then carry. The test runs one job for each row, so rows
// don't influence each other, and empty members mean that the row adds nothing of that kind.
struct MessageCase {
    const char* what;
    // This goes in as the first argument of MakeUev and job as the second. The collated-copies row
    // needs both, since the copy count belongs to one part of the configuration and the collate
    // flag to the other.
    std::string common;  // job configuration under RIPConfig/Common
    std::string job;     // job configuration under JobConfig
    // Command-line arguments for settings that the rows don't express through the configuration,
    // such as the band height or the output colour space.
    std::vector<std::string> args;
    // Only the paths listed here are compared, so a row makes no statement about the rest of its
    // message. A path is given from the message's top level, with slashes between nested elements.
    std::vector<std::pair<std::string, std::string>> fields;  // path, text
};

// Each row sends the same one-page job with a different setting, then looks up the expected fields
// by path in the single page message that results.
TEST(PageE2E, SendPageMessageFieldByField) {
    // The sizes depend on one another and must be changed together. The printable width of 4900
    // dots is padded by 28 to 4928, a multiple of 32; 50 bands of 128 lines make 6400 lines, with
    // no padding at the bottom. One plane at 1 bit per dot is then 4928 / 8 * 6400 = 616 * 6400 =
    // 3942400 bytes.
    const std::vector<std::pair<std::string, std::string>> kMonoLetter = {
        {"pageNumber", "1"},
        {"elapsedTime", "100"},
        {"usedDatablock/datablockSize", "3942400"},
        {"paperInfo/paperType", "Off"},
        {"paperInfo/paperDestination", "DEST_BIN_AUTO"},
        {"paperInfo/paperSize", "Letter"},
        {"paperInfo/paperSource", "Auto"},
        {"paperInfo/feedOrientation", "ShortEdge"},
        {"copies", "1"},
        {"duplex", "Simplex"},
        {"duplexSide", "Front"},
        {"autoContinue", "true"},
        {"tonerSave", "false"},
        {"imageEnhance", "Normal"},
        {"imageDescription/imageOrientation", "0-row-top/0-col-left"},
        {"imageDescription/imageColorSpace", "cmyk"},
        {"imageDescription/imageNumOfComponents", "1"},
        {"imageDescription/imageIsColor", "false"},
        {"imageDescription/imageCompression", "compressionNone"},
        {"imageDescription/imageWhitePoint", "0"},
        {"imageDescription/imageBlackPoint", "255"},
        {"imageDescription/componentDescription/componentType", "black"},
        {"imageDescription/componentDescription/componentDatablock", "1"},
        {"imageDescription/componentDescription/componentStartAddress", "0"},
        {"imageDescription/componentDescription/componentNumberOfBytes", "3942400"},
        {"imageDescription/componentDescription/componentCompression", "compressionNone"},
        {"imageDescription/componentDescription/componentBitsPerSample", "1"},
        {"imageDescription/componentDescription/componentXres", "600"},
        {"imageDescription/componentDescription/componentYres", "600"},
        {"imageDescription/componentDescription/componentPadding/xStart", "0"},
        {"imageDescription/componentDescription/componentPadding/xEnd", "28"},
        {"imageDescription/componentDescription/componentPadding/yStart", "0"},
        {"imageDescription/componentDescription/componentPadding/yEnd", "0"},
        {"imageDescription/componentDescription/totalNumOfBand", "50"},
        {"imageDescription/imageWidth", "4928"},
        {"imageDescription/imageLength", "6400"},
    };
    // The first row checks the full list, the others mainly the fields their setting bears on.
    // Paper rows follow the same arithmetic as Letter: A4 has 4768 - 8 = 4760 dots across and 54 *
    // 128 - 98 = 6814 lines, and its block is 596 * 6912 = 4119552 bytes. Custom sizes are
    // configured in millimetres but reported in tenths, so 100 becomes 1000. With collation the
    // message asks for one copy, not three.
    const MessageCase kCases[] = {
        {"mono Letter", "", "", {}, kMonoLetter},
        {"A4",
         "<Paper><Size>A4</Size></Paper>",
         "",
         {},
         {{"paperInfo/paperSize", "A4"},
          {"usedDatablock/datablockSize", "4119552"},
          {"imageDescription/componentDescription/componentPadding/xEnd", "8"},
          {"imageDescription/componentDescription/componentPadding/yEnd", "98"},
          {"imageDescription/componentDescription/totalNumOfBand", "54"},
          {"imageDescription/imageWidth", "4768"},
          {"imageDescription/imageLength", "6912"}}},
        {"Legal",
         "<Paper><Size>Legal</Size></Paper>",
         "",
         {},
         {{"paperInfo/paperSize", "Legal"},
          {"usedDatablock/datablockSize", "5125120"},
          {"imageDescription/componentDescription/componentPadding/xEnd", "28"},
          {"imageDescription/componentDescription/componentPadding/yEnd", "120"},
          {"imageDescription/componentDescription/totalNumOfBand", "65"},
          {"imageDescription/imageLength", "8320"}}},
        {"custom 100 x 200 mm",
         "<Paper><Size>Custom</Size><Custom><ShortEdge>100</ShortEdge><LongEdge>200</LongEdge></Custom></"
         "Paper>",
         "",
         {},
         {{"paperInfo/paperSize", "Custom"},
          {"paperInfo/customPaperSize/customShort", "1000"},
          {"paperInfo/customPaperSize/customLong", "2000"},
          {"usedDatablock/datablockSize", "1253376"},
          {"imageDescription/componentDescription/componentPadding/xEnd", "14"},
          {"imageDescription/componentDescription/componentPadding/yEnd", "84"},
          {"imageDescription/componentDescription/totalNumOfBand", "36"},
          {"imageDescription/imageWidth", "2176"},
          {"imageDescription/imageLength", "4608"}}},
        {"bands of 64 lines",
         "",
         "",
         {"-band", "64"},
         {{"imageDescription/componentDescription/bands/lineCount", "64"},
          {"imageDescription/componentDescription/bands/bandDescription/index", "0"},
          {"imageDescription/componentDescription/bands/bandDescription/size", "39424"},
          {"imageDescription/componentDescription/bands/bandDescription/offset", "0"},
          {"imageDescription/componentDescription/bands/bandDescription/compression", "compressionNone"}}},
        {"three copies", "<Copies>3</Copies>", "", {}, {{"copies", "3"}}},
        {"three collated copies", "<Copies>3</Copies>", "<Collate>true</Collate>", {}, {{"copies", "1"}}},
        {"landscape",
         "<Orientation>Landscape</Orientation>",
         "",
         {},
         {{"imageDescription/imageOrientation", "0-row-right/0-col-top"}}},
        {"duplex long edge",
         "<Duplex>LongEdge</Duplex>",
         "",
         {},
         {{"duplex", "LongEdge"}, {"duplexSide", "Front"}}},
        {"duplex reversed short edge",
         "<Duplex>Reverse_ShortEdge</Duplex>",
         "",
         {},
         {{"duplex", "ShortEdge"}, {"duplexSide", "ReverseFront"}}},
        {"CMYK: a colour page of four planes",
         "",
         "",
         {"-output-color-space", "CMYK"},
         {{"imageDescription/imageNumOfComponents", "4"},
          {"imageDescription/imageIsColor", "true"},
          {"imageDescription/componentDescription/componentType", "cyan"},
          {"imageDescription/componentDescription/componentNumberOfBytes", "3942400"}}},
        {"output bin and media",
         "<Destination>DEST_BIN_2ND</Destination><Paper><Type>Thick</Type></Paper>",
         "",
         {},
         {{"paperInfo/paperDestination", "DEST_BIN_2ND"}, {"paperInfo/paperType", "Thick"}}},
    };
    for (const MessageCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // The small rectangle puts ink on the page and the form feed ejects it, so the job yields
        // exactly one page whatever the row's settings are.
        JobRequest request{.pcl = kEsc + "E" + Rect(10, 10) + "\f",
                           .uev = MakeUev(c.common, c.job),
                           .output = PageOutput::kHost,
                           .extraArgs = c.args};
        const JobPages job = RunJobPages(request);
        // A failed ASSERT leaves the whole test function, not just this turn of the loop, so the
        // remaining rows are not run. The exit status comes first because its failure output
        // carries the program's error text.
        ASSERT_EQ(job.process.exitStatus, 0) << job.process.err;
        // Must hold before the message is indexed below; an empty vector would otherwise be read
        // out of bounds.
        ASSERT_EQ(job.pageMessages.size(), 1u) << job.process.err;
        const std::string& message = job.pageMessages[0];
        // EXPECT lets the loop go on, so one run reports every field of the row that differs, each
        // labelled with its path.
        for (const auto& [path, text] : c.fields) EXPECT_EQ(XmlValue(message, path), text) << path;
    }
}

// The field table looks at the first band only; here the whole list is walked, to show that bands
// follow one another without gaps or overlaps and that there are enough of them for the plane.
TEST(PageE2E, BandListCoversThePlaneAtConsecutiveOffsets) {
    JobRequest request{.pcl = Rect(10, 10) + "\f", .output = PageOutput::kHost, .extraArgs = {"-band", "64"}};
    const JobPages job = RunJobPages(request);
    ASSERT_EQ(job.pageMessages.size(), 1u) << job.process.err;
    const std::string& m = job.pageMessages[0];
    size_t count = 0, at = 0;
    // Each turn finds the next opening tag from position at onward, and the loop ends when none is
    // left.
    while ((at = m.find("<bandDescription>", at)) != std::string::npos) {
        // The piece stops just before the closing tag, which is why the tag is appended again
        // below: XmlValue then gets one complete element and can't pick up the offset of another
        // band.
        const std::string band = m.substr(at, m.find("</bandDescription>", at) - at);
        // A band of 64 lines takes 616 * 64 = 39424 bytes. The count is still that of the bands
        // already seen, so the first band is expected at 0, the second at 39424 and the third at
        // 78848.
        EXPECT_EQ(XmlValue(band + "</bandDescription>", "bandDescription/offset"),
                  std::to_string(count * 39424));
        ++count;
        // Steps past the start of the tag just handled; without it the next search would find the
        // same tag for ever.
        ++at;
    }
    // Also guards against a loop that never ran: with no band elements at all, the offset checks
    // above would pass unnoticed.
    EXPECT_EQ(count, 100u);  // 6400 lines in bands of 64
}

// Three pages are the fewest that show both the change to the back and the return to the front on
// the next sheet. The reversed setting alters only the side names; the binding edge is still
// reported as plain LongEdge.
TEST(PageE2E, DuplexSidesAlternateAcrossPages) {
    JobRequest request{.pcl = Rect(10, 10) + "\f" + Rect(10, 10) + "\f" + Rect(10, 10) + "\f",
                       .uev = MakeUev("<Duplex>Reverse_LongEdge</Duplex>"),
                       .output = PageOutput::kHost};
    const JobPages job = RunJobPages(request);
    ASSERT_EQ(job.pageMessages.size(), 3u) << job.process.err;
    const char* kSides[] = {"ReverseFront", "ReverseBack", "ReverseFront"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(XmlValue(job.pageMessages[i], "duplex"), "LongEdge");
        EXPECT_EQ(XmlValue(job.pageMessages[i], "duplexSide"), kSides[i]);
    }
}

// Runs the same PCL twice, with and without blank-page skipping, and compares the page messages
// with the totals in the end-of-job message.
TEST(PageE2E, MultiPageJobNumbersItsPagesAndCountsSkippedBlankPages) {
    // Page 1 marked, a blank page skipped, page 2 marked, and the pending page 3 printed at the end.
    const std::string pcl = Rect(10, 10) + "\f\f" + Rect(10, 10) + "\f" + Rect(10, 10);
    JobRequest request{
        .pcl = pcl, .uev = MakeUev("<SkipBlankPage>true</SkipBlankPage>"), .output = PageOutput::kHost};
    const JobPages job = RunJobPages(request);
    ASSERT_EQ(job.pageMessages.size(), 3u) << job.process.err;
    // The numbers must run 1, 2, 3 without a hole: a skipped blank page uses up no page number and
    // appears only in the skip count.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(XmlValue(job.pageMessages[i], "pageNumber"), std::to_string(i + 1));
    EXPECT_EQ(XmlValue(job.endOfJob, "totalPages"), "3");
    EXPECT_EQ(XmlValue(job.endOfJob, "skipPages"), "1");
    EXPECT_EQ(XmlValue(job.endOfJob, "reason"), "Normal");

    // Without the setting the blank page is printed.
    request.uev = MakeUev();
    // The request is reused with only its configuration replaced, so the difference of one page,
    // four against three, comes from the setting alone.
    const JobPages all = RunJobPages(request);
    EXPECT_EQ(all.pageMessages.size(), 4u);
    EXPECT_EQ(XmlValue(all.endOfJob, "skipPages"), "0");
}

// Covers the file side of a stand-alone job: one file for each page, a three-digit number counted
// from 1, and the padded Letter size of 4928 x 6400 in the image itself.
TEST(PageE2E, StandAlonePagesAreNumberedBmpFiles) {
    JobRequest request{.pcl = Rect(10, 10) + "\f" + Rect(10, 10) + "\f"};
    const JobPages job = RunJobPages(request);
    ASSERT_EQ(job.process.exitStatus, 0) << job.process.err;
    ASSERT_EQ(job.files.size(), 2u);
    EXPECT_EQ(job.files[0].filename(), "page_001.bmp");
    EXPECT_EQ(job.files[1].filename(), "page_002.bmp");
    EXPECT_EQ(job.pages[0].width, 4928);
    EXPECT_EQ(job.pages[0].height, 6400);
}

// Page-size codes whose papers have no rows in the paper images keep their paper code: the page
// message names it and the page has that paper's size, and marks on it print.
TEST(PageE2E, PaperCodesWithoutImageRowsKeepTheirNamesAndSizes) {
    // Width and length are kept as strings because they are compared with message text. Name and
    // size need separate checks: code 17 has the size of Letter under another name, and code 72
    // has the name Letter with a much smaller page.
    const struct {
        int pclCode;
        const char* name;
        const char* width;
        const char* length;
    } cases[] = {
        {120, "C4", "5216", "7552"},     // paper 46
        {17, "16K", "4928", "6400"},     // paper 48, measured as Letter by the platform
        {72, "Letter", "3296", "4608"},  // paper 20, named Letter by the host's table
    };
    for (const auto& c : cases) {
        const std::string pcl =
            kEsc + "E" + kEsc + "&l" + std::to_string(c.pclCode) + "A" + Rect(100, 100) + "\f";
        // The size command comes before the rectangle, so the mark is made on the page of the new
        // size.
        const JobPages job = RunJobPages({.pcl = pcl, .output = PageOutput::kHost});
        ASSERT_EQ(job.pageMessages.size(), 1u) << c.pclCode << job.process.err;
        EXPECT_EQ(XmlValue(job.pageMessages[0], "paperInfo/paperSize"), c.name) << c.pclCode;
        EXPECT_EQ(XmlValue(job.pageMessages[0], "imageDescription/imageWidth"), c.width) << c.pclCode;
        EXPECT_EQ(XmlValue(job.pageMessages[0], "imageDescription/imageLength"), c.length) << c.pclCode;
        ASSERT_EQ(job.pages.size(), 1u);
        // Any ink will do here. The exact place of marks is left to the tests that work on Letter
        // pages.
        EXPECT_TRUE(FindInkBox(job.pages[0]).has_value()) << c.pclCode;
    }
}

// A custom page of 480 mm needs 88 bands; a bar down the whole page reaches its last band.
TEST(PageE2E, LongCustomPagePrintsDownToItsBottomEdge) {
    const std::string uev = MakeUev(
        "<Paper><Size>Custom</Size><Custom><ShortEdge>200</ShortEdge><LongEdge>480</LongEdge></Custom></"
        "Paper>");
    // The bar is 6000 PCL units, or 12000 dots, tall, which is more than the 11138 printable rows.
    // It therefore has to be cut off at the bottom edge, and its last row shows where that edge
    // lies.
    const std::string pcl = kEsc + "E" + MoveTo(100, 0) + kEsc + "*c10a6000b0P\f";
    for (const PageOutput output : {PageOutput::kBmp, PageOutput::kHost}) {
        const JobPages job = RunJobPages({.pcl = pcl, .uev = uev, .output = output});
        ASSERT_EQ(job.pages.size(), 1u) << job.process.err;
        // Page messages are looked at only for the run under the job host; the stand-alone run is
        // judged by its image.
        if (output == PageOutput::kHost) {
            EXPECT_EQ(XmlValue(job.pageMessages[0], "imageDescription/componentDescription/totalNumOfBand"),
                      "88");
        }
        const auto box = FindInkBox(job.pages[0]);
        ASSERT_TRUE(box.has_value());
        // The printable area is 11338 - 200 dots tall: its last row lies in band 87.
        EXPECT_EQ(box->y1, 11338 - 200 - 1);
        // The image is as tall as its bands, 11264 rows, and so includes the padding below the
        // last printable row.
        EXPECT_EQ(job.pages[0].height, 88 * 128);
    }
}

// Without "-output-path" the pages land beside the print file, named by its path; with it, in the
// output folder, named by the print file's base name.
TEST(PageE2E, PageFilesLandBesideTheJobUnlessAnOutputFolderIsGiven) {
    testsupport::TempDir dir;
    const auto job = dir.Write("job.pcl", Rect(10, 10) + "\f");
    // The folder is created before either run, so it is there when the second case names it.
    std::filesystem::create_directories(dir / "out");
    const std::vector<std::string> common = {"-input-port", "FILE",        job.string(),       "-output-port",
                                             "BMP",         "-store-path", dir.path().string()};
    // The extra arguments are appended to the common ones, and page is the one file that must then
    // exist.
    struct {
        std::vector<std::string> extra;
        std::filesystem::path page;
    } cases[] = {
        {{}, dir / "job.pcl_001.bmp"},
        {{"-output-path", (dir / "out").string()}, dir / "out" / "job.pcl_001.bmp"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = common;
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto run = testsupport::RunPcl5e(args);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_TRUE(std::filesystem::exists(c.page)) << c.page;
        // Searches the whole tree, subfolders included, so a second page file in the other
        // location would be noticed. The extension keeps the print file itself, job.pcl, out of
        // the count.
        const size_t pages =
            size_t(std::count_if(std::filesystem::recursive_directory_iterator(dir.path()), {},
                                 [](const auto& e) { return e.path().extension() == ".bmp"; }));
        EXPECT_EQ(pages, 1u) << c.page;
        // Clears the page for the next case, which uses the same directory; if it stayed, that
        // case would count two files.
        std::filesystem::remove(c.page);
    }
}

// The error must reach the user in two ways, as exit status 1 and as a message naming the full
// path of the page file, and no page may be left over.
TEST(PageE2E, AnOutputFolderThatCannotBeWrittenEndsTheJobWithAnError) {
    JobRequest request{.pcl = Rect(10, 10) + "\f", .extraArgs = {"-output-path", "/nonexistent/folder"}};
    const JobPages job = RunJobPages(request);
    EXPECT_EQ(job.process.exitStatus, 1);
    EXPECT_NE(job.process.err.find("page file /nonexistent/folder/page_001.bmp cannot be opened"),
              std::string::npos)
        << job.process.err;
    EXPECT_TRUE(job.files.empty());
}

}  // namespace

namespace {

// One page of a job, stand-alone or under the job host.
JobPages RunOn(PageOutput output, const std::string& pcl, const std::string& uev = "") {
    // An empty string stands for the default configuration, so callers that don't care about
    // settings can leave the argument out.
    JobRequest request{.pcl = pcl, .uev = uev.empty() ? MakeUev() : uev, .output = output};
    return RunJobPages(request);
}

// The same PCL must give the same pixels through both output paths. The trace text tells which of
// the two failed.
TEST(PageE2E, FirstRealPageBothWays) {
    // ESC * p 300 x 400 Y: (7200, 9600 below the top margin of 3600) units, dots (600, 1100) on a
    // logical page whose corner lies at (50, -100); the square is 300 PCL units = 600 dots wide.
    const std::string pcl = kEsc + "E" + MoveTo(300, 400) + kEsc + "*c300a300b0P\f";
    for (PageOutput output : {PageOutput::kBmp, PageOutput::kHost}) {
        SCOPED_TRACE(output == PageOutput::kBmp ? "stand-alone BMP" : "job host PBM");
        const JobPages job = RunOn(output, pcl);
        ASSERT_EQ(job.process.exitStatus, 0) << job.process.err;
        ASSERT_EQ(job.pages.size(), 1u);
        EXPECT_EQ(job.pages[0].width, 4928);
        EXPECT_EQ(job.pages[0].height, 6400);
        // Corners are inclusive: the left column is 50 + 600 = 650 and the top row -100 + 1100 =
        // 1000, so 600 dots end at 650 + 599 = 1249 and 1000 + 599 = 1599.
        EXPECT_TRUE(IsExactlyRectangle(job.pages[0], {650, 1000, 1249, 1599}));
    }
}

// Shared by the placement tests below, which differ in what they append to pcl: a small square, a
// large one, or only a form feed when the rows draw their own rectangle.
struct RectCase {
    const char* what;
    std::string pcl;  // before the rectangle of 10 x 10 PCL units (20 x 20 dots)
    // First column, first row, last column, last row, all inclusive, in image dots; a 20-dot
    // square at column 50 therefore ends at 69.
    InkBox box;
    // Counted from 0, and so always less than pages, the total the job must give. The defaults
    // suit jobs that stay on one page.
    size_t page = 0;  // the page the rectangle is on
    size_t pages = 1;
};

// Each job places a small square at the cursor; its exact place shows where the cursor went.
TEST(PageE2E, CursorMovesSeenThroughRectanglesAtTheCursor) {
    // Rows are worked out at 12 units to the dot and rounded. The first baseline is 4443 / 12 =
    // 370.25, row 370, less the 100 dots above the paper: 270. Three feeds add 3375 units: 7818 /
    // 12 = 651.5 rounds up to 652, giving 552. After 63 feeds it is 75318 / 12 = 6276.5, giving
    // 6177. Horizontally, 12 characters-per-120ths spacing is 60 dots, so column 8 is at 50 + 480
    // = 530.
    const std::string lf3 = "\n\n\n";
    // The first baseline: top margin 3600 + three quarters of the VMI 1125 = 4443 units.
    const RectCase kCases[] = {
        {"power-up position: left margin, first baseline", "", {50, 270, 69, 289}},
        {"three line feeds of 1125 units", lf3, {50, 552, 69, 571}},
        {"63 line feeds stay above the text bottom", std::string(63, '\n'), {50, 6177, 69, 6196}},
        {"the 64th passes it: the next page at the first baseline",
         std::string(64, '\n'),
         {50, 270, 69, 289},
         1,
         2},
        {"tab to column 8 at 10 characters per inch", kEsc + "&k12H\t", {530, 270, 549, 289}},
        {"tab from column 9 to 16", kEsc + "&k12H" + kEsc + "&a9C\t", {50 + 960, 270, 50 + 979, 289}},
        {"relative moves",
         MoveTo(100, 100) + kEsc + "*p+50x-20Y",
         {50 + 300, -100 + 300 + 160, 50 + 319, -100 + 479}},
        {"moves are held to the logical page", kEsc + "*p99999X" + kEsc + "*p-10X", {4830, 270, 4849, 289}},
        {"moves left of the page stop at 0", kEsc + "&a-100H", {50, 270, 69, 289}},
        {"decipoints", kEsc + "&a720h720V", {50 + 600, -100 + 300 + 600, 50 + 619, -100 + 919}},
        {"push and pop",
         MoveTo(300, 300) + kEsc + "&f0S" + MoveTo(1000, 1000) + kEsc + "&f1S",
         {650, 800, 669, 819}},
        {"pop after a page eject restores the position on the new page",
         MoveTo(300, 300) + kEsc + "&f0S\f" + kEsc + "&f1S",
         {650, 800, 669, 819},
         1,
         2},
    };
    for (const RectCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const JobPages job = RunOn(PageOutput::kBmp, kEsc + "E" + c.pcl + Rect(10, 10) + "\f");
        ASSERT_EQ(job.process.exitStatus, 0) << job.process.err;
        // Checks the page count before c.page is used as an index, and also catches a move that
        // ejects a page it shouldn't, or fails to eject one.
        ASSERT_EQ(job.pages.size(), c.pages);
        // The whole page is compared, so a stray mark elsewhere fails too. On failure the ink box
        // shows where the square really went; an empty page prints a default box instead of
        // dereferencing nothing.
        EXPECT_TRUE(IsExactlyRectangle(job.pages[c.page], c.box))
            << "ink box " << testing::PrintToString(FindInkBox(job.pages[c.page]).value_or(InkBox{}));
    }
}

// A 600-dot square at (1200, 1200) dots of the print-direction frame, in every orientation and
// print direction: it lands where the page turns it.
TEST(PageE2E, OrientationsAndPrintDirectionsTurnThePage) {
    // The form feed is part of this string, so the loop adds none. In portrait the 300-dot top
    // margin is added to the move: column 50 + 1200 = 1250, row -100 + 300 + 1200 = 1400. That is
    // why 1500 appears in the turned boxes wherever the top margin applies.
    const std::string square = MoveTo(600, 600) + kEsc + "*c300a300b0P\f";
    const RectCase kCases[] = {
        {"portrait", kEsc + "&l0O", {1250, 1400, 1849, 1999}},
        // Landscape: the logical page (6360 x 5100 at -100, 20) runs up the paper.
        {"landscape", kEsc + "&l1O", {1400, 20 + 6360 - 1 - 1200 - 599, 1999, 20 + 6360 - 1 - 1200}},
        {"reverse portrait",
         kEsc + "&l2O",
         {50 + 4799 - 1200 - 599, -100 + 6599 - 1500 - 599, 50 + 4799 - 1200, -100 + 6599 - 1500}},
        {"reverse landscape",
         kEsc + "&l3O",
         {-100 + 5099 - 1500 - 599, 20 + 1200, -100 + 5099 - 1500, 20 + 1799}},
        // Print directions on the portrait page: the margins turn with the text (top margin 0
        // for 90 and 270, 3600 units for 180).
        {"direction 90",
         kEsc + "&a90P",
         {50 + 1200, -100 + 6599 - 1200 - 599, 50 + 1799, -100 + 6599 - 1200}},
        {"direction 180",
         kEsc + "&a180P",
         {50 + 4799 - 1200 - 599, -100 + 6599 - 1500 - 599, 50 + 4799 - 1200, -100 + 6599 - 1500}},
        {"direction 270",
         kEsc + "&a270P",
         {50 + 4799 - 1200 - 599, -100 + 1200, 50 + 4799 - 1200, -100 + 1799}},
    };
    for (const RectCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // The orientation or direction command has to precede the square, as the move and the fill
        // are then both carried out in the turned frame.
        const JobPages job = RunOn(PageOutput::kBmp, kEsc + "E" + c.pcl + square);
        ASSERT_EQ(job.process.exitStatus, 0) << job.process.err;
        ASSERT_EQ(job.pages.size(), 1u);
        EXPECT_TRUE(IsExactlyRectangle(job.pages[0], c.box))
            << "ink box " << testing::PrintToString(FindInkBox(job.pages[0]).value_or(InkBox{}));
    }
}

TEST(PageE2E, RectanglesAreClippedAtThePrintableArea) {
    // From the top of the logical page (100 dots above the paper) a 300-dot-high rectangle keeps
    // its 200 visible rows; a rectangle running off the right keeps what the page holds.
    const RectCase kCases[] = {
        {"above the paper", kEsc + "*p-99999Y" + kEsc + "*c10a150b0P", {50, 0, 69, 199}},
        {"off the right edge", kEsc + "*p2350x0Y" + kEsc + "*c100a10b0P", {4750, 200, 4849, 219}},
    };
    // The rows hold their own rectangles here. In the first, 300 rows from -100 to 199 keep rows 0
    // to 199. In the second, 200 columns from 50 + 4700 = 4750 would end at 4949 but stop at 4849,
    // the last column of the 4800-dot logical page.
    for (const RectCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const JobPages job = RunOn(PageOutput::kBmp, kEsc + "E" + c.pcl + "\f");
        ASSERT_EQ(job.pages.size(), 1u) << job.process.err;
        const auto ink = FindInkBox(job.pages[0]);
        // The box may only be dereferenced once ink is known to exist; a rectangle clipped away
        // entirely ends the test here.
        ASSERT_TRUE(ink.has_value());
        EXPECT_EQ(*ink, c.box);
    }
}

TEST(PageE2E, AWhiteRectangleErases) {
    // A 200-dot black square at the first baseline, its top-left quarter filled white again.
    const JobPages job = RunOn(PageOutput::kBmp, kEsc + "E" + kEsc + "*c100a100b0P" + kEsc + "*c50a50b1P\f");
    ASSERT_EQ(job.pages.size(), 1u) << job.process.err;
    // The outline stays that of the full square, since the three quarters left still touch all
    // four sides. The box alone therefore can't show the erasure, and the ink has to be counted as
    // well.
    EXPECT_EQ(FindInkBox(job.pages[0]), (InkBox{50, 270, 249, 469}));
    // 40000 dots less the 10000 erased leaves 30000. Together with the empty quarter checked next,
    // this means that the other three quarters are still solid.
    EXPECT_EQ(testsupport::CountInk(job.pages[0], {50, 270, 249, 469}), 200u * 200 - 100 * 100);
    EXPECT_EQ(testsupport::CountInk(job.pages[0], {50, 270, 149, 369}), 0u);
}

}  // namespace

namespace {

// The paper command alone carries no dimensions; they come from the picture frame sent straight
// after it, and the page message must report the resulting custom size.
TEST(PageE2E, CustomPageSizeFromThePictureFrameThatFollows) {
    // ESC & l 101 A followed by the picture frame 5760 x 7920 decipoints: a portrait custom page
    // of 215 x 291 mm, 5078 x 6874 dots.
    const std::string pcl = kEsc + "E" + kEsc + "&l101A" + kEsc + "*c5760x7920Y" + Rect(10, 10) + "\f";
    JobRequest request{.pcl = pcl, .output = PageOutput::kHost};
    const JobPages job = RunJobPages(request);
    ASSERT_EQ(job.pageMessages.size(), 1u) << job.process.err;
    const std::string& m = job.pageMessages[0];
    EXPECT_EQ(XmlValue(m, "paperInfo/paperSize"), "Custom");
    EXPECT_EQ(XmlValue(m, "paperInfo/customPaperSize/customShort"), "2150");
    EXPECT_EQ(XmlValue(m, "paperInfo/customPaperSize/customLong"), "2910");
    // Width and padding fit the 5078 dots of the page: less 200 that is 4878, and 18 more make
    // 4896, a multiple of 32. In the length, 6874 - 200 = 6674 lines and 110 of padding make 6784,
    // or 53 bands of 128.
    EXPECT_EQ(XmlValue(m, "imageDescription/imageWidth"), "4896");
    EXPECT_EQ(XmlValue(m, "imageDescription/componentDescription/componentPadding/xEnd"), "18");
    EXPECT_EQ(XmlValue(m, "imageDescription/imageLength"), "6784");
    EXPECT_EQ(XmlValue(m, "imageDescription/componentDescription/componentPadding/yEnd"), "110");
    ASSERT_EQ(job.pages.size(), 1u);
    // The same place as the power-up position on Letter, so the custom size moves neither the left
    // margin nor the first baseline.
    EXPECT_TRUE(IsExactlyRectangle(job.pages[0], {50, 270, 69, 289}));
}

}  // namespace

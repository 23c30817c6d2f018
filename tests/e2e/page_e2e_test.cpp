// Whole pages, end to end: a PCL job runs through the real program, stand-alone into BMP files or
// under the job host into shared-memory planes announced by "ripSendPage"; the pages are read back
// and checked pixel by pixel where the page model fixes the pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/page_images.hpp"

namespace {

using testsupport::FindInkBox;
using testsupport::InkBox;
using testsupport::IsExactlyRectangle;
using testsupport::JobPages;
using testsupport::JobSpec;
using testsupport::MakeUev;
using testsupport::PageOutput;
using testsupport::RunJobPages;
using testsupport::XmlValue;

const std::string kEsc = "\x1b";

// A rectangle of w x h dots (PCL units at 300 per inch: 2 dots each) filled black at the cursor.
std::string Rect(int wUnits, int hUnits) {
    return kEsc + "*c" + std::to_string(wUnits) + "a" + std::to_string(hUnits) + "b0P";
}
std::string MoveTo(int xUnits, int yUnits) {
    return kEsc + "*p" + std::to_string(xUnits) + "x" + std::to_string(yUnits) + "Y";
}

struct MessageCase {
    const char* what;
    std::string common;   // job configuration under RIPConfig/Common
    std::string job;      // job configuration under JobConfig
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> fields;   // path, text
};

TEST(PageE2E, SendPageMessageFieldByField) {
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
         "<Paper><Size>Custom</Size><Custom><ShortEdge>100</ShortEdge><LongEdge>200</LongEdge></Custom></Paper>",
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
        {"landscape", "<Orientation>Landscape</Orientation>", "", {},
         {{"imageDescription/imageOrientation", "0-row-right/0-col-top"}}},
        {"duplex long edge", "<Duplex>LongEdge</Duplex>", "", {}, {{"duplex", "LongEdge"}, {"duplexSide", "Front"}}},
        {"duplex reversed short edge", "<Duplex>Reverse_ShortEdge</Duplex>", "", {},
         {{"duplex", "ShortEdge"}, {"duplexSide", "ReverseFront"}}},
        {"output bin and media", "<Destination>DEST_BIN_2ND</Destination><Paper><Type>Thick</Type></Paper>", "", {},
         {{"paperInfo/paperDestination", "DEST_BIN_2ND"}, {"paperInfo/paperType", "Thick"}}},
    };
    for (const MessageCase& c : kCases) {
        SCOPED_TRACE(c.what);
        JobSpec spec{.pcl = kEsc + "E" + Rect(10, 10) + "\f", .uev = MakeUev(c.common, c.job),
                     .output = PageOutput::kHost, .extraArgs = c.args};
        const JobPages job = RunJobPages(spec);
        ASSERT_EQ(job.process.exitStatus, 0) << job.process.err;
        ASSERT_EQ(job.pageMessages.size(), 1u) << job.process.err;
        const std::string& message = job.pageMessages[0];
        for (const auto& [path, text] : c.fields) EXPECT_EQ(XmlValue(message, path), text) << path;
    }
}

TEST(PageE2E, BandListCoversThePlaneAtConsecutiveOffsets) {
    JobSpec spec{.pcl = Rect(10, 10) + "\f", .output = PageOutput::kHost, .extraArgs = {"-band", "64"}};
    const JobPages job = RunJobPages(spec);
    ASSERT_EQ(job.pageMessages.size(), 1u) << job.process.err;
    const std::string& m = job.pageMessages[0];
    size_t count = 0, at = 0;
    while ((at = m.find("<bandDescription>", at)) != std::string::npos) {
        const std::string band = m.substr(at, m.find("</bandDescription>", at) - at);
        EXPECT_EQ(XmlValue(band + "</bandDescription>", "bandDescription/offset"), std::to_string(count * 39424));
        ++count;
        ++at;
    }
    EXPECT_EQ(count, 100u);   // 6400 lines in bands of 64
}

TEST(PageE2E, DuplexSidesAlternateAcrossPages) {
    JobSpec spec{.pcl = Rect(10, 10) + "\f" + Rect(10, 10) + "\f" + Rect(10, 10) + "\f",
                 .uev = MakeUev("<Duplex>Reverse_LongEdge</Duplex>"),
                 .output = PageOutput::kHost};
    const JobPages job = RunJobPages(spec);
    ASSERT_EQ(job.pageMessages.size(), 3u) << job.process.err;
    const char* kSides[] = {"ReverseFront", "ReverseBack", "ReverseFront"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(XmlValue(job.pageMessages[i], "duplex"), "LongEdge");
        EXPECT_EQ(XmlValue(job.pageMessages[i], "duplexSide"), kSides[i]);
    }
}

TEST(PageE2E, MultiPageJobNumbersItsPagesAndCountsSkippedBlankPages) {
    // Page 1 marked, a blank page skipped, page 2 marked, and the pending page 3 printed at the end.
    const std::string pcl = Rect(10, 10) + "\f\f" + Rect(10, 10) + "\f" + Rect(10, 10);
    JobSpec spec{.pcl = pcl, .uev = MakeUev("<SkipBlankPage>true</SkipBlankPage>"), .output = PageOutput::kHost};
    const JobPages job = RunJobPages(spec);
    ASSERT_EQ(job.pageMessages.size(), 3u) << job.process.err;
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(XmlValue(job.pageMessages[i], "pageNumber"), std::to_string(i + 1));
    EXPECT_EQ(XmlValue(job.endOfJob, "totalPages"), "3");
    EXPECT_EQ(XmlValue(job.endOfJob, "skipPages"), "1");
    EXPECT_EQ(XmlValue(job.endOfJob, "reason"), "Normal");

    // Without the setting the blank page is printed.
    spec.uev = MakeUev();
    const JobPages all = RunJobPages(spec);
    EXPECT_EQ(all.pageMessages.size(), 4u);
    EXPECT_EQ(XmlValue(all.endOfJob, "skipPages"), "0");
}

TEST(PageE2E, StandAlonePagesAreNumberedBmpFiles) {
    JobSpec spec{.pcl = Rect(10, 10) + "\f" + Rect(10, 10) + "\f"};
    const JobPages job = RunJobPages(spec);
    ASSERT_EQ(job.process.exitStatus, 0) << job.process.err;
    ASSERT_EQ(job.files.size(), 2u);
    EXPECT_EQ(job.files[0].filename(), "page_001.bmp");
    EXPECT_EQ(job.files[1].filename(), "page_002.bmp");
    EXPECT_EQ(job.pages[0].width, 4928);
    EXPECT_EQ(job.pages[0].height, 6400);
}

TEST(PageE2E, AnOutputFolderThatCannotBeWrittenEndsTheJobWithAnError) {
    JobSpec spec{.pcl = Rect(10, 10) + "\f", .extraArgs = {"-output-path", "/nonexistent/folder"}};
    const JobPages job = RunJobPages(spec);
    EXPECT_EQ(job.process.exitStatus, 1);
    EXPECT_NE(job.process.err.find("page file /nonexistent/folder/page_001.bmp cannot be opened"),
              std::string::npos) << job.process.err;
    EXPECT_TRUE(job.files.empty());
}

}  // namespace

// Job and page control commands end to end: what a job's commands make of its page, as the host
// reads it from "ripSendPage".
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/page_images.hpp"
#include "support/pcl_commands.hpp"

namespace {

using testsupport::JobPages;
using testsupport::JobRequest;
using testsupport::kEsc;
using testsupport::PageOutput;
using testsupport::RunJobPages;
using testsupport::XmlValue;

// The lower-case a and b chain into one escape sequence with the closing upper-case P, which draws
// the 10 by 10 dot rectangle.
const std::string kMark = kEsc + "*c10a10b0P";  // a small black square at the cursor

struct CommandCase {
    // The first ESC is left out because the loop adds it; each further command in the string
    // brings its own.
    std::string commands;  // after ESC E, before the page's mark
    // Slash-separated element path and its exact text; numbers are compared as strings too.
    std::vector<std::pair<std::string, std::string>> fields;
};

TEST(JobControlE2E, CommandsReachThePageMessage) {
    // Out-of-range values have rows too: 40000 copies become 32767, and 0 becomes 1. At 6 lines
    // per inch, 84 lines make 14 inches, hence Legal. The number before W counts the bytes after
    // it: "dThick" is 6, "dThick!" is 7.
    const CommandCase kCases[] = {
        {"&l3X", {{"copies", "3"}}},
        {"&l0X", {{"copies", "1"}}},
        {"&l40000X", {{"copies", "32767"}}},
        {"&l26A", {{"paperInfo/paperSize", "A4"}}},
        {"&l3A", {{"paperInfo/paperSize", "Legal"}}},
        {"&l999A", {{"paperInfo/paperSize", "Letter"}}},
        {"&l101A" + kEsc + "*c5760x7920Y",
         {{"paperInfo/paperSize", "Custom"},
          {"paperInfo/customPaperSize/customShort", "2150"},
          {"paperInfo/customPaperSize/customLong", "2910"},
          {"imageDescription/imageWidth", "4896"}}},
        {"&l6D" + kEsc + "&l84P", {{"paperInfo/paperSize", "Legal"}}},
        {"&n6WdThick", {{"paperInfo/paperType", "Thick"}}},
        {"&n7WdThick!", {{"paperInfo/paperType", "Off"}}},
        {"&l2G", {{"paperInfo/paperDestination", "DEST_BIN_2ND"}}},
        {"&l2G" + kEsc + "&l9G", {{"paperInfo/paperDestination", "DEST_BIN_AUTO"}}},
        {"&l5H", {{"paperInfo/paperSource", "Tray2"}}},
        {"&l4H", {{"paperInfo/paperSource", "MPTray"}}},
        {"&l5H" + kEsc + "&l20H", {{"paperInfo/paperSource", "Auto"}}},
        {"&l1S", {{"duplex", "LongEdge"}, {"duplexSide", "Front"}}},
        {"&l2S", {{"duplex", "ShortEdge"}, {"duplexSide", "Front"}}},
        {"&l1O", {{"imageDescription/imageOrientation", "0-row-right/0-col-top"}}},
        {"&l3O", {{"imageDescription/imageOrientation", "0-row-left/0-col-bot"}}},
    };
    for (const CommandCase& c : kCases) {
        SCOPED_TRACE(c.commands);
        // The reset comes first, so the commands start from defaults; the form feed then ends the
        // marked page.
        JobRequest request{.pcl = kEsc + "E" + kEsc + c.commands + kMark + "\f", .output = PageOutput::kHost};
        const JobPages job = RunJobPages(request);
        ASSERT_EQ(job.process.exitStatus, 0) << job.process.err;
        // Exactly one message: a command that ejected an additional page would fail here, and
        // index 0 below needs one.
        ASSERT_EQ(job.pageMessages.size(), 1u) << job.process.err;
        for (const auto& [path, text] : c.fields) EXPECT_EQ(XmlValue(job.pageMessages[0], path), text) << path;
    }
}

}  // namespace

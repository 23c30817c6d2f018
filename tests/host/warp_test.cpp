#include "host/warp.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "host/startup.hpp"
#include "support/run_job.hpp"

namespace {

const std::string kUel = "\x1b%-12345X";
const std::string kData =
    "\x1b"
    "E"
    "Hello\x0c";

// "@PJL COMMENT" lines that fill the file up to `size` bytes (each ends in CR LF).
std::string Comments(size_t size) {
    std::string text;
    while (text.size() < size) {
        const size_t room = size - text.size();
        const size_t length = std::min<size_t>(room < 16 ? 16 : room, 80);
        text += "@PJL COMMENT " + std::string(length - 15, 'x') + "\r\n";
    }
    return text;
}

struct PjlCase {
    const char* name;
    std::string header;  // bytes before the job's data
    bool skipped;        // reading starts at the data (else at byte 0)
};

TEST(WarpTest, RemovePjlHeader) {
    const std::string enter = "@PJL ENTER LANGUAGE=PCL\r\n";
    const PjlCase cases[] = {
        {"UEL and ENTER LANGUAGE with CR LF", kUel + "@PJL JOB\r\n" + enter, true},
        {"LF alone", kUel + "@PJL ENTER LANGUAGE=PCL\n", true},
        {"no line end before the data", kUel + "@PJL ENTER LANGUAGE=PCL", true},
        {"spaces around the equals sign", kUel + "@PJL ENTER LANGUAGE = PCL\r\n", true},
        {"tabs and lower case", kUel + "@PJL\tenter\tlanguage\t=\tpcl  \r\n", true},
        {"blank lines between PJL lines", kUel + "@PJL\r\n\r\n@PJL SET COPIES=1\r\n" + enter, true},
        {"header across the first 512-byte block", kUel + Comments(500) + enter, true},
        {"switch far beyond one block", kUel + Comments(3000) + enter, true},
        {"UEL before the switch line", kUel + "@PJL JOB\r\n" + kUel + enter, true},
        {"no header at all", "", false},
        {"header without a switch", kUel + "@PJL JOB\r\n", false},
        {"PCL XL is no switch", kUel + "@PJL ENTER LANGUAGE=PCLXL\r\n", false},
        {"PCL5 is no switch", kUel + "@PJL ENTER LANGUAGE=PCL5\r\n", false},
        {"comment holding =PCL is no switch", kUel + "@PJL COMMENT =PCL\r\n", false},
        {"prefix in lower case is not PJL", kUel + "@pjl ENTER LANGUAGE=PCL\r\n", false},
        {"ENTERLANGUAGE glued", kUel + "@PJL ENTERLANGUAGE=PCL\r\n", false},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        const auto path = dir.Write("job.pcl", c.header + kData);
        ASSERT_EQ(Warp_Inital(path.c_str()), 1) << c.name;
        const long expected = c.skipped ? long(c.header.size()) : 0;
        EXPECT_EQ(Warp_Remove_PJL(), expected) << c.name;
        EXPECT_EQ(std::ftell(pfInputFile), expected) << c.name;
        std::fclose(pfInputFile);
        pfInputFile = nullptr;
    }
}

// Files that are not a PJL header followed by data: where the switch is found inside the data or
// after it, and what is left of the line ending.
TEST(WarpTest, RemovePjlEdges) {
    const struct {
        const char* name;
        std::string bytes;
        long position;
    } cases[] = {
        {"switch after the data is not searched", kData + "\r\n" + kUel + "@PJL ENTER LANGUAGE=PCL\r\n", 0},
        {"binary data before a switch", "\x1b*b3W\x01\x02\x03\n@PJL ENTER LANGUAGE=PCL\n", 0},
        {"only one CR is skipped", "@PJL ENTER LANGUAGE=PCL\r\r\n" + kData, 24},
        {"short file", "@PJL ENTER LANGUAGE=PCL\n", 24},
        {"empty file", "", 0},
        {"over-long line is not a switch", "@PJL ENTER LANGUAGE=PCL" + std::string(600, ' ') + "x\n", 0},
        {"PCL XL header then PCL",
         "@PJL ENTER LANGUAGE=PCLXL\n\x1b"
         "E"
         "@PJL ENTER LANGUAGE=PCL\n",
         0},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        const auto path = dir.Write("job.pcl", c.bytes);
        ASSERT_EQ(Warp_Inital(path.c_str()), 1) << c.name;
        EXPECT_EQ(Warp_Remove_PJL(), c.position) << c.name;
        EXPECT_EQ(std::ftell(pfInputFile), c.position) << c.name;
        std::fclose(pfInputFile);
        pfInputFile = nullptr;
    }
    EXPECT_EQ(Warp_Inital((dir / "missing.pcl").c_str()), 0);
    EXPECT_EQ(pfInputFile, nullptr);
}

}  // namespace

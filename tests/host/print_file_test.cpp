#include "host/print_file.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/startup.hpp"
#include "support/run_job.hpp"

namespace {

const std::string kUel = "\x1b%-12345X";
const std::string kEnter = "@PJL ENTER LANGUAGE=PCL";
const std::string kData =
    "\x1b"
    "E"
    "Hello\x0c";

// PJL comment lines ("@PJL COMMENT xxx...", CR LF) of exactly `size` bytes (size >= 16).
std::string Comments(size_t size) {
    std::string text;
    while (text.size() < size) {
        const size_t room = size - text.size();
        const size_t length = room <= 80 ? room : room < 96 ? room - 16 : 80;
        text += "@PJL COMMENT " + std::string(length - 15, 'x') + "\r\n";
    }
    return text;
}

// A header of `size` bytes that ends in "@PJL ENTER LANGUAGE", ready for "=PCL".
std::string HeaderOf(size_t size) {
    const std::string lead = "@PJL ENTER LANGUAGE";
    return kUel + Comments(size - kUel.size() - lead.size()) + lead;
}

struct PjlCase {
    const char* name;
    std::string bytes;
    long position;  // where the job's data starts
};

// A header of `before` bytes, the switch, its line end, the data: position behind the line end.
PjlCase Switch(const char* name, const std::string& before, const std::string& switchText,
               const std::string& end) {
    return {name, before + switchText + end + kData, long(before.size() + switchText.size() + end.size())};
}

TEST(PrintFileTest, FindsTheSwitchToPclBlockByBlock) {
    const std::string header = kUel + "@PJL JOB\r\n";
    const PjlCase cases[] = {
        // The block search.
        Switch("match in the first block, CR LF", header, kEnter, "\r\n"),
        Switch("match in a later block", kUel + Comments(1000), kEnter, "\r\n"),
        Switch("match far beyond the first blocks", kUel + Comments(3000), kEnter, "\r\n"),
        Switch("LF alone", header, kEnter, "\n"),
        Switch("data right behind the match", header, kEnter, ""),
        {"only one CR is skipped", kEnter + "\r\r\n" + kData, long(kEnter.size()) + 1},
        {"LF then CR: only the LF", kEnter + "\n\r" + kData, long(kEnter.size()) + 1},
        {"no match", header + kData, 0},
        {"no match in a file of several blocks", Comments(2000) + kData, 0},
        {"empty file", "", 0},
        // Any "=PCL" is the switch, wherever it stands; the first one wins.
        Switch("PCL before the PJL lines", kData + "\r\n" + header, kEnter, "\r\n"),
        Switch("inside a comment", header, "@PJL COMMENT =PCL", "\r\n"),
        Switch("after binary data", "\x1b*b3W\x01\x02\x03\n", kEnter, "\n"),
        {"PCL XL: the data starts at XL", kUel + kEnter + "XL\r\n" + kData,
         long(kUel.size() + kEnter.size())},
        {"the first of two", kEnter + "\n" + kEnter + "\n", long(kEnter.size()) + 1},
        // Extensions: blanks around "=", any letter case, blanks ending the line, a file shorter
        // than a block, a match across a block boundary.
        Switch("blanks around the equals sign", header, "@PJL ENTER LANGUAGE = PCL", "\r\n"),
        Switch("tabs and lower case", header, "@PJL\tenter\tlanguage\t=\tpcl", "  \r\n"),
        Switch("blanks before the LF", header, kEnter, " \n"),
        {"blanks before data stay", kEnter + " " + kData, long(kEnter.size())},
        {"blanks before more text stay", kEnter + std::string(600, ' ') + "x\n", long(kEnter.size())},
        Switch("short file", "", kEnter, "\n"),
        Switch("match across the first block boundary", HeaderOf(510), "=PCL", "\r\n"),
        Switch("line end across the block boundary", HeaderOf(508), "=PCL", "\r\n"),
        Switch("blanks across the block boundary", HeaderOf(509), "=    PCL", "\r\n"),
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        const auto path = dir.Write("job.pcl", c.bytes);
        ASSERT_EQ(Warp_Inital(path.c_str()), 1) << c.name;
        EXPECT_EQ(Warp_Remove_PJL(), c.position) << c.name;
        EXPECT_EQ(std::ftell(Startup.pfInputFile), c.position) << c.name;
        std::fclose(Startup.pfInputFile);
        Startup.pfInputFile = nullptr;
    }
    EXPECT_EQ(Warp_Inital((dir / "missing.pcl").c_str()), 0);
    EXPECT_EQ(Startup.pfInputFile, nullptr);
}

}  // namespace

#include "host/print_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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
        // Any "=PCL" in the header is the switch, wherever it stands in it; the first one wins.
        Switch("inside a comment", header, "@PJL COMMENT =PCL", "\r\n"),
        Switch("behind empty lines and a second UEL", header + "\r\n\n" + kUel, kEnter, "\r\n"),
        // The header ends at the first byte of neither a UEL nor a "@PJL" line: an "=PCL" behind
        // it is the job's data, never the switch.
        {"PCL before the PJL lines", kData + "\r\n" + header + kEnter + "\r\n" + kData, 0},
        {"after binary data", "\x1b*b3W\x01\x02\x03\n" + kEnter + "\n" + kData, 0},
        {"PCL data holding =PCL",
         "\x1b"
         "E"
         "x =PCL\r\n" +
             kData,
         0},
        {"data behind the header holding it", header + kData + kEnter + "\r\n" + kData, 0},
        {"text between the PJL lines", header + "JOB =PCL\r\n", 0},
        {"an unfinished UEL", "\x1b%-1234X" + kEnter + "\r\n", 0},
        {"no @PJL opening the line", "@PJ " + kEnter.substr(4) + "\r\n", 0},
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

// A print file that counts the bytes read from it.
struct CountedFile {
    std::string bytes;
    size_t at = 0;
    size_t read = 0;

    static ssize_t Read(void* cookie, char* out, size_t size) {
        auto& f = *static_cast<CountedFile*>(cookie);
        const size_t n = std::min(size, f.bytes.size() - f.at);
        std::memcpy(out, f.bytes.data() + f.at, n);
        f.at += n;
        f.read += n;
        return ssize_t(n);
    }
    static int Seek(void* cookie, off64_t* offset, int whence) {
        auto& f = *static_cast<CountedFile*>(cookie);
        const off64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? off64_t(f.at)
                                                  : off64_t(f.bytes.size());
        f.at = size_t(base + *offset);
        *offset = off64_t(f.at);
        return 0;
    }
};

// The search reads no further than the point where its answer is decided: the first block of a
// long file without a header, the header of one whose data (with an "=PCL" in it) follows.
TEST(PrintFileTest, ReadsNoFurtherThanTheHeader) {
    const std::string data = kData + std::string(size_t(4) << 20, 'x') + kEnter + "\r\n";
    for (const std::string& bytes : {data, kUel + "@PJL JOB\r\n" + data}) {
        CountedFile counted{bytes};
        FILE* file = fopencookie(&counted, "rb", {CountedFile::Read, nullptr, CountedFile::Seek, nullptr});
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(Warp_FindPclStart(file), 0);
        EXPECT_EQ(std::ftell(file), 0);
        EXPECT_LE(counted.read, size_t(64) << 10);  // a stdio buffer or two, not the file
        std::fclose(file);
    }
}

}  // namespace

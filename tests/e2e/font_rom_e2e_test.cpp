// The font ROM end to end: the program runs a job with the ROM the build makes and with damaged
// copies of it; a damaged ROM gives a notice and the job still prints its page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/font_env.hpp"
#include "support/page_images.hpp"
#include "support/run_job.hpp"

namespace {

using testsupport::JobRequest;
using testsupport::RunJobPages;
using testsupport::TempDir;

// A rectangle, a line of text, a reset, more text and the page eject.
const std::string kJob = "\x1b*c100a100b0PHello\r\n\x1b" "E\x1b(10U\x1b(s1PWorld\f";

TEST(FontRomE2E, JobsRunWithTheBuiltRomAndWithDamagedCopies) {
    const std::vector<U8>& built = testsupport::BuiltFontRom();
    struct Case {
        const char* name;
        size_t keep;  // bytes of the built ROM kept
        bool notice;
    };
    const Case cases[] = {
        {"built", built.size(), false},
        {"cut inside the first block", 100, true},
        {"cut inside the scalable faces", 0x300000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto rom = dir.Write("rom.bin", std::string(built.begin(), built.begin() + long(c.keep)));
        JobRequest request;
        request.pcl = kJob;
        request.extraArgs = {"-font", rom.string()};
        const auto run = RunJobPages(request);
        EXPECT_EQ(run.process.exitStatus, 0) << run.process.err;
        EXPECT_EQ(run.pages.size(), 2u);
        EXPECT_EQ(run.process.err.find("font ROM:") != std::string::npos, c.notice) << run.process.err;
    }
}

}  // namespace

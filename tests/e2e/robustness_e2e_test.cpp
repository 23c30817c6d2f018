// Jobs of random commands, values and bytes must always end cleanly: exit status 0, every page
// that was started handed over, and nothing reported by the sanitizers.
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/page_images.hpp"
#include "support/run_job.hpp"

namespace {

using testsupport::JobPages;
using testsupport::JobRequest;
using testsupport::PageOutput;
using testsupport::RunJobPages;

// Commands that move, fill, eject and change the page set-up, with "%" standing for a value.
const char* const kCommands[] = {
    "\x1b"
    "E",
    "\x1b*p%X",
    "\x1b*p%Y",
    "\x1b*c%A",
    "\x1b*c%B",
    "\x1b*c%P",
    "\x1b&l%O",
    "\x1b&a%P",
    "\x1b&l%A",
    "\x1b&l%E",
    "\x1b&l%F",
    "\x1b&l%P",
    "\x1b&a%C",
    "\x1b&a%R",
    "\x1b&a%L",
    "\x1b&a%M",
    "\x1b&f%S",
    "\x1b&k%H",
    "\x1b&l%X",
    "\x1b&l%U",
    "\x1b&l%Z",
    "\x1b&u%D",
    "\x1b*r%A",
    "\x1b*b%W",
    "\x1b*b%M",
    "\x1b*b%Y",
    "\x1b*r%B",
    "\x1b*r%C",
    "\x1b*r%F",
    "\x1b*r%S",
    "\x1b*r%T",
    "\x1b*t%R",
    "\x1b*c%G",
    "\x1b*c%Q",
    "\x1b*c%W",
    "\x1b*v%T",
    "\x1b*v%N",
    "\x1b*v%O",
    "\x1b*l%O",
    "\x1b*p%R",
    "\x1b*r%U",
    "\x1b*v%S",
    "\x1b*v%W",
    "\x1b*v%A",
    "\x1b*v%I",
    "\x1b*t%I",
    "\x1b&p%C",
    "\x1b&p%S",
    "\x1b*p%P",
    "\x1b*b%V",
    "\x1b%%%B",
    "\x1b%0A",
    "\f",
    "\r\n",
    "\t",
    "\x1b=",
    "\x1b&f%Y\x1b&f0X",
    "\x1b&f1X",
    "\x1b(s%V",
};
// Small selector values, a negative one and numbers at or past the 16-bit limits: 65535 just fits
// an unsigned 16-bit field, 99999 and -70000 do not.
const long kValues[] = {0, 1, 2, 3, -1, 300, 7200, 65535, 99999, -70000};

// Joins 1 to 200 pieces, about seven in ten of them commands and the rest up to 39 raw bytes. The
// generator is taken by reference, so each call moves it on and gives another job.
std::string RandomJob(std::mt19937& rng) {
    std::string job;
    const int count = 1 + int(rng() % 200);
    for (int i = 0; i < count; ++i) {
        if (rng() % 10 < 7) {
            std::string command = kCommands[rng() % std::size(kCommands)];
            // With a single escape at the front, the search starts at index 2, so the percent sign
            // that belongs to the command in ESC % 0 A is not replaced. With a second escape later
            // on, it starts at 0.
            const size_t at = command.find('%', command.rfind('\x1b') == 0 ? 2 : 0);
            if (command != "\x1b%%%B" && at != std::string::npos) {
                const long value = rng() % 2 ? kValues[rng() % std::size(kValues)] : long(rng() % 20000);
                command.replace(at, 1, std::to_string(value));
            } else if (command == "\x1b%%%B") {
                command = "\x1b%" + std::to_string(rng() % 3) + "B";
            }
            job += command;
            // The data length is drawn apart from the value in the command, so the two seldom
            // agree and the parser meets both short and surplus data.
            if (command.back() == 'W') job += std::string(rng() % 40, char(rng()));
        } else {
            for (int n = int(rng() % 40); n > 0; --n) job += char(rng());
        }
    }
    return job;
}

TEST(RobustnessE2E, RandomJobsEndCleanly) {
    std::mt19937 rng(20261216);
    for (int round = 0; round < 16; ++round) {
        JobRequest request{.pcl = RandomJob(rng)};
        // Rounds 1, 4, 7, 10 and 13 use the host output with a random block size of 1 to 600. That
        // draw also shifts the jobs of later rounds.
        if (round % 3 == 1) {
            request.output = PageOutput::kHost;
            request.hostArgs = {"--block-size", std::to_string(1 + rng() % 600)};
        }
        SCOPED_TRACE("round " + std::to_string(round));
        const JobPages job = RunJobPages(request);
        EXPECT_EQ(job.process.exitStatus, 0) << job.process.err;
        EXPECT_EQ(job.process.err.find("Sanitizer"), std::string::npos) << job.process.err;
        // The undefined behaviour sanitizer can report a runtime error and let the program go on
        // to exit status 0, so the error text is searched as well.
        EXPECT_EQ(job.process.err.find("runtime error"), std::string::npos) << job.process.err;
        if (request.output == PageOutput::kHost) {
            EXPECT_NE(job.endOfJob.find("<reason>Normal</reason>"), std::string::npos) << job.endOfJob;
        }
    }
}

}  // namespace

// The interpreter's job loop under the job host: how each way of ending a job shows in the
// messages, and how many bytes of the last data block it reports as used.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_job.hpp"
#include "support/run_jobhost.hpp"

namespace {

using testsupport::Exchanges;
using testsupport::RunJobHost;
using testsupport::TempDir;

using namespace testsupport::transcript;

// Nine bytes, a length the expected Rewind counts rest on: AB plus this sequence gives 11, the
// sequence alone 9.
const std::string kUel = "\x1b%-12345X";

TEST(PclEntryE2E, EndsOfTheJobUnderTheJobHost) {
    const std::string exitJob = "AB" + kUel + "@PJL EOJ\r\n";
    const std::string exitFirst = kUel + "@PJL";
    // The 4090 carriage returns leave room for six bytes of the exit sequence in a 4096-byte
    // block. Its last three, 45X, open the second block, so Rewind(3) counts from that block's
    // start and not from the job's.
    const std::string split = std::string(4090, '\r') + kUel + "more";
    const std::string hpgl = "\x1b%1BIN;PA0,0;PD100,100;\x1b%0A\rAB";
    const std::string hpglOnly = "\x1b%1BIN;PA0,0;PD100,100";
    // Twelve bytes: a 10 by 10 dot black rectangle and the form feed that ends its page. When the
    // first page is answered with Cancel, Rewind(12) leaves the second copy in twoPages unused.
    const std::string onePage = "\x1b*c10a10b0P\f";
    const std::string twoPages = onePage + onePage;
    auto size = [](const std::string& job) { return long(job.size()); };
    const struct {
        const char* what;
        std::string job;
        std::vector<std::string> hostArgs;
        // The expected messages in order; the count in Rewind covers the last block given, and is
        // 0 when that block was empty.
        std::vector<std::string> exchanges;
    } kCases[] = {
        {"universal exit: the bytes through its X are used, the rest is left",
         exitJob,
         {},
         {Ask(), Give(size(exitJob)), Rewind(11), kOk, End("Normal"), kOk}},
        {"a job that begins with the universal exit",
         exitFirst,
         {},
         {Ask(), Give(size(exitFirst)), Rewind(9), kOk, End("Normal"), kOk}},
        {"universal exit across two data blocks",
         split,
         {"--block-size", "4096"},
         {Ask(), Give(4096), Ask(), Give(size(split) - 4096), Rewind(3), kOk, End("Normal"), kOk}},
        {"HP-GL/2 left by ESC % 0 A, then PCL to the end of the data",
         hpgl,
         {},
         {Ask(), Give(size(hpgl)), Ask(), Give(0), Rewind(0), kOk, End("Normal", 1), kOk}},
        {"HP-GL/2 never left: the end of the data ends the job",
         hpglOnly,
         {},
         {Ask(), Give(size(hpglOnly)), Ask(), Give(0), Rewind(0), kOk, End("Normal"), kOk}},
        {"a cancel answered to a data request",
         "\r\r\r",
         {"--data-replies", "data,cancel"},
         {Ask(), Give(3), Ask(), "> <ripAck>Cancel</ripAck>", Rewind(0), kOk, End("Cancel"), kOk}},
        // Messages 1 to 3 ask for the feed orientation; the fifth is the second data request.
        {"SIGUSR1 while the job waits for data",
         std::string(3 * 4096, '\r'),
         {"--block-size", "4096", "--cancel-signal-at", "5"},
         {Ask(), Give(4096), Ask(), "! SIGUSR1", Give(4096), Rewind(1), kOk, End("Cancel"), kOk}},
        {"a cancel answered to a page",
         twoPages,
         {"--page-reply", "Cancel"},
         {Ask(), Give(size(twoPages)), Rewind(size(onePage)), kOk, End("Cancel", 1), kOk}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // A fresh directory for each case, so no case sees the job file of another.
        TempDir dir;
        std::vector<std::string> args = {"--job", dir.Write("job.pcl", c.job).string()};
        args.insert(args.end(), c.hostArgs.begin(), c.hostArgs.end());
        const auto run = RunJobHost(dir, args);
        // Cancelled jobs must also leave the host with status 0; the cancel shows only in the End
        // message.
        EXPECT_EQ(run.host.exitStatus, 0) << run.host.err;
        // The filter drops other traffic, such as the feed orientation requests. The whole list is
        // compared, so an extra, lost or reordered data message fails the case.
        EXPECT_EQ(Exchanges(run.transcript, kDataMessages), c.exchanges);
        EXPECT_EQ(run.host.err.find("ERROR"), std::string::npos) << run.host.err;
    }
}

}  // namespace

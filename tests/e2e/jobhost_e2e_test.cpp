// The pcl5e program under the job host, end to end: the host channel, the data blocks and the end
// of the job. The jobs hold carriage returns only, so no page is printed. The interpreter asks for
// the feed orientation at its entry, at the page set-up and again at the end of power-up; at the end
// it reports the bytes it used of the last piece of data, which is 0 when that piece was the end of
// the data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/page_images.hpp"
#include "support/run_job.hpp"
#include "support/run_jobhost.hpp"

namespace {

using testsupport::Exchanges;
using testsupport::RunJobHost;
using testsupport::TempDir;

using namespace testsupport::transcript;

const std::string kFeedQuery =
    "< <ripRequestInfo><feedOrientation><paperType>Off</paperType><paperSize>Letter</paperSize>"
    "<paperSource>Auto</paperSource></feedOrientation></ripRequestInfo>";
const std::string kFeedReply =
    "> <ripResponseInfo><feedOrientation>ShortEdge</feedOrientation></ripResponseInfo>";

// A job that marks no page: carriage returns only.
std::string WriteJob(const TempDir& dir, size_t bytes) {
    return dir.Write("job.pcl", std::string(bytes, '\r')).string();
}

TEST(JobHostE2E, NormalEndTranscript) {
    TempDir dir;
    const auto run = RunJobHost(dir, {"--job", WriteJob(dir, 1000), "--token", "tok-42"});
    ASSERT_EQ(run.host.exitStatus, 0) << run.host.err;
    const std::vector<std::string> expected = {
        "> tok-42",    "< PCL5e Start tok-42",
        kFeedQuery,    kFeedReply,
        kFeedQuery,    kFeedReply,
        kFeedQuery,    kFeedReply,
        Ask(),         Give(1000),
        Ask(),         Give(0),
        Rewind(0),     kOk,
        End("Normal"), kOk,
    };
    EXPECT_EQ(run.transcript, expected);
    EXPECT_EQ(run.summary.at("bytes-delivered"), 1000);
    EXPECT_EQ(run.summary.at("exit-status"), 0);
    EXPECT_NE(run.host.err.find("PCL5e End"), std::string::npos);
}

// A cancel signal while the first message waits for its answer ends the job as a cancel, with its
// end-of-job message, before any data is asked for.
TEST(JobHostE2E, ACancelSignalBeforeTheFirstReplyEndsTheJobAsACancel) {
    TempDir dir;
    const auto run = RunJobHost(dir, {"--job", WriteJob(dir, 1000), "--cancel-signal-at", "1"});
    EXPECT_EQ(run.host.exitStatus, 0) << run.host.err;
    const std::vector<std::string> start = {"> start", "< PCL5e Start start", kFeedQuery, "! SIGUSR1",
                                            kFeedReply};
    ASSERT_GE(run.transcript.size(), start.size() + 4);
    EXPECT_EQ(std::vector<std::string>(run.transcript.begin(), run.transcript.begin() + 5), start);
    const std::vector<std::string> end = {Rewind(0), kOk, End("Cancel"), kOk};
    EXPECT_EQ(std::vector<std::string>(run.transcript.end() - 4, run.transcript.end()), end);
    EXPECT_EQ(run.summary.at("bytes-delivered"), 0);
    EXPECT_EQ(std::count(run.transcript.begin(), run.transcript.end(), Ask()), 0);
}

TEST(JobHostE2E, EverySizeReplyEndsTheJob) {
    const std::vector<std::string> kNormal = {Rewind(0), kOk, End("Normal"), kOk};
    const struct {
        std::string reply;
        std::vector<std::string> then;  // what follows the reply
    } kCases[] = {
        {"0", kNormal},
        {"-1", kNormal},
        {"-2", {Ask(), Give(0), Rewind(0), kOk, End("Normal"), kOk}},  // parse on, ask again
        {"-4", {}},                                                    // return at once
        {"-5", {End("Normal"), kOk}},                                  // report end: no rewind
        {"-6", {Rewind(0), kOk, End("Cancel"), kOk}},
        {"cancel", {Rewind(0), kOk, End("Cancel"), kOk}},
        {"-3", {Rewind(0), kOk, End("Abort"), kOk}},  // failure statuses are not reported as a normal end
        {"-7", {Rewind(0), kOk, End("Abort"), kOk}},
    };
    for (const auto& c : kCases) {
        TempDir dir;
        const auto run = RunJobHost(dir, {"--job", WriteJob(dir, 1000), "--data-replies", "data," + c.reply});
        EXPECT_EQ(run.host.exitStatus, 0) << c.reply << run.host.err;
        std::vector<std::string> expected = {
            Ask(),
            Give(1000),
            Ask(),
            c.reply == "cancel" ? "> <ripAck>Cancel</ripAck>" : Give(std::stol(c.reply)),
        };
        expected.insert(expected.end(), c.then.begin(), c.then.end());
        EXPECT_EQ(Exchanges(run.transcript, kDataMessages), expected) << c.reply;
    }
}

TEST(JobHostE2E, ALargeJobArrivesWhole) {
    const struct {
        long block;
        long blocks;
    } kCases[] = {{2097152, 2}, {4096, 768}};
    for (const auto& c : kCases) {
        TempDir dir;
        const auto run =
            RunJobHost(dir, {"--job", WriteJob(dir, 3 << 20), "--block-size", std::to_string(c.block)});
        ASSERT_EQ(run.host.exitStatus, 0) << run.host.err;
        EXPECT_EQ(run.summary.at("bytes-delivered"), 3 << 20);
        EXPECT_EQ(run.summary.at("data-blocks"), c.blocks);
        const auto exchanges = Exchanges(run.transcript, kDataMessages);
        ASSERT_EQ(exchanges.size(), size_t(2 * (c.blocks + 1) + 4));
        EXPECT_EQ(exchanges[exchanges.size() - 5], Give(0));
        EXPECT_EQ(exchanges[exchanges.size() - 4], Rewind(0));
        EXPECT_EQ(exchanges[exchanges.size() - 2], End("Normal"));
    }
}

TEST(JobHostE2E, PrintFileInputWithHostOutput) {
    TempDir dir;
    const std::string job =
        dir.Write("job.pcl", "@PJL ENTER LANGUAGE=PCL\r\n" + std::string(5000, '\r')).string();
    const auto run = RunJobHost(dir, {}, {"-input-port", "FILE", job});
    ASSERT_EQ(run.host.exitStatus, 0) << run.host.err;
    const std::vector<std::string> expected = {"> start", "< PCL5e Start start", Rewind(0),
                                               kOk,       End("Normal"),         kOk};
    EXPECT_EQ(run.transcript, expected);
    EXPECT_EQ(run.summary.at("bytes-delivered"), 0);
}

TEST(JobHostE2E, AHostThatGoesAwayAbortsTheJob) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> exchanges;
    } kCases[] = {
        {{"--data-replies", "data,close"},
         {Ask(), Give(1000), Ask(), "> [standard input closed]", Rewind(0), End("Abort")}},
        // The fourth message is the first data request (the feed is asked at entry, by the page
        // set-up and at the end of power-up).
        {{"--close-after", "4"}, {Ask(), "> [standard input closed]", Rewind(0), End("Abort")}},
    };
    for (const auto& c : kCases) {
        TempDir dir;
        std::vector<std::string> args = {"--job", WriteJob(dir, 1000)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = RunJobHost(dir, args);
        EXPECT_EQ(run.host.exitStatus, 0) << run.host.err;
        EXPECT_EQ(Exchanges(run.transcript, kDataMessages), c.exchanges);
        EXPECT_NE(run.host.err.find("the host has gone"), std::string::npos) << run.host.err;
    }
}

TEST(JobHostE2E, AnOversizedSizeReplyIsRefused) {
    const struct {
        std::string reply;
        const char* message;
    } kCases[] = {
        {"5000", "but data block"},     // more than the 4096-byte block holds
        {"2097153", "were asked for"},  // more than the interpreter asked for
    };
    for (const auto& c : kCases) {
        TempDir dir;
        const auto run = RunJobHost(
            dir, {"--job", WriteJob(dir, 1000), "--block-size", "4096", "--data-replies", "data," + c.reply});
        EXPECT_EQ(run.host.exitStatus, 0) << run.host.err;
        const std::vector<std::string> expected = {
            Ask(), Give(1000), Ask(), Give(std::stol(c.reply)), Rewind(0), kOk, End("Abort"), kOk,
        };
        EXPECT_EQ(Exchanges(run.transcript, kDataMessages), expected) << c.reply;
        EXPECT_NE(run.host.err.find(c.message), std::string::npos) << run.host.err;
    }
}

// An interpreter killed while its page waits for the host's answer leaves its page planes behind;
// the host removes every data block the dead process made.
TEST(JobHostE2E, NoDataBlockIsLeftByAKilledInterpreter) {
    TempDir dir;
    const auto job = dir.Write("job.pcl", "\x1b*c100a100b0P\f\x1b*c100a100b0P\f");
    // Messages: three feed queries, the data request, then the first page.
    const auto run = RunJobHost(dir, {"--job", job.string(), "--kill-at", "5"});
    EXPECT_EQ(run.host.exitStatus, 128 + 9) << run.host.err;
    ASSERT_GE(run.transcript.size(), 2u);
    const std::string page = run.transcript[run.transcript.size() - 2];
    ASSERT_EQ(page.rfind("< <ripSendPage>", 0), 0u) << page;
    EXPECT_EQ(run.transcript.back(), "! SIGKILL");
    const std::string id = testsupport::XmlValue(page.substr(2), "ripSendPage/usedDatablock/datablockId");
    ASSERT_FALSE(id.empty());
    EXPECT_FALSE(std::filesystem::exists("/dev/shm/" + id));
    EXPECT_GE(run.summary.at("blocks-removed"), 1);
}

// A PJL-wrapped job ends at its first universal exit unless the host hands it over from behind its
// PJL header.
TEST(JobHostE2E, PjlWrappedJobPrintsWhenHandedOverFromBehindItsHeader) {
    const std::string uel = "\x1b%-12345X";
    const std::string pcl = uel +
                            "@PJL JOB NAME=\"x\"\r\n@PJL ENTER LANGUAGE=PCL\r\n\x1b"
                            "E\x1b*c100a100b0P\f" +
                            uel + "@PJL EOJ\r\n" + uel;
    for (const bool skip : {false, true}) {
        testsupport::JobRequest request{.pcl = pcl, .output = testsupport::PageOutput::kHost};
        if (skip) request.hostArgs = {"--skip-pjl"};
        const auto job = testsupport::RunJobPages(request);
        EXPECT_EQ(job.process.exitStatus, 0) << job.process.err;
        EXPECT_EQ(job.pages.size(), skip ? 1u : 0u);
        EXPECT_EQ(testsupport::XmlValue(job.endOfJob, "reason"), "Normal");
    }
}

// The job host takes the planes of a page message out of their blocks; a stand-in program (a shell
// script writing one 32 x 2 page into a block of its own) plays the interpreter here.
TEST(JobHostE2E, PagePlanesBecomePbmImages) {
    TempDir dir;
    const std::string id = "pcl5e-fake-" + std::to_string(getpid());
    const std::string script = R"(#!/bin/bash
read token
echo "PCL5e Start $token"
printf 'Diagnostic without a newline'
id=)" + id + R"(
{ printf 'PCL5eDB\000\010\000\000\000\000\000\000\000'; head -c 48 /dev/zero
  printf '\377\000\000\001\200\000\000\377'; } > /dev/shm/$id
echo
echo "<ripSendPage><pageNumber>1</pageNumber><elapsedTime>100</elapsedTime><usedDatablock><datablockId>$id</datablockId><datablockSize>8</datablockSize></usedDatablock><imageDescription><componentDescription><componentType>black</componentType><componentDatablock>1</componentDatablock><componentStartAddress>0</componentStartAddress><componentNumberOfBytes>8</componentNumberOfBytes><componentBitsPerSample>1</componentBitsPerSample></componentDescription><imageWidth>32</imageWidth><imageLength>2</imageLength></imageDescription></ripSendPage>"
read reply
echo "reply $reply" >&2
echo "<ripEndOfJob><reason>Normal</reason><totalPages>1</totalPages><skipPages>0</skipPages><elapsedTime>0</elapsedTime></ripEndOfJob>"
read reply
)";
    const auto program = dir.Write("fake.sh", script);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const auto run = RunJobHost(dir, {"--page-reply", "Cancel"}, {}, program.string());
    ASSERT_EQ(run.host.exitStatus, 0) << run.host.err;
    EXPECT_EQ(run.summary.at("pages"), 1);
    EXPECT_EQ(run.summary.at("page-problems"), 0);
    EXPECT_NE(run.host.err.find("reply <ripAck>Cancel</ripAck>"), std::string::npos);
    EXPECT_EQ(testsupport::ReadFile(run.pages / "page-001-black.pbm"),
              std::string("P4\n32 2\n\xff\x00\x00\x01\x80\x00\x00\xff", 16));
    EXPECT_FALSE(std::filesystem::exists("/dev/shm/" + id));  // the host removes a block left behind
}

// The program's accounts of the colour tables it frees at the job's end go to standard error:
// standard output carries the host's messages only, and nothing follows the end of the job there.
TEST(JobHostE2E, NothingButMessagesFollowsTheEndOfTheJob) {
    TempDir dir;
    const auto run =
        RunJobHost(dir, {"--job", dir.Write("job.pcl", "\x1b" "E\x1b*c100a100b0P\f").string()});
    ASSERT_EQ(run.host.exitStatus, 0) << run.host.err;
    ASSERT_GE(run.transcript.size(), 2u);
    EXPECT_EQ(run.transcript.back(), kOk);
    EXPECT_EQ(run.transcript[run.transcript.size() - 2], End("Normal", 1));
    EXPECT_NE(run.host.err.find("FREE 1D 0 : "), std::string::npos) << run.host.err;
    EXPECT_NE(run.host.err.find("FREE Dither 0 : "), std::string::npos) << run.host.err;
}

}  // namespace

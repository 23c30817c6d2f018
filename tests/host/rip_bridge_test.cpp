/*
 * Plays the other side of the bridge's message exchange: each test supplies a canned reply as
 * input, calls the bridge and compares the captured output with the exact request text. Job data
 * does not travel in the reply, which gives only a size; the bytes come from a data block found
 * through the ticket in RipPcl5eIf.pbNDBId. The outcome is spread over the return value, the fault
 * flag ubRipJobFault and slIntStatus, so tests check them together. All of these are globals that
 * outlive a call, which is why they are cleared around each test and between the data cases.
 */
#include "host/rip_bridge.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/kcall.hpp"
#include "host/kc_table.hpp"
#include "host/rip_pcl5e_if.hpp"
#include "host/startup.hpp"
#include "platform/datablock.hpp"
#include "support/host_channel.hpp"
#include "support/run_job.hpp"

namespace {

using testsupport::StdinFeed;
using testsupport::StdoutCapture;

// Half the size of the 4096 byte block, so a reply of 2049 is refused for exceeding the request
// even though the block could supply it.
constexpr S32 kAsked = 2048;

// The fixture has the same name as the bridge's global state, so the tests must write ::RipBridge
// to reach the global.
class RipBridge : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(DataBlock_CreateFromPoolForVekra(DBPool_GetSystemPoolID(), 4096, 1, &block_, nullptr),
                  kDataBlockOk);
        U8* p = static_cast<U8*>(DataBlock_Access(block_, kDataBlockWrite));
        // The pattern repeats every 251 bytes, not at a power of two, so data copied from a wrong
        // offset such as 256 does not match.
        for (int i = 0; i < 4096; ++i) p[i] = U8(i % 251);
        std::snprintf(RipPcl5eIf.pbNDBId, sizeof RipPcl5eIf.pbNDBId, "%s", DataBlock_CreateTicket(block_));
        Reset();
    }
    // Emptying the ticket text keeps a later test from naming a block that has been released.
    void TearDown() override {
        DataBlock_ReleaseTicket(block_);
        RipPcl5eIf.pbNDBId[0] = '\0';
        Reset();
    }
    // Leaves pbNDBId alone, so a test can clear the fault and still go on with a block of its own.
    static void Reset() {
        ::RipBridge.ubRipJobFault = 0;
        Endcode.slIntStatus = 0;
        Startup.ub_flag_filemode = 0;
        Startup.ub_flag_output_type = 0;
        Startup.gul_specfunc = 0;
    }

    // One data request answered with reply; returns the result and what was sent.
    S32 Request(const std::string& reply, std::string* sent = nullptr) {
        // The 64 bytes beyond the request act as a guard: they must still hold 0xEE after the
        // call, or the bridge wrote too far.
        buffer_.assign(kAsked + 64, 0xEE);
        StdinFeed in(reply);
        StdoutCapture out;
        const S32 n = RipBridge_If_GetDataStream(buffer_.data(), kAsked);
        if (sent) *sent = out.Take();
        return n;
    }

    DataBlockHandle block_ = nullptr;
    std::vector<U8> buffer_;
};

// Sizes from 0 to 2048 and the negative codes are returned as they come, and of the codes listed
// only -3 and -7 raise the fault. A reply the bridge itself refuses, or none at all, gives -6 with
// the fault set, whereas the host's own -6 leaves it clear. An unusable but readable reply counts
// as 0 bytes.
TEST_F(RipBridge, DataRepliesAndTheirResults) {
    const struct {
        std::string reply;
        S32 result;
        U8 fault;
    } kCases[] = {
        {"<ripSendData><size>512</size></ripSendData>\n", 512, 0},
        {"<ripSendData><size>2048</size></ripSendData>\n", 2048, 0},  // exactly what was asked
        {"<ripSendData><size>0</size></ripSendData>\n", 0, 0},
        {"<ripSendData><size>-1</size></ripSendData>\n", -1, 0},
        {"<ripSendData><size>-2</size></ripSendData>\n", -2, 0},
        {"<ripSendData><size>-4</size></ripSendData>\n", -4, 0},
        {"<ripSendData><size>-5</size></ripSendData>\n", -5, 0},
        {"<ripSendData><size>-6</size></ripSendData>\n", -6, 0},
        {"<ripSendData><size>-3</size></ripSendData>\n", -3, 1},  // failed: reported as an abort
        {"<ripSendData><size>-7</size></ripSendData>\n", -7, 1},
        {"<ripSendData><size>xyz</size></ripSendData>\n", 0, 0},  // atoi reads 0
        {"<ripAck>OK</ripAck>\n", 0, 0},
        {"<ripSendData>\n", 0, 0},                                  // not well-formed
        {"<ripSendData><size>2049</size></ripSendData>\n", -6, 1},  // more than asked for
        {"<ripSendData><size>99999999999</size></ripSendData>\n", -6, 1},
        {"<ripSendData><size>512</size></ripSendData>" + std::string(40, ' ') + "\n", 512, 0},
        {"<ripSendData><size>512</size>" + std::string(40, 'x') + "</ripSendData>\n", -6, 1},  // too long
        {"", -6, 1},  // the host has gone
    };
    for (const auto& c : kCases) {
        // Without this the fault raised by the -7 case would still be set for the "xyz" case,
        // which expects 0.
        Reset();
        std::string sent;
        EXPECT_EQ(Request(c.reply, &sent), c.result) << c.reply;
        EXPECT_EQ(sent, "<ripRequestData><size>2048</size></ripRequestData>\n");
        EXPECT_EQ(::RipBridge.ubRipJobFault, c.fault) << c.reply;
        EXPECT_EQ(Endcode.slIntStatus, 0) << c.reply;
        // A zero or negative result must leave the whole buffer untouched, so the expected copy
        // length is then 0.
        const size_t copied = c.result > 0 ? size_t(c.result) : 0;
        for (size_t i = 0; i < buffer_.size(); ++i)
            ASSERT_EQ(buffer_[i], i < copied ? U8(i % 251) : 0xEE) << c.reply << " at " << i;
    }
}

// The result is the same -6 as for a lost host; what tells a cancel apart is slIntStatus at -6
// with the fault flag still 0.
TEST_F(RipBridge, ACancelAcknowledgementCancelsTheJob) {
    EXPECT_EQ(Request("<ripAck>Cancel</ripAck>\n"), -6);
    EXPECT_EQ(Endcode.slIntStatus, -6);
    EXPECT_EQ(::RipBridge.ubRipJobFault, 0);
}

TEST_F(RipBridge, ASizeBeyondTheBlockOrAMissingBlockIsRefused) {
    DataBlockHandle small = nullptr;
    ASSERT_EQ(DataBlock_CreateFromPoolForVekra(DBPool_GetSystemPoolID(), 1000, 1, &small, nullptr),
              kDataBlockOk);
    // From here the requests read the 1000 byte block. A size of 1001 is within the 2048 asked
    // for, so it can only be refused by comparing it with the block's own size.
    std::snprintf(RipPcl5eIf.pbNDBId, sizeof RipPcl5eIf.pbNDBId, "%s", DataBlock_CreateTicket(small));
    EXPECT_EQ(Request("<ripSendData><size>1001</size></ripSendData>\n"), -6);
    EXPECT_EQ(::RipBridge.ubRipJobFault, 1);
    Reset();
    EXPECT_EQ(Request("<ripSendData><size>1000</size></ripSendData>\n"), 1000);
    DataBlock_ReleaseTicket(small);
    // pbNDBId still holds the old ticket text, so even a small size fails because the ticket no
    // longer leads to a block.
    EXPECT_EQ(Request("<ripSendData><size>10</size></ripSendData>\n"), -6);  // the block is gone
    EXPECT_EQ(::RipBridge.ubRipJobFault, 1);
    for (size_t i = 1000; i < buffer_.size(); ++i) ASSERT_EQ(buffer_[i], 0xEE);
}

// The 3000 byte file is delivered as 2048, then 952, then 0 for the end of the data. The single
// capture spans the whole job, so the final comparison also proves that neither the reads nor the
// feed orientation query sent a message.
TEST_F(RipBridge, FileModeReadsThePrintFile) {
    testsupport::TempDir dir;
    Startup.pfInputFile = std::fopen(dir.Write("job.pcl", std::string(3000, 'p')).c_str(), "rb");
    Startup.ub_flag_filemode = 1;
    StdoutCapture out;
    std::vector<U8> buffer(kAsked);
    EXPECT_EQ(RipBridge_If_GetDataStream(buffer.data(), kAsked), 2048);
    EXPECT_EQ(RipBridge_If_GetDataStream(buffer.data(), kAsked), 952);
    EXPECT_EQ(RipBridge_If_GetDataStream(buffer.data(), kAsked), 0);
    EXPECT_EQ(if_FeedOrientation(2, 1, 1), 0u);
    RipBridge_If_SendEndJob(kReasonNormal, 1, 0);  // closes the print file
    EXPECT_EQ(Startup.pfInputFile, nullptr);
    EXPECT_EQ(out.Take(),
              "<ripEndOfJob><reason>Normal</reason><totalPages>1</totalPages><skipPages>0</skipPages>"
              "<elapsedTime>0</elapsedTime></ripEndOfJob>\n");
}

// Only the exact text LongEdge gives 1. Another letter case, a different message or no reply falls
// back to 0.
TEST_F(RipBridge, FeedOrientation) {
    const std::string kAsk =
        "<ripRequestInfo><feedOrientation><paperType>Plain</paperType><paperSize>A4</paperSize>"
        "<paperSource>Tray1</paperSource></feedOrientation></ripRequestInfo>\n";
    const std::pair<std::string, U32> kCases[] = {
        {"<ripResponseInfo><feedOrientation>LongEdge</feedOrientation></ripResponseInfo>\n", 1},
        {"<ripResponseInfo><feedOrientation>ShortEdge</feedOrientation></ripResponseInfo>\n", 0},
        {"<ripResponseInfo><feedOrientation>longedge</feedOrientation></ripResponseInfo>\n", 0},
        {"<ripAck>OK</ripAck>\n", 0},
        {"", 0},
    };
    for (const auto& [reply, result] : kCases) {
        StdinFeed in(reply);
        StdoutCapture out;
        EXPECT_EQ(if_FeedOrientation(2, 1, 1), result) << reply;
        EXPECT_EQ(out.Take(), kAsk);
    }
    // A feed orientation given on the command line is answered without asking.
    Kcall.pfaOsCall = apfnRip_IF_KcCalls;
    Startup.gul_feed_orientation = 0;
    StdoutCapture out;
    EXPECT_EQ(KcCall(KcSysInfoRunTime::InstalledPaperInfo, 2, 1, 1), 0);
    EXPECT_EQ(out.Take(), "");
    // Reset does not cover this field, so it is put back by hand for the tests that follow.
    Startup.gul_feed_orientation = 255;
}

// The fault flag outranks the reason passed in: with it set, both Normal and Cancel are reported
// as Abort. A reason outside the known ones, here 7, is reported as Normal.
TEST_F(RipBridge, EndOfJobReasons) {
    const struct {
        U32 reason;
        U8 fault;
        const char* text;
    } kCases[] = {
        {kReasonNormal, 0, "Normal"}, {kReasonCancel, 0, "Cancel"},
        {kReasonAbort, 0, "Abort"},   {7, 0, "Normal"},
        {kReasonNormal, 1, "Abort"},  {kReasonCancel, 1, "Abort"},
    };
    for (const auto& c : kCases) {
        ::RipBridge.ubRipJobFault = c.fault;
        StdinFeed in("<ripAck>OK</ripAck>\n");
        StdoutCapture out;
        RipBridge_If_SendEndJob(c.reason, 12, 0);
        EXPECT_EQ(out.Take(), std::string("<ripEndOfJob><reason>") + c.text +
                                  "</reason><totalPages>12</totalPages><skipPages>0</skipPages>"
                                  "<elapsedTime>0</elapsedTime></ripEndOfJob>\n");
    }
}

// A rewind goes out only when output type and mode are both 0; each of the other cases changes one
// of them. The argument 77 appears unchanged as the size.
TEST_F(RipBridge, RewindIsSentOnlyToAHostAndNotInReportJobs) {
    Kcall.pfaOsCall = apfnRip_IF_KcCalls;
    const struct {
        U8 outputType;
        U32 mode;
        const char* sent;
    } kCases[] = {
        {0, 0, "<ripRewindData><size>77</size></ripRewindData>\n"},
        {1, 0, ""},  // BMP files
        {2, 0, ""},  // RAW files
        {0, 1, ""},  // font-list report
    };
    for (const auto& c : kCases) {
        Startup.ub_flag_output_type = c.outputType;
        Startup.gul_specfunc = c.mode;
        StdinFeed in("<ripAck>OK</ripAck>\n");
        StdoutCapture out;
        KcCall(KcCommon::ProcessLastData, 77);
        EXPECT_EQ(out.Take(), c.sent);
        // The output type alone decides this, so the report case with output type 0 is left out of
        // the check.
        if (c.outputType) {  // nor an end-of-job message
            StdoutCapture end;
            RipBridge_If_SendEndJob(kReasonNormal, 1, 0);
            EXPECT_EQ(end.Take(), "");
        }
    }
}

}  // namespace

/*
 * Carries the job's dialogue with the host as short XML texts, each request followed by the
 * reading of its reply. Print data comes either straight from the print file or from a data block
 * whose filled size the host announces. A failure while fetching data sets ubRipJobFault, and
 * RipBridge_If_SendEndJob later turns that flag into an abort, so the flag must survive until the
 * job's end. A cancel by the host is recorded in Endcode instead.
 */
#include "host/rip_bridge.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/hooks.hpp"
#include "base/uev.hpp"
#include "host/common_if.hpp"
#include "host/datablock_if.hpp"
#include "host/rip_pcl5e_if.hpp"
#include "host/startup.hpp"
#include "host/xml_if.hpp"
#include "host/xml_tags.hpp"
#include "platform/image_enhancer.hpp"

namespace {

// Sends the message and reads the reply; returns what Common_If_RcvMsg returned (the reply is
// empty unless it is kCommonRcvToken).
S32 Exchange(const char* message, char* reply) {
    Common_If_SendMsg(message);
    return Common_If_RcvMsg(reply);
}

// Does not end the job itself: it marks the fault and returns the code that makes the caller stop
// reading.
S32 AbortJob(const char* why) {
    std::fprintf(stderr, "PCL5e : RipBridge_If_GetDataStream - %s; the job is aborted\n", why);
    RipBridge.ubRipJobFault = 1;
    return kRipDataCancel;
}

// A decimal number as atoi reads it, held to the range of S32 (text it cannot read gives 0).
S32 ReadNumber(const char* text) {
    const long long value = std::strtoll(text, nullptr, 10);
    // Clamping keeps a huge number huge: 5000000000 becomes 2147483647 and fails the size check,
    // where a plain cast would give 705032704.
    return S32(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

S32 ReadPrintFile(U8* buffer, S32 size) {
    if (!Startup.pfInputFile || size <= 0) return 0;
    return S32(std::fread(buffer, 1, size_t(size), Startup.pfInputFile));
}

}  // namespace

S32 RipBridge_If_GetDataStream(U8* buffer, S32 size) {
    // File mode never asks the host; a count of 0 means the end of the file or no open file.
    if (Startup.ub_flag_filemode) return ReadPrintFile(buffer, size);

    const std::string message = "<ripRequestData><size>" + std::to_string(size) + "</size></ripRequestData>";
    char reply[kCommonMsgSize];
    const S32 received = Exchange(message.c_str(), reply);
    if (received == kCommonRcvHostGone) return AbortJob("the host has gone (standard input ended)");
    if (received == kCommonRcvTooLong) return AbortJob("the host's reply is too long to be read");

    char value[kCommonMsgSize];
    if (XML_If_GetDataValue(reply, "/ripSendData/size", value)) {
        const S32 n = ReadNumber(value);
        if (n == 0) {
            std::fputs("PCL5e : RipBridge_If_GetDataStream - data length = 0\n", stderr);
            return kRipDataEnd;
        }
        if (n < 0) {
            // Of the negative states only -3 and those below -6 count as a fault. The others, such
            // as -1 or -6, are passed on without marking the job.
            if (n == -3 || n < -6) {
                std::fprintf(stderr,
                             "PCL5e : RipBridge_If_GetDataStream - the host ended the data with "
                             "status %d; the job's end is reported as an abort\n",
                             n);
                RipBridge.ubRipJobFault = 1;
            }
            return n;
        }
        // Has to be checked before the block is read, which would otherwise write past the
        // caller's buffer.
        if (n > size) {
            const std::string why =
                std::to_string(n) + " bytes announced, but " + std::to_string(size) + " were asked for";
            return AbortJob(why.c_str());
        }
        if (DataBlock_If_GetDataStream(RipPcl5eIf.pbNDBId, buffer, U32(n)) != 0)
            return AbortJob("the data block cannot be read");
        return n;
    }
    if (XML_If_GetDataValue(reply, "/ripAck", value) && std::strcmp(value, "Cancel") == 0) {
        Endcode.slIntStatus = kCancelled;
        return kRipDataCancel;
    }
    // A reply with neither a size nor a cancel ends the data without marking a fault.
    return kRipDataEnd;
}

void RipBridge_If_SendConsumeBlock(S32 count) {
    if (Startup.ub_flag_output_type != 0) return;
    const std::string message = "<ripRewindData><size>" + std::to_string(count) + "</size></ripRewindData>";
    char reply[kCommonMsgSize];
    // The answer is not used but must be read, or the next exchange would take it for its own.
    Exchange(message.c_str(), reply);
}

// Returns 1 only when the host answers "LongEdge". File mode, a failed exchange and any other
// answer give 0.
U32 if_FeedOrientation(U32 paper, U32 source, U32 type) {
    if (Startup.ub_flag_filemode) return 0;
    Start_Tag("ripRequestInfo", 1);
    Start_Tag("feedOrientation", 0);
    Attach_TagStr("paperType", Select_PaperType(type));
    Attach_TagStr("paperSize", Select_PaperSize(paper));
    Attach_TagStr("paperSource", Select_PaperSource(source));
    char* message = nullptr;
    ConvertTag2Str(&message);

    char reply[kCommonMsgSize];
    char value[kCommonMsgSize];
    U32 result = 0;
    if (Exchange(message, reply) == kCommonRcvToken &&
        XML_If_GetDataValue(reply, "/ripResponseInfo/feedOrientation", value)) {
        result = std::strcmp(value, "LongEdge") == 0 ? 1 : 0;
        std::fprintf(stderr, "[PCL5e]if_FeedOrientation_TRUE : %s\n", value);
    } else {
        std::fputs("[PCL5e]if_FeedOrientation_FALSE\n", stderr);
    }
    std::free(message);
    return result;
}

void RipBridge_If_SendEndJob(U32 reason, U32 pages, U32 elapsed) {
    // A recorded fault overrides the caller's reason, even a cancel. This comes first so that
    // IE_JobEnd is given the corrected reason; its result of 0 also makes the job an abort.
    if (RipBridge.ubRipJobFault) reason = kReasonAbort;
    if (UevRecord.stUEV[kUevObjectList] == 1 && IE_JobEnd(reason, pages, elapsed, 1) == 0)
        reason = kReasonAbort;

    if (Startup.ub_flag_output_type == 0) {
        const char* text = reason == kReasonCancel  ? "<reason>Cancel</reason>"
                           : reason == kReasonAbort ? "<reason>Abort</reason>"
                                                    : "<reason>Normal</reason>";
        const std::string message = std::string("<ripEndOfJob>") + text + "<totalPages>" +
                                    std::to_string(pages) + "</totalPages><skipPages>" +
                                    std::to_string(RipBridge.ul_skip_page) + "</skipPages><elapsedTime>" +
                                    std::to_string(elapsed) + "</elapsedTime></ripEndOfJob>";
        char reply[kCommonMsgSize];
        Exchange(message.c_str(), reply);
    }
    if (Startup.ub_flag_filemode && Startup.pfInputFile) {
        std::fclose(Startup.pfInputFile);
        // Cleared so that a later read returns 0 bytes instead of using a closed file.
        Startup.pfInputFile = nullptr;
    }
}

const ModuleHooks kHooks("rip_bridge", {
    FRESH_HOOK(RipBridge),
});

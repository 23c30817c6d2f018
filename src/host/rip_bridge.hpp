// The host bridge: the job's data requests, the consumed-bytes report, the feed-orientation
// question and the end of the job, as host messages (or from the print file when the job runs
// stand-alone).
#pragma once
#include "base/endcode.hpp"
#include "base/types.hpp"

// Results of RipBridge_If_GetDataStream besides a positive byte count (the interpreter maps them
// to the job's end).
inline constexpr S32 kRipDataEnd = 0;              // end of data
inline constexpr S32 kRipDataNormalEnd = -1;       // the job ends (so do -3 and below -6)
inline constexpr S32 kRipDataResume = -2;          // parse on and ask again
inline constexpr S32 kRipDataReturn = -4;          // return at once
inline constexpr S32 kRipDataReportEnd = -5;       // the end of a report job
inline constexpr S32 kRipDataCancel = kCancelled;  // host cancel; also every refused reply (below)

struct RipBridgeState {
    // 1 once the job has failed on the host's side: a reply announcing more bytes than were asked for
    // or than the data block holds, a data block that cannot be read, a reply too long to be read,
    // standard input ended, or a data status that ends the job although it failed (-3 and below -6).
    // The job's end is then reported with the reason Abort.
    U8 ubRipJobFault = 0;
    U32 ul_skip_page = 0;  // blank pages the job skipped (the page eject counts them); 0 at job start
};
inline constinit RipBridgeState RipBridge;

// Next piece of print data into buffer (size bytes): the byte count, or a status 0, -1 to -6 or
// below. Refused replies end the job as a cancel (-6) with ubRipJobFault set.
S32 RipBridge_If_GetDataStream(U8* buffer, S32 size);
// "ripRewindData" with the count of bytes used of the last piece (host messages only).
void RipBridge_If_SendConsumeBlock(S32 count);
// 1 when the host feeds that paper long edge first, else 0 (always 0 in file mode).
U32 if_FeedOrientation(U32 paper, U32 source, U32 type);
// Ends the job towards the image enhancer and the host: reason 1 cancel, 2 abort, other normal.
void RipBridge_If_SendEndJob(U32 reason, U32 pages, U32 elapsed);

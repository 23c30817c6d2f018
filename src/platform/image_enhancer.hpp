// Stand-in for the platform's image enhancer, which takes the tagged grey bands of object-list
// pages. It writes what it receives into the output folder (`uba_output_path`, or the current
// folder when none is given) so that tests can look at it: the job record as "ie_job.bin" (its
// 104 bytes as passed) and "ie_job.txt" (one "name value" line per field).
#pragma once
#include "base/types.hpp"

// The image enhancer's job record: 16 bytes of group id, then 22 u32 fields.
inline constexpr int kIeJobFieldCount = 22;
struct IEJobInfoRecord {
    char groupId[16];
    U32 field[kIeJobFieldCount];
};
static_assert(sizeof(IEJobInfoRecord) == 104);

// Positions of the 22 fields of `IEJobInfo`.
enum IeJobField : int {
    kIeVersion,
    kIeTrapping,
    kIeEdgeEnhance,
    kIePatternOptimizer,
    kIeTonerSave,
    kIeBlackOptimization,
    kIeBrightness,
    kIeContrast,
    kIeSaturation,
    kIeCyanRed,
    kIeMagentaGreen,
    kIeYellowBlue,
    kIeAdjustment,
    kIeColorOptimization,
    kIeScreenMatching,
    kIeRgbMatching,
    kIeColorEnvironment,
    kIeReserved30,
    kIeDarkenText,
    kIeReserved,
    kIeOne,
    kIeSkipBlankPage,
};

inline U32 ie_BandBuffers = 0;  // the band-buffer count given to IE_Create
inline int ie_JobStarted = 0;   // 1 between IE_JobStart and IE_JobEnd

// Creates the enhancer for `bandBuffers` shared band buffers; returns a non-zero handle.
U32 IE_Create(U32 bandBuffers);
// Starts the job; returns 1 (success), 0 when its record cannot be written.
int IE_JobStart(const IEJobInfoRecord* info);
// Page and band hand-over and the status call (not yet recorded); return 1 (success).
int IE_SetPageInfo(const void* pageInfo);
int IE_BandCheckIn(const void* bandRecord);
int IE_CheckIERStatus();
// Ends the job; returns 1 (success).
int IE_JobEnd(U32 reason, U32 pages, U32 elapsed, U32 flag);

// Names of the 22 fields of the job record, in order, as written into "ie_job.txt".
inline constexpr const char* kIeJobFieldNames[kIeJobFieldCount] = {
    "version",          "trapping",          "edgeEnhance",
    "patternOptimizer", "tonerSave",         "blackOptimization",
    "brightness",       "contrast",          "saturation",
    "cyanRed",          "magentaGreen",      "yellowBlue",
    "adjustment",       "colorOptimization", "screenMatching",
    "rgbMatching",      "colorEnvironment",  "reserved30",
    "darkenText",       "reserved",          "one",
    "skipBlankPage",
};

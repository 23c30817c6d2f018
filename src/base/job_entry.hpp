// The job entry's record: the job mode (`ulFontList`), whether stored resources are being replayed
// (`ubCheckFMU`), the paper feed and duplex side counters and the margin adjustments of the job.
// The input, text and font downloads read it; the interpreter's entry (pcl/job/emu_entry) keeps it
// and registers it.
#pragma once
#include "base/types.hpp"

// Job modes (`ulFontList`).
inline constexpr U32 kModeNormal = 0;
inline constexpr U32 kModeFontList = 1;
inline constexpr U32 kModeHexDump = 2;
inline constexpr U32 kModeNormalAfterError = 4;
inline constexpr U32 kModeNotice = 5;
inline constexpr U32 kModeCleaning = 7;
inline constexpr U32 kModeMemoryData = 9;
inline constexpr U32 kModeMacroList = 11;
inline constexpr U32 kModeFmuFontList = 12;
inline constexpr U32 kModeMemoryData2 = 14;

struct EmuEntryState {
    U32 ulFontList = 0;               // the job mode
    U8 HexDumpMode = 0;               // 1 in job mode 2
    U8 ubCheckFMU = 0;                // 1 while stored resources are replayed
    U8 snvr_LMarginFlag = 0;          // left margin adjustment (job record byte 34)
    U8 snvr_TMarginFlag = 0;          // top margin adjustment (job record byte 33)
    U8 staf_flag = 0;

    // 1 once a fatal internal error was met: the job's end is then reported as an abort.
    U8 ubFatalAbort = 0;

    // Module-private
    // The job's end was reported to the platform (it is reported once).
    bool g_endNotified = false;
};
inline constinit EmuEntryState EmuEntry;

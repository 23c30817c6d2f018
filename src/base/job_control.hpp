// The job-control flags: the paper, duplex and output-bin choices of the job and page control
// commands, the custom page size, the print-direction and text-parsing flags. Shared state of the
// whole interpreter: the page end, the band store, text, fonts and HP-GL/2 labels read it; the job
// layer's commands (pcl/job/jpc_control) set it and register it.
#pragma once
#include "base/types.hpp"

struct JpcControlState {
    U32 ulDuplexMode = 255;   // 0 simplex, 1 long edge, 2 short edge, 255 the job's
    U32 ulDuplexSide = 255;   // 0 next side, 1 front, 2 back, 255 none
    U32 ulPaperSource = 255;  // platform source code, 255 the job's
    U32 ulOutbinTray = 255;   // platform output bin, 255 the job's
    U8 ubPaperType = 0;       // media type code
    U32 ulCustomWidth = 0;    // custom page size commands, decipoints
    U32 ulCustomHeight = 0;
    U8 ubCheckCustomCommand = 0;  // 1 after a custom page size since the last reset
    U8 CheckPrintDir = 0;         // 1 while a print-direction change re-selects the fonts
    U8 ubTextParsingMethod = 0;   // 0 single-byte text, 1 multi-byte text
    U8 ubESCPaperMode = 0;
};
inline constinit JpcControlState JpcControl;

inline void SetCheckCustomCommand() { JpcControl.ubCheckCustomCommand = 1; }
inline void ResetCheckCustomCommand() { JpcControl.ubCheckCustomCommand = 0; }
inline U8 GetCheckCustomCommand() { return JpcControl.ubCheckCustomCommand; }
inline U8 Get_CheckPrintDir() { return JpcControl.CheckPrintDir; }

// Job and page control: the PCL commands that set copies, paper, orientation, print direction,
// margins, spacing, units, registration, duplex and output bin, and the state they keep.
#pragma once
#include "host/std_types.hpp"

inline U32 ulDuplexMode = 255;      // 0 simplex, 1 long edge, 2 short edge, 255 the job's
inline U32 ulDuplexSide = 255;      // 0 next side, 1 front, 2 back, 255 none
inline U32 ulPaperSource = 255;     // platform source code, 255 the job's
inline U32 ulOutbinTray = 255;      // platform output bin, 255 the job's
inline U8 ubPaperType = 0;          // media type code
inline U32 ulCustomWidth = 0;       // custom page size commands, decipoints
inline U32 ulCustomHeight = 0;
inline U8 ubCheckCustomCommand = 0; // 1 after a custom page size since the last reset
inline U8 CheckPrintDir = 0;        // 1 while a print-direction change re-selects the fonts

void InitDuplexVar();
inline void SetCheckCustomCommand() { ubCheckCustomCommand = 1; }
inline void ResetCheckCustomCommand() { ubCheckCustomCommand = 0; }
inline U8 GetCheckCustomCommand() { return ubCheckCustomCommand; }
inline U8 Get_CheckPrintDir() { return CheckPrintDir; }

// Sets the logical page of the paper in force up again for an orientation.
void jpc_SetPaperLand(U32 orientation);

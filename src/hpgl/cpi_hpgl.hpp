// The HP-GL/2 entry as the PCL core sees it: the run loop that the job loop calls while cx_Mode is
// set, its entry initialisation, and the services that PCL power-up calls.
#pragma once
#include "host/std_types.hpp"

// Runs HP-GL/2 on pi__GetC from the current input position; returns when the job leaves HP-GL/2
// for PCL (ESC E or ESC % # A, cx_Mode back to 0), or leaves by the end-code jump.
void cpi_hpglStart();
// Resets the HP-GL/2 command state and the pending exit requests.
void cpi_hpglInit();
// Change level of the PCL environment read by HP-GL/2 on entry: 5 (reset).
void SetDefaultPCLEnvironmentValue();
// Clears the scanline output state of the page.
void SL_BeginPage();
// Records the ROM addresses of the arc font, the stick font and the font version data.
void InitStickArcFont();

// The HP-GL/2 interpreter's entry as PCL sees it: the run loop that the job loop calls while
// `cx_Mode` is set, and its power-up.
#pragma once

// Runs HP-GL/2 on pi__GetC from the current input position; returns when the job leaves HP-GL/2
// for PCL (ESC E or ESC % # A, cx_Mode back to 0), or leaves by the end-code jump.
void cpi_hpglStart();
// Power-up: the HP-GL/2 command state and the pending exit requests.
void cpi_hpglInit();

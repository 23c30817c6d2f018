// Text placement: printable bytes become characters on the page, at the cursor, in the current
// font and pattern.
#pragma once
#include "base/pattern.hpp"
#include "base/types.hpp"

// The pattern id of the character being placed (a copy of the print environment's).
inline U16 ptn = kPatternBlack;

// Power-up of text placement.
void ptx_Init();
// Prints the byte in `pi_Ch`.
void ptx_PrintData();
void ptx_CodeBackspace();      // BS
void ptx_CodeSpace();          // SP, ESC SP
void ptx_CmdDisplayOn();       // ESC Y
void ptx_CmdDisplayOff();      // ESC Z
void ptx_CmdTransPrintData();  // ESC & p # X

// The hex dump mode and the built-in text of the interpreter's own pages (error and notice lines,
// the page footer).
#pragma once
#include "base/types.hpp"

// Prints the rest of the job as hex dump pages; ends only by the end-code jump.
[[noreturn]] void pp_HexDumpProcess();
// Prints a line of text with its baseline at (x, y), 600-dpi dots.
void PrintString(U32 x, U32 y, const char* text);
// The page end: the footer line of the page, when the platform asks for one.
void PrintFooter();

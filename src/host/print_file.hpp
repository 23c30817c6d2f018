// The print file of a stand-alone job: opened unchanged, read from behind its PJL header.
#pragma once
#include <cstdio>

// Opens the print file at path for reading, bytes unchanged, into `pfInputFile`. Returns 1, or
// 0 when it cannot be opened.
int Warp_Inital(const char* path);

// Positions file behind the PJL header that switches to PCL and returns the new reading
// position. The header at the file's start (UELs "ESC%-12345X" and "@PJL" lines) is searched,
// block by block, for the first "=PCL" ("=" and "PCL" may have blanks between them, the letters
// any case); the job's data starts behind it, behind the blanks that end its line, one CR and then
// one LF. The search ends where the header does: an "=PCL" in the job's data is never the switch,
// and a file without a header is read no further than its first block. Without a match: byte 0.
long Warp_FindPclStart(FILE* file);

// Warp_FindPclStart on `pfInputFile`.
long Warp_Remove_PJL();

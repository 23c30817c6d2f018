// The print file of a stand-alone job: opened unchanged, read from behind its PJL header.
#pragma once
#include <cstdio>

// Opens the print file at path for reading, bytes unchanged, into `pfInputFile`. Returns 1, or
// 0 when it cannot be opened.
int Warp_Inital(const char* path);

// Positions file behind the PJL header that switches to PCL and returns the new reading
// position. The file is searched from its start, block by block, for the first "=PCL" ("=" and
// "PCL" may have blanks between them, the letters any case); the job's data starts behind it,
// behind the blanks that end its line, one CR and then one LF. Without a match: byte 0.
long Warp_FindPclStart(FILE* file);

// Warp_FindPclStart on `pfInputFile`.
long Warp_Remove_PJL();

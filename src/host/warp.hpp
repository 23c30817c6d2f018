// The print file of a stand-alone job: opened unchanged, read from behind its PJL header.
#pragma once

// Opens the print file at path for reading, bytes unchanged, into `pfInputFile`. Returns 1, or
// 0 when it cannot be opened.
int Warp_Inital(const char* path);

// Positions `pfInputFile` behind the PJL header that switches to PCL, or at byte 0 when the file
// has none. Returns the new reading position.
long Warp_Remove_PJL();

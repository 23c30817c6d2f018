// HP-GL/2 span output: runs of pixels become scanline orders of the band display list.
#pragma once
#include "base/types.hpp"

// Power-up: no open scanline order, ROP 252.
void SL_BeginPage();
// The page end: the open order is closed and the page's band tables forgotten.
void SL_EndPage();
// Before a band's orders are executed: the open order of that band is closed.
void CloseBuffer(U32 band);

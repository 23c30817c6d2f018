// Raster blocks: decoded raster rows kept per band and written to the display list.
#pragma once
#include "base/types.hpp"

// The page's raster block table and raster row record (arena addresses, 0 none): handed to the
// page at its end, freed with it.
inline U32 comp_infonew = 0;
inline U32 linebuffer = 0;

// Every page end: the per-page counts of orders, scanlines and raster blocks start again.
void reset_allcount();
void ResetImageCountTable();

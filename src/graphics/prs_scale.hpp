// Raster scaling through the platform's scaler and halftoner: the parameter block of a strip of
// grey rows (`RSHParam`, shared by colour raster, colour user patterns and raster-fill patterns).
#pragma once
#include "base/types.hpp"
#include "host/rsh/rsh_driver.hpp"

// Fills the parameter block of a strip of `rows` source rows of `stride` bytes: a is the source
// width and b the block's rows for paint directions 0 and 2 (the other way round for 1 and 3).
// Advances the raster size record's rows-done count.
void CalculateRshParam(RSHParam* param, U32 a, U32 b, U32 stride, U32 rows);
// The phases of a strip: horizontal 0, vertical the remainder of the row scaling at its first row.
void CalFracValue(U32 width, U32 height, U32 destHeight, U32 rows, U16* phaseX, U16* phaseY);

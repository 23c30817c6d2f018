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
// Scales the grey image at `grey` (width x height, rows `stride` bytes apart) to destWidth x
// destHeight and halftones it into the 1-bit rows at `out`, upright and with the dither anchored at
// the image's own corner, as patterns are made; the paint direction and the raster destination are
// kept, the raster size record names the scaling.
void prs_HalftoneUpright(U32 grey, U32 width, U32 height, U32 stride, U32 destWidth, U32 destHeight, void* out);

// Colour raster mode.
// Has the raster destination of the next strip passed the page's far edge along the row advance?
// Then no later row of the raster lands on the page.
bool prs_DestinationPastPage();
// Of a row of `pixels` destination pixels laid from the raster destination turned by the angle
// (rows run right at 0, up at 90, left at 180, down at 270; those running up or left end at the
// destination), those up to the page's edge: at least 1, so that the row still moves the
// destination on.
U32 prs_KeptPixels(U32 pixels, U32 angle);
// The bits of a pixel of the active palette's encoding: 1 by plane, the bits per index, 24 direct.
U32 prs_BitsPerPixel();
// Raster start in colour raster mode: the kept bytes of a row and the row position.
void setupColorRA();
// A completed colour row: every plane's pixels turned into grey bytes in the row buffer.
void prs_PlaceGreyRow(U32 pixels);
// Rows of zero data appended to buffered colour rows (each moving the row position), then written out.
void FillImageData(U32 rows);
// The buffered grey rows scaled and halftoned by the scaler, stored band by band.
void prs_WriteGreyBlock();

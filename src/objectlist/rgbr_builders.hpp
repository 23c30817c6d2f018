// The object builders: glyphs, rectangles, scan runs and patterns become object records.
#pragma once
#include "base/types.hpp"

// The scan-run collector: runs of HP-GL/2 spans gathered into one run object.
struct RunPoolRecord {
    U16 lowestY;
    U16 highestY;
    S32 lastY, lastX0, lastX1;
    S32 band;
    U16 streamLength;
    U8 stream[4002];
};
static_assert(sizeof(RunPoolRecord) == 4024);
inline RunPoolRecord stRunPool = {};

// A glyph bitmap (rows of rowBits bits, the first drawn byte byteOffset bytes into the bitmap) at
// page position (x, y): solid in the grey of colour when the tile is 1 x 1, else filled with the
// grey tile at address colour. tagRows chooses the tag (tall glyphs from 80 rows); with freeFlag
// 1 the bitmap (an RGBR_MAlloc block) is freed after the glyph's last band. Returns 1.
U32 RGBR_ObjectCaller_Font_objectlist(U32 rowBits, S32 x, S32 y, U32 width, U32 height, U32 bitmap, U32 rop,
                                      U32 tagRows, U32 colour, U32 tileWidth, U32 tileHeight, U32 phaseX,
                                      U32 phaseY, U32 byteOffset, U32 freeFlag, U32 colourFlag);
// A filled rectangle at page position (x, y), cut to the printable page: solid in the grey of
// colour when the tile is 1 x 1, else filled with the grey tile at address colour.
void RGBR_ObjectCaller_Rectangle_objectlist(S32 x, S32 y, S32 width, S32 height, U32 rop, U32 colour,
                                            U32 tileWidth, U32 tileHeight, U32 phaseX, U32 phaseY,
                                            U32 colourFlag);

// The object builders: glyphs, rectangles, scan runs and patterns become object records.
#pragma once
#include "base/types.hpp"

// The scan-run collector: the runs of HP-GL/2 spans of one band, coded into a byte stream that
// becomes one scan-run object. Each run [x0, x1) of row y is a flag byte and the values it names
// (little-endian u16, in the order x0, x1, y): 0x80 x0 follows, 0x40 x0 = previous + 1, 0x20 /
// 0x10 the same for x1, 0x08 / 0x04 for y; a value with neither bit repeats the previous one. The
// first run of a stream is 0xA8 with all three values.
struct RunPoolRecord {
    U16 lowestY;
    U16 highestY;
    S32 lastY, lastX0, lastX1;
    S32 band;
    U16 streamLength;
    U8 stream[4002];
};
static_assert(sizeof(RunPoolRecord) == 4024);
inline constexpr U32 kRunStreamFlushAt = 3968;  // flushed when length + 7 reaches it

// The fill and code of the scan-run objects made of collected runs, as the collector's caller
// has them at the time: the code (ROP3), a grey level when the tile is 1 x 1 or else a grey tile's
// address, the tile's size, the phases at the runs' reference point, and the colour flag.
struct RunFill {
    U32 rop = 0;
    U32 colour = 0;
    U32 tileWidth = 1, tileHeight = 1;
    U32 phaseX = 0, phaseY = 0;
    U32 colourFlag = 0;
};

// Empties the collector (nothing is drawn).
void RGBR_EmptyRunPool();
// Adds the run [x0, x1) of page row y, clipped to the columns [windowMin, windowMax): a run in
// another band than the collected ones flushes them first, in the given fill.
void RGBR_PutRun(S32 x0, S32 x1, S32 y, S32 windowMin, S32 windowMax, const RunFill& fill);
// Turns the collected runs into a scan-run object in the given fill and empties the collector;
// nothing when empty.
void RGBR_FlushRuns(const RunFill& fill);
// The scan-run object of a flushed stream.
void DrawScanLine_rgb_objectlist(const U8* stream, U32 length, const RunFill& fill);
// A scan-run object of the stream (copied) for the band of its rows: solid in the grey of colour
// when the tile is 1 x 1, else filled with the grey tile at address colour.
void RGBR_ObjectCaller_Scanline_objectlist(const U8* stream, U32 length, U32 lowestY, U32 highestY, U32 rop,
                                           U32 colour, U32 tileWidth, U32 tileHeight, U32 phaseX, U32 phaseY,
                                           U32 colourFlag);

// A glyph bitmap (rows of rowBits bits, the first drawn byte byteOffset bytes into the bitmap) at
// page position (x, y): solid in the grey of colour when the tile is 1 x 1, else filled with the
// grey tile at address colour, whose column phaseX and row phaseY fall on the glyph's left pixel
// and first row. tagRows chooses the tag (tall glyphs from 80 rows); with freeFlag 1 the bitmap
// (an RGBR_MAlloc block) is freed after the glyph's last band. Each drawn row starts at bit
// firstBit (most significant first) of its first byte. Returns 1.
U32 RGBR_ObjectCaller_Font_objectlist(U32 rowBits, S32 x, S32 y, U32 width, U32 height, U32 bitmap, U32 rop,
                                      U32 tagRows, U32 colour, U32 tileWidth, U32 tileHeight, U32 phaseX,
                                      U32 phaseY, U32 byteOffset, U32 freeFlag, U32 colourFlag, U32 firstBit = 0);
// A filled rectangle at page position (x, y), cut to the printable page: solid in the grey of
// colour when the tile is 1 x 1, else filled with the grey tile at address colour.
void RGBR_ObjectCaller_Rectangle_objectlist(S32 x, S32 y, S32 width, S32 height, U32 rop, U32 colour,
                                            U32 tileWidth, U32 tileHeight, U32 phaseX, U32 phaseY,
                                            U32 colourFlag);

struct RgbrBuildersState {
    RunPoolRecord stRunPool = {};

};
inline constinit RgbrBuildersState RgbrBuilders;

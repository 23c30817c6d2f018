// The object builders: glyphs, rectangles, scan runs and patterns become object records.
#pragma once
#include "base/types.hpp"
#include "graphics/pm_printmodel.hpp"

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

// Empties the collector (nothing is drawn).
void RGBR_EmptyRunPool();
// Adds the run [x0, x1) of page row y, clipped to the columns [windowMin, windowMax): a run in
// another band than the collected ones flushes them first.
void RGBR_PutRun(S32 x0, S32 x1, S32 y, S32 windowMin, S32 windowMax);
// Adds a run clipped to the HP-GL/2 window.
void put_scan_run_rgb_objectlist(S32 x0, S32 x1, S32 y);
// An HP-GL/2 rectangle (the span output's rectangle writer) in the span output's fill.
void RGBR_HpglRectangle(S32 x, S32 y, S32 width, S32 height);
// Turns the collected runs into a scan-run object and empties the collector; nothing when empty.
void flush_scan_run_rgb_objectlist();
// The fill of a flushed stream (code, pattern and phases), then the scan-run object.
void DrawScanLine_rgb_objectlist(const U8* stream, U32 length);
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

    // The shading or cross-hatch tile made (or found) last: 32 x 32 grey bytes in the fill's grey.
    HatchPtnInfo CurHatchPtnInfo = {};
};
inline constinit RgbrBuildersState RgbrBuilders;
inline constexpr U32 kHatchTileSide = 32;

// Leaves in CurHatchPtnInfo the grey tile of pattern id 0 to 12 in the colour's grey, made once per
// colour index, colour, palette mode and id and kept in the job's tile cache (pPtnHatchHead ..
// pPtnHatchTail). Without memory CurHatchPtnInfo stays as it was.
void SetRGBHatchPtn(U32 colourIndex, U32 colour, U32 patternId);
// A tile from a resident tile and a colour: grey g (the colour's low byte) 255 gives white, 0 the
// resident tile, any other g ORed into each byte (black pixels take g, white ones stay).
void MergeGrayPattern(U8* tile, const U8* source, U32 colour, U32 count);
// The colour-page form: 3 x count bytes of 255 for white, else count pixels 0xFE, R | s, G | s, B | s.
void MergeRGBPattern(U8* tile, const U8* source, U32 colour, U32 count);

// Raster images on object-list pages: the buffered raster rows become image objects.
//
// Monochrome raster rows are copied (or turned for the paint direction) into a buffer of their own,
// enlarged by the raster resolution factor and recorded as one 1-bit image. Colour raster rows,
// grey bytes, are turned and scaled by the grey converter in strips that end at band boundaries,
// each strip an 8-bit grey image. An image buffer belongs to its object and is freed after the
// object's last band, or at once when the image is not recorded.
#pragma once
#include "base/types.hpp"
#include "host/rsh/rsh_driver.hpp"

// Image methods.
inline constexpr U32 kDrawBits = 164;         // 1-bit image
inline constexpr U32 kDrawGrey = 76;          // 8-bit grey image
inline constexpr U32 kDrawColourBits = 162;   // the colour-page forms
inline constexpr U32 kDrawColour = 74;

// The image method of the raster in hand: 1-bit unless colour raster mode gives grey bytes.
U32 GetDrawMethod();

// Turns one buffered raster block of `width` bytes (pixels in colour raster mode) by `rows` rows,
// its first row's first kept dot at page position (x, y), into image objects.
void raster_objlist_action(U32 width, U32 rows, S32 x, S32 y);

// Records one image of width x height pixels at (x, y), its first pixel `bitOffset` bits into the
// image buffer (an RGBR_MAlloc block, handed over), rows `bytesPerRow` apart, each pixel `factor`
// dots (1-bit images are enlarged first). The fill and ROP3 are the current pattern's and modes'.
void write_raster_objlist(S32 x, S32 y, U32 width, U32 height, U32 image, U32 bitOffset, U32 bytesPerRow,
                          U32 factor);

// The raster image builder: records the image (method kDraw...) with the fill (a grey level when
// the tile is 1 x 1, else a grey tile's address) at image + byteOffset, its rows starting at bit
// `firstBit`. With freeFlag 1 the image buffer belongs to the object (and is freed at once when it
// is not recorded). Returns 1 when recorded, else 0.
U32 RGBR_ObjectCaller_RasterGraphic_objectlist(S32 x, S32 y, U32 width, U32 height, U32 bytesPerRow, U32 image,
                                               U32 tileWidth, U32 tileHeight, U32 colour, U32 phaseX, U32 phaseY,
                                               U32 rop, U32 method, U32 byteOffset, U32 freeFlag,
                                               U32 firstBit = 0);

// The fill of a pattern id for an object at (x, y): a grey level (tile 1 x 1) or a grey tile and
// its phases. False when there is none (no memory for the tile).
struct ObjectFill {
    U32 colour = 0;
    U32 tileWidth = 1, tileHeight = 1;
    U16 phaseX = 0, phaseY = 0;
};
bool RGBR_PatternFill(U16 patternId, S32 x, S32 y, ObjectFill* fill);

// The grey path of a block: the buffered rows copied out, then cut into converted strips.
void ConvertRGB24toMono8(const RSHParam& param, U32 angle);
// Cuts the grey block (param's source) into strips that end after the first row of each new band,
// converts each by the grey converter and sends it.
void GenerateObjData(const RSHParam& param, U32 angle);

// A converted strip on the page: corner, row stride, rows skipped (0) and size.
struct StripPlacement {
    S32 x = 0, y = 0;
    U32 stride = 0;
    U32 skipRows = 0;
    U16 width = 0, rows = 0;
};
// Cuts a converted strip (an RGBR_MAlloc block, handed over) to the printable page and records it.
void SendObjData(const StripPlacement& place, U32 image);

// The aK16 band kernels: each draws one object record into the band being rendered. A band pixel
// is a little-endian 16-bit word, the object tag in its low byte (first in memory) and the grey
// level (0 black, 0xFF white) in its high byte; a fresh band is all 0xFF bytes.
//
// The render loop cuts every object to the band before it calls a kernel (scan-run objects
// excepted: they belong to one band already and the run walk clamps each run to the band), so a
// kernel draws rows 0 .. height - 1 from band row y mod band height and columns x .. x + width - 1.
// An object that does not lie inside the band is an internal fault and is not drawn. The Q3V
// kernels clear the band first when the record asks for it (record bytes 62, 63) and draw only what
// their clip spans let through (the patterned ones have no clipped form and draw nothing then).
//
// Each kernel combines what it draws with the band through the object's ROP3. The fast forms pick
// their loop once per object (a stored word for the copy codes, a per-object formula otherwise);
// `AK16_DrawReference` is the plain per-pixel form, one evaluator call a pixel, that they are
// checked against.
#pragma once
#include "base/types.hpp"
#include "contone/object_clip.hpp"
#include "contone/object_record.hpp"

// Solid rectangle (types 0x05, 0x15).
void Q3V_CRP_HD_TO_aK16_CLIP(ObjectRecord* object, U8* band);
// Rectangle filled with a grey tile (type 0x06).
void Q3V_CRP_HD_TO_aK16_RasterPattern(ObjectRecord* object, U8* band);
// 1-bit source in one solid grey (glyph 0x00, raster 0x01, 0x11).
void Q3V_CRP_S1HD_TO_aK16_CLIP(ObjectRecord* object, U8* band);
// 1-bit source filled with a grey tile (raster 0x02, glyph 0x09).
void Q3V_CRP_S1HD_TO_aK16_CLIP_R(ObjectRecord* object, U8* band);
// 8-bit grey image (type 0x10), one band pixel per source pixel.
void CRP_S_S8HD_TO_aK16_noscale(ObjectRecord* object, U8* band);
// With steps other than unit ones, the source is replicated (see contone/k8_images.hpp), the tile
// taken by output position.
void RGBR_SR_S8HD_TO_aK16(const U8* source, U32 sourceBytesPerRow, U32 xAccumulator, U32 yAccumulator,
                          U32 sourceWidth, U32 sourceHeight, U32 outputWidth, U32 outputHeight, U32 xOutputStep,
                          U32 yOutputStep, U32 xSourceStep, U32 ySourceStep, U8* band, U32 destinationBytesPerRow,
                          U32 bandHeight, S32 x, S32 y, const U8* tile, U32 tileWidth, U32 tileHeight, U32 phaseX,
                          U32 phaseY, U8 rop, U8 tag);
// 8-bit grey source with the solid grey, clipped by spans (types 0x41, 0x42, 0x51, 0x52 without an
// image descriptor).
void Q3V_CRP_S8HD_TO_aK16_CLIP(ObjectRecord* object, U8* band);
// The same with one of the three clip forms (the 1:1 image wrappers of clipped images use it).
void RGBR_SR_S8HD_TO_aK16_CLIP(const U8* source, U32 sourceBytesPerRow, U32 xStart, U32 yStart, U32 sourceWidth,
                               U32 sourceHeight, U32 outputWidth, U32 outputHeight, U32 xOutputStep,
                               U32 yOutputStep, U32 xSourceStep, U32 ySourceStep, U8* band,
                               U32 destinationBytesPerRow, U32 bandHeight, S32 x, S32 y, const U8* tile,
                               U32 tileWidth, U32 tileHeight, U32 phaseX, U32 phaseY, U8 rop, U8 tag,
                               const ClipWindow& clip);
// Horizontal runs of one band (types 0x22, 0x23); with clip fields or a clip selector the clipped
// walker draws them, the frame form inside the printable page.
void CRP_New_ScanLine_TO_aK16(ObjectRecord* object, U8* band);
void RGBR_ROP_NEW_SCANLINE_TO_aK16(U8* band, U32 destinationBytesPerRow, U32 bandHeight, const U8* stream,
                                   U32 streamLength, const U8* tile, U32 tileWidth, U32 tileHeight, U8 rop,
                                   U8 tag, U32 phaseX, U32 phaseY);
void RGBR_ROP_NEW_SCANLINE_TO_aK16_RECTANGLE_CLIP(U8* band, U32 destinationBytesPerRow, U32 bandHeight,
                                                  const U8* stream, U32 streamLength, const U8* tile, U32 tileWidth,
                                                  U32 tileHeight, U8 rop, U8 tag, U32 phaseX, U32 phaseY,
                                                  const ClipWindow& clip);

// The per-pixel reference: draws the object as recorded (not cut; its current row is not read)
// into the band whose first page row is bandTop, every pixel of it that lies in the band's rows,
// in columns 0 .. bandWidth - 1 and inside its clip, after clearing the band when the record asks.
// Run objects draw their rows at y mod band height, as the kernel does. Types other than those
// above draw nothing.
void AK16_DrawReference(const ObjectRecord& object, U8* band, S32 bandTop, U32 bandWidth);

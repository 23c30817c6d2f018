// Colour images and objects: R, G, B (RGB24) and colour-word (aRGB32) sources, aRGB32 bands, and
// the converters between grey, R, G, B and colour words. Every routine is an instantiation of the
// image engine (contone/image_engine.hpp) or of the converter walk below; this system's pages are
// grey, so these serve colour pages and colour objects.
//
// An aRGB32 pixel is a little-endian word: the tag in byte 0, then red, green and blue. A colour
// word as the kernels take it holds R, G, B in bytes 1 to 3 (byte 0 ignored).
#pragma once
#include "base/types.hpp"
#include "contone/k8_images.hpp"
#include "contone/object_clip.hpp"
#include "contone/object_record.hpp"

// ---- Converters into buffers ----------------------------------------------------------------

// The grey converter's rule (turn, replication) with R, G, B sources and colour results. Output
// rows lie destinationStride bytes apart. Unlike the descriptor workers below, it writes each pixel
// as the word 0xFE << 24 | R << 16 | G << 8 | B: blue in byte 0, the 0xFE tag in byte 3.
void RGBR_RS_RGB24_TO_aRGB32(U32 turns, U8* destination, U32 destinationStride, const U8* source, U32 sourceStride,
                             U32 xStart, U32 yStart, U32 sourceWidth, U32 sourceRows, U32 outputWidth,
                             U32 outputRows, U32 xSourceStep, U32 ySourceStep, U32 xOutputStep, U32 yOutputStep);
// Grey (30 R + 59 G + 11 B) / 100 of each R, G, B pixel.
void RGBR_RS_RGB24_TO_K8(U32 turns, U8* destination, U32 destinationStride, const U8* source, U32 sourceStride,
                         U32 xStart, U32 yStart, U32 sourceWidth, U32 sourceRows, U32 outputWidth, U32 outputRows,
                         U32 xSourceStep, U32 ySourceStep, U32 xOutputStep, U32 yOutputStep);
// The descriptor converters' workers (steps as the descriptor names them: the output step is what
// an output pixel takes, the source step what a source pixel adds): colour words
// g << 8 | g << 16 | g << 24, R << 8 | G << 16 | B << 24, bytes 1 to 3 of colour words (byte 0
// written 0), grey of R, G, B, grey.
void RGBR_RS_K8_TO_aRGB32_fractype(const K8Placement& place, U8* destination, U32 destinationStride);
void RGBR_RS_RGB24_TO_aRGB32_fractype(const K8Placement& place, U8* destination, U32 destinationStride);
void RGBR_RS_RGB32_TO_aRGB32_FRAC(const K8Placement& place, U8* destination, U32 destinationStride);
void RGBR_RS_RGB24_TO_K8_fractype(const K8Placement& place, U8* destination, U32 destinationStride);
void RGBR_RS_K8_TO_K8_fractype(const K8Placement& place, U8* destination, U32 destinationStride);

// An R, G, B image scaled straight into a band (an all-zero pattern, the band cleared first when
// asked, cut to the clip rectangle xmin <= X < xmax, ymin <= Y < ymax): colour words on aRGB32
// bands, the grey of each pixel on aK16 bands.
struct RSRImage {
    K8Placement place;  // unturned
    U8* band = nullptr;
    U32 destinationBytesPerRow = 0, bandHeight = 0;
    S32 x = 0, y = 0;
    U8 rop = 0, tag = 0;
    bool clearBand = false;
    U8 clearValue = 0;
    S32 xmin = 0, ymin = 0, xmax = 0x7FFF, ymax = 0x7FFF;
};
void RGBR_RSR_RGB24_TO_aRGB32(const RSRImage& image);
void RGBR_RSR_RGB24_TO_aK16(const RSRImage& image);
// Where a scaled axis starts when its first `cut` outputs are cut away (at a band's left or top
// edge): the source pixel, the accumulator to start it with (as the axis's start), and the outputs
// left of `outputs`.
void RGBR_RSR_SRC_CLIP_RGB24(const K8Axis& axis, U32 cut, U32 outputs, U32* sourceStart, U32* start, U32* left);

// ---- R, G, B images on aRGB32 bands, by turn, scaling and code ------------------------------

// What the routines draw: as K8Draw, with a colour pattern word and the destination mask.
struct RGBDraw {
    K8Placement place;
    U8* band = nullptr;
    U32 destinationBytesPerRow = 0, bandHeight = 0;
    S32 x = 0;
    U32 bandRow = 0;
    U32 patternWord = 0;  // colour word (general codes only)
    U8 rop = 0, tag = 0;
    bool destinationMask = false;
};

void RGBR_ROP_RGB24_TO_aRGB32(const RGBDraw& d);
void RGBR_ROP_RGB24_TO_aRGB32_66(const RGBDraw& d);
void RGBR_ROP_RGB24_TO_aRGB32_CC(const RGBDraw& d);
void RGBR_RR_RGB24_TO_aRGB32(const RGBDraw& d);
void RGBR_RR_RGB24_TO_aRGB32_66(const RGBDraw& d);
void RGBR_RR_RGB24_TO_aRGB32_CC(const RGBDraw& d);
void RGBR_SR_RGB24_TO_aRGB32(const RGBDraw& d);
void RGBR_SR_RGB24_TO_aRGB32_66(const RGBDraw& d);
void RGBR_SR_RGB24_TO_aRGB32_CC(const RGBDraw& d);
void RGBR_RSR_RGB24_TO_aRGB32_new(const RGBDraw& d);
void RGBR_RSR_RGB24_TO_aRGB32_66(const RGBDraw& d);
void RGBR_RSR_RGB24_TO_aRGB32_66_YSCALE(const RGBDraw& d);
void RGBR_RSR_RGB24_TO_aRGB32_CC(const RGBDraw& d);
void RGBR_ROP_RGB24_TO_aRGB32_CLIP(const RGBDraw& d);
void RGBR_ROP_RGB24_TO_aRGB32_66_CLIP(const RGBDraw& d);
void RGBR_ROP_RGB24_TO_aRGB32_CC_CLIP(const RGBDraw& d);
void RGBR_RR_RGB24_TO_aRGB32_CLIP(const RGBDraw& d);
void RGBR_RR_RGB24_TO_aRGB32_66_CLIP(const RGBDraw& d);
void RGBR_RR_RGB24_TO_aRGB32_CC_CLIP(const RGBDraw& d);
void RGBR_SR_RGB24_TO_aRGB32_CLIP(const RGBDraw& d);
void RGBR_SR_RGB24_TO_aRGB32_66_CLIP(const RGBDraw& d);
void RGBR_SR_RGB24_TO_aRGB32_CC_CLIP(const RGBDraw& d);
void RGBR_RSR_RGB24_TO_aRGB32_new_CLIP(const RGBDraw& d);
void RGBR_RSR_RGB24_TO_aRGB32_66_CLIP(const RGBDraw& d);
void RGBR_RSR_RGB24_TO_aRGB32_CC_CLIP(const RGBDraw& d);

// Dispatchers of R, G, B images with a descriptor; the clipped one cut to the clip rectangle.
void CRP_RSR_RGB24TOaRGB32_new(ObjectRecord* object, U8* band);
void CRP_RSR_RGB24TOaRGB32_new_CLIP(ObjectRecord* object, U8* band);

// Descriptor converters: 1 when an image was built (the descriptor then names it, unturned), 0 for
// a plain 1:1 image where that is allowed, -1 without memory (the image is not drawn).
int CRP_RS_RGB24TOK8(ObjectRecord* object);
int CRP_RS_K8TOaRGB32(ObjectRecord* object);
int CRP_RS_RGB24TOaRGB32(ObjectRecord* object);
int CRP_RS_aRGB32TOaRGB32(ObjectRecord* object);

// ---- SR kernels and 1:1 wrappers ---------------------------------------------------------------

// Geometry and steps as RGBR_SR_S8HD_TO_aK16; the pattern tile holds colour words.
struct SRColour {
    const U8* source = nullptr;
    U32 sourceBytesPerRow = 0, xStart = 0, yStart = 0, sourceWidth = 0, sourceHeight = 0;
    U32 outputWidth = 0, outputHeight = 0, xOutputStep = 1, yOutputStep = 1, xSourceStep = 1, ySourceStep = 1;
    U8* band = nullptr;
    U32 destinationBytesPerRow = 0, bandHeight = 0;
    S32 x = 0, y = 0;
    const U8* tile = nullptr;
    U32 tileWidth = 1, tileHeight = 1, phaseX = 0, phaseY = 0;
    U8 rop = 0, tag = 0;
    bool destinationMask = false;
};
void RGBR_SR_S24HD_TO_aRGB32(const SRColour& k);
void RGBR_SR_S24HD_TO_aRGB32_CLIP(const SRColour& k, const ClipWindow& clip);
void RGBR_SR_S32HD_TO_aRGB32(const SRColour& k);
void RGBR_SR_S32HD_TO_aRGB32_CLIP(const SRColour& k, const ClipWindow& clip);
void RGBR_SR_S32HD_TO_aRGB32_CLIP_CC(const SRColour& k, const ClipWindow& clip);
void RGBR_SR_S32HD_TO_aRGB32_CLIP_NO_SCALE_CC(const SRColour& k, const ClipWindow& clip);

// Draw the converted image (or the source at the descriptor's offset) and release a converted one.
void CRP_S_S32HD_TO_aRGB32_new_noscale(ObjectRecord* object, U8* band, int converted);
void CRP_S_S32HD_TO_aRGB32_CLIP_new_noscale(ObjectRecord* object, U8* band, int converted);
void CRP_S_S24HD_TO_aRGB32_new(ObjectRecord* object, U8* band);
void CRP_S_S24HD_TO_aRGB32_CLIP_new(ObjectRecord* object, U8* band);
void CRP_S_S24HD_TO_aRGB32_CLIP_new_noscale(ObjectRecord* object, U8* band, int converted);

// ---- Object kernels of aRGB32 bands ------------------------------------------------------------

// Rectangles: solid, colour tile, grey tile.
void Q3V_CRP_HD_TO_aRGB32_CLIP(ObjectRecord* object, U8* band);
void Q3V_CRP_HD_TO_aRGB32_RasterPattern(ObjectRecord* object, U8* band);
void Q3V_CRP_HD_TO_aRGB32_RasterPattern_K(ObjectRecord* object, U8* band);
// 1-bit sources: in the colour or a colour tile, with a grey tile, and colour glyphs (1-bits only).
void Q3V_CRP_S1HD_TO_aRGB32_CLIP(ObjectRecord* object, U8* band);
void Q3V_CRP_S1HD_TO_aRGB32_CLIP_RasterPattern_K(ObjectRecord* object, U8* band);
void Q3V_CRP_S1HDFont_TO_aRGB32(ObjectRecord* object, U8* band);
// Scan runs (types 0xA2, 0xA3): solid or in a colour tile, or a grey tile (the _K form); with clip
// fields or a clip selector the clipped walker draws them, the frame form inside the printable page.
void CRP_New_ScanLine_TO_aRGB32(ObjectRecord* object, U8* band);
void CRP_New_ScanLine_TO_aRGB32_RasterPattern(ObjectRecord* object, U8* band);
void CRP_New_ScanLine_TO_aRGB32_RasterPattern_K(ObjectRecord* object, U8* band);
// The run walkers: tile of colour words (a 1 x 1 tile holding the colour word for a solid fill).
void RGBR_ROP_NEW_SCANLINE_TO_aRGB32(U8* band, U32 destinationBytesPerRow, U32 bandHeight, const U8* stream,
                                     U32 streamLength, const U8* tile, U32 tileWidth, U32 tileHeight, U8 rop, U8 tag,
                                     U32 phaseX, U32 phaseY, bool destinationMask);
void RGBR_ROP_NEW_SCANLINE_TO_aRGB32_RECTANGLE_CLIP(U8* band, U32 destinationBytesPerRow, U32 bandHeight,
                                                    const U8* stream, U32 streamLength, const U8* tile,
                                                    U32 tileWidth, U32 tileHeight, U8 rop, U8 tag, U32 phaseX,
                                                    U32 phaseY, bool destinationMask, const ClipWindow& clip);
// Images without a descriptor: R, G, B, grey, colour words.
void Q3V_CRP_S24HD_TO_aRGB32_CLIP(ObjectRecord* object, U8* band);
void Q3V_CRP_S8HD_TO_aRGB32_CLIP(ObjectRecord* object, U8* band);
void Q3V_CRP_S32HD_TO_aRGB32_CLIP(ObjectRecord* object, U8* band);

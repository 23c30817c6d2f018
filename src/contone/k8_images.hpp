// Turned and scaled grey (K8) images on aK16 bands, and the grey converter.
//
// One engine, `K8_Replicate`, walks the output pixels of an image turned by quarter turns and
// scaled by replication; every named routine is a thin instantiation of it with a way of combining
// a source byte with the band (the ROP3 forms 0x66, 0xCC and the general one) and, for the clipped
// forms, leading output rows and columns that are not written.
//
// Replication, per axis: an accumulator starts at `start` (at start + perSource when start is
// below perOutput); each source pixel (row) in turn gives one output pixel (row) while the
// accumulator is at least perOutput, which each output takes from it; then the source pixel adds
// perSource. Equal steps copy 1:1, perSource = 2 perOutput doubles, the inverse keeps every second
// pixel. Turns: output row o, pixel k read source pixel (k, o) for no turn, (W - 1 - o, k) for one,
// (W - 1 - k, H - 1 - o) for two and (o, H - 1 - k) for three (W, H the source's own size).
#pragma once
#include "base/types.hpp"
#include "contone/object_record.hpp"

struct K8Axis {
    U32 start;      // accumulator start
    U32 perOutput;  // what one output pixel takes from the accumulator
    U32 perSource;  // what one source pixel adds to it
};

struct K8Placement {
    const U8* source = nullptr;
    U32 stride = 0;                     // source bytes per row
    U32 width = 0, height = 0;          // the source's own columns and rows
    U32 turns = 0;                      // quarter turns, 0 to 3
    K8Axis x = {0, 1, 1}, y = {0, 1, 1};
    U32 outputWidth = 0, outputHeight = 0;
    U32 skipColumns = 0, skipRows = 0;  // leading output columns and rows not written
};

// The placement a converter's or kernel's arguments name, per axis the accumulator start, what an
// output pixel takes and what a source pixel adds.
inline K8Placement K8_PlacementOf(U32 turns, const U8* source, U32 stride, U32 xStart, U32 yStart, U32 width,
                                  U32 height, U32 outputWidth, U32 outputHeight, U32 xPerOutput, U32 yPerOutput,
                                  U32 xPerSource, U32 yPerSource) {
    K8Placement p;
    p.source = source;
    p.stride = stride;
    p.width = width;
    p.height = height;
    p.turns = turns;
    p.x = {xStart, xPerOutput, xPerSource};
    p.y = {yStart, yPerOutput, yPerSource};
    p.outputWidth = outputWidth;
    p.outputHeight = outputHeight;
    return p;
}

// Turned row v of a source of width x height pixels (pixelBytes each, rows stride bytes apart), as
// the turns above read it: the offset of its first pixel and the step to its next.
struct K8TurnedRow {
    S64 first, step;
};
inline K8TurnedRow K8_TurnedRow(U32 turns, U32 v, U32 width, U32 height, S64 stride, S64 pixelBytes) {
    switch (turns) {
        case 0: return {S64(v) * stride, pixelBytes};
        case 1: return {S64(width - 1 - v) * pixelBytes, stride};
        case 2: return {S64(height - 1 - v) * stride + S64(width - 1) * pixelBytes, -pixelBytes};
        default: return {S64(height - 1) * stride + S64(v) * pixelBytes, -stride};
    }
}

// Calls emit(k, o, source pixel) for every output pixel (column k, row o) not skipped, the source
// pixel being the address of its first byte (pixelBytes bytes a pixel). Nothing for more than 3
// turns or a step of 0.
template <class Emit>
void K8_ReplicatePixels(const K8Placement& p, U32 pixelBytes, Emit emit) {
    if (p.turns > 3 || p.x.perOutput == 0 || p.y.perOutput == 0 || p.width == 0 || p.height == 0) return;
    const bool across = (p.turns & 1) != 0;
    const U32 rows = across ? p.width : p.height, pixels = across ? p.height : p.width;
    const S64 stride = p.stride, bpp = pixelBytes;
    U32 o = 0;
    U32 yAcc = p.y.start < p.y.perOutput ? p.y.start + p.y.perSource : p.y.start;
    for (U32 v = 0; v < rows && o < p.outputHeight; ++v) {
        const auto [first, step] = K8_TurnedRow(p.turns, v, p.width, p.height, stride, bpp);
        for (; yAcc >= p.y.perOutput && o < p.outputHeight; yAcc -= p.y.perOutput, ++o) {
            if (o < p.skipRows) continue;
            U32 k = 0;
            U32 xAcc = p.x.start < p.x.perOutput ? p.x.start + p.x.perSource : p.x.start;
            const U8* s = p.source + first;
            for (U32 u = 0; u < pixels && k < p.outputWidth; ++u, s += step) {
                for (; xAcc >= p.x.perOutput && k < p.outputWidth; xAcc -= p.x.perOutput, ++k)
                    if (k >= p.skipColumns) emit(k, o, s);
                xAcc += p.x.perSource;
            }
        }
        yAcc += p.y.perSource;
    }
}

// The same for one byte a pixel: emit(k, o, source byte).
template <class Emit>
void K8_Replicate(const K8Placement& p, Emit emit) {
    K8_ReplicatePixels(p, 1, [&](U32 k, U32 o, const U8* s) { emit(k, o, *s); });
}

// The grey converter: the turned and scaled image into a buffer (output rows `destinationStride`
// bytes apart). Steps as the raster path names them: the source step is what an output pixel takes,
// the output step what a source pixel adds.
void RGBR_RS_K8_TO_K8(U32 turns, U8* destination, U32 destinationStride, const U8* source, U32 sourceStride,
                      U32 xStart, U32 yStart, U32 sourceWidth, U32 sourceRows, U32 outputWidth, U32 outputRows,
                      U32 xSourceStep, U32 ySourceStep, U32 xOutputStep, U32 yOutputStep);

// What the K8 routines draw: the placement, where in the band, and how.
struct K8Draw {
    K8Placement place;
    U8* band = nullptr;
    U32 destinationBytesPerRow = 0, bandHeight = 0;
    S32 x = 0;         // page column of the left output pixel
    U32 bandRow = 0;   // band row of the first output row
    U16 patternWord = 0;  // the solid grey in the high byte (general codes only)
    U8 rop = 0, tag = 0;
};

// The twelve routines and their clipped twins (the clipped ones skip place.skipColumns and
// place.skipRows; the unclipped ones skip nothing). ROP: no turn, equal steps; RR: turned; SR:
// scaled; RSR: turned and scaled. _66 XORs the source into the grey, _CC stores it, the others apply
// the code with the pattern word.
void RGBR_ROP_K8_TO_aK16(const K8Draw& d);
void RGBR_ROP_K8_TO_aK16_66(const K8Draw& d);
void RGBR_ROP_K8_TO_aK16_CC(const K8Draw& d);
void RGBR_RR_K8_TO_aK16(const K8Draw& d);
void RGBR_RR_K8_TO_aK16_66(const K8Draw& d);
void RGBR_RR_K8_TO_aK16_CC(const K8Draw& d);
void RGBR_SR_K8_TO_aK16(const K8Draw& d);
void RGBR_SR_K8_TO_aK16_66(const K8Draw& d);
void RGBR_SR_K8_TO_aK16_CC(const K8Draw& d);
void RGBR_RSR_K8_TO_aK16_new(const K8Draw& d);
void RGBR_RSR_K8_TO_aK16_66(const K8Draw& d);
void RGBR_RSR_K8_TO_aK16_66_YSCALE(const K8Draw& d);
void RGBR_RSR_K8_TO_aK16_CC(const K8Draw& d);
void RGBR_ROP_K8_TO_aK16_CLIP(const K8Draw& d);
void RGBR_ROP_K8_TO_aK16_66_CLIP(const K8Draw& d);
void RGBR_ROP_K8_TO_aK16_CC_CLIP(const K8Draw& d);
void RGBR_RR_K8_TO_aK16_CLIP(const K8Draw& d);
void RGBR_RR_K8_TO_aK16_66_CLIP(const K8Draw& d);
void RGBR_RR_K8_TO_aK16_CC_CLIP(const K8Draw& d);
void RGBR_SR_K8_TO_aK16_CLIP(const K8Draw& d);
void RGBR_SR_K8_TO_aK16_66_CLIP(const K8Draw& d);
void RGBR_SR_K8_TO_aK16_CC_CLIP(const K8Draw& d);
void RGBR_RSR_K8_TO_aK16_new_CLIP(const K8Draw& d);
void RGBR_RSR_K8_TO_aK16_66_CLIP(const K8Draw& d);
void RGBR_RSR_K8_TO_aK16_CC_CLIP(const K8Draw& d);

// The image descriptor of one band (record bytes 32-35), 52 bytes that the distributer keeps.
struct ImageDescriptor {
    U32 reserved0;
    U32 sourceOffset;    // of the band's first source byte from the record's source
    U32 converted;       // the converted image a converter built, 0 none
    U32 sourceBytesPerRow;
    U32 next;            // the next band's descriptor
    U32 reserved20[2];
    U16 xOutputStep, yOutputStep;  // what one output pixel takes from the accumulator
    U16 xSourceStep, ySourceStep;  // what one source pixel adds
    U16 xStart, yStart;
    U16 placedWidth, placedHeight;  // after the turn
    U16 convertedWidth, convertedHeight;
    U8 reserved48;
    U8 turns;
    U8 reserved50[2];
};
static_assert(sizeof(ImageDescriptor) == 52);

// ---- What the grey and colour descriptor dispatchers and converters share ----------------------

// The record's descriptor, none without one.
ImageDescriptor* K8_DescriptorOf(const ObjectRecord& object);
// Output steps equal to source steps: no scaling.
bool K8_EqualSteps(const ImageDescriptor& d);
// The descriptor's source for the band (pixelBytes a pixel): its own size, stride, turns and steps,
// the record's size as output and the checked address, none for an empty source.
K8Placement K8_DescribedPlacement(const ObjectRecord& object, const ImageDescriptor& d, U32 pixelBytes);
// The band row of the record's first row.
U32 K8_BandRowOf(const ObjectRecord& object);
// Cuts the placement of a descriptor dispatcher's clipped form to the record's clip rectangle
// ((xmin << 16) | ymin in clipRows, (xmax << 16) | ymax in clipSpans); false when nothing is left.
bool K8_CutToClipRectangle(const ObjectRecord& object, K8Placement* place);

// Where a dispatcher finds its routine: its table [placement][form] (placement 0 plain, 1 turned, 2
// scaled, 3 turned and scaled; form 0 for 0x66, 1 for 0xCC, 2 any other code), unless yScale names
// the unclipped 0x66 routine of one turn and steps that scale down the page only.
struct K8Route {
    int placement = 0, form = 0;
    bool yScale = false;
};
K8Route K8_RouteOf(const ImageDescriptor& d, U8 rop, bool clipped);

// The routines of one kind of described image (grey or colour) as K8_RouteOf picks them.
template <class Draw>
struct K8Routines {
    using Routine = void (*)(const Draw&);
    Routine plain[4][3];
    Routine clipped[4][3];
    Routine yScale;
};

// What a routine draws of the record's descriptor for the band: the placement (pixelBytes a source
// pixel) and where in the band; the caller adds the pattern word and what else its kind needs.
template <class Draw>
Draw K8_DrawOf(const ObjectRecord& o, const ImageDescriptor& d, U8* band, U32 pixelBytes) {
    Draw k;
    k.place = K8_DescribedPlacement(o, d, pixelBytes);
    k.band = band;
    k.destinationBytesPerRow = o.destinationBytesPerRow;
    k.bandHeight = o.bandHeight;
    k.x = o.x;
    k.bandRow = K8_BandRowOf(o);
    k.rop = o.rop;
    k.tag = o.tag;
    return k;
}

// A descriptor dispatcher: draws the record's image in the band with the routine its descriptor,
// code and clipping pick (drawOf(record, descriptor, band) says what), the clipped form first cut
// to the record's clip rectangle. Nothing without a descriptor or a source.
template <class Draw, class DrawOf>
void K8_DrawDescribed(const K8Routines<Draw>& routines, ObjectRecord* object, U8* band, bool clipped,
                      DrawOf drawOf) {
    const ImageDescriptor* d = K8_DescriptorOf(*object);
    if (!d) return;
    Draw draw = drawOf(*object, *d, band);
    if (!draw.place.source || (clipped && !K8_CutToClipRectangle(*object, &draw.place))) return;
    const K8Route r = K8_RouteOf(*d, object->rop, clipped);
    (r.yScale ? routines.yScale : (clipped ? routines.clipped : routines.plain)[r.placement][r.form])(draw);
}

// Builds the descriptor's image turned and scaled into block memory (outputBytes a pixel, white
// first) by worker(placement, image, image stride), and names it in the descriptor, unturned: 1.
// 0 for an unturned 1:1 image where plainAllowed; -1 without a descriptor, source or memory (the
// image is not drawn). The memory is taken without a page eject: the page is being rendered.
using K8Worker = void (*)(const K8Placement& place, U8* destination, U32 destinationStride);
int K8_ConvertDescribed(ObjectRecord* object, U32 sourceBytes, U32 outputBytes, bool plainAllowed, K8Worker worker);
// Gives back the image a converter built (outputBytes a pixel), if any.
void K8_ReleaseConverted(ImageDescriptor* d, U32 outputBytes);

// Dispatchers of grey images with a descriptor (by turn, scaling and code), the clipped one cut to
// the record's clip rectangle.
void CRP_RSR_K8TOaK16_new(ObjectRecord* object, U8* band);
void CRP_RSR_K8TOaK16_new_CLIP(ObjectRecord* object, U8* band);
// The converter: builds the turned and scaled image (1), or nothing for a plain 1:1 image (0). No
// memory: nothing built, and the image is not drawn (-1).
int CRP_RS_K8TOK8(ObjectRecord* object);
// Draws the converted image (or the source at the descriptor's offset) 1:1 and releases a
// converted image afterwards; clipped by the record's selected clip form.
void CRP_S_S8HD_TO_aK16_new_noscale(ObjectRecord* object, U8* band, int converted);
void CRP_S_S8HD_TO_aK16_CLIP_new_noscale(ObjectRecord* object, U8* band, int converted);

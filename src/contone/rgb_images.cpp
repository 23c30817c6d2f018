// Colour images and objects on aRGB32 bands, and the colour converters.
#include "contone/rgb_images.hpp"

#include <algorithm>
#include <cstring>

#include "base/arena.hpp"
#include "base/mcvar.hpp"
#include "contone/image_engine.hpp"
#include "contone/run_walk.hpp"

namespace {

using image_engine::BandFormat;
using image_engine::RopForm;
using image_engine::Source;
using image_engine::TileFormat;
using Engine = image_engine::Job;

// ---- Converters -----------------------------------------------------------------------------

U8 GreyOf(const U8* rgb) { return U8((30u * rgb[0] + 59u * rgb[1] + 11u * rgb[2]) / 100u); }

// The converter walk: write(output pixel, source pixel) for every output pixel.
template <class Write>
void ConvertInto(const K8Placement& p, U32 sourceBytes, U8* destination, U32 destinationStride, U32 outputBytes,
                 Write write) {
    // The output address is worked out from k and o for each pixel, so outputs the source runs out
    // before reaching keep what the buffer held, such as the white that K8_ConvertDescribed lays
    // down first. The casts make the products size_t instead of U32.
    K8_ReplicatePixels(p, sourceBytes, [&](U32 k, U32 o, const U8* s) {
        write(destination + size_t(o) * destinationStride + size_t(k) * outputBytes, s);
    });
}

// Writes bytes, not a word, so the order in memory is 0, r, g, b on whatever machine runs it. The
// leading 0 differs from RGBR_RS_RGB24_TO_aRGB32, which puts 0xFE in the top byte of its word.
void PutColour(U8* out, U8 r, U8 g, U8 b) {
    out[0] = 0;
    out[1] = r;
    out[2] = g;
    out[3] = b;
}

}  // namespace

void RGBR_RS_RGB24_TO_aRGB32(U32 turns, U8* destination, U32 destinationStride, const U8* source, U32 sourceStride,
                             U32 xStart, U32 yStart, U32 sourceWidth, U32 sourceRows, U32 outputWidth,
                             U32 outputRows, U32 xSourceStep, U32 ySourceStep, U32 xOutputStep, U32 yOutputStep) {
    // The source steps go in as perOutput and the output steps as perSource, the opposite of the
    // naming in ImageDescriptor and SRColour. With start 0, xSourceStep 1 and xOutputStep 2 the
    // accumulator begins at 0 + 2, gives two outputs, falls to 0 and gains 2 again: the image is
    // doubled.
    const K8Placement p = K8_PlacementOf(turns, source, sourceStride, xStart, yStart, sourceWidth, sourceRows,
                                         outputWidth, outputRows, xSourceStep, ySourceStep, xOutputStep, yOutputStep);
    ConvertInto(p, 3, destination, destinationStride, 4, [](U8* out, const U8* s) {
        // Source bytes 0x12, 0x34, 0x56 become the word 0xFE123456.
        Put_U32(out, 0xFE000000u | U32(s[0]) << 16 | U32(s[1]) << 8 | s[2]);
    });
}

void RGBR_RS_RGB24_TO_K8(U32 turns, U8* destination, U32 destinationStride, const U8* source, U32 sourceStride,
                         U32 xStart, U32 yStart, U32 sourceWidth, U32 sourceRows, U32 outputWidth, U32 outputRows,
                         U32 xSourceStep, U32 ySourceStep, U32 xOutputStep, U32 yOutputStep) {
    const K8Placement p = K8_PlacementOf(turns, source, sourceStride, xStart, yStart, sourceWidth, sourceRows,
                                         outputWidth, outputRows, xSourceStep, ySourceStep, xOutputStep, yOutputStep);
    // Shares the placement form's walk and grey formula, so both entry points give the same bytes
    // for the same geometry.
    RGBR_RS_RGB24_TO_K8_fractype(p, destination, destinationStride);
}

// The three colour bytes repeat the grey. The parameters of this and the other placement forms are
// those of K8Worker, which lets K8_ConvertDescribed call them.
void RGBR_RS_K8_TO_aRGB32_fractype(const K8Placement& p, U8* destination, U32 destinationStride) {
    ConvertInto(p, 1, destination, destinationStride, 4, [](U8* out, const U8* s) { PutColour(out, *s, *s, *s); });
}

void RGBR_RS_RGB24_TO_aRGB32_fractype(const K8Placement& p, U8* destination, U32 destinationStride) {
    ConvertInto(p, 3, destination, destinationStride, 4,
                [](U8* out, const U8* s) { PutColour(out, s[0], s[1], s[2]); });
}

// The source pixel's leading byte is dropped and a 0 written in its place; only bytes 1 to 3 carry
// over.
void RGBR_RS_RGB32_TO_aRGB32_FRAC(const K8Placement& p, U8* destination, U32 destinationStride) {
    ConvertInto(p, 4, destination, destinationStride, 4,
                [](U8* out, const U8* s) { PutColour(out, s[1], s[2], s[3]); });
}

// GreyOf weighs by 30, 59 and 11 and divides by 100 rounding down: pure red 255 gives 7650 / 100 =
// 76, and white gives 25500 / 100 = 255, so the result fits a byte.
void RGBR_RS_RGB24_TO_K8_fractype(const K8Placement& p, U8* destination, U32 destinationStride) {
    ConvertInto(p, 3, destination, destinationStride, 1, [](U8* out, const U8* s) { *out = GreyOf(s); });
}

void RGBR_RS_K8_TO_K8_fractype(const K8Placement& p, U8* destination, U32 destinationStride) {
    ConvertInto(p, 1, destination, destinationStride, 1, [](U8* out, const U8* s) { *out = *s; });
}

// ---- Straight scaling -----------------------------------------------------------------------

namespace {

// Turns an RSRImage into an engine job for either band format. The pattern is a zero word and the
// clip is a rectangle in page coordinates.
template <BandFormat B>
void DrawRSR(const RSRImage& image) {
    Engine j;
    j.place = image.place;
    // The image is drawn unturned whatever the placement says.
    j.place.turns = 0;
    j.band = image.band;
    j.bytesPerRow = image.destinationBytesPerRow;
    j.bandHeight = image.bandHeight;
    j.clearBand = image.clearBand;
    j.clearValue = image.clearValue;
    j.x = image.x;
    j.pageRow = image.y;
    // The page row is reduced to a row of its band: y 300 with 128 rows a band gives 44. The test
    // avoids dividing by 0, and since % keeps the sign of y, -5 stays -5 and counts as nothing to
    // draw.
    const S32 row = image.bandHeight ? image.y % S32(image.bandHeight) : -1;
    if (row < 0) j.bandHeight = 0;
    // A negative row cast straight to U32 would become a huge row number, so it is raised to 0
    // first; the height of 0 set above is what stops the drawing.
    j.bandRow = U32(std::max<S32>(row, 0));
    // The rectangle applies even when its fields are all 0, and then nothing is visible:
    // ForEachVisible takes xmax and ymax as one past the last column and row.
    j.clip.kind = ClipWindow::kRectangle;
    j.clip.xmin = image.xmin, j.clip.ymin = image.ymin, j.clip.xmax = image.xmax, j.clip.ymax = image.ymax;
    static constexpr U8 kZero[4] = {};
    j.tile = kZero;
    j.tileFormat = TileFormat::kWords;
    j.rop = image.rop;
    j.tag = image.tag;
    if (j.bandHeight == 0) return image_engine::ClearBand(j);
    image_engine::DrawAnyCode<B, Source::kRGB24>(j);
}

}  // namespace

void RGBR_RSR_RGB24_TO_aRGB32(const RSRImage& image) { DrawRSR<BandFormat::kARGB32>(image); }
void RGBR_RSR_RGB24_TO_aK16(const RSRImage& image) { DrawRSR<BandFormat::kAK16>(image); }

// Works out how to resume the replication rule on one axis after dropping its first `cut` outputs:
// the source pixel to begin at, the accumulator start to give it and the outputs that remain.
// Doubling with start 0, perOutput 1, perSource 2, cut 3 and 10 outputs gives source pixel 1,
// start 1 and 7 left, since pixel 0 spends two outputs and pixel 1 spends one and still owes one.
void RGBR_RSR_SRC_CLIP_RGB24(const K8Axis& a, U32 cut, U32 outputs, U32* sourceStart, U32* start, U32* left) {
    *sourceStart = 0;
    *start = a.start;
    *left = outputs > cut ? outputs - cut : 0;
    // With nothing to cut, the values set above already describe the whole axis. The test for a
    // step of 0 also keeps the division below from dividing by 0.
    if (a.perOutput == 0 || cut == 0) return;
    // Walk the rule until `cut` outputs are spent; the accumulator then carries into the rest.
    U64 acc = a.start < a.perOutput ? U64(a.start) + a.perSource : a.start;
    // Index of the source pixel whose outputs are being counted.
    U32 u = 0;
    for (U32 spent = 0;;) {
        // All outputs of one source pixel are counted in one division, so the loop runs once per
        // source pixel, not once per output.
        const U64 here = acc / a.perOutput;
        if (spent + here > cut) {  // this source pixel still gives outputs after the cut
            // Only the outputs still missing from the cut are taken. What stays in acc is at least
            // perOutput, so the final step below hands it on unchanged.
            acc -= U64(cut - spent) * a.perOutput;
            break;
        }
        // Without this test the loop would not end: acc is below perOutput, nothing is added to
        // it, and `spent` can no longer reach the cut.
        if (here == 0 && a.perSource == 0) {  // no source pixel gives another output
            *left = 0;
            break;
        }
        spent += U32(here);
        // Keeps the remainder and adds the step for the next source pixel, in the same order as
        // K8_ReplicatePixels.
        acc = acc - here * a.perOutput + a.perSource;
        ++u;
        // Tested after u and acc have moved on, so the source pixel just used up is not visited
        // again and acc already holds perSource for the next one. Halving with start 0, perOutput
        // 2, perSource 1 and cut 1 stops at u = 2 with acc 1; the step below takes the 1 off
        // again, since a start of 0 will have it added back.
        if (spent == cut) break;
    }
    *sourceStart = u;
    // An accumulator at or above the output step is taken as it is; below it the source adds first,
    // which the start's rule does itself.
    *start = acc >= a.perOutput ? U32(acc) : U32(acc >= a.perSource ? acc - a.perSource : acc);
}

// ---- R, G, B images by turn, scaling and code ---------------------------------------------------

namespace {

// The common body of the 25 routines below. The way of combining is fixed by Form at compile time,
// while turn and scaling travel in d.place, so the job is filled the same way for each of them.
template <RopForm Form>
void DrawRGB(const RGBDraw& d, bool clipped) {
    Engine j;
    j.place = d.place;
    // An unclipped routine draws from the first output pixel even if the placement carries skip
    // counts; the clipped twins keep them.
    if (!clipped) j.place.skipColumns = j.place.skipRows = 0;
    j.band = d.band;
    j.bytesPerRow = d.destinationBytesPerRow;
    j.bandHeight = d.bandHeight;
    j.x = d.x;
    j.bandRow = d.bandRow;
    // The job holds a pointer to this buffer, so it has to live until Draw returns. The tile size
    // stays at the job's defaults.
    U8 word[4];
    Put_U32(word, d.patternWord);
    j.tile = word;
    j.tileFormat = TileFormat::kWords;
    j.rop = d.rop;
    j.tag = d.tag;
    j.destinationMask = d.destinationMask;
    image_engine::Draw<BandFormat::kARGB32, Source::kRGB24, Form>(j);
}

}  // namespace

// The ROP, RR, SR and RSR routines with the same code suffix run the same instantiation; the
// separate names give the routine table an entry per placement. A change to DrawRGB therefore
// reaches them all.
void RGBR_ROP_RGB24_TO_aRGB32(const RGBDraw& d) { DrawRGB<RopForm::kGeneral>(d, false); }
void RGBR_ROP_RGB24_TO_aRGB32_66(const RGBDraw& d) { DrawRGB<RopForm::kXor>(d, false); }
void RGBR_ROP_RGB24_TO_aRGB32_CC(const RGBDraw& d) { DrawRGB<RopForm::kCopySource>(d, false); }
void RGBR_RR_RGB24_TO_aRGB32(const RGBDraw& d) { DrawRGB<RopForm::kGeneral>(d, false); }
void RGBR_RR_RGB24_TO_aRGB32_66(const RGBDraw& d) { DrawRGB<RopForm::kXor>(d, false); }
void RGBR_RR_RGB24_TO_aRGB32_CC(const RGBDraw& d) { DrawRGB<RopForm::kCopySource>(d, false); }
void RGBR_SR_RGB24_TO_aRGB32(const RGBDraw& d) { DrawRGB<RopForm::kGeneral>(d, false); }
void RGBR_SR_RGB24_TO_aRGB32_66(const RGBDraw& d) { DrawRGB<RopForm::kXor>(d, false); }
void RGBR_SR_RGB24_TO_aRGB32_CC(const RGBDraw& d) { DrawRGB<RopForm::kCopySource>(d, false); }
void RGBR_RSR_RGB24_TO_aRGB32_new(const RGBDraw& d) { DrawRGB<RopForm::kGeneral>(d, false); }
void RGBR_RSR_RGB24_TO_aRGB32_66(const RGBDraw& d) { DrawRGB<RopForm::kXor>(d, false); }
// Same work as RGBR_RSR_RGB24_TO_aRGB32_66; it has its own name because K8_RouteOf can pick it
// through the table's yScale entry.
void RGBR_RSR_RGB24_TO_aRGB32_66_YSCALE(const RGBDraw& d) { DrawRGB<RopForm::kXor>(d, false); }
void RGBR_RSR_RGB24_TO_aRGB32_CC(const RGBDraw& d) { DrawRGB<RopForm::kCopySource>(d, false); }
// From here on the flag is true, so the skipped columns and rows of the placement are honoured.
void RGBR_ROP_RGB24_TO_aRGB32_CLIP(const RGBDraw& d) { DrawRGB<RopForm::kGeneral>(d, true); }
void RGBR_ROP_RGB24_TO_aRGB32_66_CLIP(const RGBDraw& d) { DrawRGB<RopForm::kXor>(d, true); }
void RGBR_ROP_RGB24_TO_aRGB32_CC_CLIP(const RGBDraw& d) { DrawRGB<RopForm::kCopySource>(d, true); }
void RGBR_RR_RGB24_TO_aRGB32_CLIP(const RGBDraw& d) { DrawRGB<RopForm::kGeneral>(d, true); }
void RGBR_RR_RGB24_TO_aRGB32_66_CLIP(const RGBDraw& d) { DrawRGB<RopForm::kXor>(d, true); }
void RGBR_RR_RGB24_TO_aRGB32_CC_CLIP(const RGBDraw& d) { DrawRGB<RopForm::kCopySource>(d, true); }
void RGBR_SR_RGB24_TO_aRGB32_CLIP(const RGBDraw& d) { DrawRGB<RopForm::kGeneral>(d, true); }
void RGBR_SR_RGB24_TO_aRGB32_66_CLIP(const RGBDraw& d) { DrawRGB<RopForm::kXor>(d, true); }
void RGBR_SR_RGB24_TO_aRGB32_CC_CLIP(const RGBDraw& d) { DrawRGB<RopForm::kCopySource>(d, true); }
void RGBR_RSR_RGB24_TO_aRGB32_new_CLIP(const RGBDraw& d) { DrawRGB<RopForm::kGeneral>(d, true); }
void RGBR_RSR_RGB24_TO_aRGB32_66_CLIP(const RGBDraw& d) { DrawRGB<RopForm::kXor>(d, true); }
void RGBR_RSR_RGB24_TO_aRGB32_CC_CLIP(const RGBDraw& d) { DrawRGB<RopForm::kCopySource>(d, true); }

// ---- Descriptors -------------------------------------------------------------------------------

namespace {

constexpr U8 kRopCopy = 0xCC;

// The pattern word: the colour word of a solid object, else the first word of its tile.
U32 PatternWordOf(const ObjectRecord& o) {
    // A 1 x 1 tile size marks a solid object, whose colour comes from the record itself and not
    // from arena memory.
    if (o.tileWidth == 1 && o.tileHeight == 1) return o.solid;
    // Only the tile's first word is fetched, so a larger tile acts as one flat colour in these
    // routines. Without a tile the pattern is 0.
    return o.tile ? Get_U32(ar_Ptr(o.tile, 4)) : 0;
}

// Passed to K8_DrawDescribed as its drawOf. K8_DrawOf fills the fields shared with grey images,
// the 3 being the bytes of one source pixel; the two fields set here are those that differ for
// colour.
RGBDraw RGBDrawOf(const ObjectRecord& o, const ImageDescriptor& d, U8* band) {
    RGBDraw k = K8_DrawOf<RGBDraw>(o, d, band, 3);
    k.patternWord = PatternWordOf(o);
    k.destinationMask = o.destinationMask != 0;
    return k;
}

// The order is the index: rows follow K8Route::placement and columns its form. An unclipped image
// with a turn, no scaling and code 0xCC has route [1][1], which is RGBR_RR_RGB24_TO_aRGB32_CC.
// Moving an entry changes what gets drawn without any compile error, since all the types match.
constexpr K8Routines<RGBDraw> kRGBRoutines = {
    {
        {RGBR_ROP_RGB24_TO_aRGB32_66, RGBR_ROP_RGB24_TO_aRGB32_CC, RGBR_ROP_RGB24_TO_aRGB32},
        {RGBR_RR_RGB24_TO_aRGB32_66, RGBR_RR_RGB24_TO_aRGB32_CC, RGBR_RR_RGB24_TO_aRGB32},
        {RGBR_SR_RGB24_TO_aRGB32_66, RGBR_SR_RGB24_TO_aRGB32_CC, RGBR_SR_RGB24_TO_aRGB32},
        {RGBR_RSR_RGB24_TO_aRGB32_66, RGBR_RSR_RGB24_TO_aRGB32_CC, RGBR_RSR_RGB24_TO_aRGB32_new},
    },
    {
        {RGBR_ROP_RGB24_TO_aRGB32_66_CLIP, RGBR_ROP_RGB24_TO_aRGB32_CC_CLIP, RGBR_ROP_RGB24_TO_aRGB32_CLIP},
        {RGBR_RR_RGB24_TO_aRGB32_66_CLIP, RGBR_RR_RGB24_TO_aRGB32_CC_CLIP, RGBR_RR_RGB24_TO_aRGB32_CLIP},
        {RGBR_SR_RGB24_TO_aRGB32_66_CLIP, RGBR_SR_RGB24_TO_aRGB32_CC_CLIP, RGBR_SR_RGB24_TO_aRGB32_CLIP},
        {RGBR_RSR_RGB24_TO_aRGB32_66_CLIP, RGBR_RSR_RGB24_TO_aRGB32_CC_CLIP,
         RGBR_RSR_RGB24_TO_aRGB32_new_CLIP},
    },
    RGBR_RSR_RGB24_TO_aRGB32_66_YSCALE,
};

}  // namespace

void CRP_RSR_RGB24TOaRGB32_new(ObjectRecord* object, U8* band) {
    K8_DrawDescribed(kRGBRoutines, object, band, false, RGBDrawOf);
}

// K8_DrawDescribed cuts the placement to the record's rectangle before it calls the routine, so
// the routine sees the cut through the placement and never reads the clip fields.
void CRP_RSR_RGB24TOaRGB32_new_CLIP(ObjectRecord* object, U8* band) {
    K8_DrawDescribed(kRGBRoutines, object, band, true, RGBDrawOf);
}

// Plain images are not let through: even an unturned 1:1 image has to be built, because its pixels
// change from three bytes to one.
int CRP_RS_RGB24TOK8(ObjectRecord* object) {
    return K8_ConvertDescribed(object, 3, 1, false, RGBR_RS_RGB24_TO_K8_fractype);
}
// A converted image is required here too, as the 1:1 wrappers below read source pixels of three or
// four bytes, not one.
int CRP_RS_K8TOaRGB32(ObjectRecord* object) {
    return K8_ConvertDescribed(object, 1, 4, false, RGBR_RS_K8_TO_aRGB32_fractype);
}
// An unturned 1:1 image may stay as it is and gives 0. The result is meant to be handed on as
// `converted` to a 1:1 wrapper, which for 0 reads the source itself, three bytes a pixel in
// CRP_S_S24HD_TO_aRGB32_CLIP_new_noscale.
int CRP_RS_RGB24TOaRGB32(ObjectRecord* object) {
    return K8_ConvertDescribed(object, 3, 4, true, RGBR_RS_RGB24_TO_aRGB32_fractype);
}
// Source and output pixels are both four bytes, so a plain image can be drawn from its source by
// the S32HD wrappers.
int CRP_RS_aRGB32TOaRGB32(ObjectRecord* object) {
    return K8_ConvertDescribed(object, 4, 4, true, RGBR_RS_RGB32_TO_aRGB32_FRAC);
}

// ---- SR kernels and wrappers -------------------------------------------------------------------

namespace {

// Builds the engine job of an SR kernel. Turns and skip counts stay at 0: these kernels draw
// upright, and clipping goes through the window instead of the placement.
Engine SRJob(const SRColour& k, const ClipWindow& clip) {
    Engine j;
    j.place.source = k.source;
    j.place.stride = k.sourceBytesPerRow;
    j.place.width = k.sourceWidth;
    j.place.height = k.sourceHeight;
    // The order is that of K8Axis: start, what an output takes, what a source pixel adds. Here the
    // output step is what an output takes, unlike in the converters' argument lists.
    j.place.x = {k.xStart, k.xOutputStep, k.xSourceStep};
    j.place.y = {k.yStart, k.yOutputStep, k.ySourceStep};
    j.place.outputWidth = k.outputWidth;
    j.place.outputHeight = k.outputHeight;
    j.band = k.band;
    j.bytesPerRow = k.destinationBytesPerRow;
    j.bandHeight = k.bandHeight;
    j.x = k.x;
    // Both rows are needed: the clip window is in page rows, the drawing in band rows. With y 300
    // and 128 rows a band they are 300 and 44.
    j.pageRow = k.y;
    const S32 row = k.bandHeight ? k.y % S32(k.bandHeight) : -1;
    if (row < 0) j.bandHeight = 0;  // nothing drawn
    j.bandRow = U32(std::max<S32>(row, 0));
    j.clip = clip;
    j.tile = k.tile;
    j.tileWidth = k.tileWidth;
    j.tileHeight = k.tileHeight;
    j.tileFormat = TileFormat::kWords;
    j.phaseX = k.phaseX;
    j.phaseY = k.phaseY;
    j.rop = k.rop;
    j.tag = k.tag;
    j.destinationMask = k.destinationMask;
    return j;
}

}  // namespace

void RGBR_SR_S24HD_TO_aRGB32(const SRColour& k) {
    // A default window has kind kNone and lets every pixel through.
    image_engine::DrawAnyCode<BandFormat::kARGB32, Source::kRGB24>(SRJob(k, ClipWindow{}));
}
void RGBR_SR_S24HD_TO_aRGB32_CLIP(const SRColour& k, const ClipWindow& clip) {
    image_engine::DrawAnyCode<BandFormat::kARGB32, Source::kRGB24>(SRJob(k, clip));
}
void RGBR_SR_S32HD_TO_aRGB32(const SRColour& k) {
    image_engine::DrawAnyCode<BandFormat::kARGB32, Source::kARGB32>(SRJob(k, ClipWindow{}));
}
void RGBR_SR_S32HD_TO_aRGB32_CLIP(const SRColour& k, const ClipWindow& clip) {
    image_engine::DrawAnyCode<BandFormat::kARGB32, Source::kARGB32>(SRJob(k, clip));
}
// The copy form is fixed here and k.rop does not choose it, so callers have to make sure that the
// code is 0xCC.
void RGBR_SR_S32HD_TO_aRGB32_CLIP_CC(const SRColour& k, const ClipWindow& clip) {
    image_engine::Draw<BandFormat::kARGB32, Source::kARGB32, RopForm::kCopySource>(SRJob(k, clip));
}
void RGBR_SR_S32HD_TO_aRGB32_CLIP_NO_SCALE_CC(const SRColour& k, const ClipWindow& clip) {
    // Works on a copy because k is const. Start 0 with all steps 1 makes each source pixel give
    // one output, whatever steps the caller had set.
    SRColour unit = k;
    unit.xStart = unit.yStart = 0;
    unit.xOutputStep = unit.yOutputStep = unit.xSourceStep = unit.ySourceStep = 1;
    image_engine::Draw<BandFormat::kARGB32, Source::kARGB32, RopForm::kCopySource>(SRJob(unit, clip));
}

namespace {

// The record's part of an SR call: band geometry, pattern (a solid colour word as a 1 x 1 tile),
// code and tag.
SRColour SROf(const ObjectRecord& o, U8* band, const U8* solidWord) {
    // Source, source size and steps are not set here; each caller fills in what it needs. When the
    // object is solid, the result points into solidWord, which must outlive the drawing.
    SRColour k;
    k.outputWidth = o.width;
    k.outputHeight = o.height;
    k.band = band;
    k.destinationBytesPerRow = o.destinationBytesPerRow;
    k.bandHeight = o.bandHeight;
    k.x = o.x;
    k.y = o.y;
    const bool solid = o.tileWidth == 1 && o.tileHeight == 1;
    // Tile pixels are words, hence the 4. A missing tile gives a null pointer, which both callers
    // test before they draw.
    k.tile = solid ? solidWord : (o.tile ? ar_Ptr(o.tile, size_t(o.tileWidth) * o.tileHeight * 4) : nullptr);
    k.tileWidth = solid ? 1 : o.tileWidth;
    k.tileHeight = solid ? 1 : o.tileHeight;
    k.phaseX = o.phaseX;
    k.phaseY = o.phaseY;
    k.rop = o.rop;
    k.tag = o.tag;
    k.destinationMask = o.destinationMask != 0;
    return k;
}

// For these images the high byte of firstBit serves as the clip selector: 0x8000 selects spans,
// 0x0800 the frame. With 0 there, nonzero clip words mean a rectangle and zero ones no clip. The
// printable size is the frame's outer rectangle.
ClipWindow RecordClip(const ObjectRecord& o) {
    return SelectedClipOf(o, U8(o.firstBit >> 8), McVar.printableWidth, McVar.printableHeight);
}

// The 1:1 wrappers: the converted image, or the source at the descriptor's offset.
void DrawNoScale(ObjectRecord* object, U8* band, int converted, U32 sourceBytes, bool clipped) {
    ObjectRecord& o = *object;
    ImageDescriptor* d = K8_DescriptorOf(o);
    // A negative value means the converter built nothing, so there is nothing to draw and nothing
    // to release.
    if (!d || converted < 0) return;
    const U32 stride = U16(d->sourceBytesPerRow);
    const U32 image = converted == 1 ? d->converted : o.source + d->sourceOffset;
    // A converted image has four bytes a pixel whatever the source had, so sourceBytes counts only
    // for an unconverted one.
    const bool words = converted == 1 || sourceBytes == 4;
    // An empty object skips the drawing but still reaches the release at the end. The test also
    // keeps o.height - 1 below from going negative.
    if (o.width != 0 && o.height != 0) {
        U8 solid[4];
        Put_U32(solid, o.solid);
        SRColour k = SROf(o, band, solid);
        const U32 bytes = words ? 4 : sourceBytes;
        // The last row counts with its pixels only, not its full stride: 10 rows of 100 three-byte
        // pixels at stride 400 need 9 * 400 + 300 = 3900 bytes.
        k.source = ar_Ptr(image, size_t(stride) * (o.height - 1) + size_t(o.width) * bytes);
        k.sourceBytesPerRow = stride;
        k.sourceWidth = o.width;
        k.sourceHeight = o.height;
        const ClipWindow clip = clipped ? RecordClip(o) : ClipWindow{};
        // The order of the tests matters: three-byte pixels must be taken out first, since the two
        // kernels after this read four bytes a pixel.
        if (k.tile && !words)
            RGBR_SR_S24HD_TO_aRGB32_CLIP(k, clip);
        else if (k.tile && clipped && o.rop == kRopCopy && U8(o.firstBit >> 8) == 0)
            RGBR_SR_S32HD_TO_aRGB32_CLIP_NO_SCALE_CC(k, clip);
        else if (k.tile)
            RGBR_SR_S32HD_TO_aRGB32_CLIP(k, clip);
    }
    // Comes after the kernels have read the image, and outside the test above so that empty or
    // tileless objects give their memory back too. The 4 has to match the outputBytes the
    // converter used.
    if (converted == 1) K8_ReleaseConverted(d, 4);
}

// R, G, B at the descriptor's steps.
void DrawScaledRGB(ObjectRecord* object, U8* band, bool clipped) {
    const ObjectRecord& o = *object;
    const ImageDescriptor* d = K8_DescriptorOf(o);
    if (!d) return;
    // Gives the source address, stride and size for this band; the starts and steps are then taken
    // from the descriptor. The turn is not passed on, so this path suits unturned images.
    const K8Placement p = K8_DescribedPlacement(o, *d, 3);
    if (!p.source) return;
    U8 solid[4];
    Put_U32(solid, o.solid);
    SRColour k = SROf(o, band, solid);
    if (!k.tile) return;
    k.source = p.source;
    k.sourceBytesPerRow = p.stride;
    k.xStart = d->xStart, k.yStart = d->yStart;
    k.sourceWidth = p.width, k.sourceHeight = p.height;
    k.xOutputStep = d->xOutputStep, k.yOutputStep = d->yOutputStep;
    k.xSourceStep = d->xSourceStep, k.ySourceStep = d->ySourceStep;
    // The clipped kernel serves both cases, because an empty window makes it draw just what the
    // plain one would.
    RGBR_SR_S24HD_TO_aRGB32_CLIP(k, clipped ? RecordClip(o) : ClipWindow{});
}

}  // namespace

void CRP_S_S32HD_TO_aRGB32_new_noscale(ObjectRecord* object, U8* band, int converted) {
    DrawNoScale(object, band, converted, 4, false);
}
void CRP_S_S32HD_TO_aRGB32_CLIP_new_noscale(ObjectRecord* object, U8* band, int converted) {
    DrawNoScale(object, band, converted, 4, true);
}
void CRP_S_S24HD_TO_aRGB32_new(ObjectRecord* object, U8* band) { DrawScaledRGB(object, band, false); }
void CRP_S_S24HD_TO_aRGB32_CLIP_new(ObjectRecord* object, U8* band) { DrawScaledRGB(object, band, true); }
// The 3 matters when converted is 0; a converted image is read as words here as well.
void CRP_S_S24HD_TO_aRGB32_CLIP_new_noscale(ObjectRecord* object, U8* band, int converted) {
    DrawNoScale(object, band, converted, 3, true);
}

// ---- Object kernels ----------------------------------------------------------------------------

namespace {

// The engine job of an object drawn 1:1 at its place in the band, span-clipped, band cleared when
// asked. sourceBytes: 0 for none, 8 for 1 bit a pixel, else bytes a pixel.
Engine ObjectJob(const ObjectRecord& o, U8* band, U32 sourceBytes) {
    Engine j;
    j.band = band;
    j.bytesPerRow = o.destinationBytesPerRow;
    j.bandHeight = o.bandHeight;
    // Only the value 1 asks for clearing.
    j.clearBand = o.clearBand == 1;
    j.clearValue = o.clearValue;
    // Same reduction to a band row as in SRJob; -1 stands for a band without rows.
    const S32 row = o.bandHeight ? S32(o.y) % S32(o.bandHeight) : -1;
    if (row < 0 || o.width == 0 || o.height == 0) {
        // A row equal to the height lies just past the band. The band height is kept, unlike in
        // SRJob, and the source stays null.
        j.bandRow = j.bandHeight;  // nothing to draw (the band is still cleared when asked)
        return j;
    }
    j.bandRow = U32(row);
    j.x = o.x;
    j.pageRow = o.y;
    j.clip = Q3vClipOf(o);
    K8Placement& p = j.place;
    p.width = p.outputWidth = o.width;
    p.height = p.outputHeight = o.height;
    p.stride = o.sourceBytesPerRow;
    if (sourceBytes == 8) {
        j.firstBit = o.firstBit;
        // Bits before firstBit count towards the length of the last row: firstBit 3 and width 10
        // need (3 + 10 + 7) / 8 = 2 bytes.
        p.source = ar_Ptr(o.source, size_t(p.stride) * (p.height - 1) + (size_t(o.firstBit) + p.width + 7) / 8);
    } else if (sourceBytes) {
        p.source = ar_Ptr(o.source, size_t(p.stride) * (p.height - 1) + size_t(p.width) * sourceBytes);
    }
    j.phaseX = o.phaseX;
    j.phaseY = o.phaseY;
    j.rop = o.rop;
    j.tag = o.tag;
    j.destinationMask = o.destinationMask != 0;
    // Colour words hold their colour in the upper three bytes, as in ObjectSolidWord, so the low
    // byte is cleared: 0x11223344 becomes 0x11223300.
    j.ink = o.inkColour & 0xFFFFFF00u;
    j.paper = o.paperColour & 0xFFFFFF00u;
    j.paintMode = o.paintMode;
    return j;
}

// The record's colour tile (words), or the solid colour word as a 1 x 1 tile.
void ColourPattern(const ObjectRecord& o, Engine* j, U8* solidWord) {
    j->tileFormat = TileFormat::kWords;
    if (o.tileWidth == 1 && o.tileHeight == 1) {
        Put_U32(solidWord, o.solid);
        // The job keeps this pointer, so the caller's buffer has to stay alive until the engine
        // has run.
        j->tile = solidWord;
        return;
    }
    // A tile with no address or a zero side gives null, which DrawColourObject takes as nothing to
    // paint.
    j->tile = o.tile && o.tileWidth && o.tileHeight ? ar_Ptr(o.tile, size_t(o.tileWidth) * o.tileHeight * 4) : nullptr;
    j->tileWidth = o.tileWidth;
    j->tileHeight = o.tileHeight;
}

// The record's grey tile, or the grey of the solid colour word as a 1 x 1 tile.
void GreyPattern(const ObjectRecord& o, Engine* j, U8* solidGrey) {
    j->tileFormat = TileFormat::kGrey;
    if (o.tileWidth == 1 && o.tileHeight == 1) {
        *solidGrey = ObjectSolidGrey(o);
        j->tile = solidGrey;
        return;
    }
    // Same rule as for colour tiles, but one byte a pixel, so the extent has no factor 4.
    j->tile = o.tile && o.tileWidth && o.tileHeight ? ar_Ptr(o.tile, size_t(o.tileWidth) * o.tileHeight) : nullptr;
    j->tileWidth = o.tileWidth;
    j->tileHeight = o.tileHeight;
}

// S and sourceBytes must agree: 0 for kNone, 8 for kBits, 1 for kK8, 3 for kRGB24 and 4 for
// kARGB32. The first tells the engine how to read a pixel, the second sizes the source range in
// ObjectJob.
template <Source S>
void DrawColourObject(ObjectRecord* object, U8* band, U32 sourceBytes, bool greyTile) {
    Engine j = ObjectJob(*object, band, sourceBytes);
    U8 solid[4];
    if (greyTile)
        GreyPattern(*object, &j, solid);
    else
        ColourPattern(*object, &j, solid);
    // Without a pattern the drawing is dropped, but the job still goes to ClearBand, since a clear
    // the record asks for does not depend on the tile.
    if (!j.tile) return image_engine::ClearBand(j);
    image_engine::DrawAnyCode<BandFormat::kARGB32, S>(j);
}

}  // namespace

void Q3V_CRP_HD_TO_aRGB32_CLIP(ObjectRecord* object, U8* band) {
    DrawColourObject<Source::kNone>(object, band, 0, false);
}
void Q3V_CRP_HD_TO_aRGB32_RasterPattern(ObjectRecord* object, U8* band) {
    DrawColourObject<Source::kNone>(object, band, 0, false);
}
// Differs from the routine above in reading the tile as grey bytes instead of colour words.
void Q3V_CRP_HD_TO_aRGB32_RasterPattern_K(ObjectRecord* object, U8* band) {
    DrawColourObject<Source::kNone>(object, band, 0, true);
}
void Q3V_CRP_S1HD_TO_aRGB32_CLIP(ObjectRecord* object, U8* band) {
    DrawColourObject<Source::kBits>(object, band, 8, false);
}
void Q3V_CRP_S1HD_TO_aRGB32_CLIP_RasterPattern_K(ObjectRecord* object, U8* band) {
    DrawColourObject<Source::kBits>(object, band, 8, true);
}
void Q3V_CRP_S24HD_TO_aRGB32_CLIP(ObjectRecord* object, U8* band) {
    DrawColourObject<Source::kRGB24>(object, band, 3, false);
}
void Q3V_CRP_S8HD_TO_aRGB32_CLIP(ObjectRecord* object, U8* band) {
    DrawColourObject<Source::kK8>(object, band, 1, false);
}
void Q3V_CRP_S32HD_TO_aRGB32_CLIP(ObjectRecord* object, U8* band) {
    DrawColourObject<Source::kARGB32>(object, band, 4, false);
}

void Q3V_CRP_S1HDFont_TO_aRGB32(ObjectRecord* object, U8* band) {
    // 1-bits only in the ink colour; no pattern, no clip.
    Engine j = ObjectJob(*object, band, 8);
    // Has to follow ObjectJob, which has already taken the clip and paint mode from the record;
    // this and the next line override them. The record's code still applies.
    j.clip = ClipWindow{};
    j.paintMode = kPaintOnes;
    const U8 none[4] = {};
    j.tile = none;
    j.tileFormat = TileFormat::kWords;
    image_engine::DrawAnyCode<BandFormat::kARGB32, Source::kBits>(j);
}

// ---- Scan runs ---------------------------------------------------------------------------------

namespace {

RunWalk ColourRuns(U8* band, U32 destinationBytesPerRow, U32 bandHeight, const U8* tile, U32 tileWidth,
                   U32 tileHeight, U8 rop, U8 tag, U32 phaseX, U32 phaseY, bool destinationMask) {
    RunWalk run;
    run.band = band;
    run.bytesPerRow = destinationBytesPerRow;
    run.bandHeight = bandHeight;
    run.tile = tile;
    run.tileWidth = tileWidth;
    run.tileHeight = tileHeight;
    run.tileFormat = TileFormat::kWords;
    run.phaseX = phaseX;
    run.phaseY = phaseY;
    run.rop = rop;
    run.tag = tag;
    run.destinationMask = destinationMask;
    return run;
}

// A run object: its stream (length in record bytes 60-61), its fill and its clip.
void DrawRunObject(ObjectRecord* object, U8* band, bool greyTile) {
    const ObjectRecord& o = *object;
    // A run object's firstBit is its stream length, so 0 means there are no runs.
    if (o.firstBit == 0 || o.source == 0) return;
    // Here a missing tile marks a solid fill, not a 1 x 1 tile size as in the image and object
    // kernels.
    const bool solid = o.tile == 0;
    U8 solidValue[4];
    // For a grey fill one byte of the buffer is enough, because the tile is then read one byte a
    // pixel.
    if (greyTile)
        solidValue[0] = ObjectSolidGrey(o);
    else
        Put_U32(solidValue, o.solid);
    const U32 tileBytes = greyTile ? 1 : 4;
    const U8* tile = solid ? solidValue
                     : o.tileWidth && o.tileHeight
                         ? ar_Ptr(o.tile, size_t(o.tileWidth) * o.tileHeight * tileBytes)
                         : nullptr;
    if (!tile) return;
    RunWalk run = ColourRuns(band, o.destinationBytesPerRow, o.bandHeight, tile, solid ? 1 : o.tileWidth,
                             solid ? 1 : o.tileHeight, o.rop, o.tag, o.phaseX, o.phaseY, o.destinationMask != 0);
    // ColourRuns sets the word format, so a grey tile has to change it before the walk.
    if (greyTile) run.tileFormat = TileFormat::kGrey;
    // Run objects have a selector byte of their own, runClip; firstBit is taken by the stream
    // length.
    const ClipWindow clip = SelectedClipOf(o, o.runClip, McVar.printableWidth, McVar.printableHeight);
    WalkRunStream<BandFormat::kARGB32>(run, ar_Ptr(o.source, o.firstBit), o.firstBit, clip);
}

}  // namespace

void CRP_New_ScanLine_TO_aRGB32(ObjectRecord* object, U8* band) { DrawRunObject(object, band, false); }
void CRP_New_ScanLine_TO_aRGB32_RasterPattern(ObjectRecord* object, U8* band) { DrawRunObject(object, band, false); }
void CRP_New_ScanLine_TO_aRGB32_RasterPattern_K(ObjectRecord* object, U8* band) {
    DrawRunObject(object, band, true);
}

// Takes its stream and tile straight from the caller, without a record, and clips nothing.
void RGBR_ROP_NEW_SCANLINE_TO_aRGB32(U8* band, U32 destinationBytesPerRow, U32 bandHeight, const U8* stream,
                                     U32 streamLength, const U8* tile, U32 tileWidth, U32 tileHeight, U8 rop, U8 tag,
                                     U32 phaseX, U32 phaseY, bool destinationMask) {
    WalkRunStream<BandFormat::kARGB32>(ColourRuns(band, destinationBytesPerRow, bandHeight, tile, tileWidth,
                                                  tileHeight, rop, tag, phaseX, phaseY, destinationMask),
                                       stream, streamLength, ClipWindow{});
}

// The window goes to the walk as given, whatever its kind.
void RGBR_ROP_NEW_SCANLINE_TO_aRGB32_RECTANGLE_CLIP(U8* band, U32 destinationBytesPerRow, U32 bandHeight,
                                                    const U8* stream, U32 streamLength, const U8* tile,
                                                    U32 tileWidth, U32 tileHeight, U8 rop, U8 tag, U32 phaseX,
                                                    U32 phaseY, bool destinationMask, const ClipWindow& clip) {
    WalkRunStream<BandFormat::kARGB32>(ColourRuns(band, destinationBytesPerRow, bandHeight, tile, tileWidth,
                                                  tileHeight, rop, tag, phaseX, phaseY, destinationMask),
                                       stream, streamLength, clip);
}

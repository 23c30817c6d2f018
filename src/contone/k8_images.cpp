// Turned and scaled grey images on aK16 bands, and the grey converter.
#include "contone/k8_images.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/arena.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "contone/ak16_kernels.hpp"
#include "contone/image_engine.hpp"
#include "contone/object_clip.hpp"

// Grey images of one byte a pixel are turned by quarter turns and scaled by replication here,
// either into a second grey image or straight into a band. The many drawing routines all end in
// DrawK8, which fills an image_engine::Job and lets Draw do the walk. For described objects,
// K8_DescribedPlacement turns a record and its descriptor into a placement and K8_RouteOf gives
// the indices of a routine. The two-step way first runs CRP_RS_K8TOK8, which may leave a converted
// image in the descriptor, and then a noscale call, which draws that image and frees it.
void RGBR_RS_K8_TO_K8(U32 turns, U8* destination, U32 destinationStride, const U8* source, U32 sourceStride,
                      U32 xStart, U32 yStart, U32 sourceWidth, U32 sourceRows, U32 outputWidth, U32 outputRows,
                      U32 xSourceStep, U32 ySourceStep, U32 xOutputStep, U32 yOutputStep) {
    const K8Placement p = K8_PlacementOf(turns, source, sourceStride, xStart, yStart, sourceWidth, sourceRows,
                                         outputWidth, outputRows, xSourceStep, ySourceStep, xOutputStep, yOutputStep);
    if (turns > 3 || xSourceStep == 0 || ySourceStep == 0 || sourceWidth == 0 || sourceRows == 0) return;
    // The starts must lie below the steps for a plain copy, because a larger start repeats the
    // first pixel: with both steps 4 and a start of 8, source pixel 0 fills two output columns
    // before pixel 1 gets its turn.
    if (turns == 0 && xSourceStep == xOutputStep && ySourceStep == yOutputStep && xStart < xSourceStep &&
        yStart < ySourceStep) {  // 1:1: the rows copied
        // Only the overlap of source and output is copied; output bytes beyond it keep what the
        // caller put there.
        const U32 width = std::min(sourceWidth, outputWidth);
        for (U32 o = 0; o < std::min(sourceRows, outputRows); ++o)
            std::memcpy(destination + size_t(o) * destinationStride, source + size_t(o) * sourceStride, width);
        return;
    }
    // The source index of each output column once; an output row from the same source row as the
    // one before it is a copy of that row.
    const bool across = turns & 1;
    // With an odd number of turns an output row runs along a source column, so the source's width
    // and height change places.
    const U32 rows = across ? sourceWidth : sourceRows, pixels = across ? sourceRows : sourceWidth;
    thread_local std::vector<U32> map;
    // Each source pixel adds perSource to an accumulator and each output column takes perOutput
    // from it. With start 0, perSource 3 and perOutput 2 the map begins 0, 1, 1, 2, 3, 3.
    image_engine::MapAxis(p.x, pixels, outputWidth, &map);
    // The map is shorter than outputWidth when the source runs out first, and the columns past it
    // are not written.
    const U32 width = U32(map.size());
    // Signed, because in some turns the walk through the source runs backwards.
    const S64 stride = sourceStride;
    U32 o = 0;
    // The same rule as in MapAxis, now along y: a start below perOutput gets the first row's share
    // added at once, while a larger start already pays for at least one output row.
    U32 acc = p.y.start < p.y.perOutput ? p.y.start + p.y.perSource : p.y.start;
    for (U32 v = 0; v < rows && o < outputRows; ++v) {
        const auto [first, step] = K8_TurnedRow(turns, v, sourceWidth, sourceRows, stride, 1);
        // The flag starts anew for each source row, so a copy is never taken from a row made of
        // another source row. When the image shrinks, the loop may not run at all and the source
        // row is dropped.
        for (bool built = false; acc >= p.y.perOutput && o < outputRows; acc -= p.y.perOutput, ++o) {
            U8* out = destination + size_t(o) * destinationStride;
            if (built) {
                // The previous output row lies exactly one stride back. memcpy needs the two not
                // to overlap, so destinationStride must be at least width.
                std::memcpy(out, out - destinationStride, width);
                continue;
            }
            const U8* base = source + first;
            if (step == 1)
                for (U32 k = 0; k < width; ++k) out[k] = base[map[k]];
            else
                for (U32 k = 0; k < width; ++k) out[k] = base[S64(map[k]) * step];
            built = true;
        }
        // The remainder is carried over. With start 0, perSource 1 and perOutput 3, acc reaches 3
        // only at source row 2, which gives the first output row.
        acc += p.y.perSource;
    }
}

namespace {

using image_engine::RopForm;

// Draws the placement into the band with one combination: the general codes take the grey of the
// pattern word; pixels outside the band are not written.
template <RopForm Form>
void DrawK8(const K8Draw& d, bool clipped) {
    // Fields not set below keep the Job defaults: a 1 x 1 grey tile, no destination mask and no
    // clearing of the band.
    image_engine::Job j;
    j.place = d.place;
    // The unclipped routines drop leading skips that the placement may carry, so they draw from
    // output row and column 0.
    if (!clipped) j.place.skipColumns = j.place.skipRows = 0;
    j.band = d.band;
    j.bytesPerRow = d.destinationBytesPerRow;
    j.bandHeight = d.bandHeight;
    j.x = d.x;
    j.bandRow = d.bandRow;
    // Only the high byte of the pattern word counts: 0x3C80 gives grey 0x3C.
    const U8 grey = U8(d.patternWord >> 8);
    // The tile points at a local, which is enough because Draw is done with it before this
    // function returns. Being 1 x 1, it makes the general form use SolidRule.
    j.tile = &grey;
    j.rop = d.rop;
    j.tag = d.tag;
    image_engine::Draw<image_engine::BandFormat::kAK16, image_engine::Source::kK8, Form>(j);
}

}  // namespace

// Turns and scaling come from the placement, not from the routine called, so the unclipped
// routines differ only in their ROP form.
void RGBR_ROP_K8_TO_aK16(const K8Draw& d) { DrawK8<RopForm::kGeneral>(d, false); }
void RGBR_ROP_K8_TO_aK16_66(const K8Draw& d) { DrawK8<RopForm::kXor>(d, false); }
void RGBR_ROP_K8_TO_aK16_CC(const K8Draw& d) { DrawK8<RopForm::kCopySource>(d, false); }
void RGBR_RR_K8_TO_aK16(const K8Draw& d) { DrawK8<RopForm::kGeneral>(d, false); }
void RGBR_RR_K8_TO_aK16_66(const K8Draw& d) { DrawK8<RopForm::kXor>(d, false); }
void RGBR_RR_K8_TO_aK16_CC(const K8Draw& d) { DrawK8<RopForm::kCopySource>(d, false); }
void RGBR_SR_K8_TO_aK16(const K8Draw& d) { DrawK8<RopForm::kGeneral>(d, false); }
void RGBR_SR_K8_TO_aK16_66(const K8Draw& d) { DrawK8<RopForm::kXor>(d, false); }
void RGBR_SR_K8_TO_aK16_CC(const K8Draw& d) { DrawK8<RopForm::kCopySource>(d, false); }
void RGBR_RSR_K8_TO_aK16_new(const K8Draw& d) { DrawK8<RopForm::kGeneral>(d, false); }
void RGBR_RSR_K8_TO_aK16_66(const K8Draw& d) { DrawK8<RopForm::kXor>(d, false); }
void RGBR_RSR_K8_TO_aK16_66_YSCALE(const K8Draw& d) { DrawK8<RopForm::kXor>(d, false); }
void RGBR_RSR_K8_TO_aK16_CC(const K8Draw& d) { DrawK8<RopForm::kCopySource>(d, false); }
// From here on the placement's leading skips are honoured.
void RGBR_ROP_K8_TO_aK16_CLIP(const K8Draw& d) { DrawK8<RopForm::kGeneral>(d, true); }
void RGBR_ROP_K8_TO_aK16_66_CLIP(const K8Draw& d) { DrawK8<RopForm::kXor>(d, true); }
void RGBR_ROP_K8_TO_aK16_CC_CLIP(const K8Draw& d) { DrawK8<RopForm::kCopySource>(d, true); }
void RGBR_RR_K8_TO_aK16_CLIP(const K8Draw& d) { DrawK8<RopForm::kGeneral>(d, true); }
void RGBR_RR_K8_TO_aK16_66_CLIP(const K8Draw& d) { DrawK8<RopForm::kXor>(d, true); }
void RGBR_RR_K8_TO_aK16_CC_CLIP(const K8Draw& d) { DrawK8<RopForm::kCopySource>(d, true); }
void RGBR_SR_K8_TO_aK16_CLIP(const K8Draw& d) { DrawK8<RopForm::kGeneral>(d, true); }
void RGBR_SR_K8_TO_aK16_66_CLIP(const K8Draw& d) { DrawK8<RopForm::kXor>(d, true); }
void RGBR_SR_K8_TO_aK16_CC_CLIP(const K8Draw& d) { DrawK8<RopForm::kCopySource>(d, true); }
void RGBR_RSR_K8_TO_aK16_new_CLIP(const K8Draw& d) { DrawK8<RopForm::kGeneral>(d, true); }
void RGBR_RSR_K8_TO_aK16_66_CLIP(const K8Draw& d) { DrawK8<RopForm::kXor>(d, true); }
void RGBR_RSR_K8_TO_aK16_CC_CLIP(const K8Draw& d) { DrawK8<RopForm::kCopySource>(d, true); }

// ---- Descriptors ---------------------------------------------------------------------------

namespace {

constexpr U8 kRopXor = 0x66, kRopCopy = 0xCC;

// Converted images are block memory taken without a page eject (the page is being rendered).
U32 Units(U32 bytes) { return (bytes + kArenaUnit - 1) / kArenaUnit; }
U8* TakeImage(U32 bytes) { return reinterpret_cast<U8*>(KcCall(KcCommon::AllocBlock, Units(bytes), 1)); }
void GiveImage(U32 address, U32 bytes) {
    // Address 0 means that no image is held, and nothing is freed.
    if (address) KcCall(KcCommon::FreeBlock, ar_Ptr(address, bytes), Units(bytes));
}

}  // namespace

ImageDescriptor* K8_DescriptorOf(const ObjectRecord& object) {
    return object.descriptors ? ar_Ptr<ImageDescriptor>(object.descriptors) : nullptr;
}

bool K8_EqualSteps(const ImageDescriptor& d) {
    return d.xOutputStep == d.xSourceStep && d.yOutputStep == d.ySourceStep;
}

K8Placement K8_DescribedPlacement(const ObjectRecord& object, const ImageDescriptor& d, U32 pixelBytes) {
    K8Placement p;
    const bool across = (d.turns & 1) != 0;  // the placed size is the source's, exchanged for odd turns
    // Example: a source 40 wide and 30 high, turned once, is placed 30 wide and 40 high, so its
    // width is read from placedHeight.
    p.width = across ? d.placedHeight : d.placedWidth;
    p.height = across ? d.placedWidth : d.placedHeight;
    // Only the low 16 bits of the row length are used.
    p.stride = U16(d.sourceBytesPerRow);
    p.turns = d.turns;
    // The steps cross over: the output step is what a source pixel adds, the source step what an
    // output pixel takes. An output step of 3 with a source step of 2 enlarges by 1.5.
    p.x = {d.xStart, d.xOutputStep, d.xSourceStep};
    p.y = {d.yStart, d.yOutputStep, d.ySourceStep};
    p.outputWidth = object.width;
    p.outputHeight = object.height;
    // The test keeps height - 1 from passing below zero. The last row counts only its pixels, not
    // a full stride: stride 64, height 10 and width 50 at one byte a pixel make 64 * 9 + 50 = 626
    // bytes.
    if (p.width && p.height)
        p.source = ar_Ptr(object.source + d.sourceOffset,
                          size_t(p.stride) * (p.height - 1) + size_t(p.width) * pixelBytes);
    return p;
}

U32 K8_BandRowOf(const ObjectRecord& object) {
    // Page row 300 with bands of 128 rows is band row 44. A band height of 0 gives 0 instead of a
    // division by zero.
    return object.bandHeight ? U32(S32(object.y) % S32(object.bandHeight)) : 0;
}

bool K8_CutToClipRectangle(const ObjectRecord& o, K8Placement* place) {
    // Each word packs a corner, x in the high half and y in the low half; the second corner is
    // exclusive.
    const S32 xmin = S32(o.clipRows >> 16), ymin = S32(o.clipRows & 0xFFFF);
    const S32 xmax = S32(o.clipSpans >> 16), ymax = S32(o.clipSpans & 0xFFFF);
    const S32 right = std::min<S32>(o.x + o.width, xmax) - o.x, bottom = std::min<S32>(o.y + o.height, ymax) - o.y;
    if (right <= 0 || bottom <= 0) return false;
    place->outputWidth = U32(right);
    place->outputHeight = U32(bottom);
    // Skips count from the object's own origin and are not taken off the output size. An object at
    // x 10, 100 wide, under a clip from 16 to 60 gets outputWidth 50 and skipColumns 6, so columns
    // 6 to 49 are drawn.
    place->skipColumns = U32(std::max<S32>(xmin - o.x, 0));
    place->skipRows = U32(std::max<S32>(ymin - o.y, 0));
    return true;
}

K8Route K8_RouteOf(const ImageDescriptor& d, U8 rop, bool clipped) {
    K8Route r;
    const bool turned = d.turns != 0, scaled = !K8_EqualSteps(d);
    // Bit 0 says turned and bit 1 says scaled, which matches the row order of kRoutines.
    r.placement = scaled ? (turned ? 3 : 2) : (turned ? 1 : 0);
    r.form = rop == kRopXor ? 0 : rop == kRopCopy ? 1 : 2;
    // Since x is unscaled here, placement 3 means that the steps differ along y alone.
    r.yScale = !clipped && r.placement == 3 && r.form == 0 && d.turns == 1 && d.xOutputStep == d.xSourceStep &&
               d.yOutputStep == 1;
    return r;
}

// Returns 1 when a converted image was made, 0 when the source can be drawn as it is, and -1 when
// there is nothing to draw.
int K8_ConvertDescribed(ObjectRecord* object, U32 sourceBytes, U32 outputBytes, bool plainAllowed, K8Worker worker) {
    ImageDescriptor* d = K8_DescriptorOf(*object);
    if (!d) return -1;
    if (plainAllowed && d->turns == 0 && K8_EqualSteps(*d)) return 0;
    const U32 width = d->convertedWidth, height = d->convertedHeight, bytes = width * height * outputBytes;
    // Must be taken before the descriptor is changed below, since it reads the source's turns and
    // row length from it.
    K8Placement p = K8_DescribedPlacement(*object, *d, sourceBytes);
    if (bytes == 0 || !p.source) return -1;
    U8* image = TakeImage(bytes);
    if (!image) return -1;  // no memory: the image is not drawn
    // Pixels that the worker does not reach, where the source ends before the converted size, stay
    // 0xFF.
    std::memset(image, 0xFF, bytes);
    p.outputWidth = width;
    p.outputHeight = height;
    worker(p, image, width * outputBytes);
    // The descriptor now describes the converted image, unturned and with its own row length, so
    // later drawing reads it straight.
    d->converted = ar_Addr(image);
    d->sourceBytesPerRow = width * outputBytes;
    d->turns = 0;
    return 1;
}

void K8_ReleaseConverted(ImageDescriptor* d, U32 outputBytes) {
    // The size is worked out again from the descriptor, so its converted size and outputBytes must
    // be the same as at the conversion.
    GiveImage(d->converted, U32(d->convertedWidth) * d->convertedHeight * outputBytes);
    // Clearing the address makes a second release harmless.
    d->converted = 0;
}

namespace {

// The pattern word: the first 16 bits at the pattern (the record's tile, or its colour word).
U16 PatternWord(const ObjectRecord& o) {
    // A solid record gives the low half of its colour word. A real tile gives only its first two
    // bytes, so it is not repeated across the image.
    if (o.tileWidth == 1 && o.tileHeight == 1) return U16(o.solid);
    return o.tile ? Get_U16(ar_Ptr(o.tile, 2)) : 0;
}

// What the routines get from the record and its descriptor.
K8Draw DrawOf(const ObjectRecord& o, const ImageDescriptor& d, U8* band) {
    K8Draw k = K8_DrawOf<K8Draw>(o, d, band, 1);
    k.patternWord = PatternWord(o);
    return k;
}

// [placement][form], form 0 0x66, 1 0xCC, 2 any.
constexpr K8Routines<K8Draw> kRoutines = {
    {
        {RGBR_ROP_K8_TO_aK16_66, RGBR_ROP_K8_TO_aK16_CC, RGBR_ROP_K8_TO_aK16},
        {RGBR_RR_K8_TO_aK16_66, RGBR_RR_K8_TO_aK16_CC, RGBR_RR_K8_TO_aK16},
        {RGBR_SR_K8_TO_aK16_66, RGBR_SR_K8_TO_aK16_CC, RGBR_SR_K8_TO_aK16},
        {RGBR_RSR_K8_TO_aK16_66, RGBR_RSR_K8_TO_aK16_CC, RGBR_RSR_K8_TO_aK16_new},
    },
    {
        {RGBR_ROP_K8_TO_aK16_66_CLIP, RGBR_ROP_K8_TO_aK16_CC_CLIP, RGBR_ROP_K8_TO_aK16_CLIP},
        {RGBR_RR_K8_TO_aK16_66_CLIP, RGBR_RR_K8_TO_aK16_CC_CLIP, RGBR_RR_K8_TO_aK16_CLIP},
        {RGBR_SR_K8_TO_aK16_66_CLIP, RGBR_SR_K8_TO_aK16_CC_CLIP, RGBR_SR_K8_TO_aK16_CLIP},
        {RGBR_RSR_K8_TO_aK16_66_CLIP, RGBR_RSR_K8_TO_aK16_CC_CLIP, RGBR_RSR_K8_TO_aK16_new_CLIP},
    },
    RGBR_RSR_K8_TO_aK16_66_YSCALE,
};

// The grey converter on a placement.
void ConvertGrey(const K8Placement& p, U8* destination, U32 destinationStride) {
    // perOutput goes in as the source step and perSource as the output step, undoing the exchange
    // made in K8_DescribedPlacement.
    RGBR_RS_K8_TO_K8(p.turns, destination, destinationStride, p.source, p.stride, p.x.start, p.y.start, p.width,
                     p.height, p.outputWidth, p.outputHeight, p.x.perOutput, p.y.perOutput, p.x.perSource,
                     p.y.perSource);
}

}  // namespace

void CRP_RSR_K8TOaK16_new(ObjectRecord* object, U8* band) {
    K8_DrawDescribed(kRoutines, object, band, false, DrawOf);
}

void CRP_RSR_K8TOaK16_new_CLIP(ObjectRecord* object, U8* band) {
    K8_DrawDescribed(kRoutines, object, band, true, DrawOf);
}

int CRP_RS_K8TOK8(ObjectRecord* object) {
    // A record without a descriptor reports 0, not the -1 that K8_ConvertDescribed would return.
    if (!K8_DescriptorOf(*object)) return 0;
    return K8_ConvertDescribed(object, 1, 1, true, ConvertGrey);
}

namespace {

// Draws the converted image, or the source at the descriptor's offset, one band pixel a source pixel.
void DrawNoScale(ObjectRecord* object, U8* band, int converted, bool clipped) {
    ObjectRecord& o = *object;
    ImageDescriptor* d = K8_DescriptorOf(o);
    if (!d || converted < 0) return;
    // Holds for both cases, as a conversion has replaced the row length with that of its own
    // image.
    const U32 stride = U16(d->sourceBytesPerRow);
    const U32 image = converted == 1 ? d->converted : o.source + d->sourceOffset;
    // An empty object draws nothing, but control still reaches the release at the end.
    if (o.width != 0 && o.height != 0) {
        const U8 solid[1] = {ObjectSolidGrey(o)};
        const bool solidTile = o.tileWidth == 1 && o.tileHeight == 1;
        const U8* tile = solidTile ? solid : (o.tile ? ar_Ptr(o.tile, size_t(o.tileWidth) * o.tileHeight) : nullptr);
        const U8* source = ar_Ptr(image, size_t(stride) * (o.height - 1) + o.width);
        // Without a tile nothing is drawn, whatever the ROP code.
        if (tile) {
            const U32 tw = solidTile ? 1 : o.tileWidth, th = solidTile ? 1 : o.tileHeight;
            if (clipped)
                RGBR_SR_S8HD_TO_aK16_CLIP(source, stride, 0, 0, o.width, o.height, o.width, o.height, 1, 1, 1, 1, band,
                                          o.destinationBytesPerRow, o.bandHeight, o.x, o.y, tile, tw, th, o.phaseX,
                                          o.phaseY, o.rop, o.tag,
                                          SelectedClipOf(o, U8(o.firstBit >> 8), McVar.printableWidth,
                                                         McVar.printableHeight));
            else
                RGBR_SR_S8HD_TO_aK16(source, stride, 0, 0, o.width, o.height, o.width, o.height, 1, 1, 1, 1, band,
                                     o.destinationBytesPerRow, o.bandHeight, o.x, o.y, tile, tw, th, o.phaseX, o.phaseY,
                                     o.rop, o.tag);
        }
    }
    // Stands outside the drawing conditions so that the converted block is given back even when
    // nothing was drawn.
    if (converted == 1) K8_ReleaseConverted(d, 1);
}

}  // namespace

// The last argument is the result of the conversion: 1 draws and frees the converted image, 0
// draws the source, and a negative value draws nothing.
void CRP_S_S8HD_TO_aK16_new_noscale(ObjectRecord* object, U8* band, int converted) {
    DrawNoScale(object, band, converted, false);
}

void CRP_S_S8HD_TO_aK16_CLIP_new_noscale(ObjectRecord* object, U8* band, int converted) {
    DrawNoScale(object, band, converted, true);
}

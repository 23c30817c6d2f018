// aK16 band kernels and their per-pixel reference.
#include "contone/ak16_kernels.hpp"

#include <algorithm>
#include <cstring>

#include "base/arena.hpp"
#include "base/fatal.hpp"
#include "base/mcvar.hpp"
#include "contone/image_engine.hpp"
#include "contone/k8_images.hpp"
#include "contone/run_walk.hpp"
#include "contone/rgb_rop3.hpp"

namespace {

// The rows an object covers in a band, its first pixel and its tile.
struct Area {
    U8* firstRow = nullptr;  // band row of the object's first row, at its left pixel
    U32 rowBytes = 0;        // destination bytes per row
    U32 width = 0, height = 0;
};

// Where the object lies in the band; empty when it has no pixels or does not lie inside the band.
Area AreaOf(const ObjectRecord& o, U8* band) {
    // Stays all zero when the object is refused, so callers need only test height == 0 before they
    // use it.
    Area area;
    const S32 bandHeight = o.bandHeight;
    const S32 bandWidth = o.destinationBytesPerRow / 2;
    if (o.width == 0 || o.height == 0 || bandHeight == 0) return area;
    // Page row to band row: y = 130 in a band of 64 rows gives row 2, where a height of 62 just
    // fits and 63 is refused. The remainder keeps the sign of y, so y = -3 gives -3 and is refused
    // too.
    const S32 row = S32(o.y) % bandHeight;
    if (row < 0 || row + o.height > bandHeight || o.x < 0 || o.x + o.width > bandWidth) return area;
    area.rowBytes = o.destinationBytesPerRow;
    area.firstRow = band + size_t(row) * area.rowBytes + size_t(o.x) * 2;
    area.width = o.width;
    area.height = o.height;
    return area;
}

// The tile (tileWidth x tileHeight grey bytes), checked against the arena.
const U8* TileOf(const ObjectRecord& o) {
    // A zero offset means no tile, and a zero size would leave nothing to repeat; callers draw
    // nothing on nullptr.
    if (o.tile == 0 || o.tileWidth == 0 || o.tileHeight == 0) return nullptr;
    return ar_Ptr(o.tile, size_t(o.tileWidth) * o.tileHeight);
}

// A tile walk along one object row: the tile byte of each pixel in turn.
class TileRow {
public:
    TileRow(const U8* tile, U32 width, U32 height, U32 row, U32 column)
        : row_(tile + size_t(row % height) * width), width_(width), column_(column % width) {}
    U8 Next() {
        const U8 value = row_[column_];
        if (++column_ == width_) column_ = 0;
        return value;
    }

private:
    const U8* row_;
    U32 width_, column_;
};

inline void PutPixel(U8* pixel, U8 tag, U8 grey) {
    pixel[0] = tag;
    pixel[1] = grey;
}

// The mode picks pixels by their source bit: kPaintOnes takes the 1 bits, kPaintZeros the 0 bits,
// kPaintBoth takes either.
bool Painted(U8 mode, bool ink) { return mode == kPaintBoth || (ink ? mode == kPaintOnes : mode == kPaintZeros); }

// The 1-bit source rows of an object, checked against the arena.
const U8* BitSourceOf(const ObjectRecord& o, U32 height) {
    // Bytes that one row touches, counted from its first bit: firstBit 3 and width 10 give (3 + 10
    // + 7) / 8 = 2. The last row is checked for these only, not for a full stride. The height must
    // be at least 1, since height - 1 is unsigned and would wrap.
    const size_t rowBytes = (size_t(o.firstBit) + o.width + 7) / 8;
    return ar_Ptr(o.source, size_t(o.sourceBytesPerRow) * (height - 1) + rowBytes);
}

}  // namespace

void ClearBandIfAsked(const ObjectRecord& o, U8* band) {
    // Only the value 1 asks for a clear. It covers the whole band, tag bytes as well as greys, so
    // whatever was drawn there before is lost.
    if (o.clearBand == 1) std::memset(band, o.clearValue ? 0xFF : 0x00, size_t(o.bandHeight) * o.destinationBytesPerRow);
}

namespace {

using image_engine::BandFormat;
using image_engine::Source;

// The engine job of a Q3V object drawn 1:1 where it lies in the band (inside it, as AreaOf found).
image_engine::Job Q3vJob(const ObjectRecord& o, U8* band, const Area& area) {
    image_engine::Job j;
    j.band = band;
    j.bytesPerRow = area.rowBytes;
    j.bandHeight = o.bandHeight;
    // The cast needs the non-negative row that AreaOf has checked, so a job is built only after
    // its area was found non-empty. The band row says where to store, while pageRow below keeps
    // the uncut y: for y = 130 and 64 rows they are 2 and 130.
    j.bandRow = U32(S32(o.y) % S32(o.bandHeight));
    j.x = o.x;
    j.pageRow = o.y;
    j.place.width = j.place.outputWidth = area.width;
    j.place.height = j.place.outputHeight = area.height;
    j.place.stride = o.sourceBytesPerRow;
    j.phaseX = o.phaseX;
    j.phaseY = o.phaseY;
    j.rop = o.rop;
    j.tag = o.tag;
    return j;
}

// A 1-bit source: ink and paper greys and the paint mode.
void BitSource(const ObjectRecord& o, const Area& area, image_engine::Job* j) {
    // Needs a non-empty area, as the size check counts height - 1 full rows.
    j->place.source = BitSourceOf(o, area.height);
    j->firstBit = o.firstBit;
    // Only the low byte of each colour is kept, as the grey level.
    j->ink = U8(o.inkColour);
    j->paper = U8(o.paperColour);
    j->paintMode = o.paintMode;
}

}  // namespace

void Q3V_CRP_HD_TO_aK16_CLIP(ObjectRecord* object, U8* band) {
    const ObjectRecord& o = *object;
    // The clear comes before the area test, so a record that asks for it clears the band even when
    // its object turns out empty or outside. The other Q3V kernels keep the same order.
    ClearBandIfAsked(o, band);
    const Area area = AreaOf(o, band);
    if (area.height == 0) return;
    // The code ignores the source (the builder made it so); the evaluator refuses any other.
    FATAL_ASSERT(Rop3IgnoresSource(o.rop));
    image_engine::Job j = Q3vJob(o, band, area);
    const U8 grey = ObjectSolidGrey(o);
    // The job holds a pointer to this local grey, so the variable must live until DrawAnyCode
    // returns.
    j.tile = &grey;
    j.clip = Q3vClipOf(o);
    image_engine::DrawAnyCode<BandFormat::kAK16, Source::kNone>(j);
}

void Q3V_CRP_HD_TO_aK16_RasterPattern(ObjectRecord* object, U8* band) {
    const ObjectRecord& o = *object;
    ClearBandIfAsked(o, band);
    const Area area = AreaOf(o, band);
    const U8* tile = TileOf(o);
    if (area.height == 0 || !tile || o.clipRows != 0) return;  // no clipped form: nothing drawn
    FATAL_ASSERT(Rop3IgnoresSource(o.rop));
    image_engine::Job j = Q3vJob(o, band, area);
    j.tile = tile;
    j.tileWidth = o.tileWidth;
    j.tileHeight = o.tileHeight;
    image_engine::DrawAnyCode<BandFormat::kAK16, Source::kNone>(j);
}

void Q3V_CRP_S1HD_TO_aK16_CLIP(ObjectRecord* object, U8* band) {
    const ObjectRecord& o = *object;
    ClearBandIfAsked(o, band);
    const Area area = AreaOf(o, band);
    // A paint mode past kPaintBoth draws nothing; the reference skips the same objects pixel by
    // pixel.
    if (area.height == 0 || o.paintMode > kPaintBoth) return;
    image_engine::Job j = Q3vJob(o, band, area);
    BitSource(o, area, &j);
    const U8 grey = ObjectSolidGrey(o);
    j.tile = &grey;
    j.clip = Q3vClipOf(o);
    image_engine::DrawAnyCode<BandFormat::kAK16, Source::kBits>(j);
}

void Q3V_CRP_S1HD_TO_aK16_CLIP_R(ObjectRecord* object, U8* band) {
    const ObjectRecord& o = *object;
    ClearBandIfAsked(o, band);
    const Area area = AreaOf(o, band);
    const U8* tile = TileOf(o);
    // All reasons to draw nothing are tested before the job is built, because BitSource relies on
    // a non-zero height and the engine gets the tile pointer as it stands.
    if (area.height == 0 || !tile || o.clipRows != 0 || o.paintMode > kPaintBoth) return;  // no clipped form
    image_engine::Job j = Q3vJob(o, band, area);
    BitSource(o, area, &j);
    j.tile = tile;
    j.tileWidth = o.tileWidth;
    j.tileHeight = o.tileHeight;
    image_engine::DrawAnyCode<BandFormat::kAK16, Source::kBits>(j);
}

void Q3V_CRP_S8HD_TO_aK16_CLIP(ObjectRecord* object, U8* band) {
    const ObjectRecord& o = *object;
    ClearBandIfAsked(o, band);
    const Area area = AreaOf(o, band);
    if (area.height == 0) return;
    image_engine::Job j = Q3vJob(o, band, area);
    // The last row counts only its width, not its padding: 3 rows of 10 pixels at a stride of 16
    // need 16 * 2 + 10 = 42 bytes.
    j.place.source = ar_Ptr(o.source, size_t(o.sourceBytesPerRow) * (area.height - 1) + area.width);
    const U8 grey = ObjectSolidGrey(o);
    j.tile = &grey;
    j.clip = Q3vClipOf(o);
    image_engine::DrawAnyCode<BandFormat::kAK16, Source::kK8>(j);
}

void CRP_S_S8HD_TO_aK16_noscale(ObjectRecord* object, U8* band) {
    const ObjectRecord& o = *object;
    const U8 solid[1] = {ObjectSolidGrey(o)};
    // A 1 x 1 tile size marks a solid fill: the grey then comes from the record and its tile
    // offset is not read. No band clear is made here, and the reference leaves it out for this
    // type as well.
    const bool solidTile = o.tileWidth == 1 && o.tileHeight == 1;
    const U8* tile = solidTile ? solid : TileOf(o);
    // Tested before the source is looked up, since a height of 0 would wrap in height - 1.
    if (!tile || o.width == 0 || o.height == 0) return;
    const U8* source = ar_Ptr(o.source, size_t(o.sourceBytesPerRow) * (o.height - 1) + o.width);
    // Zero starts and unit steps take the one-to-one branch of the called function, which checks
    // the object against the band.
    RGBR_SR_S8HD_TO_aK16(source, o.sourceBytesPerRow, 0, 0, o.width, o.height, o.width, o.height, 1, 1, 1, 1, band,
                         o.destinationBytesPerRow, o.bandHeight, o.x, o.y, tile, solidTile ? 1 : o.tileWidth,
                         solidTile ? 1 : o.tileHeight, o.phaseX, o.phaseY, o.rop, o.tag);
}

namespace {

// A grey source placed into the band through the code and the tile (by output position), where
// the clip lets it through.
void PlaceGrey(const K8Placement& place, U8* band, U32 destinationBytesPerRow, U32 bandHeight, S32 x, S32 y,
               const U8* tile, U32 tileWidth, U32 tileHeight, U32 phaseX, U32 phaseY, U8 rop, U8 tag,
               const ClipWindow& clip) {
    // The callers have refused a band height of 0, which would make this remainder undefined. A
    // negative remainder is dropped here, before the cast to an unsigned band row.
    const S32 row = y % S32(bandHeight);
    if (row < 0) return;
    image_engine::Job j;
    j.place = place;
    j.band = band;
    j.bytesPerRow = destinationBytesPerRow;
    j.bandHeight = bandHeight;
    j.x = x;
    j.bandRow = U32(row);
    j.pageRow = y;
    j.clip = clip;
    j.tile = tile;
    j.tileWidth = tileWidth;
    j.tileHeight = tileHeight;
    j.phaseX = phaseX;
    j.phaseY = phaseY;
    j.rop = rop;
    j.tag = tag;
    image_engine::DrawAnyCode<image_engine::BandFormat::kAK16, image_engine::Source::kK8>(j);
}

}  // namespace

void RGBR_SR_S8HD_TO_aK16(const U8* source, U32 sourceBytesPerRow, U32 xStart, U32 yStart, U32 sourceWidth,
                          U32 sourceHeight, U32 outputWidth, U32 outputHeight, U32 xOutputStep, U32 yOutputStep,
                          U32 xSourceStep, U32 ySourceStep, U8* band, U32 destinationBytesPerRow, U32 bandHeight,
                          S32 x, S32 y, const U8* tile, U32 tileWidth, U32 tileHeight, U32 phaseX, U32 phaseY,
                          U8 rop, U8 tag) {
    // Zero sizes are turned away first: the band height is a divisor below, and a tile without
    // rows or columns has no grey to give.
    if (bandHeight == 0 || tileWidth == 0 || tileHeight == 0) return;
    // Equal steps count as one to one whatever their size, so 2 against 2 passes like 1 against 1,
    // but a start other than 0 does not.
    const bool oneToOne = xStart == 0 && yStart == 0 && xOutputStep == xSourceStep && yOutputStep == ySourceStep;
    if (oneToOne) {  // one band pixel per source pixel, the way every caller on these pages draws
        // The smaller of source and output is what can be drawn: 100 source pixels for 80 output
        // pixels are tested as 80. An object that sticks out is dropped whole, not cut. Other step
        // ratios skip this test.
        const U32 width = std::min(sourceWidth, outputWidth), height = std::min(sourceHeight, outputHeight);
        const S32 row = y % S32(bandHeight);
        if (width == 0 || height == 0 || row < 0 || row + S32(height) > S32(bandHeight) || x < 0 ||
            size_t(x) + width > destinationBytesPerRow / 2)
            return;  // not inside the band: not drawn
    }
    PlaceGrey(K8_PlacementOf(0, source, sourceBytesPerRow, xStart, yStart, sourceWidth, sourceHeight, outputWidth,
                             outputHeight, xOutputStep, yOutputStep, xSourceStep, ySourceStep),
              band, destinationBytesPerRow, bandHeight, x, y, tile, tileWidth, tileHeight, phaseX, phaseY, rop, tag,
              ClipWindow{});
}

void RGBR_SR_S8HD_TO_aK16_CLIP(const U8* source, U32 sourceBytesPerRow, U32 xStart, U32 yStart, U32 sourceWidth,
                               U32 sourceHeight, U32 outputWidth, U32 outputHeight, U32 xOutputStep,
                               U32 yOutputStep, U32 xSourceStep, U32 ySourceStep, U8* band,
                               U32 destinationBytesPerRow, U32 bandHeight, S32 x, S32 y, const U8* tile,
                               U32 tileWidth, U32 tileHeight, U32 phaseX, U32 phaseY, U8 rop, U8 tag,
                               const ClipWindow& clip) {
    if (bandHeight == 0 || tileWidth == 0 || tileHeight == 0) return;
    // Takes the caller's clip and makes no one-to-one test against the band, unlike the form
    // above; otherwise both hand the same placement to PlaceGrey.
    PlaceGrey(K8_PlacementOf(0, source, sourceBytesPerRow, xStart, yStart, sourceWidth, sourceHeight, outputWidth,
                             outputHeight, xOutputStep, yOutputStep, xSourceStep, ySourceStep),
              band, destinationBytesPerRow, bandHeight, x, y, tile, tileWidth, tileHeight, phaseX, phaseY, rop, tag,
              clip);
}

namespace {

// The run walker of aK16 bands: every run a one-row pattern image of the engine.
void WalkRuns(U8* band, U32 destinationBytesPerRow, U32 bandHeight, const U8* stream, U32 streamLength,
              const U8* tile, U32 tileWidth, U32 tileHeight, U8 rop, U8 tag, U32 phaseX, U32 phaseY,
              const ClipWindow& clip) {
    // Here the code and tag come before the phases in the parameter list, while PlaceGrey takes
    // the phases first. All four are plain integers, so a mixed-up call would still compile.
    RunWalk run;
    run.band = band;
    run.bytesPerRow = destinationBytesPerRow;
    run.bandHeight = bandHeight;
    run.tile = tile;
    run.tileWidth = tileWidth;
    run.tileHeight = tileHeight;
    run.phaseX = phaseX;
    run.phaseY = phaseY;
    run.rop = rop;
    run.tag = tag;
    WalkRunStream<image_engine::BandFormat::kAK16>(run, stream, streamLength, clip);
}

}  // namespace

void CRP_New_ScanLine_TO_aK16(ObjectRecord* object, U8* band) {
    const ObjectRecord& o = *object;
    // In a run object firstBit holds the byte length of the run stream, not a bit position, and
    // source is the stream's arena offset. Either being 0 means there are no runs.
    if (o.firstBit == 0 || o.source == 0) return;
    const U8 solid[1] = {ObjectSolidGrey(o)};
    // Without a tile offset the fill is a 1 x 1 tile made of the record's own grey, which lets one
    // walker serve solid and patterned runs. A tile offset with a zero size gives nullptr and
    // draws nothing.
    const U8* tile = o.tile ? TileOf(o) : solid;
    if (!tile) return;
    const U8* stream = ar_Ptr(o.source, o.firstBit);
    const U32 tileWidth = o.tile ? o.tileWidth : 1, tileHeight = o.tile ? o.tileHeight : 1;
    // The printable size goes in because one form of clip is the page frame, whose limits are not
    // taken from the record alone.
    const ClipWindow clip = SelectedClipOf(o, o.runClip, McVar.printableWidth, McVar.printableHeight);
    if (clip.kind != ClipWindow::kNone)
        return RGBR_ROP_NEW_SCANLINE_TO_aK16_RECTANGLE_CLIP(band, o.destinationBytesPerRow, o.bandHeight, stream,
                                                           o.firstBit, tile, tileWidth, tileHeight, o.rop, o.tag,
                                                           o.phaseX, o.phaseY, clip);
    RGBR_ROP_NEW_SCANLINE_TO_aK16(band, o.destinationBytesPerRow, o.bandHeight, stream, o.firstBit, tile, tileWidth,
                                  tileHeight, o.rop, o.tag, o.phaseX, o.phaseY);
}

void RGBR_ROP_NEW_SCANLINE_TO_aK16(U8* band, U32 destinationBytesPerRow, U32 bandHeight, const U8* stream,
                                   U32 streamLength, const U8* tile, U32 tileWidth, U32 tileHeight, U8 rop,
                                   U8 tag, U32 phaseX, U32 phaseY) {
    // A default ClipWindow stands for no clip, so both entry points share one walker.
    WalkRuns(band, destinationBytesPerRow, bandHeight, stream, streamLength, tile, tileWidth, tileHeight, rop, tag,
             phaseX, phaseY, ClipWindow{});
}

void RGBR_ROP_NEW_SCANLINE_TO_aK16_RECTANGLE_CLIP(U8* band, U32 destinationBytesPerRow, U32 bandHeight,
                                                  const U8* stream, U32 streamLength, const U8* tile, U32 tileWidth,
                                                  U32 tileHeight, U8 rop, U8 tag, U32 phaseX, U32 phaseY,
                                                  const ClipWindow& clip) {
    WalkRuns(band, destinationBytesPerRow, bandHeight, stream, streamLength, tile, tileWidth, tileHeight, rop, tag,
             phaseX, phaseY, clip);
}

// ---- The per-pixel reference ----

namespace {

U8 ReferenceTile(const ObjectRecord& o, U32 row, U32 column) {
    const U8* tile = ar_Ptr(o.tile, size_t(o.tileWidth) * o.tileHeight);
    // Row and column arrive with the phase already added and wrap to the tile: column 10 of a tile
    // 8 wide reads column 2. Both tile sizes must be non-zero.
    return tile[size_t(row % o.tileHeight) * o.tileWidth + column % o.tileWidth];
}

void ReferenceRuns(const ObjectRecord& o, U8* band, U32 bandWidth) {
    if (o.firstBit == 0 || o.source == 0) return;
    const ClipWindow clip = SelectedClipOf(o, o.runClip, McVar.printableWidth, McVar.printableHeight);
    RunReader runs(ar_Ptr(o.source, o.firstBit), o.firstBit);
    for (bool more = runs.First(); more; more = runs.Next()) {
        // x1 is exclusive: a run from 5 to 8 paints pixels 5, 6 and 7.
        for (S32 x = runs.x0(); x < runs.x1(); ++x) {
            // The clip is asked with the run's own y, before that row is reduced to a band row.
            if (runs.y() < 0 || x < 0 || x >= S32(bandWidth) || !ClipVisible(clip, x, runs.y())) continue;
            U8* p = band + size_t(runs.y() % o.bandHeight) * o.destinationBytesPerRow + size_t(x) * 2;
            // Runs take the tile by their own x and y plus the phase, so neighbouring runs
            // continue one pattern. The other objects count from their top left corner instead.
            const U8 t = o.tile ? ReferenceTile(o, U32(runs.y()) + o.phaseY, U32(x) + o.phaseX) : ObjectSolidGrey(o);
            // This evaluator takes the destination with the tag in the high byte and the grey in
            // the low one, the reverse of the band word, so the word is built by hand and the low
            // byte of the result kept. The source operand is 0, as runs have none.
            p[1] = U8(DoROP_SHD_WORD(0, t, U32(o.tag << 8) | p[1], o.rop));
            p[0] = o.tag;
        }
    }
}

}  // namespace

void AK16_DrawReference(const ObjectRecord& o, U8* band, S32 bandTop, U32 bandWidth) {
    // The colour flag is masked off, so a type with or without it is drawn the same way.
    const U8 kind = o.type & U8(~kObjectTypeColour);
    // Run objects leave before the clear below, as their kernel does not clear the band either.
    if (kind == kObjectRuns || kind == kObjectRunsPattern) return ReferenceRuns(o, band, bandWidth);
    const bool rect = kind == kObjectRect || kind == 0x15 || kind == kObjectRectPattern;
    const bool bits = kind == kObjectGlyph || kind == kObjectRaster1 || kind == 0x11 || kind == kObjectRaster1Pattern ||
                      kind == kObjectGlyphPattern;
    const bool grey = kind == kObjectRaster8;
    const bool clippedGrey = kind == 0x41 || kind == 0x42 || kind == 0x51 || kind == 0x52;
    if (!rect && !bits && !grey && !clippedGrey) return;
    // Only these types read the tile. An 8-bit image with a 1 x 1 tile uses the solid grey, and so
    // do the clipped grey types whatever their tile size.
    const bool patterned = kind == kObjectRectPattern || kind == kObjectRaster1Pattern ||
                           kind == kObjectGlyphPattern || (grey && !(o.tileWidth == 1 && o.tileHeight == 1));
    // Comes before the clip test, so a clipped pattern object that draws nothing still clears the
    // band. Plain 8-bit images are left out, to agree with their kernel.
    if (!grey && o.clearBand == 1)
        std::memset(band, o.clearValue ? 0xFF : 0x00, size_t(o.bandHeight) * o.destinationBytesPerRow);
    const ClipWindow clip = grey ? ClipWindow{} : Q3vClipOf(o);
    if (patterned && !grey && clip.kind != ClipWindow::kNone) return;  // no clipped pattern forms
    for (U32 r = 0; r < o.height; ++r) {
        const S32 y = o.y + S32(r);
        // The object is not cut beforehand, so each row is tested: with bandTop 128 and 64 rows,
        // only y from 128 to 191 is drawn.
        if (y < 0 || y < bandTop || y >= bandTop + S32(o.bandHeight)) continue;
        for (U32 i = 0; i < o.width; ++i) {
            const S32 x = o.x + S32(i);
            if (x < 0 || x >= S32(bandWidth) || !ClipVisible(clip, x, y)) continue;
            U8* p = band + size_t(y - bandTop) * o.destinationBytesPerRow + size_t(x) * 2;
            // Read as a little-endian word, the tag is the low byte and the grey the high byte.
            const U16 pixel = Get_U16(p);
            // The phase is that of the object's first pixel: phaseX 3 and i = 6 give column 9,
            // which is column 1 of a tile 8 wide.
            const U8 t = patterned ? ReferenceTile(o, U32(o.phaseY) + r, U32(o.phaseX) + i) : ObjectSolidGrey(o);
            U8 result;
            if (rect) {
                // The tile grey is moved to the high byte to line up with the grey in the band
                // word, and the result is moved back down.
                result = U8(ARGB_DoROP_HD_U16(U16(t << 8), pixel, o.rop) >> 8);
            } else if (bits) {
                // Bits count from the top of each byte: firstBit 3 and i = 6 give n = 9, which is
                // byte 1, mask 0x40.
                const U32 n = U32(o.firstBit) + i;
                const U8 byte = *ar_Ptr(o.source + r * o.sourceBytesPerRow + n / 8);
                const bool one = (byte >> (7 - n % 8)) & 1;
                // A bit the mode does not paint leaves the pixel's tag as well as its grey
                // unchanged.
                if (o.paintMode > kPaintBoth || !Painted(o.paintMode, one)) continue;
                const U16 s = U16(U8(one ? o.inkColour : o.paperColour) << 8);
                result = U8(ARGB_DoROP_SHD_U16(s, U16(t << 8), pixel, o.rop) >> 8);
            } else if (clippedGrey) {
                const U8 s = *ar_Ptr(o.source + r * o.sourceBytesPerRow + i);
                result = U8(ARGB_DoROP_SHD_U16(U16(s << 8), U16(t << 8), pixel, o.rop) >> 8);
            } else {
                const U8 s = *ar_Ptr(o.source + r * o.sourceBytesPerRow + i);
                // The unclipped image uses the evaluator with the grey in the low byte, so its
                // operands are not shifted as in the branches above.
                result = U8(DoROP_SHD_WORD(s, t, U32(o.tag << 8) | p[1], o.rop));
            }
            // The tag is replaced at each pixel reached here, even where the code leaves the grey
            // as it was.
            PutPixel(p, o.tag, result);
        }
    }
}

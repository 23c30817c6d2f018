// aK16 band kernels and their per-pixel reference.
#include "contone/ak16_kernels.hpp"

#include <algorithm>
#include <cstring>
#include <array>

#include "base/arena.hpp"
#include "base/fatal.hpp"
#include "base/mcvar.hpp"
#include "contone/image_engine.hpp"
#include "contone/k8_images.hpp"
#include "contone/rgb_rop3.hpp"

namespace {

constexpr U8 kRopCopyPattern = 0xF0;
constexpr U8 kRopCopySource = 0xCC;

// For fixed source and pattern bytes a code is, bit by bit, a function of the destination bit
// alone (0, 1, d or not d): result = a ^ (d & b).
struct DestinationRule {
    U8 a, b;
    U8 operator()(U8 d) const { return U8(a ^ (d & b)); }
};
// One of two rules by a bit, without a branch (source bits are as good as random).
U8 ApplyEither(bool second, const DestinationRule& first, const DestinationRule& other, U8 d) {
    const U8 mask = U8(-U8(second));
    const U8 a = U8((other.a & mask) | (first.a & ~mask)), b = U8((other.b & mask) | (first.b & ~mask));
    return U8(a ^ (d & b));
}
DestinationRule RuleFor(U8 s, U8 p, U8 rop) {
    const U8 at0 = Rop3Eval<U8>(s, p, 0x00, rop), at1 = Rop3Eval<U8>(s, p, 0xFF, rop);
    return {at0, U8(at0 ^ at1)};
}

// The rows an object covers in a band, its first pixel and its tile.
struct Area {
    U8* firstRow = nullptr;  // band row of the object's first row, at its left pixel
    U32 rowBytes = 0;        // destination bytes per row
    U32 width = 0, height = 0;
};

// Where the object lies in the band; empty when it has no pixels or does not lie inside the band.
Area AreaOf(const ObjectRecord& o, U8* band) {
    Area area;
    const S32 bandHeight = o.bandHeight;
    const S32 bandWidth = o.destinationBytesPerRow / 2;
    if (o.width == 0 || o.height == 0 || bandHeight == 0) return area;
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

// A solid grey in every pixel of the area.
void FillArea(const Area& area, U8 tag, U8 grey) {
    const U16 word = U16(tag | (grey << 8));
    U8 pattern[2];
    Put_U16(pattern, word);
    for (U32 r = 0; r < area.height; ++r) {
        U8* p = area.firstRow + size_t(r) * area.rowBytes;
        for (U32 i = 0; i < area.width; ++i, p += 2) std::memcpy(p, pattern, 2);
    }
}

// The 1-bit source rows of an object, checked against the arena.
const U8* BitSourceOf(const ObjectRecord& o, U32 height) {
    const size_t rowBytes = (size_t(o.firstBit) + o.width + 7) / 8;
    return ar_Ptr(o.source, size_t(o.sourceBytesPerRow) * (height - 1) + rowBytes);
}

bool Painted(U8 mode, bool ink) { return mode == kPaintBoth || (ink ? mode == kPaintOnes : mode == kPaintZeros); }

// The 1-bit kernels share their walk: patternRow(r, i) walks the pattern bytes of row r from the
// object's pixel i on, and combine(one, s, p, d) gives the new grey of a painted pixel. Only the
// parts of each row that the clip lets through are drawn.
template <class PatternRow, class Combine>
void DrawBits(ObjectRecord* object, U8* band, const ClipWindow& clip, PatternRow patternRow, Combine combine) {
    const ObjectRecord& o = *object;
    const Area area = AreaOf(o, band);
    if (area.height == 0 || o.paintMode > kPaintBoth) return;
    // Fields in locals: the band's bytes may alias anything, the record included.
    const U8* source = BitSourceOf(o, area.height);
    const U8 tag = o.tag, ink = U8(o.inkColour), paper = U8(o.paperColour);
    const bool paintInk = Painted(o.paintMode, true), paintPaper = Painted(o.paintMode, false);
    const bool paintBoth = paintInk && paintPaper;  // the usual case: no test a pixel
    const U32 firstBit = o.firstBit, sourceRowBytes = o.sourceBytesPerRow;
    const S32 x = o.x, y = o.y;
    for (U32 r = 0; r < area.height; ++r) {
        const U8* row = source + size_t(r) * sourceRowBytes;
        U8* rowPixels = area.firstRow + size_t(r) * area.rowBytes - size_t(x) * 2;
        ForEachVisible(clip, y + S32(r), x, x + S32(area.width), [&](S32 from, S32 to) {
            const U32 n = firstBit + U32(from - x);
            const U8* byte = row + n / 8;
            U8* pixel = rowPixels + size_t(from) * 2;
            auto pattern = patternRow(r, U32(from - x));
            U32 bits = U32(*byte) << (n % 8), left = 8 - n % 8;
            for (S32 i = from; i < to; ++i, pixel += 2) {
                if (left == 0) {
                    bits = *++byte;
                    left = 8;
                }
                const bool one = (bits & 0x80) != 0;
                bits <<= 1;
                --left;
                const U8 p = pattern.Next();
                if (!paintBoth && !(one ? paintInk : paintPaper)) continue;
                const U8 d = pixel[1];
                pixel[0] = tag;
                pixel[1] = combine(one, U8(paper ^ ((ink ^ paper) & -U8(one))), p, d);
            }
        });
    }
}

// A pattern row of one constant byte.
struct SolidRow {
    U8 value;
    U8 Next() const { return value; }
};

}  // namespace

void ClearBandIfAsked(const ObjectRecord& o, U8* band) {
    if (o.clearBand == 1) std::memset(band, o.clearValue ? 0xFF : 0x00, size_t(o.bandHeight) * o.destinationBytesPerRow);
}

void Q3V_CRP_HD_TO_aK16_CLIP(ObjectRecord* object, U8* band) {
    const ObjectRecord& o = *object;
    ClearBandIfAsked(o, band);
    const Area area = AreaOf(o, band);
    if (area.height == 0) return;
    const ClipWindow clip = Q3vClipOf(o);
    const U8 grey = ObjectSolidGrey(o);
    if (o.rop == kRopCopyPattern && clip.kind == ClipWindow::kNone) return FillArea(area, o.tag, grey);
    // The code ignores the source (the builder made it so); the evaluator refuses any other.
    FATAL_ASSERT(Rop3IgnoresSource(o.rop));
    const DestinationRule rule = RuleFor(0, grey, o.rop);
    const U8 tag = o.tag;
    const S32 x = o.x, y = o.y;
    for (U32 r = 0; r < area.height; ++r) {
        U8* row = area.firstRow + size_t(r) * area.rowBytes - size_t(x) * 2;
        ForEachVisible(clip, y + S32(r), x, x + S32(area.width), [&](S32 from, S32 to) {
            U8* p = row + size_t(from) * 2;
            for (S32 i = from; i < to; ++i, p += 2) PutPixel(p, tag, rule(p[1]));
        });
    }
}

void Q3V_CRP_HD_TO_aK16_RasterPattern(ObjectRecord* object, U8* band) {
    const ObjectRecord& o = *object;
    ClearBandIfAsked(o, band);
    const Area area = AreaOf(o, band);
    const U8* tile = TileOf(o);
    if (area.height == 0 || !tile || o.clipRows != 0) return;  // no clipped form: nothing drawn
    FATAL_ASSERT(Rop3IgnoresSource(o.rop));
    const auto fn = rop3_detail::kTable<U8>[o.rop];
    const U8 tag = o.tag;
    const bool copy = o.rop == kRopCopyPattern;
    const U32 tileWidth = o.tileWidth, tileHeight = o.tileHeight, phaseX = o.phaseX, phaseY = o.phaseY;
    for (U32 r = 0; r < area.height; ++r) {
        U8* p = area.firstRow + size_t(r) * area.rowBytes;
        TileRow pattern(tile, tileWidth, tileHeight, phaseY + r, phaseX);
        if (copy) {
            for (U32 i = 0; i < area.width; ++i, p += 2) PutPixel(p, tag, pattern.Next());
        } else {
            for (U32 i = 0; i < area.width; ++i, p += 2) PutPixel(p, tag, fn(0, pattern.Next(), p[1]));
        }
    }
}

void Q3V_CRP_S1HD_TO_aK16_CLIP(ObjectRecord* object, U8* band) {
    const ObjectRecord& o = *object;
    ClearBandIfAsked(o, band);
    const U8 grey = ObjectSolidGrey(o);
    // One rule for ink pixels and one for paper pixels, made once per object.
    const DestinationRule inkRule = RuleFor(U8(o.inkColour), grey, o.rop);
    const DestinationRule paperRule = RuleFor(U8(o.paperColour), grey, o.rop);
    DrawBits(object, band, Q3vClipOf(o), [grey](U32, U32) { return SolidRow{grey}; },
             [inkRule, paperRule](bool one, U8, U8, U8 d) { return ApplyEither(one, paperRule, inkRule, d); });
}

void Q3V_CRP_S1HD_TO_aK16_CLIP_R(ObjectRecord* object, U8* band) {
    const ObjectRecord& o = *object;
    ClearBandIfAsked(o, band);
    const U8* tile = TileOf(o);
    if (!tile || o.clipRows != 0) return;  // no clipped form: nothing drawn
    const auto fn = rop3_detail::kTable<U8>[o.rop];
    DrawBits(
        object, band, ClipWindow{},
        [tile, w = o.tileWidth, h = o.tileHeight, y = U32(o.phaseY), x = U32(o.phaseX)](U32 r, U32 i) {
            return TileRow(tile, w, h, y + r, x + i);
        },
        [fn](bool, U8 s, U8 p, U8 d) { return fn(s, p, d); });
}

void Q3V_CRP_S8HD_TO_aK16_CLIP(ObjectRecord* object, U8* band) {
    const ObjectRecord& o = *object;
    ClearBandIfAsked(o, band);
    const Area area = AreaOf(o, band);
    if (area.height == 0) return;
    const U8* source = ar_Ptr(o.source, size_t(o.sourceBytesPerRow) * (area.height - 1) + area.width);
    const ClipWindow clip = Q3vClipOf(o);
    const auto fn = rop3_detail::kTable<U8>[o.rop];
    const U8 tag = o.tag, grey = ObjectSolidGrey(o);
    const U32 sourceRowBytes = o.sourceBytesPerRow;
    const S32 x = o.x, y = o.y;
    for (U32 r = 0; r < area.height; ++r) {
        const U8* s = source + size_t(r) * sourceRowBytes;
        U8* row = area.firstRow + size_t(r) * area.rowBytes - size_t(x) * 2;
        ForEachVisible(clip, y + S32(r), x, x + S32(area.width), [&](S32 from, S32 to) {
            U8* p = row + size_t(from) * 2;
            for (S32 i = from; i < to; ++i, p += 2) PutPixel(p, tag, fn(s[i - x], grey, p[1]));
        });
    }
}

void CRP_S_S8HD_TO_aK16_noscale(ObjectRecord* object, U8* band) {
    const ObjectRecord& o = *object;
    const U8 solid[1] = {ObjectSolidGrey(o)};
    const bool solidTile = o.tileWidth == 1 && o.tileHeight == 1;
    const U8* tile = solidTile ? solid : TileOf(o);
    if (!tile || o.width == 0 || o.height == 0) return;
    const U8* source = ar_Ptr(o.source, size_t(o.sourceBytesPerRow) * (o.height - 1) + o.width);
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

K8Placement GreyPlacement(const U8* source, U32 sourceBytesPerRow, U32 xStart, U32 yStart, U32 sourceWidth,
                          U32 sourceHeight, U32 outputWidth, U32 outputHeight, U32 xOutputStep, U32 yOutputStep,
                          U32 xSourceStep, U32 ySourceStep) {
    K8Placement p;
    p.source = source;
    p.stride = sourceBytesPerRow;
    p.width = sourceWidth;
    p.height = sourceHeight;
    p.x = {xStart, xOutputStep, xSourceStep};
    p.y = {yStart, yOutputStep, ySourceStep};
    p.outputWidth = outputWidth;
    p.outputHeight = outputHeight;
    return p;
}

}  // namespace

void RGBR_SR_S8HD_TO_aK16(const U8* source, U32 sourceBytesPerRow, U32 xStart, U32 yStart, U32 sourceWidth,
                          U32 sourceHeight, U32 outputWidth, U32 outputHeight, U32 xOutputStep, U32 yOutputStep,
                          U32 xSourceStep, U32 ySourceStep, U8* band, U32 destinationBytesPerRow, U32 bandHeight,
                          S32 x, S32 y, const U8* tile, U32 tileWidth, U32 tileHeight, U32 phaseX, U32 phaseY,
                          U8 rop, U8 tag) {
    if (bandHeight == 0 || tileWidth == 0 || tileHeight == 0) return;
    const bool oneToOne = xStart == 0 && yStart == 0 && xOutputStep == xSourceStep && yOutputStep == ySourceStep;
    if (oneToOne) {  // one band pixel per source pixel, the way every caller on these pages draws
        const U32 width = std::min(sourceWidth, outputWidth), height = std::min(sourceHeight, outputHeight);
        const S32 row = y % S32(bandHeight);
        if (width == 0 || height == 0 || row < 0 || row + S32(height) > S32(bandHeight) || x < 0 ||
            size_t(x) + width > destinationBytesPerRow / 2)
            return;  // not inside the band: not drawn
    }
    PlaceGrey(GreyPlacement(source, sourceBytesPerRow, xStart, yStart, sourceWidth, sourceHeight, outputWidth,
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
    PlaceGrey(GreyPlacement(source, sourceBytesPerRow, xStart, yStart, sourceWidth, sourceHeight, outputWidth,
                            outputHeight, xOutputStep, yOutputStep, xSourceStep, ySourceStep),
              band, destinationBytesPerRow, bandHeight, x, y, tile, tileWidth, tileHeight, phaseX, phaseY, rop, tag,
              clip);
}

namespace {

// Reads the run stream: the first run at fixed places, then a flag byte and the values it
// announces for each further run. The walk ends at the stream's length, also when a value
// would reach past it.
class RunReader {
public:
    RunReader(const U8* stream, U32 length) : s_(stream), length_(length) {}
    bool First() {
        if (length_ < 7) return false;
        x0_ = Get_U16(s_ + 1);
        x1_ = Get_U16(s_ + 3);
        y_ = Get_U16(s_ + 5);
        at_ = 7;
        return true;
    }
    bool Next() {
        if (at_ >= length_) return false;
        const U8 flag = s_[at_++];
        return Step(flag, 0x40, 0x80, x0_) && Step(flag, 0x10, 0x20, x1_) && Step(flag, 0x04, 0x08, y_);
    }
    S16 x0() const { return S16(x0_); }
    S16 x1() const { return S16(x1_); }
    S16 y() const { return S16(y_); }

private:
    bool Step(U8 flag, U8 plusOne, U8 given, U16& value) {
        if (flag & plusOne) ++value;
        if (flag & given) {
            if (at_ + 2 > length_) return false;
            value = Get_U16(s_ + at_);
            at_ += 2;
        }
        return true;
    }
    const U8* s_;
    U32 length_, at_ = 0;
    U16 x0_ = 0, x1_ = 0, y_ = 0;
};

}  // namespace

namespace {

// The run walker: every run of the stream on a row at or below the page's top, cut to the band's
// columns and to what the clip lets through.
void WalkRuns(U8* band, U32 destinationBytesPerRow, U32 bandHeight, const U8* stream, U32 streamLength,
              const U8* tile, U32 tileWidth, U32 tileHeight, U8 rop, U8 tag, U32 phaseX, U32 phaseY,
              const ClipWindow& clip) {
    if (bandHeight == 0 || tileWidth == 0 || tileHeight == 0) return;
    const S32 bandWidth = S32(destinationBytesPerRow / 2);
    const bool solid = tileWidth == 1 && tileHeight == 1;
    const DestinationRule solidRule = RuleFor(0, tile[0], rop);
    const auto fn = rop3_detail::kTable<U8>[rop];
    RunReader runs(stream, streamLength);
    for (bool more = runs.First(); more; more = runs.Next()) {
        const S32 y = runs.y(), x0 = std::max<S32>(runs.x0(), 0), x1 = std::min<S32>(runs.x1(), bandWidth);
        if (y < 0 || x1 <= x0) continue;
        U8* row = band + size_t(y % S32(bandHeight)) * destinationBytesPerRow;
        ForEachVisible(clip, y, x0, x1, [&](S32 from, S32 to) {
            U8* p = row + size_t(from) * 2;
            if (solid) {
                for (S32 x = from; x < to; ++x, p += 2) PutPixel(p, tag, solidRule(p[1]));
            } else {
                TileRow pattern(tile, tileWidth, tileHeight, U32(y) + phaseY, U32(from) + phaseX);
                for (S32 x = from; x < to; ++x, p += 2) PutPixel(p, tag, fn(0, pattern.Next(), p[1]));
            }
        });
    }
}

}  // namespace

void CRP_New_ScanLine_TO_aK16(ObjectRecord* object, U8* band) {
    const ObjectRecord& o = *object;
    if (o.firstBit == 0 || o.source == 0) return;
    const U8 solid[1] = {ObjectSolidGrey(o)};
    const U8* tile = o.tile ? TileOf(o) : solid;
    if (!tile) return;
    const U8* stream = ar_Ptr(o.source, o.firstBit);
    const U32 tileWidth = o.tile ? o.tileWidth : 1, tileHeight = o.tile ? o.tileHeight : 1;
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
    return tile[size_t(row % o.tileHeight) * o.tileWidth + column % o.tileWidth];
}

void ReferenceRuns(const ObjectRecord& o, U8* band, U32 bandWidth) {
    if (o.firstBit == 0 || o.source == 0) return;
    const ClipWindow clip = SelectedClipOf(o, o.runClip, McVar.printableWidth, McVar.printableHeight);
    RunReader runs(ar_Ptr(o.source, o.firstBit), o.firstBit);
    for (bool more = runs.First(); more; more = runs.Next()) {
        for (S32 x = runs.x0(); x < runs.x1(); ++x) {
            if (runs.y() < 0 || x < 0 || x >= S32(bandWidth) || !ClipVisible(clip, x, runs.y())) continue;
            U8* p = band + size_t(runs.y() % o.bandHeight) * o.destinationBytesPerRow + size_t(x) * 2;
            const U8 t = o.tile ? ReferenceTile(o, U32(runs.y()) + o.phaseY, U32(x) + o.phaseX) : ObjectSolidGrey(o);
            p[1] = U8(DoROP_SHD_WORD(0, t, U32(o.tag << 8) | p[1], o.rop));
            p[0] = o.tag;
        }
    }
}

}  // namespace

void AK16_DrawReference(const ObjectRecord& o, U8* band, S32 bandTop, U32 bandWidth) {
    const U8 kind = o.type & U8(~kObjectTypeColour);
    if (kind == kObjectRuns || kind == kObjectRunsPattern) return ReferenceRuns(o, band, bandWidth);
    const bool rect = kind == kObjectRect || kind == 0x15 || kind == kObjectRectPattern;
    const bool bits = kind == kObjectGlyph || kind == kObjectRaster1 || kind == 0x11 || kind == kObjectRaster1Pattern ||
                      kind == kObjectGlyphPattern;
    const bool grey = kind == kObjectRaster8;
    const bool clippedGrey = kind == 0x41 || kind == 0x42 || kind == 0x51 || kind == 0x52;
    if (!rect && !bits && !grey && !clippedGrey) return;
    const bool patterned = kind == kObjectRectPattern || kind == kObjectRaster1Pattern ||
                           kind == kObjectGlyphPattern || (grey && !(o.tileWidth == 1 && o.tileHeight == 1));
    if (!grey && o.clearBand == 1)
        std::memset(band, o.clearValue ? 0xFF : 0x00, size_t(o.bandHeight) * o.destinationBytesPerRow);
    const ClipWindow clip = grey ? ClipWindow{} : Q3vClipOf(o);
    if (patterned && !grey && clip.kind != ClipWindow::kNone) return;  // no clipped pattern forms
    for (U32 r = 0; r < o.height; ++r) {
        const S32 y = o.y + S32(r);
        if (y < 0 || y < bandTop || y >= bandTop + S32(o.bandHeight)) continue;
        for (U32 i = 0; i < o.width; ++i) {
            const S32 x = o.x + S32(i);
            if (x < 0 || x >= S32(bandWidth) || !ClipVisible(clip, x, y)) continue;
            U8* p = band + size_t(y - bandTop) * o.destinationBytesPerRow + size_t(x) * 2;
            const U16 pixel = Get_U16(p);
            const U8 t = patterned ? ReferenceTile(o, U32(o.phaseY) + r, U32(o.phaseX) + i) : ObjectSolidGrey(o);
            U8 result;
            if (rect) {
                result = U8(ARGB_DoROP_HD_U16(U16(t << 8), pixel, o.rop) >> 8);
            } else if (bits) {
                const U32 n = U32(o.firstBit) + i;
                const U8 byte = *ar_Ptr(o.source + r * o.sourceBytesPerRow + n / 8);
                const bool one = (byte >> (7 - n % 8)) & 1;
                if (o.paintMode > kPaintBoth || !Painted(o.paintMode, one)) continue;
                const U16 s = U16(U8(one ? o.inkColour : o.paperColour) << 8);
                result = U8(ARGB_DoROP_SHD_U16(s, U16(t << 8), pixel, o.rop) >> 8);
            } else if (clippedGrey) {
                const U8 s = *ar_Ptr(o.source + r * o.sourceBytesPerRow + i);
                result = U8(ARGB_DoROP_SHD_U16(U16(s << 8), U16(t << 8), pixel, o.rop) >> 8);
            } else {
                const U8 s = *ar_Ptr(o.source + r * o.sourceBytesPerRow + i);
                result = U8(DoROP_SHD_WORD(s, t, U32(o.tag << 8) | p[1], o.rop));
            }
            PutPixel(p, o.tag, result);
        }
    }
}

// aK16 band kernels and their per-pixel reference.
#include "contone/ak16_kernels.hpp"

#include <algorithm>
#include <cstring>
#include <array>

#include "base/arena.hpp"
#include "base/fatal.hpp"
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

// The 1-bit kernels share their walk: patternRow(r) walks the pattern bytes of row r, and
// combine(one, s, p, d) gives the new grey of a painted pixel.
template <class PatternRow, class Combine>
void DrawBits(ObjectRecord* object, U8* band, PatternRow patternRow, Combine combine) {
    const ObjectRecord& o = *object;
    const Area area = AreaOf(o, band);
    if (area.height == 0 || o.paintMode > kPaintBoth) return;
    // Fields in locals: the band's bytes may alias anything, the record included.
    const U8* source = BitSourceOf(o, area.height);
    const U8 tag = o.tag, ink = U8(o.inkColour), paper = U8(o.paperColour);
    const bool paintInk = Painted(o.paintMode, true), paintPaper = Painted(o.paintMode, false);
    const bool paintBoth = paintInk && paintPaper;  // the usual case: no test a pixel
    const U32 firstBit = o.firstBit, sourceRowBytes = o.sourceBytesPerRow, width = area.width;
    for (U32 r = 0; r < area.height; ++r) {
        const U8* byte = source + size_t(r) * sourceRowBytes + firstBit / 8;
        U8* pixel = area.firstRow + size_t(r) * area.rowBytes;
        auto pattern = patternRow(r);
        U32 bits = U32(*byte) << (firstBit % 8), left = 8 - firstBit % 8;
        for (U32 i = 0; i < width; ++i, pixel += 2) {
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
    }
}

// A pattern row of one constant byte.
struct SolidRow {
    U8 value;
    U8 Next() const { return value; }
};

}  // namespace

void Q3V_CRP_HD_TO_aK16_CLIP(ObjectRecord* object, U8* band) {
    const ObjectRecord& o = *object;
    const Area area = AreaOf(o, band);
    if (area.height == 0) return;
    const U8 grey = ObjectSolidGrey(o);
    if (o.rop == kRopCopyPattern) return FillArea(area, o.tag, grey);
    // The code ignores the source (the builder made it so); the evaluator refuses any other.
    FATAL_ASSERT(Rop3IgnoresSource(o.rop));
    const DestinationRule rule = RuleFor(0, grey, o.rop);
    const U8 tag = o.tag;
    for (U32 r = 0; r < area.height; ++r) {
        U8* p = area.firstRow + size_t(r) * area.rowBytes;
        for (U32 i = 0; i < area.width; ++i, p += 2) PutPixel(p, tag, rule(p[1]));
    }
}

void Q3V_CRP_HD_TO_aK16_RasterPattern(ObjectRecord* object, U8* band) {
    const ObjectRecord& o = *object;
    const Area area = AreaOf(o, band);
    const U8* tile = TileOf(o);
    if (area.height == 0 || !tile) return;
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
    const U8 grey = ObjectSolidGrey(o);
    // One rule for ink pixels and one for paper pixels, made once per object.
    const DestinationRule inkRule = RuleFor(U8(o.inkColour), grey, o.rop);
    const DestinationRule paperRule = RuleFor(U8(o.paperColour), grey, o.rop);
    DrawBits(object, band, [grey](U32) { return SolidRow{grey}; },
             [inkRule, paperRule](bool one, U8, U8, U8 d) { return ApplyEither(one, paperRule, inkRule, d); });
}

void Q3V_CRP_S1HD_TO_aK16_CLIP_R(ObjectRecord* object, U8* band) {
    const ObjectRecord& o = *object;
    const U8* tile = TileOf(o);
    if (!tile) return;
    const auto fn = rop3_detail::kTable<U8>[o.rop];
    DrawBits(
        object, band,
        [tile, w = o.tileWidth, h = o.tileHeight, y = U32(o.phaseY), x = o.phaseX](U32 r) {
            return TileRow(tile, w, h, y + r, x);
        },
        [fn](bool, U8 s, U8 p, U8 d) { return fn(s, p, d); });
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

void RGBR_SR_S8HD_TO_aK16(const U8* source, U32 sourceBytesPerRow, U32, U32, U32 sourceWidth, U32 sourceHeight,
                          U32 outputWidth, U32 outputHeight, U32, U32, U32, U32, U8* band,
                          U32 destinationBytesPerRow, U32 bandHeight, S32 x, S32 y, const U8* tile, U32 tileWidth,
                          U32 tileHeight, U32 phaseX, U32 phaseY, U8 rop, U8 tag) {
    // One band pixel per source pixel: every caller passes unit steps.
    const U32 width = std::min(sourceWidth, outputWidth), height = std::min(sourceHeight, outputHeight);
    if (width == 0 || height == 0 || bandHeight == 0 || tileWidth == 0 || tileHeight == 0) return;
    const S32 row = y % S32(bandHeight);
    if (row < 0 || row + S32(height) > S32(bandHeight) || x < 0 || size_t(x) + width > destinationBytesPerRow / 2)
        return;
    const auto fn = rop3_detail::kTable<U8>[rop];
    const bool solid = tileWidth == 1 && tileHeight == 1;
    for (U32 r = 0; r < height; ++r) {
        const U8* s = source + size_t(r) * sourceBytesPerRow;
        U8* p = band + (size_t(row) + r) * destinationBytesPerRow + size_t(x) * 2;
        if (rop == kRopCopySource) {
            for (U32 i = 0; i < width; ++i, p += 2) PutPixel(p, tag, s[i]);
        } else if (solid && rop == kRopCopyPattern) {
            for (U32 i = 0; i < width; ++i, p += 2) PutPixel(p, tag, tile[0]);
        } else {
            TileRow pattern(tile, tileWidth, tileHeight, phaseY + r, phaseX);
            for (U32 i = 0; i < width; ++i, p += 2) PutPixel(p, tag, fn(s[i], pattern.Next(), p[1]));
        }
    }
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

void CRP_New_ScanLine_TO_aK16(ObjectRecord* object, U8* band) {
    const ObjectRecord& o = *object;
    if (o.firstBit == 0 || o.source == 0) return;
    const U8 solid[1] = {ObjectSolidGrey(o)};
    const U8* tile = o.tile ? TileOf(o) : solid;
    if (!tile) return;
    RGBR_ROP_NEW_SCANLINE_TO_aK16(band, o.destinationBytesPerRow, o.bandHeight, ar_Ptr(o.source, o.firstBit),
                                  o.firstBit, tile, o.tile ? o.tileWidth : 1, o.tile ? o.tileHeight : 1, o.rop, o.tag,
                                  o.phaseX, o.phaseY);
}

void RGBR_ROP_NEW_SCANLINE_TO_aK16(U8* band, U32 destinationBytesPerRow, U32 bandHeight, const U8* stream,
                                   U32 streamLength, const U8* tile, U32 tileWidth, U32 tileHeight, U8 rop,
                                   U8 tag, U32 phaseX, U32 phaseY) {
    if (bandHeight == 0 || tileWidth == 0 || tileHeight == 0) return;
    const S32 bandWidth = S32(destinationBytesPerRow / 2);
    const bool solid = tileWidth == 1 && tileHeight == 1;
    const DestinationRule solidRule = RuleFor(0, tile[0], rop);
    const auto fn = rop3_detail::kTable<U8>[rop];
    RunReader runs(stream, streamLength);
    for (bool more = runs.First(); more; more = runs.Next()) {
        // Rows above the page and columns outside the band are not drawn.
        const S32 y = runs.y(), x0 = std::max<S32>(runs.x0(), 0), x1 = std::min<S32>(runs.x1(), bandWidth);
        if (y < 0 || x1 <= x0) continue;
        U8* p = band + size_t(y % S32(bandHeight)) * destinationBytesPerRow + size_t(x0) * 2;
        if (solid) {
            for (S32 x = x0; x < x1; ++x, p += 2) PutPixel(p, tag, solidRule(p[1]));
        } else {
            TileRow pattern(tile, tileWidth, tileHeight, U32(y) + phaseY, U32(x0) + phaseX);
            for (S32 x = x0; x < x1; ++x, p += 2) PutPixel(p, tag, fn(0, pattern.Next(), p[1]));
        }
    }
}

// ---- The per-pixel reference ----

namespace {

U8 ReferenceTile(const ObjectRecord& o, U32 row, U32 column) {
    const U8* tile = ar_Ptr(o.tile, size_t(o.tileWidth) * o.tileHeight);
    return tile[size_t(row % o.tileHeight) * o.tileWidth + column % o.tileWidth];
}

void ReferenceRuns(const ObjectRecord& o, U8* band, U32 bandWidth) {
    if (o.firstBit == 0 || o.source == 0) return;
    RunReader runs(ar_Ptr(o.source, o.firstBit), o.firstBit);
    for (bool more = runs.First(); more; more = runs.Next()) {
        for (S32 x = runs.x0(); x < runs.x1(); ++x) {
            if (runs.y() < 0 || x < 0 || x >= S32(bandWidth)) continue;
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
    if (!rect && !bits && !grey) return;
    const bool patterned = kind == kObjectRectPattern || kind == kObjectRaster1Pattern ||
                           kind == kObjectGlyphPattern || (grey && !(o.tileWidth == 1 && o.tileHeight == 1));
    for (U32 r = 0; r < o.height; ++r) {
        const S32 y = o.y + S32(r);
        if (y < 0 || y < bandTop || y >= bandTop + S32(o.bandHeight)) continue;
        for (U32 i = 0; i < o.width; ++i) {
            const S32 x = o.x + S32(i);
            if (x < 0 || x >= S32(bandWidth)) continue;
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
            } else {
                const U8 s = *ar_Ptr(o.source + r * o.sourceBytesPerRow + i);
                result = U8(DoROP_SHD_WORD(s, t, U32(o.tag << 8) | p[1], o.rop));
            }
            PutPixel(p, o.tag, result);
        }
    }
}

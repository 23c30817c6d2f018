// The image kernel engine: one walk that every image kernel of the band renderer instantiates.
//
// An image is a source (none, 1-bit, 8-bit grey, R, G, B bytes or 32-bit colour words) placed into
// a band (aK16 or aRGB32) by a placement (turned by quarter turns, scaled by replication, see
// contone/k8_images.hpp for the rule), through a ROP3 form (the general code, or the fast forms
// 0x66, 0xCC and 0xF0), under a clip (leading rows and columns skipped, and a clip window), with
// a pattern tile, an optional destination mask (aRGB32) and an optional cleared band.
//
// The walk maps output columns to source pixels once per image (the replication restarts from
// the same start on every row), then runs row by row over the visible parts of each row; an
// unturned 1:1 image reads its rows straight.
//
// Values are what the band holds besides the tag: a grey byte in an aK16 band, the colour word
// (R << 8 | G << 16 | B << 24, tag byte 0) in an aRGB32 band.
#pragma once
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/types.hpp"
#include "contone/k8_images.hpp"
#include "contone/object_clip.hpp"
#include "contone/rgb_rop3.hpp"

namespace image_engine {

enum class BandFormat : U8 { kAK16, kARGB32 };
enum class Source : U8 { kNone, kBits, kK8, kRGB24, kARGB32 };
enum class RopForm : U8 { kGeneral, kXor, kCopySource, kCopyPattern };  // any code, 0x66, 0xCC, 0xF0
enum class TileFormat : U8 { kGrey, kWords };                            // grey bytes, or colour words

inline constexpr U8 kRopXor = 0x66, kRopCopySource = 0xCC, kRopCopyPattern = 0xF0;

// One image to draw.
struct Job {
    // Source and placement.
    K8Placement place;   // source, stride, own size, turns, replication, output size, leading skips
    U32 firstBit = 0;    // 1-bit sources: bit of each row's first pixel
    U32 ink = 0, paper = 0;  // 1-bit sources: the values of 1-bits and 0-bits
    U8 paintMode = 2;        // 1-bit sources: 0 paper only, 1 ink only, 2 both
    // Destination.
    U8* band = nullptr;
    U32 bytesPerRow = 0, bandHeight = 0;
    S32 x = 0;          // page column of output column 0
    U32 bandRow = 0;    // band row of output row 0
    S32 pageRow = 0;    // page row of output row 0 (for the clip window)
    ClipWindow clip;
    // Pattern: tileWidth x tileHeight grey bytes or colour words, taken by output position.
    const U8* tile = nullptr;
    U32 tileWidth = 1, tileHeight = 1, phaseX = 0, phaseY = 0;
    TileFormat tileFormat = TileFormat::kGrey;
    U8 rop = kRopCopySource, tag = 0;
    bool destinationMask = false;
    bool clearBand = false;
    U8 clearValue = 0;
};

template <BandFormat B>
struct Pixels;

template <>
struct Pixels<BandFormat::kAK16> {
    using Value = U8;
    static constexpr U32 kBytes = 2;
    static Value Load(const U8* p, bool) { return p[1]; }
    static void Store(U8* p, U8 tag, Value v) {
        p[0] = tag;
        p[1] = v;
    }
    static Value FromGrey(U8 g) { return g; }
    static Value FromRgb(U8 r, U8 g, U8 b) { return U8((30u * r + 59u * g + 11u * b) / 100u); }
    static Value FromWord(U32 w) { return FromRgb(U8(w >> 8), U8(w >> 16), U8(w >> 24)); }
};

template <>
struct Pixels<BandFormat::kARGB32> {
    using Value = U32;
    static constexpr U32 kBytes = 4;
    // Under the destination mask a pixel that no object drew (tag bit 7 clear) counts as 0.
    static Value Load(const U8* p, bool mask) {
        if (mask && !(p[0] & 0x80)) return 0;
        return U32(p[1]) << 8 | U32(p[2]) << 16 | U32(p[3]) << 24;
    }
    static void Store(U8* p, U8 tag, Value v) {
        p[0] = tag;
        p[1] = U8(v >> 8);
        p[2] = U8(v >> 16);
        p[3] = U8(v >> 24);
    }
    static Value FromGrey(U8 g) { return U32(g) * 0x01010100u; }
    static Value FromRgb(U8 r, U8 g, U8 b) { return U32(r) << 8 | U32(g) << 16 | U32(b) << 24; }
    static Value FromWord(U32 w) { return w & 0xFFFFFF00u; }
};

// Source bytes a pixel (0 for 1-bit and pattern-only images).
constexpr U32 SourceBytes(Source s) {
    return s == Source::kK8 ? 1 : s == Source::kRGB24 ? 3 : s == Source::kARGB32 ? 4 : 0;
}

template <BandFormat B, Source S>
inline typename Pixels<B>::Value SourceValue(const U8* p) {
    using P = Pixels<B>;
    if constexpr (S == Source::kK8) return P::FromGrey(p[0]);
    else if constexpr (S == Source::kRGB24) return P::FromRgb(p[0], p[1], p[2]);
    else if constexpr (S == Source::kARGB32) return P::FromWord(Get_U32(p));
    else return 0;
}

template <BandFormat B>
inline typename Pixels<B>::Value TileValue(const Job& j, U32 k, U32 o) {
    using P = Pixels<B>;
    const size_t at = size_t((j.phaseY + o) % j.tileHeight) * j.tileWidth + (j.phaseX + k) % j.tileWidth;
    if (j.tileFormat == TileFormat::kWords) return P::FromWord(Get_U32(j.tile + 4 * at));
    return P::FromGrey(j.tile[at]);
}

// The pattern along one visible part of a row: the solid value, or a walk along the tile's row.
template <BandFormat B>
class TileWalk {
    using P = Pixels<B>;
    using V = typename P::Value;

public:
    TileWalk(const Job& j, bool solid, V value, U32 k, U32 o) : solid_(solid || !j.tile), value_(value) {
        if (solid_) return;
        words_ = j.tileFormat == TileFormat::kWords;
        width_ = j.tileWidth;
        row_ = j.tile + size_t((j.phaseY + o) % j.tileHeight) * j.tileWidth * (words_ ? 4 : 1);
        column_ = (j.phaseX + k) % j.tileWidth;
    }
    V Next() {
        if (solid_) return value_;
        const V v = words_ ? P::FromWord(Get_U32(row_ + 4 * size_t(column_))) : P::FromGrey(row_[column_]);
        Skip();
        return v;
    }
    void Skip() {
        if (!solid_ && ++column_ == width_) column_ = 0;
    }

private:
    bool solid_, words_ = false;
    V value_;
    const U8* row_ = nullptr;
    U32 width_ = 1, column_ = 0;
};

template <BandFormat B, RopForm R>
inline typename Pixels<B>::Value Combine(typename Pixels<B>::Value s, typename Pixels<B>::Value p,
                                         typename Pixels<B>::Value d, U8 rop) {
    using V = typename Pixels<B>::Value;
    if constexpr (R == RopForm::kXor) return V(d ^ s);
    else if constexpr (R == RopForm::kCopySource) return s;
    else if constexpr (R == RopForm::kCopyPattern) return p;
    else return Rop3Eval<V>(s, p, d, rop);
}

// A general code with a fixed pattern value, as a function of source and destination alone:
// result = a0 & ~s & ~d | a1 & ~s & d | a2 & s & ~d | a3 & s & d, the a's taken bit by bit from the
// code's pattern-0 or pattern-1 half by the pattern's bit. Branch-free, one per image.
template <class V>
struct SolidRule {
    V a[4];
    SolidRule(U8 rop, V p) {
        for (U32 i = 0; i < 4; ++i) {
            const V low = (rop >> i) & 1 ? V(~V(0)) : V(0), high = (rop >> (4 + i)) & 1 ? V(~V(0)) : V(0);
            a[i] = V((low & ~p) | (high & p));
        }
    }
    V operator()(V s, V d) const {
        return V((a[0] & ~s & ~d) | (a[1] & ~s & d) | (a[2] & s & ~d) | (a[3] & s & d));
    }
};

// Source column and row of pixel u of turned row v (w x h the source's own size).
inline void Turned(U32 turns, U32 u, U32 v, U32 w, U32 h, U32* column, U32* row) {
    switch (turns) {
        case 0: *column = u, *row = v; break;
        case 1: *column = w - 1 - v, *row = u; break;
        case 2: *column = w - 1 - u, *row = h - 1 - v; break;
        default: *column = v, *row = h - 1 - u; break;
    }
}

// The source index of each output column: the replication rule along one axis, restarted from
// its start (as every output row restarts it). Columns past the source's pixels are not made.
inline void MapAxis(const K8Axis& a, U32 pixels, U32 outputs, std::vector<U32>* map) {
    map->clear();
    U32 acc = a.start < a.perOutput ? a.start + a.perSource : a.start;
    for (U32 u = 0; u < pixels && map->size() < outputs; ++u) {
        for (; acc >= a.perOutput && map->size() < outputs; acc -= a.perOutput) map->push_back(u);
        acc += a.perSource;
    }
}

inline void ClearBand(const Job& j) {
    if (j.clearBand) std::memset(j.band, j.clearValue ? 0xFF : 0x00, size_t(j.bandHeight) * j.bytesPerRow);
}

// Draws the job. Nothing for more than 3 turns, a zero step, an empty source or a zero tile.
template <BandFormat B, Source S, RopForm R>
void Draw(const Job& j) {
    using P = Pixels<B>;
    using V = typename P::Value;
    ClearBand(j);
    const K8Placement& pl = j.place;
    if (pl.turns > 3 || pl.x.perOutput == 0 || pl.y.perOutput == 0 || j.tileWidth == 0 || j.tileHeight == 0) return;
    if constexpr (S != Source::kNone)
        if (pl.width == 0 || pl.height == 0 || pl.source == nullptr) return;
    if constexpr (R != RopForm::kCopySource && R != RopForm::kXor)
        if (j.tile == nullptr) return;
    if (j.bandHeight == 0 || j.bandRow >= j.bandHeight) return;
    const S32 bandWidth = S32(j.bytesPerRow / P::kBytes);
    const U32 outputHeight = std::min(pl.outputHeight, j.bandHeight - j.bandRow);
    // Output columns that lie in the band and past the leading columns.
    const S32 firstColumn = std::max<S32>(S32(std::min<U32>(pl.skipColumns, 0x7FFFFFFF)), -j.x);
    const S32 endColumn = S32(std::min<S64>(S64(pl.outputWidth), S64(bandWidth) - j.x));
    if (firstColumn >= endColumn) return;

    const bool across = (pl.turns & 1) != 0;
    const U32 rows = S == Source::kNone ? outputHeight : across ? pl.width : pl.height;
    const U32 pixels = S == Source::kNone ? U32(endColumn) : across ? pl.height : pl.width;
    constexpr U32 kSourceBytes = SourceBytes(S);
    const bool oneToOne = S == Source::kNone ||
                          (pl.turns == 0 && pl.x.perOutput == pl.x.perSource && pl.y.perOutput == pl.y.perSource &&
                           pl.x.start < pl.x.perOutput && pl.y.start < pl.y.perOutput);
    thread_local std::vector<U32> map;
    if (!oneToOne) MapAxis(pl.x, pixels, U32(endColumn), &map);
    const U32 mapped = oneToOne ? std::min<U32>(pixels, U32(endColumn)) : U32(map.size());
    const S32 lastColumn = std::min<S32>(endColumn, S32(mapped));
    const bool solidTile = j.tileWidth == 1 && j.tileHeight == 1 && j.tile != nullptr;
    const V solid = solidTile ? TileValue<B>(j, 0, 0) : V(0);
    const bool paintBoth = j.paintMode == 2;
    const SolidRule<V> rule(j.rop, solid);

    // Draws output row o from turned source row v.
    auto drawRow = [&](U32 o, U32 v) {
        U8* const row = j.band + (size_t(j.bandRow) + o) * j.bytesPerRow;
        ForEachVisible(j.clip, j.pageRow + S32(o), j.x + firstColumn, j.x + lastColumn, [&](S32 from, S32 to) {
            U8* pixel = row + size_t(from) * P::kBytes;
            U32 k = U32(from - j.x);
            const U32 end = U32(to - j.x);
            // Locals: stores into the band may alias anything reached through a pointer.
            const U8 tag = j.tag, rop = j.rop;
            const bool mask = j.destinationMask;
            const SolidRule<V> r = rule;
            const bool useRule = R == RopForm::kGeneral && solidTile;
            TileWalk<B> pattern(j, solidTile, solid, k, o);
            // One pixel from source value s with the next pattern value.
            auto put = [&](V s) {
                const V p = R == RopForm::kCopySource || R == RopForm::kXor ? V(0) : pattern.Next();
                const V d = P::Load(pixel, mask);
                P::Store(pixel, tag, useRule ? r(s, d) : Combine<B, R>(s, p, d, rop));
            };
            if constexpr (S == Source::kBits) {
                const V ink = V(j.ink), paper = V(j.paper);
                const U8 paintMode = j.paintMode;
                if (oneToOne) {  // the row's bits walked byte by byte
                    const U32 n = j.firstBit + k;
                    const U8* byte = pl.source + size_t(v) * pl.stride + n / 8;
                    U32 bits = U32(*byte) << (n % 8), left = 8 - n % 8;
                    if (useRule && paintBoth) {
                        for (; k < end; ++k, pixel += P::kBytes) {
                            if (left == 0) bits = *++byte, left = 8;
                            const V s = (bits & 0x80) ? ink : paper;
                            bits <<= 1;
                            --left;
                            P::Store(pixel, tag, r(s, P::Load(pixel, mask)));
                        }
                        return;
                    }
                    for (; k < end; ++k, pixel += P::kBytes) {
                        if (left == 0) bits = *++byte, left = 8;
                        const bool one = (bits & 0x80) != 0;
                        bits <<= 1;
                        --left;
                        if (!paintBoth && (paintMode == 1) != one) {
                            pattern.Skip();
                            continue;
                        }
                        put(one ? ink : paper);
                    }
                    return;
                }
                for (; k < end; ++k, pixel += P::kBytes) {
                    U32 column, srcRow;
                    Turned(pl.turns, map[k], v, pl.width, pl.height, &column, &srcRow);
                    const U32 n = j.firstBit + column;
                    const bool one = (pl.source[size_t(srcRow) * pl.stride + n / 8] >> (7 - n % 8)) & 1;
                    if (!paintBoth && (paintMode == 1) != one) {
                        pattern.Skip();
                        continue;
                    }
                    put(one ? ink : paper);
                }
            } else if constexpr (S == Source::kNone) {
                if (R == RopForm::kCopyPattern && solidTile) {
                    const V value = solid;
                    for (; k < end; ++k, pixel += P::kBytes) P::Store(pixel, tag, value);
                } else if (useRule) {
                    for (; k < end; ++k, pixel += P::kBytes) P::Store(pixel, tag, r(0, P::Load(pixel, mask)));
                } else if (!solidTile && j.tileFormat == TileFormat::kGrey) {
                    // A grey tile row walked column by column.
                    const U8* tileRow = j.tile + size_t((j.phaseY + o) % j.tileHeight) * j.tileWidth;
                    const U32 tileWidth = j.tileWidth;
                    U32 column = (j.phaseX + k) % tileWidth;
                    for (; k < end; ++k, pixel += P::kBytes) {
                        const V p = P::FromGrey(tileRow[column]);
                        if (++column == tileWidth) column = 0;
                        P::Store(pixel, tag, Combine<B, R>(0, p, P::Load(pixel, mask), rop));
                    }
                } else {
                    for (; k < end; ++k, pixel += P::kBytes) put(0);
                }
            } else if (oneToOne) {
                // Unturned and unscaled: the source row read straight.
                const U8* s = pl.source + size_t(v) * pl.stride + size_t(k) * kSourceBytes;
                if (useRule) {
                    for (; k < end; ++k, pixel += P::kBytes, s += kSourceBytes)
                        P::Store(pixel, tag, r(SourceValue<B, S>(s), P::Load(pixel, mask)));
                } else if constexpr (R == RopForm::kCopySource || R == RopForm::kXor) {
                    for (; k < end; ++k, pixel += P::kBytes, s += kSourceBytes)
                        P::Store(pixel, tag, Combine<B, R>(SourceValue<B, S>(s), V(0), P::Load(pixel, mask), 0));
                } else {
                    for (; k < end; ++k, pixel += P::kBytes, s += kSourceBytes) put(SourceValue<B, S>(s));
                }
            } else {
                const auto [first, step] =
                    K8_TurnedRow(pl.turns, v, pl.width, pl.height, pl.stride, kSourceBytes);
                const U8* base = pl.source + first;
                const U32* const columns = map.data();
                if (useRule) {
                    for (; k < end; ++k, pixel += P::kBytes)
                        P::Store(pixel, tag, r(SourceValue<B, S>(base + S64(columns[k]) * step), P::Load(pixel, mask)));
                } else if constexpr (R == RopForm::kCopySource || R == RopForm::kXor) {
                    for (; k < end; ++k, pixel += P::kBytes)
                        P::Store(pixel, tag,
                                 Combine<B, R>(SourceValue<B, S>(base + S64(columns[k]) * step), V(0),
                                               P::Load(pixel, mask), 0));
                } else {
                    for (; k < end; ++k, pixel += P::kBytes) put(SourceValue<B, S>(base + S64(columns[k]) * step));
                }
            }
        });
    };

    if (oneToOne) {
        for (U32 o = pl.skipRows; o < std::min(outputHeight, rows); ++o) drawRow(o, o);
        return;
    }
    // Rows by the replication rule along y.
    U32 o = 0;
    U32 acc = pl.y.start < pl.y.perOutput ? pl.y.start + pl.y.perSource : pl.y.start;
    for (U32 v = 0; v < rows && o < outputHeight; ++v) {
        for (; acc >= pl.y.perOutput && o < outputHeight; acc -= pl.y.perOutput, ++o)
            if (o >= pl.skipRows) drawRow(o, v);
        acc += pl.y.perSource;
    }
}

// The form of a code.
template <BandFormat B, Source S>
void DrawAnyCode(const Job& j) {
    switch (j.rop) {
        case kRopXor: return Draw<B, S, RopForm::kXor>(j);
        case kRopCopySource: return Draw<B, S, RopForm::kCopySource>(j);
        case kRopCopyPattern: return Draw<B, S, RopForm::kCopyPattern>(j);
        default: return Draw<B, S, RopForm::kGeneral>(j);
    }
}

}  // namespace image_engine

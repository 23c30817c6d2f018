// Every form of the image engine against a plain per-pixel reference: the inverse mapping of each
// output pixel to its source pixel (in closed form), the tile by output position, the clip decided
// pixel by pixel, and the ROP3 code applied bit by bit. Bands carry guard bytes on both sides.
#include "contone/image_engine.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/arena.hpp"
#include "objectlist/rgbr_store.hpp"
#include "support/object_page.hpp"

namespace {

using namespace image_engine;

// The guards sit inside the vectors that are compared whole, so a write up to 64 bytes before or
// after the band shows up as a mismatch even though no pixel lies there.
constexpr size_t kGuard = 64;
constexpr U8 kGuardByte = 0xA5;

// The output index's source index along an axis: source pixel u has given floor((A + u n) / d)
// outputs in all once it is done, A the accumulator's start. -1 when no source pixel gives it.
S64 SourceIndex(const K8Axis& a, U32 pixels, U32 k) {
    // A start below perOutput gets one perSource added before the first test; a start already at
    // or above it is taken as it is. With start 0, perOutput 2 and perSource 3 the totals after
    // each source pixel are 1, 3, 4, 6, so outputs 0 to 5 come from source pixels 0, 1, 1, 2, 3,
    // 3. The totals never fall, so the first one above k names the source pixel. perOutput must
    // not be zero.
    const U64 start = a.start < a.perOutput ? U64(a.start) + a.perSource : a.start;
    for (U32 u = 0; u < pixels; ++u)
        if ((start + U64(u) * a.perSource) / a.perOutput > k) return u;
    return -1;
}

U32 BitRop(U32 s, U32 p, U32 d, U8 rop, U32 bits) {
    U32 r = 0;
    for (U32 i = 0; i < bits; ++i) {
        // The pattern bit weighs 4, the source bit 2 and the destination bit 1. Code 0xCC has bits
        // 2, 3, 6 and 7 set, which are just the indices with the source bit on, so it copies the
        // source.
        const U32 index = ((p >> i) & 1) << 2 | ((s >> i) & 1) << 1 | ((d >> i) & 1);
        r |= U32((rop >> index) & 1) << i;
    }
    return r;
}

// The engine's form is a template argument while the reference reads only Job::rop, so a fixed
// form must be given its own code or the two would compute different things. The general form
// takes any code, including those of the fixed forms.
U8 RopOf(RopForm form, U8 general) {
    switch (form) {
        case RopForm::kXor: return kRopXor;
        case RopForm::kCopySource: return kRopCopySource;
        case RopForm::kCopyPattern: return kRopCopyPattern;
        default: return general;
    }
}

// The reference: draws j into band (bytesPerRow x bandHeight, no guards) pixel by pixel.
void Reference(const Job& j, BandFormat format, Source source, U8* band) {
    const bool colour = format == BandFormat::kARGB32;
    const U32 pixelBytes = colour ? 4 : 2, valueBits = colour ? 32 : 8;
    // The clear covers the whole band, not just the object's area, and has to come before any
    // pixel is read as a destination.
    if (j.clearBand) std::memset(band, j.clearValue ? 0xFF : 0, size_t(j.bytesPerRow) * j.bandHeight);
    const K8Placement& pl = j.place;
    const bool across = pl.turns & 1;
    // These are the source extents along the output axes: after an odd number of turns an output
    // row runs along a source column, so its pixels number the source height.
    const U32 rows = across ? pl.width : pl.height, pixels = across ? pl.height : pl.width;
    // On colour bands a value keeps its low byte zero, as that byte of the pixel holds the tag:
    // grey 0x80 becomes 0x80808000.
    auto grey = [&](U32 g) { return colour ? g * 0x01010100u : g; };
    auto rgb = [&](U32 r, U32 g, U32 b) {
        return colour ? (r << 8 | g << 16 | b << 24) : (30 * r + 59 * g + 11 * b) / 100;
    };
    for (U32 o = 0; o < pl.outputHeight; ++o)
        for (U32 k = 0; k < pl.outputWidth; ++k) {
            const S64 u = source == Source::kNone ? k : SourceIndex(pl.x, pixels, k);
            const S64 v = source == Source::kNone ? o : SourceIndex(pl.y, rows, o);
            // Once the source is used up, the remaining outputs stay as they were, tag included.
            if (u < 0 || v < 0) continue;
            const S32 column = j.x + S32(k);
            const U32 bandRow = j.bandRow + o;
            // Skipped and clipped outputs still use up source and tile positions, since both go by
            // k and o. The test for a negative column must precede the unsigned comparison. The
            // clip takes the page row, not the band row.
            if (k < pl.skipColumns || o < pl.skipRows || column < 0 || U32(column) >= j.bytesPerRow / pixelBytes ||
                bandRow >= j.bandHeight || !ClipVisible(j.clip, column, j.pageRow + S32(o)))
                continue;
            U32 c = 0, r = 0;
            const U32 w = pl.width, h = pl.height;
            // For one turn of a 2 x 3 source, output (0, 0) reads column 1, row 0, and output (2,
            // 1) reads column 0, row 2. Without a source c and r may wrap, but nothing reads them
            // then.
            switch (pl.turns) {
                case 0: c = U32(u), r = U32(v); break;
                case 1: c = w - 1 - U32(v), r = U32(u); break;
                case 2: c = w - 1 - U32(u), r = h - 1 - U32(v); break;
                default: c = U32(v), r = h - 1 - U32(u); break;
            }
            U32 s = 0;
            if (source == Source::kBits) {
                // Bits count from the top of each byte: with firstBit 6, column 2 is bit 8, the
                // highest bit of the second byte.
                const U32 n = j.firstBit + c;
                const bool one = (pl.source[size_t(r) * pl.stride + n / 8] >> (7 - n % 8)) & 1;
                // Mode 0 paints only 0-bits, mode 1 only 1-bits, and other values both. A bit left
                // out keeps its pixel's tag as well as its value.
                if (j.paintMode == 0 && one) continue;
                if (j.paintMode == 1 && !one) continue;
                s = one ? j.ink : j.paper;
            } else if (source != Source::kNone) {
                const U8* at = pl.source + size_t(r) * pl.stride + size_t(c) * SourceBytes(source);
                if (source == Source::kK8) s = grey(at[0]);
                if (source == Source::kRGB24) s = rgb(at[0], at[1], at[2]);
                if (source == Source::kARGB32) s = rgb(at[1], at[2], at[3]);
            }
            // The tile follows the output position, not the band column, so a cut at the left edge
            // does not shift the pattern. With phaseX 5 and tile width 3, output column 2 takes
            // tile column 1.
            const size_t t = size_t((j.phaseY + o) % j.tileHeight) * j.tileWidth + (j.phaseX + k) % j.tileWidth;
            const U32 p = j.tileFormat == TileFormat::kWords
                              ? (colour ? Get_U32(j.tile + 4 * t) & 0xFFFFFF00u
                                        : rgb(j.tile[4 * t + 1], j.tile[4 * t + 2], j.tile[4 * t + 3]))
                              : grey(j.tile[t]);
            U8* pixel = band + size_t(bandRow) * j.bytesPerRow + size_t(column) * pixelBytes;
            U32 d = colour ? Get_U32(pixel) & 0xFFFFFF00u : pixel[1];
            // The top bit of the old tag decides whether the destination counts as 0, so this must
            // be read before the new tag is stored.
            if (colour && j.destinationMask && !(pixel[0] & 0x80)) d = 0;
            // In colour a code with bit 0 set also turns on bits in the low byte of the result;
            // they are dropped, because only the upper three bytes are stored.
            const U32 result = BitRop(s, p, d, j.rop, valueBits);
            pixel[0] = j.tag;
            if (colour) {
                pixel[1] = U8(result >> 8), pixel[2] = U8(result >> 16), pixel[3] = U8(result >> 24);
            } else {
                pixel[1] = U8(result);
            }
        }
}

// RunForm and DrawIn turn run-time values into template arguments, so that each of the 40
// combinations of band, source and form is instantiated and run.
template <BandFormat B, Source S>
void RunForm(RopForm form, const Job& j) {
    switch (form) {
        case RopForm::kXor: return Draw<B, S, RopForm::kXor>(j);
        case RopForm::kCopySource: return Draw<B, S, RopForm::kCopySource>(j);
        case RopForm::kCopyPattern: return Draw<B, S, RopForm::kCopyPattern>(j);
        default: return Draw<B, S, RopForm::kGeneral>(j);
    }
}

template <BandFormat B>
void DrawIn(Source s, RopForm form, const Job& j) {
    switch (s) {
        case Source::kNone: return RunForm<B, Source::kNone>(form, j);
        case Source::kBits: return RunForm<B, Source::kBits>(form, j);
        case Source::kK8: return RunForm<B, Source::kK8>(form, j);
        case Source::kRGB24: return RunForm<B, Source::kRGB24>(form, j);
        default: return RunForm<B, Source::kARGB32>(form, j);
    }
}

// A span clip: a row table for every page row of the band and a few sorted spans per row (some
// rows none), in the arena.
ClipWindow SpanClip(std::mt19937& rng, U32 pageRows) {
    // Each row has four bytes, the index of its first span and its span count, and each span four
    // bytes, its two ends low byte first. The index counts spans, not bytes.
    std::vector<U8> table(pageRows * 4), spans;
    U32 index = 0;
    for (U32 y = 0; y < pageRows; ++y) {
        const U32 count = rng() % 4;
        // Starting between -4 and 3 lets spans begin left of the band. Each later span starts
        // beyond the end of the one before, so they stay sorted and do not overlap.
        S32 x = S32(rng() % 8) - 4;
        for (U32 c = 0; c < count; ++c) {
            const S32 x0 = x + S32(rng() % 12), x1 = x0 + S32(rng() % 16);
            spans.push_back(U8(x0)), spans.push_back(U8(U16(x0) >> 8));
            spans.push_back(U8(x1)), spans.push_back(U8(U16(x1) >> 8));
            x = x1 + 1;
        }
        Put_U16(&table[4 * y], U16(index));
        Put_U16(&table[4 * y + 2], U16(count));
        index += count;
    }
    ClipWindow clip;
    clip.kind = ClipWindow::kSpans;
    clip.rowTable = RGBR_MAlloc(U32(table.size()));
    std::memcpy(ar_Ptr(clip.rowTable, table.size()), table.data(), table.size());
    // The four extra bytes keep the request above zero when no row has a span. The caller gives
    // back both blocks.
    clip.spanList = RGBR_MAlloc(U32(spans.size() + 4));
    if (!spans.empty()) std::memcpy(ar_Ptr(clip.spanList, spans.size()), spans.data(), spans.size());
    return clip;
}

TEST(ImageEngine, EveryFormMatchesThePlainReference) {
    testsupport::ObjectPage page(64, 2);  // the arena for the span clips
    std::mt19937 rng(24);
    const Source kSources[] = {Source::kNone, Source::kBits, Source::kK8, Source::kRGB24, Source::kARGB32};
    const RopForm kForms[] = {RopForm::kGeneral, RopForm::kXor, RopForm::kCopySource, RopForm::kCopyPattern};
    int drawn = 0;
    for (const BandFormat format : {BandFormat::kAK16, BandFormat::kARGB32})
        for (const Source source : kSources)
            for (const RopForm form : kForms)
                for (int trial = 0; trial < 40; ++trial) {
                    const bool colour = format == BandFormat::kARGB32;
                    const U32 pixelBytes = colour ? 4 : 2, bandWidth = 40, bandHeight = 24;
                    Job j;
                    // Placement: 1:1, turned, replicated (up, down, fractional), or both.
                    const int placement = trial % 4;
                    // Bit 0 of the placement asks for turns and bit 1 for scaling, so each of the
                    // four mixes gets 10 of the 40 trials.
                    K8Placement& pl = j.place;
                    pl.width = 1 + rng() % 20;
                    pl.height = 1 + rng() % 16;
                    pl.turns = placement & 1 ? 1 + rng() % 3 : 0;
                    if (placement & 2) {
                        // The divisors start at 1 because the reference divides by perOutput. A
                        // start of up to 2 can reach perOutput, so both ways of starting the
                        // accumulator occur.
                        pl.x = {U32(rng() % 3), 1 + U32(rng() % 3), 1 + U32(rng() % 4)};
                        pl.y = {U32(rng() % 3), 1 + U32(rng() % 3), 1 + U32(rng() % 4)};
                    }
                    // The output size is drawn independently of the source size, so either may run
                    // out first, and 44 columns can exceed the band's 40.
                    pl.outputWidth = 1 + rng() % 44;
                    pl.outputHeight = 1 + rng() % 30;
                    if (rng() % 3 == 0) pl.skipColumns = rng() % 6, pl.skipRows = rng() % 6;
                    const U32 sourceBytes = source == Source::kBits ? 0 : SourceBytes(source);
                    j.firstBit = source == Source::kBits ? rng() % 8 : 0;
                    // A row must hold the leading bits too: firstBit 7 and width 9 need (7 + 9 +
                    // 7) / 8 = 2 bytes. The random extra makes the stride differ from the packed
                    // width.
                    pl.stride = source == Source::kBits ? (j.firstBit + pl.width + 7) / 8 + rng() % 3
                                                        : pl.width * sourceBytes + rng() % 5;
                    std::vector<U8> src(size_t(pl.stride) * pl.height + 1);
                    for (U8& b : src) b = U8(rng());
                    pl.source = src.data();
                    j.ink = colour ? rng() & 0xFFFFFF00u : rng() & 0xFF;
                    j.paper = colour ? rng() & 0xFFFFFF00u : rng() & 0xFF;
                    j.paintMode = U8(rng() % 3);
                    // Destination, clip and pattern.
                    j.bytesPerRow = bandWidth * pixelBytes;
                    j.bandHeight = bandHeight;
                    j.x = S32(rng() % 30) - 8;
                    j.bandRow = rng() % bandHeight;
                    j.pageRow = S32(bandHeight + j.bandRow);  // the band's first page row is 24
                    switch (rng() % 4) {
                        case 1:
                            j.clip.kind = ClipWindow::kRectangle;
                            j.clip.xmin = S32(rng() % 20), j.clip.xmax = j.clip.xmin + S32(rng() % 30);
                            j.clip.ymin = S32(20 + rng() % 20), j.clip.ymax = j.clip.ymin + S32(rng() % 30);
                            break;
                        case 2:
                            j.clip.kind = ClipWindow::kFrame;
                            j.clip.xmin = S32(rng() % 20), j.clip.xmax = j.clip.xmin + S32(rng() % 20);
                            j.clip.ymin = S32(20 + rng() % 20), j.clip.ymax = j.clip.ymin + S32(rng() % 20);
                            j.clip.outerWidth = S32(20 + rng() % 30), j.clip.outerHeight = S32(30 + rng() % 40);
                            break;
                        // The last page row an object can reach is 24 + 23 + 29 = 76, within the
                        // table's 88 rows.
                        case 3: j.clip = SpanClip(rng, 2 * bandHeight + 40); break;
                        default: break;
                    }
                    const bool solid = rng() % 3 == 0;
                    j.tileWidth = solid ? 1 : 1 + rng() % 7;
                    j.tileHeight = solid ? 1 : 1 + rng() % 5;
                    j.tileFormat = rng() % 2 ? TileFormat::kWords : TileFormat::kGrey;
                    // Four bytes an entry suit the word format; a grey tile uses just the first
                    // quarter.
                    std::vector<U8> tile(size_t(j.tileWidth) * j.tileHeight * 4);
                    for (U8& b : tile) b = U8(rng());
                    j.tile = tile.data();
                    // Phases of up to 8 can exceed the tile size, so wrapping is needed even at
                    // the first pixel.
                    j.phaseX = rng() % 9, j.phaseY = rng() % 9;
                    j.rop = RopOf(form, U8(rng()));
                    j.tag = U8(rng());
                    j.destinationMask = colour && rng() % 2;
                    j.clearBand = rng() % 8 == 0;
                    j.clearValue = U8(rng() % 2);

                    std::vector<U8> fast(2 * kGuard + size_t(j.bytesPerRow) * bandHeight);
                    for (U8& b : fast) b = U8(rng());
                    std::fill_n(fast.begin(), kGuard, kGuardByte);
                    std::fill_n(fast.end() - kGuard, kGuard, kGuardByte);
                    // Both bands start from the same random bytes, so codes that read the
                    // destination are exercised and any pixel wrongly touched differs.
                    const std::vector<U8> before = fast;
                    std::vector<U8> reference = fast;
                    j.band = fast.data() + kGuard;
                    if (colour)
                        DrawIn<BandFormat::kARGB32>(source, form, j);
                    else
                        DrawIn<BandFormat::kAK16>(source, form, j);
                    // The copy shares source, tile and clip blocks with j and differs only in its
                    // band, so the clip may be freed only after the reference has run.
                    Job r = j;
                    r.band = reference.data() + kGuard;
                    Reference(r, format, source, r.band);
                    ASSERT_EQ(fast, reference) << "format " << int(format) << " source " << int(source) << " form "
                                               << int(form) << " trial " << trial << " turns " << pl.turns << " clip "
                                               << int(j.clip.kind);
                    drawn += fast != before;
                    if (j.clip.kind == ClipWindow::kSpans) {
                        RGBR_MFree(j.clip.rowTable);
                        RGBR_MFree(j.clip.spanList);
                    }
                }
    // This asks for more than 800 of the 1600 trials to change the band, so agreement cannot come
    // from both sides drawing nothing.
    EXPECT_GT(drawn, 2 * 5 * 4 * 40 / 2);  // most trials draw something
}

}  // namespace

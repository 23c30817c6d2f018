// 1-bit turns against a pixel-by-pixel reference ("MB/s" of source image), and pages of
// rectangles filled with every resident pattern, written and executed ("pages/s").
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "band/dl_orders.hpp"
#include "band/sb_bandstore.hpp"
#include "band/sp_spool.hpp"
#include "base/arena.hpp"
#include "base/geometry.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "base/types.hpp"
#include "bench_page.hpp"
#include "graphics/pf_fill.hpp"
#include "graphics/pm_printmodel.hpp"
#include "graphics/xl_image_scale.hpp"
#include "host/band_painter.hpp"
#include "host/kc_table.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/crp_page.hpp"

namespace {

// A scanned-page-like image: 2400 x 3200 pixels, text-like lines with white gaps between them.
constexpr U32 kPitch = 300, kWidth = kPitch * 8, kHeight = 3200;

// The generator has a fixed seed, so every benchmark turns the same image. ANDing two draws sets
// each bit with a chance of one in four, and rows 60 to 99 of each hundred keep the vector's
// zeros.
std::vector<U8> PageImage() {
    std::mt19937 rng(3);
    std::vector<U8> img(size_t(kPitch) * kHeight);
    for (U32 y = 0; y < kHeight; ++y)
        if (y % 100 < 60)
            for (U32 k = 0; k < kPitch; ++k) img[size_t(y) * kPitch + k] = U8(rng() & rng());
    return img;
}

// The leftmost pixel is a byte's top bit: x = 10 reads byte 1 and shifts it right by 5.
U32 Pixel(const U8* row, U32 x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// The turns one pixel at a time.
void Reference090(const U8* src, U8* dst, U32 w, U32 h, U32 pitch) {
    // Each source column becomes an output row of h pixels, padded to whole bytes. The rightmost
    // column comes out first, so source pixel (w - 1, 0) lands at (0, 0).
    const U32 out = (h + 7) / 8;
    // The loops only OR black pixels in, so bits left from an earlier iteration would survive
    // without this clearing.
    std::memset(dst, 0, size_t(w) * out);
    for (U32 j = 0; j < w; ++j)
        for (U32 i = 0; i < h; ++i)
            if (Pixel(src + size_t(i) * pitch, w - 1 - j))
                dst[size_t(j) * out + i / 8] |= U8(0x80 >> (i % 8));
}
void Reference180(const U8* src, U8* dst, U32 w, U32 h, U32 pitch) {
    std::memset(dst, 0, size_t(pitch) * h);
    for (U32 y = 0; y < h; ++y)
        for (U32 x = 0; x < w; ++x)
            if (Pixel(src + size_t(h - 1 - y) * pitch, w - 1 - x))
                dst[size_t(y) * pitch + x / 8] |= U8(0x80 >> (x % 8));
}

// Only the turn is timed: both buffers are built before the loop and reused by each iteration. The
// turn may write no more than outBytes.
template <class Turn>
void RunTurn(benchmark::State& state, Turn turn, size_t outBytes) {
    const std::vector<U8> src = PageImage();
    std::vector<U8> dst(outBytes);
    for (auto _ : state) {
        turn(src.data(), dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(src.size()) * state.iterations());
}

// 2400 output rows of 3200 / 8 = 400 bytes, 960000 in all.
constexpr size_t kTurnedBytes = size_t(kWidth) * ((kHeight + 7) / 8);

void BM_rotate_090img(benchmark::State& state) {
    RunTurn(
        state, [](const U8* s, U8* d) { rotate_090img(s, d, kWidth, kHeight, kPitch, 0); }, kTurnedBytes);
}
void BM_rotate_090_reference(benchmark::State& state) {
    RunTurn(
        state, [](const U8* s, U8* d) { Reference090(s, d, kWidth, kHeight, kPitch); }, kTurnedBytes);
}
void BM_rotate_270(benchmark::State& state) {
    RunTurn(
        state, [](const U8* s, U8* d) { rotate_270(s, d, kWidth, kHeight, kPitch, 0); }, kTurnedBytes);
}
// A half turn keeps width and height, so the output takes as many bytes as the source.
void BM_rotate_180(benchmark::State& state) {
    RunTurn(
        state, [](const U8* s, U8* d) { rotate_180(s, d, kWidth, kHeight, kPitch, 0); },
        size_t(kPitch) * kHeight);
}
void BM_rotate_180_reference(benchmark::State& state) {
    RunTurn(
        state, [](const U8* s, U8* d) { Reference180(s, d, kWidth, kHeight, kPitch); },
        size_t(kPitch) * kHeight);
}
BENCHMARK(BM_rotate_090img);
BENCHMARK(BM_rotate_090_reference);
BENCHMARK(BM_rotate_270);
BENCHMARK(BM_rotate_180);
BENCHMARK(BM_rotate_180_reference);

// ---- A page of patterned rectangles ----

using benchpage::kBandBytes;
using benchpage::kBands;
using benchpage::kBandWidth;

// Clearing McVar has to precede the size assignments, which it would otherwise wipe out. The page
// height is narrowed to S16, so kBands * kBandLines must fit in that type.
void StartPage() {
    benchpage::OpenBandStore();
    McVar = {};
    McVar.printableWidth = kBandWidth;
    McVar.printableHeight = S16(kBands * kBandLines);
    McVar.dirWidth = McVar.lpWidth = S16(kBandWidth);
    McVar.dirHeight = McVar.lpHeight = S16(kBands * kBandLines);
    sb_Initial();
    InitDramPatternArry();
    pm_Initial();
    pf_Initial();
    InitROP3();
}

void DropPage() {
    benchpage::ReleasePage();
    reset_CountOrder();
}

// Every band list of the page run onto one band image.
void ExecutePage(U32 image) {
    for (U32 b = 0; b < kBands; ++b) {
        const U32 head = sb_BandHead(b);
        // A band with a zero head has no list to run and is skipped.
        if (!head) continue;
        const U32 p = benchpage::BandPrologue(head, image, 0);
        IRSWGEU_Render(p);
        // The prologue is made anew for each band, so it is released once the render call has
        // returned.
        ar_Free(p, 20);
    }
}

void BM_PatternedRectanglesPage(benchmark::State& state) {
    StartPage();
    const U32 image = ar_Alloc(kBandBytes);
    // The division rounds down, so the stripes stay within the page height and any remainder is
    // left unpainted at the foot.
    constexpr S32 kStripe = S32(kBands * kBandLines) / kResidentPatterns;
    for (auto _ : state) {
        for (U16 id = 0; id < kResidentPatterns; ++id) {
            CrpPage.crp_PaintPaX = 100;
            CrpPage.crp_PaintPaY = S16(id * kStripe);
            // Starting at x = 100 with a width 200 short of the band leaves 100 pixels free on
            // either side.
            pf_FillSorter(kBandWidth - 200, U16(kStripe), id);
        }
        ExecutePage(image);
        // StartPage runs only once, so each iteration must drop its own page before the next
        // begins; that cost is part of the measured time.
        DropPage();
    }
    state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PatternedRectanglesPage);

}  // namespace

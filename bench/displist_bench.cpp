// The display-list executor and writers on realistic pages: a text page of many small glyph
// blits, a page of large fills, and a page of 1-bit raster blocks, beside memset and memcpy
// baselines of the same bytes. Rates are pixels per second ("px/s").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "band/dl_displist.hpp"
#include "band/dl_orders.hpp"
#include "band/sb_bandstore.hpp"
#include "band/sp_spool.hpp"
#include "base/arena.hpp"
#include "base/geometry.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "base/types.hpp"
#include "bench_page.hpp"
#include "host/band_painter.hpp"
#include "host/kc_table.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/crp_page.hpp"

namespace {

using benchpage::kBands;
using benchpage::kBandWidth;
using benchpage::kBandBytes;
constexpr U32 kPageHeight = kBands * kBandLines;

void StartJob() {
    static bool started = false;
    if (started) return;
    started = true;
    benchpage::OpenBandStore();
    McVar.printableWidth = kBandWidth;
    McVar.printableHeight = S16(kPageHeight);
    sb_Initial();
}

// Frees the page's lists and band memory without executing them, and starts a new page.
void DropPage() {
    benchpage::ReleasePage();
    reset_CountOrder();
}

U32 Place(const std::vector<U8>& bytes) {
    const U32 a = ar_Alloc(U32(bytes.size()));
    std::memcpy(ar_Ptr(a, bytes.size()), bytes.data(), bytes.size());
    return a;
}

// A page's marks, written through the writers.
// ROP3 252 with a transparent source and pattern, as text draws at power-on.
constexpr U8 kTextRop = 0xEA;

struct Glyph {
    S32 x, y, w, h;
    U32 bits;  // rows of (w + 7) / 8 bytes
};

struct TextPage {
    std::vector<Glyph> glyphs;
    U32 tile = 0;
    U64 pixels = 0, bytes = 0;
    TextPage() {
        std::mt19937 rng(5);
        tile = Place(std::vector<U8>(128, 0xFF));  // pattern 13, solid black
        // 64 glyph shapes of 12-point text at 600 dpi, 60 lines of 80 characters.
        std::vector<U32> shapes;
        std::vector<std::pair<S32, S32>> sizes;
        for (int i = 0; i < 64; ++i) {
            const S32 w = 24 + S32(rng() % 40), h = 40 + S32(rng() % 50);
            std::vector<U8> bits(size_t((w + 7) / 8) * h);
            for (U8& b : bits) b = U8(rng());
            shapes.push_back(Place(bits));
            sizes.emplace_back(w, h);
        }
        for (S32 line = 0; line < 60; ++line)
            for (S32 col = 0; col < 80; ++col) {
                const int s = int(rng() % 64);
                const auto [w, h] = sizes[s];
                glyphs.push_back({150 + col * 58 + S32(rng() % 4), 200 + line * 100 - h + S32(rng() % 20), w,
                                  h, shapes[s]});
                pixels += U64(w) * h;
                bytes += U64((w + 7) / 8) * h;
            }
    }
    void Write() const {
        for (const Glyph& g : glyphs) {
            const S32 first = g.y / S32(kBandLines), last = (g.y + g.h - 1) / S32(kBandLines);
            dl_SET_HTB_SBMAP(32, 32, tile / 4, first, last, U16((g.w + 7) & ~7), 0, kTextRop);
            Blt2bb_shd_new(g.x, g.y, g.w, g.h, g.bits, 0, U16(32 - g.x % 32), U16(32 - g.y % 32));
        }
    }
};

// Runs every band's list of the current page onto one band image.
struct PageRunner {
    U32 image = 0;
    std::vector<U32> prologues;
    void Build() {
        if (!image) image = ar_Alloc(kBandBytes);
        for (U32 p : prologues) ar_Free(p, 20);
        prologues.clear();
        for (U32 b = 0; b < kBands; ++b) {
            const U32 head = sb_BandHead(b);
            if (head) prologues.push_back(benchpage::BandPrologue(head, image, 255));
        }
    }
    void Run() const {
        for (U32 p : prologues) IRSWGEU_Render(p);
    }
};

void Rate(benchmark::State& state, U64 pixelsPerIteration) {
    state.counters["px/s"] = benchmark::Counter(double(pixelsPerIteration) * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

// ---- Baselines ----

void BM_MemsetPage(benchmark::State& state) {
    std::vector<U8> page(size_t(kBandBytes) * kBands);
    U8 v = 0;
    for (auto _ : state) {
        std::memset(page.data(), ++v, page.size());
        benchmark::ClobberMemory();
    }
    Rate(state, U64(page.size()) * 8);
    state.SetBytesProcessed(int64_t(page.size()) * state.iterations());
}
BENCHMARK(BM_MemsetPage);

// memcpy of every glyph's bytes, the bytes a text page's blits read.
void BM_MemcpyGlyphBytes(benchmark::State& state) {
    StartJob();
    static TextPage text;
    std::vector<U8> out(1 << 16);
    for (auto _ : state) {
        for (const Glyph& g : text.glyphs) {
            const size_t n = size_t((g.w + 7) / 8) * g.h;
            std::memcpy(out.data() + (g.x & 0x3FFF), ar_Ptr(g.bits, n), n);
        }
        benchmark::ClobberMemory();
    }
    Rate(state, text.pixels);
    state.SetBytesProcessed(int64_t(text.bytes) * state.iterations());
}
BENCHMARK(BM_MemcpyGlyphBytes);

// memcpy of every glyph row into its place on a page, the bytes a text page's blits write.
void BM_MemcpyGlyphRows(benchmark::State& state) {
    StartJob();
    static TextPage text;
    std::vector<U8> page(size_t(kBandBytes) * kBands);
    const size_t rowBytes = kBandWidth / 8;
    for (auto _ : state) {
        for (const Glyph& g : text.glyphs) {
            const size_t n = size_t((g.w + 7) / 8);
            const U8* src = ar_Ptr(g.bits, n * g.h);
            U8* dst = page.data() + size_t(g.y) * rowBytes + size_t(g.x) / 8;
            for (S32 r = 0; r < g.h; ++r) std::memcpy(dst + r * rowBytes, src + r * n, n);
        }
        benchmark::ClobberMemory();
    }
    Rate(state, text.pixels);
    state.SetBytesProcessed(int64_t(text.bytes) * state.iterations());
}
BENCHMARK(BM_MemcpyGlyphRows);

// ---- Executor ----

void BM_ExecuteTextPage(benchmark::State& state) {
    StartJob();
    static TextPage text;
    DropPage();
    text.Write();
    PageRunner runner;
    runner.Build();
    for (auto _ : state) {
        runner.Run();
        benchmark::ClobberMemory();
    }
    Rate(state, text.pixels);
    state.counters["glyphs/s"] = benchmark::Counter(double(text.glyphs.size()) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    DropPage();
}
BENCHMARK(BM_ExecuteTextPage);

// Whole-page fills: solid black (order 56), and a 32 x 32 pattern copied (0xF0) or or-ed (0xFA).
void BM_ExecuteFillPage(benchmark::State& state) {
    StartJob();
    const int kind = int(state.range(0));
    const U32 tile = Place(std::vector<U8>(128, 0x5A));
    DropPage();
    const S32 last = S32(kBands) - 1;
    if (kind == 0) {
        dl_SET_BOOL_D(255, 0, last);
        Blt2bb_d(0, 0, kBandWidth, S32(kPageHeight));
    } else {
        dl_SET_BOOL_SHD_Value(kind == 1 ? 0xF0 : 0xFA, 0, last);
        dl_SET_HTBMAP(32, 32, tile / 4, 0, last);
        dl_SET_SBMAP(1, 0, last);
        Blt2bb_shd_new(0, 0, kBandWidth, S32(kPageHeight), tile, 0, 32, 32);
    }
    PageRunner runner;
    runner.Build();
    for (auto _ : state) {
        runner.Run();
        benchmark::ClobberMemory();
    }
    Rate(state, U64(kBandWidth) * kPageHeight);
    state.SetBytesProcessed(int64_t(kBandBytes) * kBands * state.iterations());
    state.SetLabel(kind == 0 ? "solid 56" : kind == 1 ? "pattern F0" : "pattern FA");
    DropPage();
}
BENCHMARK(BM_ExecuteFillPage)->Arg(0)->Arg(1)->Arg(2);

// 1-bit raster blocks: a page-wide image of 4800 x 6400 source pixels, one block per band,
// copied (0xCC) at an odd alignment, or doubled from a 2400-pixel source (order 77).
void BM_ExecuteRasterPage(benchmark::State& state) {
    StartJob();
    const bool scaled = state.range(0) != 0;
    const U32 w = 4800, srcW = scaled ? w / 2 : w, pitch = srcW;
    std::mt19937 rng(9);
    DropPage();
    std::vector<U32> blocks;
    for (U32 b = 0; b < kBands; ++b) {
        const U32 rows = scaled ? 64 : 128;
        std::vector<U8> bits(size_t(pitch / 8) * rows);
        for (U8& x : bits) x = U8(rng());
        const U32 block = BandAlloc(U32(bits.size()), b);
        std::memcpy(ar_Ptr(block, bits.size()), bits.data(), bits.size());
        const S32 band = S32(b);
        if (scaled) {
            dl_SET_BOOL_SD(0xCC, band, band);
            Blt2bb_xd_new(61, band * 128, S32(w), 128, block, 0, U16(pitch), 0x0101);
        } else {
            dl_SET_BOOL_SHD_Value(0xCC, band, band);
            dl_SET_SBMAP(U16(pitch), band, band);
            Blt2bb_shd_new(61, band * 128, S32(w), 128, block, 0, 32, 32);
        }
    }
    PageRunner runner;
    runner.Build();
    for (auto _ : state) {
        runner.Run();
        benchmark::ClobberMemory();
    }
    Rate(state, U64(w) * kPageHeight);
    state.SetLabel(scaled ? "scaled x2 (77)" : "copy (75)");
    DropPage();
}
BENCHMARK(BM_ExecuteRasterPage)->Arg(0)->Arg(1);

// ---- Writers ----

// The text page written through the state and blit writers into the band store.
void BM_WriteTextPage(benchmark::State& state) {
    StartJob();
    static TextPage text;
    for (auto _ : state) {
        text.Write();
        state.PauseTiming();
        DropPage();
        state.ResumeTiming();
    }
    Rate(state, text.pixels);
    state.counters["glyphs/s"] = benchmark::Counter(double(text.glyphs.size()) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteTextPage);

// The whole page path for the text page: writers, then every band executed at the page end.
void BM_TextPageEndToEnd(benchmark::State& state) {
    StartJob();
    static TextPage text;
    for (auto _ : state) {
        text.Write();
        sb_EndPage();
        state.PauseTiming();
        const U8* table = ar_Ptr(SbBandstore.pastPageImage, kSbPageImageWords * 4);
        for (U32 b = 0; b < kBands; ++b) {
            const U32 image = Get_U32(table + 4 * (kPiAddress + b));
            if (image) ar_Free(image, Get_U32(table + 4 * (kPiSize + b)));
        }
        DropPage();
        state.ResumeTiming();
    }
    Rate(state, text.pixels);
}
BENCHMARK(BM_TextPageEndToEnd);

}  // namespace

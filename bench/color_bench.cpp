// The scaling and halftoning driver: pixels halftoned per second over a Letter-width strip of 128
// rows, 1:1 and scaled four times each way (a 150-dpi source).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "base/arena.hpp"
#include "base/kcall.hpp"
#include "base/types.hpp"
#include "host/rsh/rsh_driver.hpp"

namespace {

constexpr U16 kWidth = 4928;
constexpr U16 kRows = 128;

void BM_RSH_SW_Halftone(benchmark::State& state) {
    const U16 factor = U16(state.range(0));
    ar_Create(size_t(64) << 20);
    const U32 matrix = ar_Alloc(256);
    // Thresholds run from 1 to 255 and never reach 0. As 97 and 255 share no factor, the first 255
    // entries all differ, and entry 255 repeats the 1 of entry 0.
    for (int i = 0; i < 256; ++i) ar_Ptr(matrix, 256)[i] = U8(1 + (i * 97) % 255);
    RSHDither d{};
    d.width = d.height = 16;
    d.thresholds = matrix;
    d.bitsPerPixel = 1;
    Rip_RunRSH(kRshSetDither, reinterpret_cast<KcArg>(&d), 0, 0, 0);
    // Both factors divide exactly: 4 gives a source of 1232 x 32 pixels, which scales back to 4928
    // x 128.
    const U16 srcPixels = U16(kWidth / factor), srcRows = U16(kRows / factor);
    const U32 src = ar_Alloc(U32(srcPixels) * srcRows);
    // The fixed seed gives every run the same source pixels.
    std::mt19937 rng(2);
    U8* s = ar_Ptr(src, size_t(srcPixels) * srcRows);
    for (U32 i = 0; i < U32(srcPixels) * srcRows; ++i) s[i] = U8(rng());
    RSHParam p{};
    p.srcScaleX = p.srcScaleY = 1;
    p.dstScaleX = p.dstScaleY = factor;
    p.srcPixels = srcPixels;
    p.srcRows = srcRows;
    p.dstPixels = kWidth;
    p.dstRows = kRows;
    p.srcStride = srcPixels;
    p.srcAddress = src;
    p.polarity = 1;
    // One bit a pixel: 616 bytes a row, 78848 in all.
    std::vector<U8> out(size_t(kWidth) / 8 * kRows);
    for (auto _ : state) {
        Rip_RunRSH(kRshHalftone, reinterpret_cast<KcArg>(&p), reinterpret_cast<KcArg>(out.data()), 0, 0);
        benchmark::ClobberMemory();
    }
    // Counts output pixels, 630784 an iteration at either factor, so the two rates compare
    // directly.
    state.counters["px/s"] =
        benchmark::Counter(double(kWidth) * kRows * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RSH_SW_Halftone)->Arg(1)->Arg(4);

}  // namespace

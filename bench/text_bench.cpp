// Dense text pages through the whole interpreter: PCL bytes to band images ready for hand-over
// (the plane assembled in memory; no file is written). Letter pages of 80 columns x 60 lines in
// Courier 12 point (10 pitch), and the same in a proportional face at 10 point; the Line Printer
// bitmap font beside them. Rates: pages and glyphs per second.
#include <benchmark/benchmark.h>

#include <string>

#include "base/types.hpp"
#include "memory_job.hpp"
#include "fonts/cache_glyphs.hpp"

namespace {

std::string TextPages(int pages) {
    std::string job;
    for (int p = 0; p < pages; ++p) {
        for (int line = 0; line < 60; ++line) {
            for (int column = 0; column < 80; ++column)
                job += char(33 + (line * 80 + column + p) % 94);
            job += "\r\n";
        }
        job += "\f";
    }
    return job;
}

// The job's default font by its panel number: Courier 0, CG Times 13, the Line Printer 74.
struct DefaultFont {
    U8 typeface;
    U16 quarterPoints;
};

void BM_TextPages(benchmark::State& state, DefaultFont font) {
    benchjob::UseBuildFontRom();
    const KcGroup* table = benchjob::MemoryJobTable();
    const std::string job = TextPages(int(state.range(0)));
    benchjob::g_pages = 0;
    CacheGlyphs.cache_Counters = {};
    for (auto _ : state) benchjob::RunMemoryJob(table, job, font.typeface, font.quarterPoints);
    benchjob::CheckPagesPrinted(state, int(state.range(0)));
    state.counters["pages/s"] = benchmark::Counter(double(benchjob::g_pages), benchmark::Counter::kIsRate);
    state.counters["glyphs/s"] = benchmark::Counter(double(benchjob::g_pages) * 80 * 60, benchmark::Counter::kIsRate);
    state.counters["cache hits"] = double(CacheGlyphs.cache_Counters.hits);
    state.counters["cache inserts"] = double(CacheGlyphs.cache_Counters.inserts);
}

}  // namespace

// Courier 12 point 10 pitch (the default font), CG Times 10 point, the Line Printer.
// Jobs of 0 pages (the power-up alone) and of 20 pages.
BENCHMARK_CAPTURE(BM_TextPages, courier12, DefaultFont{0, 48})->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextPages, times10, DefaultFont{13, 40})->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextPages, lineprinter, DefaultFont{74, 48})->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond);

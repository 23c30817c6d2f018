// HP-GL/2 labels in a resident scalable font (CG Times, 12 points) through the whole interpreter:
// PCL bytes to band images ready for hand-over (no file is written). Letter pages of 45 label
// lines of 70 characters, painted as the font's bitmap glyphs (upright) or filled as outlines
// (a slant of 0.2). A job of 1 page and one of 11: the first page fills the glyph cache, so the
// difference of the two is 10 pages with the cache warm. Rates: pages and characters per second.
#include <benchmark/benchmark.h>

#include <string>

#include "memory_job.hpp"

namespace {

constexpr int kLines = 45, kColumns = 70;

// Pages of labels: one LB per page, its lines separated by CR LF, the same text on every page.
std::string LabelPages(int pages, bool outlines) {
    std::string job = "\x1b" "E";
    for (int p = 0; p < pages; ++p) {
        job += "\x1b%0BIN;SD1,21,2,1,4,12,5,0,6,0,7,4101;";
        if (outlines) job += "SL0.2;";
        job += "PA0,9900;LB";
        for (int line = 0; line < kLines; ++line) {
            for (int column = 0; column < kColumns; ++column) job += char(33 + (line * kColumns + column) % 94);
            job += "\r\n";
        }
        job += "\x03;\x1b%0A\f";
    }
    return job;
}

void BM_PclLabelPages(benchmark::State& state, bool outlines) {
    benchjob::UseBuildFontRom();
    const KcGroup* table = benchjob::MemoryJobTable();
    const std::string job = LabelPages(int(state.range(0)), outlines);
    benchjob::g_pages = 0;
    for (auto _ : state) benchjob::RunMemoryJob(table, job, 0, 48);
    state.counters["pages/s"] = benchmark::Counter(double(benchjob::g_pages), benchmark::Counter::kIsRate);
    state.counters["chars/s"] =
        benchmark::Counter(double(benchjob::g_pages) * kLines * kColumns, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(BM_PclLabelPages, bitmap_glyphs, false)->Arg(1)->Arg(11)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PclLabelPages, outlines, true)->Arg(1)->Arg(11)->Unit(benchmark::kMillisecond);

// HP-GL/2 labels through the whole interpreter: PCL bytes to band images ready for hand-over (no
// file is written). Letter pages of 45 label lines of 70 characters:
// - in the stick font (the default label font, 11.5 points, 9.0553 characters per inch) and in the
//   arc font, jobs of 0 pages (the power-up alone) and of 10 pages;
// - in a resident scalable font (CG Times, 12 points), painted as the font's bitmap glyphs
//   (upright) or filled as outlines (a slant of 0.2), jobs of 1 page and of 11: the first page
//   fills the glyph cache, so the difference of the two is 10 pages with the cache warm.
// Rates: pages and characters per second.
#include <benchmark/benchmark.h>

#include <string>

#include "memory_job.hpp"

namespace {

constexpr int kLines = 45, kColumns = 70;

// Pages of labels: one LB per page after `select`, its lines separated by CR LF. With
// `samePages` every page has the same text (a warm cache meets the same glyphs); otherwise each
// page's text is shifted by one character.
std::string LabelPages(int pages, const std::string& select, bool samePages) {
    std::string job = "\x1b" "E";
    for (int p = 0; p < pages; ++p) {
        job += "\x1b%0BIN;" + select + "PA0,9900;LB";
        const int shift = samePages ? 0 : p;
        for (int line = 0; line < kLines; ++line) {
            for (int column = 0; column < kColumns; ++column) job += char(33 + (line * kColumns + column + shift) % 94);
            job += "\r\n";
        }
        job += "\x03;\x1b%0A\f";
    }
    return job;
}

void BM_LabelPages(benchmark::State& state, const char* select, bool samePages) {
    benchjob::UseBuildFontRom();
    const KcGroup* table = benchjob::MemoryJobTable();
    const std::string job = LabelPages(int(state.range(0)), select, samePages);
    benchjob::g_pages = 0;
    for (auto _ : state) benchjob::RunMemoryJob(table, job, 0, 48);  // Courier 12 point, the default
    benchjob::CheckPagesPrinted(state, int(state.range(0)));
    state.counters["pages/s"] = benchmark::Counter(double(benchjob::g_pages), benchmark::Counter::kIsRate);
    state.counters["chars/s"] =
        benchmark::Counter(double(benchjob::g_pages) * kLines * kColumns, benchmark::Counter::kIsRate);
}

constexpr const char* kCgTimes = "SD1,21,2,1,4,12,5,0,6,0,7,4101;";
constexpr const char* kCgTimesSlanted = "SD1,21,2,1,4,12,5,0,6,0,7,4101;SL0.2;";

}  // namespace

BENCHMARK_CAPTURE(BM_LabelPages, stick, "", false)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LabelPages, arc, "SD2,1;", false)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LabelPages, pcl_bitmap_glyphs, kCgTimes, true)->Arg(1)->Arg(11)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LabelPages, pcl_outlines, kCgTimesSlanted, true)->Arg(1)->Arg(11)->Unit(benchmark::kMillisecond);

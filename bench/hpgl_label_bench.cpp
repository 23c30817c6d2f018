// HP-GL/2 labels in the stick font through the whole interpreter: PCL bytes to band images ready
// for hand-over (no file is written). Letter pages of 45 label lines of 70 characters in the
// default label font (11.5 points, 9.0553 characters per inch), and the same in the arc font.
// Rates: pages and characters per second.
#include <benchmark/benchmark.h>

#include <string>

#include "base/types.hpp"
#include "memory_job.hpp"

namespace {

constexpr int kLines = 45, kColumns = 70;

// Pages of labels: one LB per page, its lines separated by CR LF.
std::string LabelPages(int pages, bool arc) {
    std::string job = "\x1b" "E";
    for (int p = 0; p < pages; ++p) {
        job += "\x1b%0BIN;";
        if (arc) job += "SD2,1;";
        job += "PA0,9900;LB";
        for (int line = 0; line < kLines; ++line) {
            for (int column = 0; column < kColumns; ++column) job += char(33 + (line * kColumns + column + p) % 94);
            job += "\r\n";
        }
        job += "\x03;\x1b%0A\f";
    }
    return job;
}

void BM_LabelPages(benchmark::State& state, bool arc) {
    benchjob::UseBuildFontRom();
    const KcGroup* table = benchjob::MemoryJobTable();
    const std::string job = LabelPages(int(state.range(0)), arc);
    benchjob::g_pages = 0;
    for (auto _ : state) benchjob::RunMemoryJob(table, job, 0, 48);  // Courier 12 point, the default
    state.counters["pages/s"] = benchmark::Counter(double(benchjob::g_pages), benchmark::Counter::kIsRate);
    state.counters["chars/s"] =
        benchmark::Counter(double(benchjob::g_pages) * kLines * kColumns, benchmark::Counter::kIsRate);
}

}  // namespace

// Jobs of 0 pages (the power-up alone) and of 10 pages.
BENCHMARK_CAPTURE(BM_LabelPages, stick, false)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LabelPages, arc, true)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);

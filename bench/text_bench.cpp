// Dense text pages through the whole interpreter: PCL bytes to band images ready for hand-over
// (the plane assembled in memory; no file is written). Letter pages of 80 columns x 60 lines in
// Courier 12 point (10 pitch), and the same in a proportional face at 10 point; the Line Printer
// bitmap font beside them. Rates: pages and glyphs per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/arena.hpp"
#include "base/kcall.hpp"
#include "base/page_control.hpp"
#include "base/types.hpp"
#include "base/uev.hpp"
#include "fonts/cache_glyphs.hpp"
#include "host/kc_table.hpp"
#include "host/page_handover.hpp"
#include "host/startup.hpp"
#include "pcl/emu_entry.hpp"

namespace {

std::string g_job;
bool g_jobSent = false;
int g_pages = 0;
std::vector<U8> g_plane;

KcArg DataStream(KcArg buffer, KcArg size, KcArg, KcArg, KcArg) {
    if (g_jobSent) return 0;
    g_jobSent = true;
    const size_t n = std::min<size_t>(g_job.size(), size_t(size));
    std::memcpy(reinterpret_cast<void*>(buffer), g_job.data(), n);
    return KcArg(n);
}
KcArg Nothing(KcArg, KcArg, KcArg, KcArg, KcArg) { return 0; }
KcArg EndOfJob(KcArg callback, KcArg argument, KcArg, KcArg, KcArg) {
    if (callback) reinterpret_cast<void (*)(void*)>(callback)(reinterpret_cast<void*>(argument));
    return 0;
}
// The page's bands go into one plane in memory, as the hand-over copies them.
KcArg CheckIn(KcArg pcb, KcArg, KcArg, KcArg, KcArg) {
    ++ulCheckInCount;
    ++g_pages;
    void* block = reinterpret_cast<void*>(pcb);
    const TY_PMEM* mem = pcb_PMemOf(block);
    g_plane.resize(size_t(mem->bandWidth / 8) * mem->bandHeight * mem->bandCount);
    U8* planes[kPlaneCount] = {nullptr, nullptr, nullptr, g_plane.data()};
    RenderPage(block, planes);
    return 0;
}

// The real table with the host's side replaced: job data from memory, pages into memory.
const KcGroup* Table() {
    static std::array<std::array<KcFn, 32>, kKcGroupCount> slots{};
    static std::array<KcGroup, kKcGroupCount> groups{};
    for (int g = 0; g < kKcGroupCount; ++g) {
        for (int s = 0; s < KcGroupSize(g); ++s) slots[g][s] = apfnRip_IF_KcCalls[g] ? apfnRip_IF_KcCalls[g][s] : nullptr;
        groups[g] = KcGroupSize(g) ? slots[g].data() : nullptr;
    }
    slots[kKcCommon][int(KcCommon::GetDataStream)] = DataStream;
    slots[kKcCommon][int(KcCommon::ProcessLastData)] = Nothing;
    slots[kKcCommon][int(KcCommon::PageCheckIn)] = CheckIn;
    slots[kKcCommon][int(KcCommon::NotifyNormalExit)] = EndOfJob;
    return groups.data();
}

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

void RunJob(const KcGroup* table, const std::string& job, DefaultFont font) {
    g_job = job;
    g_jobSent = false;
    static U8 record[kUevSize];
    std::memset(record, 0, sizeof record);
    record[kUevFormLines] = 66;
    record[kUevTypeface] = font.typeface;
    Put_U16(record + kUevPitch, 1000);
    Put_U16(record + kUevPointSize, font.quarterPoints);
    std::freopen("/dev/null", "w", stderr);
    PCL5E_Entry(table, record, kModeNormal);
}

void BM_TextPages(benchmark::State& state, DefaultFont font) {
    std::snprintf(uba_font_file, sizeof uba_font_file, "%s", PCL5E_BUILD_DIR "/pcl5e.rom");
    const KcGroup* table = Table();
    const std::string job = TextPages(int(state.range(0)));
    g_pages = 0;
    cache_Counters = {};
    for (auto _ : state) RunJob(table, job, font);
    state.counters["pages/s"] = benchmark::Counter(double(g_pages), benchmark::Counter::kIsRate);
    state.counters["glyphs/s"] = benchmark::Counter(double(g_pages) * 80 * 60, benchmark::Counter::kIsRate);
    state.counters["cache hits"] = double(cache_Counters.hits);
    state.counters["cache inserts"] = double(cache_Counters.inserts);
}

}  // namespace

// Courier 12 point 10 pitch (the default font), CG Times 10 point, the Line Printer.
// Jobs of 0 pages (the power-up alone) and of 20 pages.
BENCHMARK_CAPTURE(BM_TextPages, courier12, DefaultFont{0, 48})->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextPages, times10, DefaultFont{13, 40})->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextPages, lineprinter, DefaultFont{74, 48})->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond);

// HP-GL/2 labels in the stick font through the whole interpreter: PCL bytes to band images ready
// for hand-over (no file is written). Letter pages of 45 label lines of 70 characters in the
// default label font (11.5 points, 9.0553 characters per inch), and the same in the arc font.
// Rates: pages and characters per second.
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

void RunJob(const KcGroup* table, const std::string& job) {
    g_job = job;
    g_jobSent = false;
    static U8 record[kUevSize];
    std::memset(record, 0, sizeof record);
    record[kUevFormLines] = 66;
    Put_U16(record + kUevPitch, 1000);
    Put_U16(record + kUevPointSize, 48);
    std::freopen("/dev/null", "w", stderr);
    PCL5E_Entry(table, record, kModeNormal);
}

void BM_LabelPages(benchmark::State& state, bool arc) {
    std::snprintf(uba_font_file, sizeof uba_font_file, "%s", PCL5E_BUILD_DIR "/pcl5e.rom");
    const KcGroup* table = Table();
    const std::string job = LabelPages(int(state.range(0)), arc);
    g_pages = 0;
    for (auto _ : state) RunJob(table, job);
    state.counters["pages/s"] = benchmark::Counter(double(g_pages), benchmark::Counter::kIsRate);
    state.counters["chars/s"] =
        benchmark::Counter(double(g_pages) * kLines * kColumns, benchmark::Counter::kIsRate);
}

}  // namespace

// Jobs of 0 pages (the power-up alone) and of 10 pages.
BENCHMARK_CAPTURE(BM_LabelPages, stick, false)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LabelPages, arc, true)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);

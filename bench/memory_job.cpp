/*
 * Runs PCL jobs held in memory through the interpreter and renders each page it checks in into one
 * reused plane, counting pages on the way. MemoryJobTable copies the real call table and swaps in
 * callbacks; RunMemoryJob stores the job in file-level state and enters the interpreter, which
 * comes back through those callbacks for data, pages and the job's end. That state is shared, so
 * jobs run one after another, and a caller clears g_pages before its loop and checks it
 * afterwards.
 */
#include "memory_job.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/job_entry.hpp"
#include "base/page_control.hpp"
#include "base/uev.hpp"
#include "host/kc_table.hpp"
#include "host/page_handover.hpp"
#include "host/startup.hpp"
#include "pcl/job/emu_entry.hpp"
#include "support/page_digest.hpp"

namespace benchjob {

int g_pages = 0;

namespace {

std::string g_job;
bool g_jobSent = false;
std::vector<U8> g_plane;

// The whole job goes out in one call and later calls return 0 until RunMemoryJob clears g_jobSent.
// No offset is kept, so a job has to fit into `size` bytes.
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
    ++KcTable.ulCheckInCount;
    ++g_pages;
    void* block = reinterpret_cast<void*>(pcb);
    const TY_PMEM* mem = pcb_PMemOf(block);
    // Eight pixels a byte: 50 bands of 4928 x 128 pixels would take 616 * 128 * 50 = 3,942,400
    // bytes.
    g_plane.resize(size_t(mem->bandWidth / 8) * mem->bandHeight * mem->bandCount);
    U8* planes[kPlaneCount] = {nullptr, nullptr, nullptr, g_plane.data()};
    RenderPage(block, planes);
    // The plane's rows are whole bytes: it is the canonical form of a page digest as it stands.
    if (testsupport::PageDigestsOn())
        testsupport::RecordPageDigest("bench-checkin", int(mem->bandWidth), int(mem->bandHeight * mem->bandCount),
                                      testsupport::Fnv1a(g_plane.data(), g_plane.size()));
    return 0;
}

}  // namespace

void UseBuildFontRom() {
    std::snprintf(Startup.uba_font_file, sizeof Startup.uba_font_file, "%s", PCL5E_BUILD_DIR "/pcl5e.rom");
}

// The real table with the host's side replaced: job data from memory, pages into memory.
const KcGroup* MemoryJobTable() {
    // Static, because the returned table points into these arrays after the call has ended. A
    // group may have at most 32 entries.
    static std::array<std::array<KcFn, 32>, kKcGroupCount> slots{};
    static std::array<KcGroup, kKcGroupCount> groups{};
    for (int g = 0; g < kKcGroupCount; ++g) {
        for (int s = 0; s < KcGroupSize(g); ++s) slots[g][s] = apfnRip_IF_KcCalls[g] ? apfnRip_IF_KcCalls[g][s] : nullptr;
        groups[g] = KcGroupSize(g) ? slots[g].data() : nullptr;
    }
    // The replacements follow the copy loop, which would otherwise overwrite them.
    slots[kKcCommon][int(KcCommon::GetDataStream)] = DataStream;
    slots[kKcCommon][int(KcCommon::ProcessLastData)] = Nothing;
    slots[kKcCommon][int(KcCommon::PageCheckIn)] = CheckIn;
    slots[kKcCommon][int(KcCommon::NotifyNormalExit)] = EndOfJob;
    return groups.data();
}

void RunMemoryJob(const KcGroup* table, const std::string& job, U8 typeface, U16 quarterPoints) {
    g_job = job;
    g_jobSent = false;
    static U8 record[kUevSize];
    std::memset(record, 0, sizeof record);
    record[kUevFormLines] = 66;
    record[kUevTypeface] = typeface;
    // Pitch is in hundredths of a character per inch (1000 is 10 pitch), size in quarter points
    // (48 is 12 points).
    Put_U16(record + kUevPitch, 1000);
    Put_U16(record + kUevPointSize, quarterPoints);
    std::freopen("/dev/null", "w", stderr);
    PCL5E_Entry(table, record, kModeNormal);
}

void CheckPagesPrinted(benchmark::State& state, int pagesPerJob) {
    const long long expected = (long long)pagesPerJob * (long long)state.iterations();
    if (g_pages == expected) return;
    const std::string what =
        "the jobs printed " + std::to_string(g_pages) + " pages of " + std::to_string(expected);
    state.SkipWithError(what.c_str());
}

}  // namespace benchjob

// Benchmarks are not tests: scripts/page_digests.sh runs each benchmark alone and names its lines.
std::string testsupport::DigestOwner() { return "none"; }

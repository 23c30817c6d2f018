/*
 * Runs a job's bytes through PCL5E_Entry and returns the rendered pages. Run puts the bytes in
 * g_feed and calls the entry; DataStream hands them over, and CheckIn renders each page into a new
 * plane that Run collects at the end. The replaced kernel calls share that one global, so runs
 * must not overlap.
 */
#include "support/entry_job.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/job_entry.hpp"
#include "base/kcall.hpp"
#include "base/page_control.hpp"
#include "base/uev.hpp"
#include "host/page_handover.hpp"
#include "host/rip_bridge.hpp"
#include "host/startup.hpp"
#include "pcl/job/emu_entry.hpp"

namespace testsupport {
namespace {

struct Feed {
    const std::string* bytes = nullptr;
    bool cancelled = false;
    bool sent = false;
    std::vector<std::vector<U8>> pages;
};
Feed g_feed;

KcArg DataStream(KcArg buffer, KcArg size, KcArg, KcArg, KcArg) {
    // Later requests get the end or cancel code, so even a cancelled job delivers its bytes first.
    if (g_feed.sent) return g_feed.cancelled ? kRipDataCancel : kRipDataEnd;
    g_feed.sent = true;
    // One request has to take the whole job: bytes beyond the size asked for are not offered
    // again.
    const size_t n = std::min<size_t>(g_feed.bytes->size(), size_t(size));
    std::memcpy(reinterpret_cast<void*>(buffer), g_feed.bytes->data(), n);
    return KcArg(n);
}
KcArg Nothing(KcArg, KcArg, KcArg, KcArg, KcArg) { return 0; }
KcArg EndOfJob(KcArg callback, KcArg argument, KcArg, KcArg, KcArg) {
    if (callback) reinterpret_cast<void (*)(void*)>(callback)(reinterpret_cast<void*>(argument));
    return 0;
}
KcArg CheckIn(KcArg pcb, KcArg, KcArg, KcArg, KcArg) {
    void* block = reinterpret_cast<void*>(pcb);
    const TY_PMEM* mem = pcb_PMemOf(block);
    std::vector<U8>& plane =
        g_feed.pages.emplace_back(size_t(mem->bandWidth / 8) * mem->bandHeight * mem->bandCount);
    U8* planes[kPlaneCount] = {nullptr, nullptr, nullptr, plane.data()};
    RenderPage(block, planes);
    return 0;
}

constexpr U8 kCustomPaper = 21;

}  // namespace

EntryJobs::EntryJobs() {
    std::snprintf(Startup.uba_font_file, sizeof Startup.uba_font_file, "%s", PCL5E_BUILD_DIR "/pcl5e.rom");
    kc_.Override(KcCommon::GetDataStream, DataStream)
        .Override(KcCommon::ProcessLastData, Nothing)
        .Override(KcCommon::PageCheckIn, CheckIn)
        .Override(KcCommon::NotifyNormalExit, EndOfJob);
}

std::vector<std::vector<U8>> EntryJobs::Run(const std::string& bytes, bool cancelled) {
    g_feed = {};
    // Points at the caller's string instead of copying it, so the feed is cleared again before Run
    // returns.
    g_feed.bytes = &bytes;
    g_feed.cancelled = cancelled;
    U8 record[kUevSize] = {};
    record[kUevPaperSize] = kCustomPaper;
    Put_U16(record + kUevCustomShortEdge, 64);
    Put_U16(record + kUevCustomLongEdge, 64);
    record[kUevFormLines] = 60;
    Put_U16(record + kUevPitch, 1000);
    Put_U16(record + kUevPointSize, 48);
    PCL5E_Entry(kc_.Table(), record, kModeNormal);
    // Taken out before the reset below, which would drop them.
    std::vector<std::vector<U8>> pages = std::move(g_feed.pages);
    g_feed = {};
    return pages;
}

}  // namespace testsupport

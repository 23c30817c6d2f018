/*
 * Scripts the host's side of the kernel calls: the handlers log what the interpreter asks for and
 * answer from members that the test sets. They read those members at call time, so a test can
 * change an answer after construction. The double is filled here but not installed.
 */
#include "support/kc_script.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/arena.hpp"

KcScript::KcScript() {
    double_.Override(KcCommon::GetDataStream, [this](KcArg buffer, KcArg size, KcArg, KcArg, KcArg) {
        return DataRequest(reinterpret_cast<U8*>(buffer), size);
    });
    double_.Override(KcCommon::ProcessLastData, [this](KcArg count, KcArg, KcArg, KcArg, KcArg) {
        rewinds.push_back(count);
        return KcArg(0);
    });
    double_.Override(KcCommon::PageCheckIn, [this](KcArg, KcArg, KcArg, KcArg, KcArg) {
        // Counted before the hook runs, so the hook sees a total that includes this page.
        ++pagesCheckedIn;
        if (onPageCheckIn) onPageCheckIn();
        return KcArg(0);
    });
    double_.Override(KcCommon::AllocBlock, [this](KcArg units, KcArg, KcArg, KcArg, KcArg) {
        ++blockRequests;
        // The request counts arena units; the answer is a host pointer, not an arena address.
        const U32 bytes = U32(units) * kArenaUnit;
        return reinterpret_cast<KcArg>(ar_Ptr(ar_Alloc(bytes), bytes));
    });
    double_.Override(KcCommon::NotifyNormalExit,
                     [this](KcArg callback, KcArg argument, KcArg reason, KcArg, KcArg) {
                         // The exit callback runs before the reason is logged, and a null one is
                         // skipped.
                         if (callback)
                             reinterpret_cast<void (*)(void*)>(callback)(reinterpret_cast<void*>(argument));
                         endReasons.push_back(reason);
                         return KcArg(0);
                     });
    double_.Override(KcSysInfoBootTime::InstalledFontAddress,
                     [this](KcArg, KcArg, KcArg, KcArg, KcArg) { return reinterpret_cast<KcArg>(fontRom); });
    double_.Override(KcSysInfoRunTime::InstalledPaperInfo,
                     [this](KcArg paper, KcArg source, KcArg type, KcArg, KcArg) {
                         feedQueries.push_back({paper, source, type});
                         if (onFeedQuery) onFeedQuery();
                         return feedOrientation;
                     });
    double_.Override(KcSysInfoRunTime::GetDefaultPaperSize,
                     [this](KcArg, KcArg, KcArg, KcArg, KcArg) { return defaultPaper; });
    double_.Override(KcNewFs::FMUSupport, [this](KcArg, KcArg, KcArg, KcArg, KcArg) { return fmuSupport; });
}

KcArg KcScript::DataRequest(U8* buffer, KcArg size) {
    ++dataRequests;
    // The hook runs before the queue is looked at, so it can still add the reply to this very
    // request.
    if (beforeDataReply) beforeDataReply();
    if (replies.empty()) return 0;
    Reply reply = std::move(replies.front());
    replies.pop_front();
    // A number is returned as the call's status and leaves the buffer untouched.
    if (const KcArg* status = std::get_if<KcArg>(&reply)) return *status;
    const std::string& bytes = std::get<std::string>(reply);
    // Text beyond the buffer is dropped, not kept for the next request: 10 bytes into a size of 4
    // deliver 4 and lose 6.
    const size_t n = std::min<size_t>(bytes.size(), size_t(size));
    std::memcpy(buffer, bytes.data(), n);
    return KcArg(n);
}

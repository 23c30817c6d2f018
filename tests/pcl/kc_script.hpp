// A scripted kernel-call table for unit tests of the PCL core: data requests are answered from a
// queue of byte strings and statuses, block memory comes from the job arena, and the calls that
// end a job (rewind, end of job) are recorded. Point pfaOsCall (or PCL5E_Entry) at KcScript::Table().
#pragma once
#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "host/arena.hpp"
#include "host/kc_table.hpp"
#include "pcl/pending_modules.hpp"

class KcScript {
public:
    // One reply to a data request: bytes, or a status (0 end of data, -1 .. -6, ...).
    using Reply = std::variant<std::string, KcArg>;

    std::deque<Reply> replies;              // an empty queue answers 0 (end of data)
    std::vector<KcArg> rewinds;             // counts given to Common 1 ("ripRewindData")
    std::vector<KcArg> endReasons;          // reasons given to Common 6 ("ripEndOfJob")
    std::vector<std::array<KcArg, 3>> feedQueries;   // paper, source, type of each feed query
    int dataRequests = 0;
    int blockRequests = 0;
    KcArg feedOrientation = 0;
    KcArg defaultPaper = 2;
    KcArg fmuSupport = 0;
    const U8* fontRom = nullptr;
    U32 memoryRecord[4] = {0, 0, 0, 0xFFFF0000};
    std::function<void()> beforeDataReply;  // runs inside each data request

    KcScript() { current = this; }
    ~KcScript() { current = nullptr; }

    // The table; its slots answer from the script alive at the time (Rip_Dummy when none is).
    static const KcGroup* Table();

    static inline KcScript* current = nullptr;

    KcArg Call(int group, int slot, KcArg a, KcArg b, KcArg c) {
        switch (group * 100 + slot) {
            case kKcCommon * 100 + 0: return DataRequest(reinterpret_cast<U8*>(a), b);
            case kKcCommon * 100 + 1: rewinds.push_back(a); return 0;
            case kKcCommon * 100 + 2: pending_Record("Rip_PageCheckIn"); return 0;   // a page printed
            case kKcCommon * 100 + 3: {
                ++blockRequests;
                const U32 bytes = U32(a) * kArenaUnit;
                return reinterpret_cast<KcArg>(ar_Ptr(ar_Alloc(bytes), bytes));
            }
            case kKcCommon * 100 + 4:
                ar_Free(ar_Addr(reinterpret_cast<void*>(a)), U32(b) * kArenaUnit);
                return 0;
            case kKcCommon * 100 + 6:
                if (a) reinterpret_cast<void (*)(void*)>(a)(reinterpret_cast<void*>(b));
                endReasons.push_back(c);
                return 0;
            case kKcSysInfoBootTime * 100 + 0: return reinterpret_cast<KcArg>(memoryRecord);
            case kKcSysInfoBootTime * 100 + 2: return reinterpret_cast<KcArg>(fontRom);
            case kKcSysInfoRunTime * 100 + 2:
                feedQueries.push_back({a, b, c});
                return feedOrientation;
            case kKcSysInfoRunTime * 100 + 14: return defaultPaper;
            case kKcMiscel * 100 + 18: return 140;
            case kKcNewFs * 100 + 0: return fmuSupport;
            default: return a;
        }
    }

private:
    KcArg DataRequest(U8* buffer, KcArg size) {
        ++dataRequests;
        if (beforeDataReply) beforeDataReply();
        if (replies.empty()) return 0;
        Reply reply = std::move(replies.front());
        replies.pop_front();
        if (const KcArg* status = std::get_if<KcArg>(&reply)) return *status;
        const std::string& bytes = std::get<std::string>(reply);
        const size_t n = std::min<size_t>(bytes.size(), size_t(size));
        std::memcpy(buffer, bytes.data(), n);
        return KcArg(n);
    }
};

namespace kc_script_detail {

template <int G, int S>
KcArg Slot(KcArg a, KcArg b, KcArg c, KcArg, KcArg) {
    return KcScript::current ? KcScript::current->Call(G, S, a, b, c) : a;
}
template <int G, size_t... S>
constexpr std::array<KcFn, sizeof...(S)> Group(std::index_sequence<S...>) {
    return {&Slot<G, int(S)>...};
}
template <int G, size_t N>
inline constexpr std::array<KcFn, N> kGroup = Group<G>(std::make_index_sequence<N>());

inline constexpr std::array<KcGroup, kKcGroupCount> kTable = {
    kGroup<kKcCommon, 12>.data(), kGroup<kKcSysInfoBootTime, 7>.data(), kGroup<kKcSysInfoRunTime, 15>.data(),
    kGroup<kKcImT, 5>.data(),     kGroup<kKcModelConfig, 6>.data(),     kGroup<kKcLUT, 3>.data(),
    kGroup<kKcMiscel, 19>.data(), kGroup<kKcPerm, 4>.data(),            kGroup<kKcPermFlash, 8>.data(),
    kGroup<kKcDebug, 6>.data(),   nullptr,                              kGroup<kKcNewFs, 26>.data(),
    nullptr,
};

}  // namespace kc_script_detail

inline const KcGroup* KcScript::Table() { return kc_script_detail::kTable.data(); }

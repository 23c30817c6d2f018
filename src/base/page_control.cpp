/*
 * Lets 32-bit page records refer to native pointers, and follows the arena addresses in a page
 * control block. Callbacks and kernel-call tables share one list, where a handle is the entry's
 * position plus one. Entries are not removed, so a handle stays valid while the process runs. Null
 * becomes handle 0, which resolves to null again.
 */
#include "base/page_control.hpp"

#include <memory>
#include <vector>

#include "base/arena.hpp"

namespace {

enum HandleKind : U32 { kBandRelease, kPageRelease, kKcTable };
struct HandleEntry {
    HandleKind kind;
    const void* data;
    TY_BAND_RELEASE band;
    TY_PAGE_RELEASE page;
};
std::vector<HandleEntry>& Handles() {
    static std::vector<HandleEntry> handles;
    return handles;
}

// The same pointer registered again gets its earlier handle, so the list does not grow with every
// page.
template <class Match>
U32 FindOrAdd(const HandleEntry& entry, Match match) {
    auto& handles = Handles();
    for (size_t i = 0; i < handles.size(); ++i)
        if (handles[i].kind == entry.kind && match(handles[i])) return U32(i + 1);
    handles.push_back(entry);
    return U32(handles.size());
}

const HandleEntry* Lookup(U32 handle, HandleKind kind) {
    const auto& handles = Handles();
    // Zero is tested before handle - 1 could wrap. If entry 2 is a page release, asking for handle
    // 2 as a band release gives null.
    if (handle == 0 || handle > handles.size() || handles[handle - 1].kind != kind) return nullptr;
    // Points into the vector, which a later push_back may move; callers copy the field out at
    // once.
    return &handles[handle - 1];
}

}  // namespace

U32 pcb_HandleOfBandRelease(TY_BAND_RELEASE fn) {
    if (!fn) return 0;
    return FindOrAdd({kBandRelease, nullptr, fn, nullptr},
                     [fn](const HandleEntry& e) { return e.band == fn; });
}
U32 pcb_HandleOfPageRelease(TY_PAGE_RELEASE fn) {
    if (!fn) return 0;
    return FindOrAdd({kPageRelease, nullptr, nullptr, fn},
                     [fn](const HandleEntry& e) { return e.page == fn; });
}
U32 pcb_HandleOfKcTable(const KcGroup* table) {
    if (!table) return 0;
    return FindOrAdd({kKcTable, table, nullptr, nullptr},
                     [table](const HandleEntry& e) { return e.data == table; });
}
TY_BAND_RELEASE pcb_BandReleaseOf(U32 handle) {
    const HandleEntry* e = Lookup(handle, kBandRelease);
    return e ? e->band : nullptr;
}
TY_PAGE_RELEASE pcb_PageReleaseOf(U32 handle) {
    const HandleEntry* e = Lookup(handle, kPageRelease);
    return e ? e->page : nullptr;
}
const KcGroup* pcb_KcTableOf(U32 handle) {
    const HandleEntry* e = Lookup(handle, kKcTable);
    return e ? static_cast<const KcGroup*>(e->data) : nullptr;
}

TY_PINFO* pcb_PInfoOf(const void* pageControlBlock) {
    if (!pageControlBlock) return nullptr;
    return ar_Ptr<TY_PINFO>(static_cast<const TY_PCB*>(pageControlBlock)->pinfo);
}

TY_PMEM* pcb_PMemOf(const void* pageControlBlock) {
    if (!pageControlBlock) return nullptr;
    return ar_Ptr<TY_PMEM>(static_cast<const TY_PCB*>(pageControlBlock)->pmem);
}

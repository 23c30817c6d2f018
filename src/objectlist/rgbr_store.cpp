// The object store of object-list pages.
#include "objectlist/rgbr_store.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "base/hooks.hpp"
#include "base/rq_alloc.hpp"
#include "base/trace.hpp"
#include "base/uev.hpp"

namespace {

constexpr U32 kChunkLinkBytes = 4;
constexpr U32 kChunkEndMarkBytes = 1;  // a 0 byte after a chunk's last record
constexpr int kRecordAttempts = 4;     // a record is stored again after each page eject it meets

template <class T>
T* At(U32 address) {
    return ar_Ptr<T>(address);
}

BandBlockList* NewList() {
    const U32 address = RGBR_MAlloc(sizeof(BandBlockList));
    if (!address) return nullptr;
    auto* list = At<BandBlockList>(address);
    std::memset(static_cast<void*>(list), 0, sizeof *list);
    list->entryBytes = kBandListEntryBytes;
    list->blockBytes = kBandListBlockBytes;
    return list;
}

void FreeStruct(void* memory) {
    if (memory) RGBR_MFree(ar_Addr(memory));
}

// Memory was taken while a page eject could happen: is the store the builders hold still the one
// the caller started with?
bool SamePage(U32 epoch) { return epoch == RgbrStore.gul_objectlist_epoch; }

void ReportDropped(const char* what) { std::fprintf(stderr, "PCL5e : no memory for %s: a mark is dropped\n", what); }

}  // namespace

U32 RGBR_MAlloc(U32 size) { return ar_Addr(MAlloc(size)); }

void RGBR_MFree(U32 address) { MFree(ar_Ptr(address)); }

void RGBR_ResetJobState() {
    RgbrStore.g_generation = ar_Generation();
    RgbrStore.pulaObjectListByVBand = nullptr;
    RgbrStore.gpst_band_render_list = RgbrStore.gpst_memory_free_list = nullptr;
    RgbrStore.gpub_render_objectlist = nullptr;
    RgbrStore.gpub_render_band_render_list = RgbrStore.gpub_render_memory_free_list = nullptr;
    RgbrStore.gul_maxband = 0;
}

void RGB_Page_Initial() { Objectlist_PageInit(kObjectListBands); }

ObjectListHead* Objectlist_PageInit(U32) {
    if (RgbrStore.g_generation != ar_Generation()) RGBR_ResetJobState();
    RgbrStore.gpub_render_band_render_list = nullptr;
    RgbrStore.gpub_render_memory_free_list = nullptr;
    // A store the builders still hold (a page eject that rendered nothing) is kept.
    if (RgbrStore.pulaObjectListByVBand && RgbrStore.gpst_band_render_list && RgbrStore.gpst_memory_free_list)
        return RgbrStore.pulaObjectListByVBand;
    ++RgbrStore.gul_objectlist_epoch;
    if (!RgbrStore.gpst_band_render_list) RgbrStore.gpst_band_render_list = NewList();
    if (!RgbrStore.gpst_memory_free_list) RgbrStore.gpst_memory_free_list = NewList();
    if (!RgbrStore.pulaObjectListByVBand) {
        if (const U32 address = RGBR_MAlloc(sizeof(ObjectListHead))) {
            RgbrStore.pulaObjectListByVBand = At<ObjectListHead>(address);
            *RgbrStore.pulaObjectListByVBand = {};
        }
    }
    if (!RgbrStore.pulaObjectListByVBand || !RgbrStore.gpst_band_render_list ||
        !RgbrStore.gpst_memory_free_list)
        std::fputs("PCL5e : no memory for the object list of a page: its marks are dropped\n", stderr);
    return RgbrStore.pulaObjectListByVBand;
}

U32 Malloc_ObjectList_Head(U32 n) {
    ObjectListHead* head = RgbrStore.pulaObjectListByVBand;
    if (!head || n == 0 || n + kChunkEndMarkBytes + kChunkLinkBytes > kObjectChunkBytes) return 0;
    const bool fits = head->chunkCount != 0 && kObjectChunkBytes - head->used >= n + kChunkEndMarkBytes + kChunkLinkBytes;
    if (fits) {
        const U32 address = head->currentChunk + head->used;
        head->used += n;
        return address;
    }
    // A new chunk. Its request may eject the page: the chunk then goes to the store in place after.
    const U32 chunk = RGBR_MAlloc(kObjectChunkBytes);
    if (!chunk) return 0;
    head = RgbrStore.pulaObjectListByVBand;
    if (!head) {
        RGBR_MFree(chunk);
        return 0;
    }
    if (head->chunkCount != 0 && kObjectChunkBytes - head->used >= n + kChunkEndMarkBytes + kChunkLinkBytes) {
        RGBR_MFree(chunk);  // the store in place has room after all
        return Malloc_ObjectList_Head(n);
    }
    Put_U32(ar_Ptr(chunk + kObjectChunkBytes - kChunkLinkBytes, kChunkLinkBytes), 0);
    if (head->chunkCount == 0) {
        head->firstChunk = chunk;
    } else {
        *ar_Ptr(head->currentChunk + head->used) = 0;  // the end of the old chunk's records
        Put_U32(ar_Ptr(head->currentChunk + kObjectChunkBytes - kChunkLinkBytes, kChunkLinkBytes), chunk);
    }
    head->currentChunk = chunk;
    ++head->chunkCount;
    head->used = n;
    return chunk;
}

U32 PutObjectList(U32, const void* record, U32 size) {
    const U32 n = size & 0xFF;
    const U32 address = Malloc_ObjectList_Head(n);
    if (address) std::memcpy(ar_Ptr(address, n), record, n);
    return address;
}

ObjectListResult add_block_list(BandBlockList* list, U32 band, U32 value) {
    if (!list) return kObjListFailed;
    if (band >= kObjectListBands) return kObjListStored;  // beyond the last band: not listed
    const U32 entry = list->entryBytes, blockBytes = list->blockBytes;
    if (list->head[band] == 0 || list->fill[band] + entry >= blockBytes) {
        const U32 epoch = RgbrStore.gul_objectlist_epoch;
        const U32 block = RGBR_MAlloc(blockBytes);
        if (!SamePage(epoch)) {
            RGBR_MFree(block);  // `list` went with the ejected page
            return kObjListNewPage;
        }
        if (!block) return kObjListFailed;
        std::memset(ar_Ptr(block, blockBytes), 0, blockBytes);
        if (list->head[band] == 0)
            list->head[band] = block;
        else
            Put_U32(ar_Ptr(list->tail[band] + list->fill[band], 4), block);
        list->tail[band] = block;
        list->fill[band] = 0;
    }
    Put_U32(ar_Ptr(list->tail[band] + list->fill[band], 4), value);
    list->fill[band] += entry;
    return kObjListStored;
}

ObjectListResult Add_list_single_param(BandBlockList* list, U32 band, U32 value) {
    return add_block_list(list, band, value);
}

ObjectListResult Add_list_double_param(BandBlockList* list, U32 band, U32 first, U32 second) {
    const ObjectListResult r = add_block_list(list, band, first);
    return r == kObjListStored ? add_block_list(list, band, second) : r;
}

ObjectListResult PutBandRenderList(U32 band, U32 object) {
    return Add_list_single_param(RgbrStore.gpst_band_render_list, band, object);
}

ObjectListResult PutMemoryFreeList(U32 band, U32 block, U32 size) {
    return Add_list_double_param(RgbrStore.gpst_memory_free_list, band, block, size);
}

ObjectListResult PutMemoryFreeList_at_render(BandBlockList* list, U32 band, U32 block, U32 size) {
    return Add_list_double_param(list, band, block, size);
}

U32 GetScanMemPool(const void* data, U32 size, U32 band) {
    for (int attempt = 0; attempt < kRecordAttempts; ++attempt) {
        const U32 copy = RGBR_MAlloc(size);
        if (!copy) return 0;
        std::memcpy(ar_Ptr(copy, size), data, size);
        const ObjectListResult r = PutMemoryFreeList(band, copy, size);
        if (r == kObjListStored) return copy;
        RGBR_MFree(copy);
        if (r == kObjListFailed) return 0;
    }
    return 0;
}

namespace {

// An owned block goes after the last band its object is listed in on the page in hand; at once
// when the object is listed in none.
bool RegisterOwned(U32 block, U32 bytes, S32 lastListed) {
    if (block == 0) return true;
    if (lastListed < 0) {
        RGBR_MFree(block);
        return true;
    }
    for (int attempt = 0; attempt < kRecordAttempts; ++attempt) {
        const ObjectListResult r = PutMemoryFreeList(U32(lastListed), block, bytes);
        if (r == kObjListStored) return true;
        if (r == kObjListFailed) break;
        // A new page: the object went with the old one, which is drawn; the block can go at once.
        RGBR_MFree(block);
        return true;
    }
    ReportDropped("a memory list");
    return false;
}

}  // namespace

bool RGBR_RecordObject(const ObjectRecord& record, U32 size, S32 firstBand, S32 lastBand, U32 freeBlock,
                       U32 freeBytes) {
    const S32 first = std::max<S32>(firstBand, 0), last = std::min<S32>(lastBand, S32(kObjectListBands) - 1);
    U32 address = 0;
    S32 lastListed = -1;  // on the page in hand
    int attempts = 0;
    for (S32 band = first; band <= last;) {
        if (address == 0) {
            address = PutObjectList(0, &record, size);
            if (!address) {
                ReportDropped("an object record");
                RegisterOwned(freeBlock, freeBytes, lastListed);
                return false;
            }
        }
        const ObjectListResult r = PutBandRenderList(U32(band), address);
        if (r == kObjListStored) {
            SbBandstore.sb__DataExist = 1;  // the page holds a mark: a memory shortage may eject it now
            lastListed = band++;
            continue;
        }
        if (r == kObjListFailed || ++attempts >= kRecordAttempts) {
            ReportDropped("a band list");
            RegisterOwned(freeBlock, freeBytes, lastListed);
            return false;
        }
        address = 0;  // the page was ejected: the rest of the object goes to the new page
        lastListed = -1;
    }
    return RegisterOwned(freeBlock, freeBytes, lastListed);
}

ObjectListHead* GetObjectListPointer() { return std::exchange(RgbrStore.pulaObjectListByVBand, nullptr); }
BandBlockList* GetRenderListPointer() { return std::exchange(RgbrStore.gpst_band_render_list, nullptr); }
BandBlockList* GetFreeListPointer() { return std::exchange(RgbrStore.gpst_memory_free_list, nullptr); }

void Free_from_band_list(U32 firstBlock, U32 entryBytes, U32 blockBytes) {
    RGBR_WalkBandList(firstBlock, entryBytes, blockBytes, [](U32) {});
}

void free_single_param(U32 firstBlock, U32 entryBytes, U32 blockBytes) {
    Free_from_band_list(firstBlock, entryBytes, blockBytes);
}

void free_double_param(U32 firstBlock, U32 entryBytes, U32 blockBytes) {
    U32 address = 0;
    bool haveAddress = false;
    RGBR_WalkBandList(firstBlock, entryBytes, blockBytes, [&](U32 word) {
        if (!haveAddress) {
            address = word;
            haveAddress = true;
            return;
        }
        haveAddress = false;
        RGBR_MFree(address);
    });
}

void Free_from_band_list_all(BandBlockList* renderList, BandBlockList* freeList, U32 count) {
    if (!renderList || !freeList) return;
    for (U32 b = 0; b < std::min(count, kObjectListBands); ++b) {
        Free_from_band_list(std::exchange(renderList->head[b], 0), renderList->entryBytes, renderList->blockBytes);
        free_double_param(std::exchange(freeList->head[b], 0), freeList->entryBytes, freeList->blockBytes);
    }
}

void Objectlist_FreeList(BandBlockList* renderList, BandBlockList* freeList) {
    RgbrStore.gpub_render_band_render_list = nullptr;
    RgbrStore.gpub_render_memory_free_list = nullptr;
    FreeStruct(renderList);
    FreeStruct(freeList);
}

void RGBR_OBJL_ReleaseObjectList(ObjectListHead* head) {
    RgbrStore.gpub_render_objectlist = nullptr;
    if (!head) return;
    U32 chunk = head->firstChunk;
    for (U32 i = 0; i < head->chunkCount && chunk != 0; ++i) {
        const U32 next = Get_U32(ar_Ptr(chunk + kObjectChunkBytes - kChunkLinkBytes, kChunkLinkBytes));
        RGBR_MFree(chunk);
        chunk = next;
    }
    *head = {};
    FreeStruct(head);
}

void ObjectList_Cancel() {
    ObjectListHead* head;
    BandBlockList *renderList, *freeList;
    if (RgbrStore.gpub_render_objectlist || RgbrStore.gpub_render_band_render_list ||
        RgbrStore.gpub_render_memory_free_list) {
        head = RgbrStore.gpub_render_objectlist;
        renderList = RgbrStore.gpub_render_band_render_list;
        freeList = RgbrStore.gpub_render_memory_free_list;
    } else {
        head = GetObjectListPointer();
        renderList = GetRenderListPointer();
        freeList = GetFreeListPointer();
    }
    // Every band's lists, also those of bands past the page's band count.
    Free_from_band_list_all(renderList, freeList, kObjectListBands);
    if (!freeList && renderList)
        for (U32& h : renderList->head) Free_from_band_list(std::exchange(h, 0), renderList->entryBytes, renderList->blockBytes);
    if (!renderList && freeList)
        for (U32& h : freeList->head) free_double_param(std::exchange(h, 0), freeList->entryBytes, freeList->blockBytes);
    Objectlist_FreeList(renderList, freeList);
    RGBR_OBJL_ReleaseObjectList(head);
}

void RGB_Job_Initial() { RgbrStore.ulaBasePattern_Pen = RgbrStore.ulaBasePattern_Brush = 0; }

U8* RGBR_GetRGBBandMemory_OnFlaform(U32 index, U8** slots, U32 size) {
    if (slots[index]) return slots[index];
    const U32 address = RGBR_MAlloc(size);
    if (!address) return nullptr;
    U8* memory = ar_Ptr(address, size);
    std::memset(memory, 0xFF, size);
    return slots[index] = memory;
}

void RGBR_ReleaseRGBBandMemory_OnFlaform(U32 index, U8** slots) {
    FreeStruct(slots[index]);
    slots[index] = nullptr;
}

namespace {

// kObjectListEject rank: a new store once the page is rendered (objectlist/rgbr_render).
constexpr S32 kRankNewStore = 200;

// Power-up: on the object-list path, the first page's object list, after the page eject's last
// paper, before the run pool.
void PowerUpObjectPage() {
    if (Uev_ObjectList()) TRACE_CALL(RGB_Page_Initial());
}
constexpr S32 kRankPowerUp = 4400;

// A fresh state names no arena's memory: generation 0 is no arena's, whatever arena is made or
// rewound after the restore.
void RGBR_FreshJobState() {
    RGBR_ResetJobState();
    RgbrStore.g_generation = 0;
}

}  // namespace

const ModuleHooks kHooks("rgbr_store", {
    FRESH_HOOK(RgbrStore),
    HOOK(kFresh, kFreshSetUp, RGBR_FreshJobState),
    HOOK(kObjectListEject, kRankNewStore, RGB_Page_Initial),
    HOOK(kPowerUp, kRankPowerUp, PowerUpObjectPage),
});

// The object store of object-list pages: one record per mark, copied into a chain of large
// chunks, and the page's two per-band lists (the objects to draw in each band, and the memory to
// free after each band). Everything lives in the job arena and goes with the page.
//
// Memory comes from block memory, whose request may eject the page being built when memory runs
// out: the page is then rendered and released, and a new store started, in the middle of an
// append. Every append therefore says whether it stored, found a new page (nothing stored; the
// caller stores its record again in the new page and goes on there), or failed.
#pragma once
#include "base/arena.hpp"
#include "base/types.hpp"
#include "contone/object_record.hpp"

inline constexpr U32 kObjectListBands = 255;  // bands 0 to 254
inline constexpr U32 kObjectChunkBytes = 262144;
inline constexpr U32 kBandListBlockBytes = 6400;
inline constexpr U32 kBandListEntryBytes = 4;

// The head of a page's store: a chain of chunks, records one after another from byte 0 of each,
// the next chunk's address in a chunk's last four bytes.
struct ObjectListHead {
    U32 firstChunk;
    U32 currentChunk;
    U16 chunkCount;
    U16 reserved;
    U32 used;  // bytes used in the current chunk
};
static_assert(sizeof(ObjectListHead) == 16);

// One list per band: blocks of 4-byte entries, the last word of a full block linking the next;
// a list ends at its first 0 entry.
struct BandBlockList {
    U32 head[kObjectListBands];
    U32 tail[kObjectListBands];
    U32 fill[kObjectListBands];  // byte offset in the tail block
    U32 entryBytes;              // 4
    U32 blockBytes;              // 6400
};
static_assert(sizeof(BandBlockList) == 3068);

// The store's memory: `MAlloc` and `MFree` at arena addresses (0 when there is no memory).
U32 RGBR_MAlloc(U32 size);
void RGBR_MFree(U32 address);

enum ObjectListResult : int {
    kObjListFailed = 0,  // no memory: nothing stored
    kObjListStored = 1,
    kObjListNewPage = 2,  // the page was ejected meanwhile: nothing stored, a new store is in place
};

// Power-up on the object-list path: the first page's store.
void RGB_Page_Initial();
// Starts the next page's store (the argument is not read); returns its head. A store that the
// builders still hold is kept.
ObjectListHead* Objectlist_PageInit(U32 argument);
// Copies size (72 or 68) bytes of the record into the current page's store; its address, or 0
// when there is no memory or no store.
U32 PutObjectList(U32 argument, const void* record, U32 size);
// n bytes in the current chunk of the current store; 0 when none can be had.
U32 Malloc_ObjectList_Head(U32 n);
// Appends the object's address to the band's render list.
ObjectListResult PutBandRenderList(U32 band, U32 object);
// Appends the pair (block, size) to the band's free list: the block goes after that band.
ObjectListResult PutMemoryFreeList(U32 band, U32 block, U32 size);
ObjectListResult PutMemoryFreeList_at_render(BandBlockList* list, U32 band, U32 block, U32 size);
// A copy of size bytes of data registered to be freed after the band; 0 when it cannot be made.
U32 GetScanMemPool(const void* data, U32 size, U32 band);
// One entry appended to a band's list (bands above 254 are ignored: reported as stored).
ObjectListResult add_block_list(BandBlockList* list, U32 band, U32 value);
ObjectListResult Add_list_single_param(BandBlockList* list, U32 band, U32 value);
ObjectListResult Add_list_double_param(BandBlockList* list, U32 band, U32 first, U32 second);

// Records a whole object: stores the record and lists it in bands first to last (bands outside 0
// to 254 are skipped; the page holds marks, `sb__DataExist`, once one is listed), then registers
// freeBlock (freeBytes long, 0 for none; the object owns it) to be freed after the last band it is
// listed in, or frees it at once when it is listed in none. When the page is ejected meanwhile,
// the rest of the object goes to the new page.
// Returns false, with a message, when memory ran out and the mark was dropped (in part).
bool RGBR_RecordObject(const ObjectRecord& record, U32 size, S32 firstBand, S32 lastBand, U32 freeBlock,
                       U32 freeBytes);

// The page leaves the builders: each returns its pointer and clears it.
ObjectListHead* GetObjectListPointer();
BandBlockList* GetRenderListPointer();
BandBlockList* GetFreeListPointer();

// Reads one band's list word by word: fn(word) for every entry until the first 0 entry; each list
// block is freed once its link has been read, the last one at the end.
// list block is freed once its link has been read, the last one at the end.
template <class Fn>
void RGBR_WalkBandList(U32 block, U32 entryBytes, U32 blockBytes, Fn fn) {
    if (entryBytes != kBandListEntryBytes || blockBytes < 2 * entryBytes || blockBytes % entryBytes) return;
    while (block != 0) {
        const U32* words = ar_Ptr<U32>(block, blockBytes);
        const U32 count = blockBytes / entryBytes;
        U32 next = 0;
        bool ended = false;
        for (U32 i = 0; i < count; ++i) {
            if (i == count - 1) {
                next = words[i];  // the link word
                break;
            }
            if (words[i] == 0) {
                ended = true;
                break;
            }
            fn(words[i]);
        }
        RGBR_MFree(block);
        block = ended ? 0 : next;
    }
}

// Walks of one band's list, freeing its blocks (and, for a free list, the registered blocks).
void Free_from_band_list(U32 firstBlock, U32 entryBytes, U32 blockBytes);
void free_single_param(U32 firstBlock, U32 entryBytes, U32 blockBytes);
void free_double_param(U32 firstBlock, U32 entryBytes, U32 blockBytes);
// Frees the lists of bands 0 to count - 1 of both lists and clears their heads; nothing when either
// is missing.
void Free_from_band_list_all(BandBlockList* renderList, BandBlockList* freeList, U32 count);
// Frees the two list headers (not their blocks).
void Objectlist_FreeList(BandBlockList* renderList, BandBlockList* freeList);
// Frees the chunks and the head.
void RGBR_OBJL_ReleaseObjectList(ObjectListHead* head);
// A cancelled job: everything of the page being rendered, or else of the page being built.
void ObjectList_Cancel();
// Forgets the store without freeing anything (a new arena).
void RGBR_ResetJobState();

struct RgbrStoreState {
    // The page being built (null while it is being rendered, or when its store could not be made).
    ObjectListHead* pulaObjectListByVBand = nullptr;
    BandBlockList* gpst_band_render_list = nullptr;
    BandBlockList* gpst_memory_free_list = nullptr;

    // The page being rendered (null when none).
    ObjectListHead* gpub_render_objectlist = nullptr;
    BandBlockList* gpub_render_band_render_list = nullptr;
    BandBlockList* gpub_render_memory_free_list = nullptr;
    U32 gul_maxband = 0;  // band count of the page being rendered

    // Counts the stores started: a builder that sees it change knows its page was ejected.
    U32 gul_objectlist_epoch = 0;

    // Offered without a caller in the system.
    U32 ulaBasePattern_Pen = 0;
    U32 ulaBasePattern_Brush = 0;

    // Module-private
    U32 g_generation = 0;  // the arena the store's pointers belong to
};
inline constinit RgbrStoreState RgbrStore;
void RGB_Job_Initial();
U8* RGBR_GetRGBBandMemory_OnFlaform(U32 index, U8** slots, U32 size);
void RGBR_ReleaseRGBBandMemory_OnFlaform(U32 index, U8** slots);


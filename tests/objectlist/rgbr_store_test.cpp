#include "objectlist/rgbr_store.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "base/arena.hpp"
#include "base/endcode.hpp"
#include "base/geometry.hpp"
#include "base/mcvar.hpp"
#include "contone/object_record.hpp"
#include "objectlist/rgbr_builders.hpp"
#include "support/object_page.hpp"

namespace {

using testsupport::ObjectPage;

// Bands whose render list holds something.
std::vector<U32> ListedBands() {
    std::vector<U32> bands;
    for (U32 b = 0; b < kObjectListBands; ++b)
        if (RgbrStore.gpst_band_render_list->head[b] != 0) bands.push_back(b);
    return bands;
}

TEST(ObjectStore, PagesReleaseToTheirStart) {
    ObjectPage page(64, 3);
    const size_t start = ar_InUse();
    EXPECT_EQ(RgbrStore.pulaObjectListByVBand->chunkCount, 0);
    page.Eject();  // no marks: only the store's head goes
    EXPECT_EQ(ar_InUse(), start);
    // Marks in the page's bands, and below its last band (listed in bands the page does not have).
    McVar.printableHeight = 0x7FFF;
    RGBR_ObjectCaller_Rectangle_objectlist(0, 100, 8, 300, 252, 0, 1, 1, 0, 0, 0);
    RGBR_ObjectCaller_Rectangle_objectlist(0, 5 * 128, 8, 300, 252, 0, 1, 1, 0, 0, 0);
    GetScanMemPool("runs", 4, 7);
    page.Eject();
    EXPECT_EQ(ar_InUse(), start);
    EXPECT_EQ(page.announced, 2u);
}

// No memory even after the page eject (the page holds no marks yet): the mark is dropped, the page
// still goes.
TEST(ObjectStore, NoMemoryDropsTheMark) {
    ObjectPage page(64, 2);
    const size_t start = ar_InUse();
    ar_SetLimit(ar_InUse() + 1000);
    RGBR_ObjectCaller_Rectangle_objectlist(0, 0, 8, 8, 252, 0, 1, 1, 0, 0, 0);
    EXPECT_EQ(RgbrStore.pulaObjectListByVBand->chunkCount, 0);
    ar_SetLimit(0);
    page.Eject();
    EXPECT_EQ(page.announced, 1u);
    ASSERT_EQ(page.handed.size(), 2u);
    EXPECT_EQ(page.handed[0].data, nullptr);
    EXPECT_EQ(ar_InUse(), start);
}

TEST(ObjectStore, BandRangeOfAnObject) {
    struct Case {
        S32 y, height;
        std::vector<U32> bands;
    };
    const Case kCases[] = {
        {0, 1, {0}},
        {127, 2, {0, 1}},
        {-10, 300, {0, 1, 2}},
        {-200, 300, {0}},  // reaching row 0 from above band -1
        {-200, 200, {}},   // wholly above the page
        {-1, 1, {}},
        {254 * 128 - 10, 40, {253, 254}},  // nothing beyond band 254
        {32767, 10, {}},
    };
    for (const Case& c : kCases) {
        ObjectPage page(64, 3);
        McVar.printableHeight = 0x7FFF;
        RGBR_ObjectCaller_Rectangle_objectlist(0, c.y, 8, c.height, 252, 0, 1, 1, 0, 0, 0);
        EXPECT_EQ(ListedBands(), c.bands) << c.y << " " << c.height;
    }
}

TEST(ObjectStore, RectangleCutToThePrintablePage) {
    struct Case {
        S32 x, y, width, height;
        bool recorded;
        U16 cutWidth, cutHeight;
    };
    const Case kCases[] = {
        {0, 0, 10, 10, true, 10, 10},   {60, 0, 10, 10, true, 4, 10},    {0, 380, 10, 10, true, 10, 4},
        {65, 0, 10, 10, false, 0, 0},   {0, -20, 10, 19, false, 0, 0},   {0, 0, 0, 10, false, 0, 0},
        {-5, -5, 10, 10, true, 10, 10},  // cut at the top and left when it is drawn
    };
    for (const Case& c : kCases) {
        ObjectPage page(64, 3);
        McVar.printableHeight = 384;
        RGBR_ObjectCaller_Rectangle_objectlist(c.x, c.y, c.width, c.height, 252, 0, 1, 1, 0, 0, 0);
        ASSERT_EQ(RgbrStore.pulaObjectListByVBand->chunkCount, c.recorded ? 1 : 0) << c.x << "," << c.y;
        if (!c.recorded) continue;
        const auto* r = ar_Ptr<ObjectRecord>(RgbrStore.pulaObjectListByVBand->firstChunk);
        EXPECT_EQ(r->type, kObjectRect);
        EXPECT_EQ(r->tag, kTagFill);
        EXPECT_EQ(r->rop, 0xF0);  // 252 with a black source: the pattern
        EXPECT_EQ(r->width, c.cutWidth);
        EXPECT_EQ(r->height, c.cutHeight);
        EXPECT_EQ(r->currentRow, c.y);
        EXPECT_EQ(r->destinationBytesPerRow, 128);
        EXPECT_EQ(r->bandHeight, 128);
    }
}

TEST(ObjectStore, ListBlocksHold1599EntriesAndALink) {
    ObjectPage page(64, 1);
    const size_t start = ar_InUse();
    for (U32 n = 1; n <= 1599; ++n) ASSERT_EQ(PutBandRenderList(0, n * 4), kObjListStored);
    BandBlockList& list = *RgbrStore.gpst_band_render_list;
    EXPECT_EQ(list.head[0], list.tail[0]);
    EXPECT_EQ(list.fill[0], 6396u);
    EXPECT_EQ(Get_U32(ar_Ptr(list.head[0] + 6396, 4)), 0u);  // the link word is still 0
    U32 walked = 0;
    RGBR_WalkBandList(std::exchange(list.head[0], 0), 4, 6400, [&](U32 word) { EXPECT_EQ(word, ++walked * 4); });
    EXPECT_EQ(walked, 1599u);
    EXPECT_EQ(ar_InUse(), start);  // the block went with the walk

    // The 1600th entry starts a new block linked from the last word of the first.
    for (U32 n = 1; n <= 1601; ++n) ASSERT_EQ(PutBandRenderList(0, n), kObjListStored);
    EXPECT_NE(list.head[0], list.tail[0]);
    EXPECT_EQ(Get_U32(ar_Ptr(list.head[0] + 6396, 4)), list.tail[0]);
    EXPECT_EQ(list.fill[0], 8u);
    // A free list's pairs may lie on both sides of a link; each registered block is freed.
    const size_t before = ar_InUse();
    for (U32 n = 0; n < 800; ++n) ASSERT_EQ(PutMemoryFreeList(1, RGBR_MAlloc(100), 100), kObjListStored);
    free_double_param(std::exchange(RgbrStore.gpst_memory_free_list->head[1], 0), 4, 6400);
    EXPECT_EQ(ar_InUse(), before);
}

TEST(ObjectStore, ChunksEndWithAZeroByteAndALink) {
    ObjectPage page(64, 1);
    const ObjectRecord record = {};
    const U32 first = PutObjectList(0, &record, 72);
    ObjectListHead& head = *RgbrStore.pulaObjectListByVBand;
    // Records fill the chunk while a record, a 0 byte and the link word fit.
    while (kObjectChunkBytes - head.used >= 72 + 5) PutObjectList(0, &record, 72);
    EXPECT_EQ(head.chunkCount, 1);
    const U32 used = head.used;
    const U32 next = PutObjectList(0, &record, 0x148);  // the low 8 bits: 72 bytes
    EXPECT_EQ(head.chunkCount, 2);
    EXPECT_EQ(head.used, 72u);
    EXPECT_EQ(*ar_Ptr(first + used), 0);
    EXPECT_EQ(Get_U32(ar_Ptr(first + kObjectChunkBytes - 4, 4)), next);
    EXPECT_EQ(head.currentChunk, next);
}

// A glyph whose bitmap belongs to it (bands 3 to 5) gives the bitmap back right after band 5.
TEST(ObjectStore, GlyphBitmapFreedAfterItsLastBand) {
    ObjectPage page(64, 8);
    const U32 bitmap = RGBR_MAlloc(4 * 300);
    RGBR_ObjectCaller_Font_objectlist(32, 0, 3 * 128 + 5, 32, 300, bitmap, 0xCC, 300, 0, 1, 1, 0, 0, 0, 1, 0);
    std::vector<size_t> inUse;
    page.beforeBand = [&](U32) { inUse.push_back(ar_InUse()); };
    page.Eject();
    ASSERT_EQ(inUse.size(), 8u);
    const size_t bitmapBytes = (4 * 300 + 4 + 63) / 64 * 64, listBlock = (6400 + 4 + 63) / 64 * 64;
    EXPECT_EQ(inUse[5], inUse[6] + bitmapBytes + listBlock);
    EXPECT_EQ(inUse[4] - inUse[5], listBlock);  // band 4 only gave back its render list block
}

// Memory runs out while a tall rectangle is listed in its third band: the page is ejected there,
// and the rest of the rectangle goes to the next page.
TEST(ObjectStore, EjectInsideARecordPrintsThePageAndCarriesTheRest) {
    ObjectPage page(64, 4);
    const size_t start = ar_InUse();
    const size_t chunk = (kObjectChunkBytes + 4 + 63) / 64 * 64, block = (6400 + 4 + 63) / 64 * 64;
    ar_SetLimit(ar_InUse() + chunk + 2 * block + 4000);
    RGBR_ObjectCaller_Rectangle_objectlist(0, 0, 8, 4 * 128, 252, 0, 1, 1, 0, 0, 0);
    ar_SetLimit(0);
    ASSERT_EQ(page.announced, 1u);
    const std::vector<U16> first = page.Page();
    page.Eject();
    ASSERT_EQ(page.announced, 2u);
    const std::vector<U16> second = page.Page();
    for (U32 y = 0; y < 4 * 128; y += 64) {
        EXPECT_EQ(first[y * 64], y < 256 ? 0x00FB : 0xFFFF) << y;
        EXPECT_EQ(second[y * 64], y < 256 ? 0xFFFF : 0x00FB) << y;
    }
    EXPECT_EQ(ar_InUse(), start);
}

// A cancel before band 6 of a 60-band page: the loop freed bands 0 to 5, the cancel the rest.
TEST(ObjectStore, CancelFreesWhatTheLoopLeft) {
    ObjectPage page(64, 60);
    const size_t start = ar_InUse();
    for (U32 b = 0; b < 60; ++b) {
        RGBR_ObjectCaller_Rectangle_objectlist(0, S32(b * 128), 8, 8, 252, 0, 1, 1, 0, 0, 0);
        GetScanMemPool("runs", 4, b);
    }
    RGBR_ObjectCaller_Rectangle_objectlist(0, 60 * 128 + 5, 8, 8, 252, 0, 1, 1, 0, 0, 0);  // below the page
    page.beforeBand = [](U32 b) {
        if (b == 5) Endcode.slIntStatus = kCancelled;
    };
    EXPECT_THROW(page.Eject(), HandleStartJump);
    EXPECT_EQ(page.handed.size(), 6u);
    ObjectList_Cancel();
    EXPECT_EQ(RgbrStore.gpub_render_objectlist, nullptr);
    EXPECT_EQ(RgbrStore.gpub_render_band_render_list, nullptr);
    page.Abandon();
    // Back where the page started once the next page's store is there again.
    Endcode.slIntStatus = 0;
    Objectlist_PageInit(0);
    EXPECT_EQ(ar_InUse(), start);
}

}  // namespace

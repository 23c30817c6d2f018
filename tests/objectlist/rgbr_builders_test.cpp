#include "objectlist/rgbr_builders.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "base/arena.hpp"
#include "base/mcvar.hpp"
#include "objectlist/rgbr_store.hpp"
#include "support/object_page.hpp"

namespace {

using testsupport::ObjectPage;

std::vector<U8> Stream() {
    return {RgbrBuilders.stRunPool.stream,
            RgbrBuilders.stRunPool.stream + RgbrBuilders.stRunPool.streamLength};
}

// Objects stored on the page being built.
U32 Objects() {
    return RgbrStore.pulaObjectListByVBand->chunkCount == 0 ? 0 : RgbrStore.pulaObjectListByVBand->used / 68;
}

class RunCollector : public ::testing::Test {
protected:
    ObjectPage page{96, 3};
    void SetUp() override { RGBR_EmptyRunPool(); }
};

TEST_F(RunCollector, CodesRunsAgainstThePreviousOne) {
    RGBR_PutRun(10, 20, 5, 0, 96);
    RGBR_PutRun(10, 20, 6, 0, 96);
    RGBR_PutRun(11, 21, 7, 0, 96);
    RGBR_PutRun(12, 30, 7, 0, 96);
    EXPECT_EQ(Stream(), (std::vector<U8>{0xA8, 0x0A, 0x00, 0x14, 0x00, 0x05, 0x00, 0x04, 0x54, 0x60, 0x1E, 0x00}));
    EXPECT_EQ(RgbrBuilders.stRunPool.lowestY, 5);
    EXPECT_EQ(RgbrBuilders.stRunPool.highestY, 7);
    EXPECT_EQ(Objects(), 0u);
}

TEST_F(RunCollector, ClipsAndDropsRuns) {
    struct Case {
        S32 x0, x1, y, windowMin, windowMax;
        std::vector<U8> stream;  // after the run, on an empty collector
    };
    const Case kCases[] = {
        {2, 5, 1, 6, 96, {}},                                    // wholly left of the window
        {2, 5, 1, 5, 96, {}},                                    // empty after clipping
        {90, 120, 1, 0, 96, {0xA8, 90, 0, 96, 0, 1, 0}},         // cut at the window's end
        {-20, 10, 3, -50, 96, {0xA8, 0, 0, 10, 0, 3, 0}},        // never left of column 0
        {0, 5, -2, 0, 96, {}},                                   // a row above the page
        {40000, 70000, 1, 0, 40000, {}},                         // x1 clamped to 32767
    };
    for (const Case& c : kCases) {
        RGBR_EmptyRunPool();
        RGBR_PutRun(c.x0, c.x1, c.y, c.windowMin, c.windowMax);
        EXPECT_EQ(Stream(), c.stream) << c.x0 << " " << c.x1 << " " << c.y;
    }
    // A run on a negative row goes alone: the band's other runs stay.
    RGBR_EmptyRunPool();
    RGBR_PutRun(0, 5, 3, 0, 96);
    RGBR_PutRun(0, 5, -2, 0, 96);
    RGBR_PutRun(0, 5, 4, 0, 96);
    EXPECT_EQ(Stream(), (std::vector<U8>{0xA8, 0, 0, 5, 0, 3, 0, 0x04}));
    EXPECT_EQ(RgbrBuilders.stRunPool.lowestY, 3);
}

TEST_F(RunCollector, FlushesPerBandAndBeforeTheStreamOverflows) {
    RGBR_PutRun(0, 5, 10, 0, 96);
    RGBR_PutRun(0, 5, 130, 0, 96);  // the next band: band 0's runs become an object
    EXPECT_EQ(Objects(), 1u);
    EXPECT_NE(RgbrStore.gpst_band_render_list->head[0], 0u);
    EXPECT_EQ(RgbrBuilders.stRunPool.band, 1);

    // Runs of five bytes or more (x0 and x1 given): flushed right after the run that
    // brings the stream to 3961 bytes, so the next run always fits.
    RGBR_EmptyRunPool();
    int flushes = 0;
    for (S32 n = 0; n < 1000; ++n) {
        const U32 before = RgbrBuilders.stRunPool.streamLength;
        RGBR_PutRun(n * 7 % 80, n * 7 % 80 + 5, 128 + n % 100, 0, 96);
        if (RgbrBuilders.stRunPool.streamLength == 0) {
            ++flushes;
            EXPECT_GE(before + 5, 3961u);
        }
        ASSERT_LT(RgbrBuilders.stRunPool.streamLength, 3961u);
    }
    EXPECT_GE(flushes, 1);

    // Runs below band 254 are dropped when flushed.
    const U32 objects = Objects();
    RGBR_EmptyRunPool();
    RGBR_PutRun(0, 5, 255 * 128 + 3, 0, 96);
    flush_scan_run_rgb_objectlist();
    EXPECT_EQ(Objects(), objects);
}

// Random runs anywhere on and around the page, collected, flushed and drawn, give the pixels the
// runs cover.
TEST_F(RunCollector, CollectedRunsDrawTheRuns) {
    std::mt19937 random(5105);
    std::set<std::pair<int, int>> black;
    for (int n = 0; n < 600; ++n) {
        const S32 y = S32(random() % (3 * 128 + 20)) - 10;
        const S32 x0 = S32(random() % 120) - 12, x1 = x0 + S32(random() % 40) - 5;
        RGBR_PutRun(x0, x1, y, 0, 96);
        for (S32 x = std::max(x0, 0); x < std::min(x1, 96); ++x)
            if (y >= 0 && y < 3 * 128) black.insert({x, y});
    }
    flush_scan_run_rgb_objectlist();
    page.Eject();
    const std::vector<U16> pixels = page.Page();
    for (int y = 0; y < 3 * 128; ++y)
        for (int x = 0; x < 96; ++x)
            ASSERT_EQ(pixels[size_t(y) * 96 + x], black.count({x, y}) ? 0x00FB : 0xFFFF) << x << "," << y;
}

// What a builder owns goes at once when it is listed in no band; a pattern fill needs its tile.
TEST(Builders, OwnedBitmapsAndMissingTiles) {
    ObjectPage page(64, 2);
    const size_t start = ar_InUse();
    const U32 bitmap = RGBR_MAlloc(4 * 20);
    RGBR_ObjectCaller_Font_objectlist(32, 0, -40, 32, 20, bitmap, 0xCC, 20, 0, 1, 1, 0, 0, 0, 1, 0);
    EXPECT_EQ(ar_InUse(), start);
    RGBR_ObjectCaller_Rectangle_objectlist(0, 0, 8, 8, 0xF0, 0, 8, 0, 0, 0, 0);  // tile height 0
    RGBR_ObjectCaller_Rectangle_objectlist(0, 0, 8, 8, 0xF0, 0, 8, 8, 0, 0, 0);  // no tile
    RGBR_ObjectCaller_Scanline_objectlist(Stream().data(), 0, 0, 0, 0xF0, 0, 1, 1, 0, 0, 0);
    EXPECT_EQ(RgbrStore.pulaObjectListByVBand->chunkCount, 0);
    EXPECT_EQ(ar_InUse(), start);
}

// A glyph in a tile: the tile's column x phase and row y phase fall on the glyph's left pixel and
// first row, the rows continue across the band boundary, and the source rows start at the first
// bit. Ink takes the tile's grey through the code "pattern or source", paper turns white.
TEST(Builders, PatternedGlyphRepeatsItsTileFromThePhases) {
    ObjectPage page(64, 2);
    constexpr U32 kTw = 3, kTh = 5, kWidth = 20, kHeight = 10, kFirstBit = 3, kPhaseX = 2, kPhaseY = 4;
    constexpr S32 kX = 7, kY = 123;
    const U32 tile = RGBR_MAlloc(kTw * kTh), bitmap = RGBR_MAlloc(4 * kHeight);
    U8* t = ar_Ptr(tile, kTw * kTh);
    for (U32 i = 0; i < kTw * kTh; ++i) t[i] = U8(10 * i);
    U8* b = ar_Ptr(bitmap, 4 * kHeight);
    const auto ink = [](U32 i, U32 r) { return (i + r) % 4 != 0; };  // pixel i of row r
    for (U32 r = 0; r < kHeight; ++r) {
        Put_U32(b + 4 * r, 0);
        for (U32 i = 0; i < kWidth; ++i)
            if (ink(i, r)) b[4 * r + (kFirstBit + i) / 8] |= U8(0x80 >> ((kFirstBit + i) % 8));
    }
    RGBR_ObjectCaller_Font_objectlist(32, kX, kY, kWidth, kHeight, bitmap, 0xFC, kHeight, tile, kTw, kTh, kPhaseX,
                                      kPhaseY, 0, 1, 0, kFirstBit);
    page.Eject();
    for (U32 r = 0; r < kHeight; ++r)
        for (U32 i = 0; i < kWidth; ++i) {
            const U8 grey = ink(i, r) ? t[(kPhaseY + r) % kTh * kTw + (kPhaseX + i) % kTw] : 0xFF;
            ASSERT_EQ(page.Pixel(kX + S32(i), kY + S32(r)), U16(grey << 8 | 0xF7)) << i << "," << r;
        }
    EXPECT_EQ(page.Pixel(kX - 1, kY), 0xFFFF);
    EXPECT_EQ(page.Pixel(kX + S32(kWidth), kY), 0xFFFF);
    RGBR_MFree(tile);
}

// Shading tiles: made once per key and found again; the grey merges into the resident tile.
TEST(Builders, HatchTilesAreMadeOnceAndMerged) {
    ObjectPage page(64, 1);
    std::vector<U8> tile(4), source = {0, 255, 0, 255};
    MergeGrayPattern(tile.data(), source.data(), 0x80, 4);
    EXPECT_EQ(tile, (std::vector<U8>{0x80, 0xFF, 0x80, 0xFF}));
    MergeGrayPattern(tile.data(), source.data(), 0xFFFFFFFF, 4);
    EXPECT_EQ(tile, std::vector<U8>(4, 0xFF));

    SetRGBHatchPtn(3, 0x80, 5);
    const U32 first = RgbrBuilders.CurHatchPtnInfo.data;
    ASSERT_NE(first, 0u);
    EXPECT_EQ(RgbrBuilders.CurHatchPtnInfo.width, 32u);
    EXPECT_EQ(RgbrBuilders.CurHatchPtnInfo.colorIndex, 3u);
    const size_t inUse = ar_InUse();
    SetRGBHatchPtn(7, 0, 1);
    SetRGBHatchPtn(3, 0x80, 5);  // found in the cache: nothing new
    EXPECT_EQ(RgbrBuilders.CurHatchPtnInfo.data, first);
    SetRGBHatchPtn(7, 0, 1);
    const size_t tileBlocks = (1024 + 4 + 63) / 64 * 64, entryBlocks = 64;
    EXPECT_EQ(ar_InUse(), inUse + tileBlocks + entryBlocks);  // one new tile and its cache entry
    // Black dots of the resident tile take the grey, white ones stay.
    const U8* made = ar_Ptr(first, 1024);
    const U8* resident = ar_Ptr(pm_ResidentTile(5), 1024);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(made[i], resident[i] == 0 ? 0x80 : 0xFF) << i;
}

}  // namespace

#include "objectlist/rgbr_render.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "base/endcode.hpp"
#include "base/kcall.hpp"
#include "contone/ak16_kernels.hpp"
#include "contone/rgb_rop3.hpp"
#include "host/objectlist_handover.hpp"
#include "objectlist/rgbr_builders.hpp"
#include "pcl/crp_eject.hpp"
#include "support/object_page.hpp"

namespace {

using testsupport::ObjectPage;

constexpr U16 kBlack = 0x00FB;  // tag 0xFB, grey 0
constexpr U16 kWhiteFill = 0xFFFB;

void Rect(S32 x, S32 y, S32 w, S32 h, bool white = false) {
    RGBR_ObjectCaller_Rectangle_objectlist(x, y, w, h, white ? 0xF0 : 252, white ? 0xFFFFFFFFu : 0, 1, 1, 0, 0, 0);
}

TEST(BandLoop, PageWithoutObjects) {
    ObjectPage page(64, 5);
    page.Eject();  // the page end made the band buffers for this band width
    page.handed.clear();
    for (U8* buffer : SbBandstore.g_pub_destination) std::memset(buffer, 0x11, 64 * 128 * 2);
    page.Eject();
    EXPECT_EQ(page.announced, 2u);
    ASSERT_EQ(page.handed.size(), 5u);
    for (U32 b = 0; b < 5; ++b) {
        EXPECT_EQ(page.handed[b].band, b);
        EXPECT_EQ(page.handed[b].data, nullptr);
        EXPECT_EQ(page.handed[b].bytes, 64u * 128 * 2);
        EXPECT_EQ(page.handed[b].last, b == 4 ? 1u : 0u);
    }
    for (U8* buffer : SbBandstore.g_pub_destination) EXPECT_EQ(buffer[0], 0x11);  // no buffer cleared
}

TEST(BandLoop, BlankBandsAtTheTopGoWithoutData) {
    ObjectPage page(64, 7);
    for (U32 b = 0; b < 3; ++b) Rect(0, S32(b * 128), 10, 10, true);  // white marks only
    Rect(0, 3 * 128, 10, 10);                                          // the first ink
    Rect(0, 4 * 128, 10, 10, true);                                    // white again: sent with data
    Rect(0, 6 * 128, 10, 10, true);
    page.Eject();
    const bool withData[7] = {false, false, false, true, true, false, true};
    ASSERT_EQ(page.handed.size(), 7u);
    for (U32 b = 0; b < 7; ++b) EXPECT_EQ(page.handed[b].data != nullptr, withData[b]) << b;
    EXPECT_EQ(page.Pixel(0, 3 * 128), kBlack);
    EXPECT_EQ(page.Pixel(0, 4 * 128), kWhiteFill);
    EXPECT_EQ(page.Pixel(10, 4 * 128), 0xFFFF);
}

// Bands with data take the four buffers in turn; a band without data leaves the buffer free.
TEST(BandLoop, BuffersRotateAcrossBandsAndPages) {
    ObjectPage page(64, 6);
    ObjectlistHandover.ul_band_global_idx = 2;
    for (U32 b : {0u, 1u, 3u, 4u, 5u}) Rect(0, S32(b * 128), 4, 4);
    page.Eject();
    Rect(0, 0, 4, 4);
    page.Eject();
    std::vector<U32> used;
    for (const auto& h : page.handed) {
        if (!h.data) continue;
        EXPECT_EQ(h.data, SbBandstore.pDataBlockKernVirtAddr[h.buffer]);
        used.push_back(h.buffer);
    }
    EXPECT_EQ(used, (std::vector<U32>{2, 3, 0, 1, 2, 3}));
    EXPECT_EQ(ObjectlistHandover.ul_band_global_idx, 2u + 6);
}

TEST(BandLoop, NoBandsAndMissingBuffers) {
    {
        ObjectPage page(64, 0);
        page.Eject();
        EXPECT_EQ(page.announced, 1u);
        EXPECT_TRUE(page.handed.empty());
    }
    ObjectPage page(64, 2);
    Rect(0, 0, 4, 4);
    Rect(0, 128, 4, 4);
    // A band buffer that could not be made: its band goes blank, the others are drawn.
    U8* const buffer = std::exchange(SbBandstore.g_pub_destination[1], nullptr);
    ObjectlistHandover.ul_band_global_idx = 1;
    page.Eject();
    SbBandstore.g_pub_destination[1] = buffer;
    ASSERT_EQ(page.handed.size(), 2u);
    EXPECT_EQ(page.handed[0].data, nullptr);
    EXPECT_EQ(page.handed[1].data, nullptr);
}

TEST(BandLoop, CancelLeavesAtABandBoundary) {
    struct Case {
        bool byAnnouncement;
        size_t bandsHanded;
    };
    for (const Case c : {Case{true, 0}, Case{false, 8}}) {
        ObjectPage page(64, 12);
        for (U32 b = 0; b < 12; ++b) Rect(0, S32(b * 128), 4, 4);
        if (c.byAnnouncement) {
            KcDouble* kc = KcDouble::Current();
            kc->Override(KcCommon::Zul_StartPage, [](KcArg, KcArg, KcArg, KcArg, KcArg) {
                Endcode.slIntStatus = kCancelled;  // the host answered "Cancel"
                return KcArg(0);
            });
        } else {
            page.beforeBand = [](U32 b) {
                if (b == 7) Endcode.slIntStatus = kCancelled;  // arrives while band 7 is drawn
            };
        }
        try {
            page.Eject();
            ADD_FAILURE() << "the job went on";
        } catch (const HandleStartJump& jump) {
            EXPECT_EQ(jump.code, kEndCancel);
        }
        EXPECT_EQ(page.handed.size(), c.bandsHanded);
        ObjectList_Cancel();
        Endcode.slIntStatus = 0;
    }
}

// A page eject while a page is rendered (memory running out in the platform's band hand-over)
// renders nothing: the page in hand goes on, and the next page has its store.
TEST(BandLoop, EjectDuringRenderRendersNothing) {
    ObjectPage page(64, 3);
    Rect(0, 0, 4, 4);
    page.beforeBand = [](U32 b) {
        if (b == 1) crp__FfPage();
    };
    page.Eject();
    EXPECT_EQ(page.announced, 1u);
    EXPECT_EQ(page.handed.size(), 3u);
    ASSERT_NE(RgbrStore.pulaObjectListByVBand, nullptr);
    page.beforeBand = nullptr;
    Rect(0, 128, 4, 4);
    page.Eject();
    EXPECT_EQ(page.announced, 2u);
    EXPECT_EQ(page.Pixel(0, 128), kBlack);
}

// An object of 300 rows from row 100 is cut into 28, 128, 128 and 16 rows; its pattern rows run
// on across the bands, and it keeps its record but for the current row.
TEST(Distributer, CutsAnObjectToEachBand) {
    ar_Create(size_t(16) << 20);
    RgbrRender.gul_bandWi = 16;
    RgbrRender.gub_frame_color = 0;
    const U8 tile[5] = {0, 50, 100, 150, 200};
    const U32 tileAddress = ar_Alloc(5);
    std::memcpy(ar_Ptr(tileAddress, 5), tile, 5);
    ObjectRecord r = {};
    r.type = kObjectRectPattern;
    r.tag = kTagFill;
    r.rop = 0xF0;
    r.tile = tileAddress;
    r.tileWidth = 1;
    r.tileHeight = 5;
    r.phaseY = 2;
    r.x = 3;
    r.y = r.currentRow = 100;
    r.width = 4;
    r.height = 300;
    r.bandHeight = 128;
    const ObjectRecord recorded = r;
    const U32 kRowsDrawn[] = {28, 128, 128, 16};
    std::vector<U8> band(16 * 2 * 128);
    for (U32 b = 0; b < 4; ++b) {
        std::fill(band.begin(), band.end(), 0xFF);
        SW_RGBR_CRPIP_Distributer_objectlist(0, &r, band.data(), b);
        U32 rows = 0;
        for (U32 row = 0; row < 128; ++row) {
            const U8* p = &band[row * 32 + 2 * 3];
            if (p[0] != kTagFill) continue;
            ++rows;
            const U32 pageRow = b * 128 + row;
            EXPECT_EQ(p[1], tile[(2 + pageRow - 100) % 5]) << pageRow;
        }
        EXPECT_EQ(rows, kRowsDrawn[b]) << b;
        EXPECT_EQ(r.currentRow, S16((b + 1) * 128));
        ObjectRecord expected = recorded;
        expected.currentRow = r.currentRow;
        expected.destinationBytesPerRow = 32;
        EXPECT_EQ(std::memcmp(&r, &expected, sizeof r), 0) << b;
    }
}

// On a colour band grey and colour objects take the colour kernels: a grey fill's level lands in
// red, green and blue, a colour fill's word as it is, a grey tile through the grey-tile form.
TEST(Distributer, ColourBandsTakeTheColourKernels) {
    ar_Create(size_t(16) << 20);
    RgbrRender.gul_bandWi = 16;
    RgbrRender.gub_frame_color = 1;
    const U32 tile = ar_Alloc(2);
    ar_Ptr(tile, 2)[0] = 0x30, ar_Ptr(tile, 2)[1] = 0x60;
    struct Case {
        U8 type;
        U32 solid, tile;
        U32 expected;  // the pixel word at the object's corner
    };
    const Case kCases[] = {
        {kObjectRect, ObjectSolidWord(0x40), 0, 0x404040FBu},
        {kObjectRect | kObjectTypeColour, 0x11223300u, 0, 0x112233FBu},
        {kObjectRectPattern, 0, tile, 0x303030FBu},
    };
    for (const Case& c : kCases) {
        ObjectRecord r = {};
        r.type = c.type;
        r.tag = kTagFill;
        r.rop = 0xF0;
        r.solid = c.solid;
        r.tile = c.tile;
        r.tileWidth = c.tile ? 2 : 1;
        r.tileHeight = 1;
        r.x = 3;
        r.y = r.currentRow = 5;
        r.width = 4;
        r.height = 2;
        r.bandHeight = 128;
        std::vector<U8> band(16 * 4 * 128, 0xFF);
        SW_RGBR_CRPIP_Distributer_objectlist(0, &r, band.data(), 0);
        EXPECT_EQ(Get_U32(&band[(5 * 16 + 3) * 4]), c.expected) << int(c.type);
        EXPECT_EQ(Get_U32(&band[(5 * 16 + 7) * 4]), 0xFFFFFFFFu) << int(c.type);
    }
    RgbrRender.gub_frame_color = 0;
}

// Random objects anywhere on and around the page (left of column 0, above row 0, past the band's
// right end), drawn band by band through the distributer and by the reference: the same bands.
TEST(Distributer, MatchesTheReferenceOnAndAroundThePage) {
    ar_Create(size_t(64) << 20);
    constexpr U32 kWidth = 96, kBands = 3, kRows = 128, kGuard = 32;
    RgbrRender.gul_bandWi = kWidth;
    RgbrRender.gub_frame_color = 0;
    std::mt19937 random(5104);
    auto pick = [&](U32 n) { return U32(random() % n); };
    auto arena = [](const std::vector<U8>& bytes) {
        const U32 a = ar_Alloc(U32(bytes.size()));
        std::memcpy(ar_Ptr(a, bytes.size()), bytes.data(), bytes.size());
        return a;
    };
    const U8 kTypes[] = {kObjectGlyph, kObjectRaster1Pattern, kObjectRect, kObjectRectPattern, kObjectRaster8};
    for (int page = 0; page < 40; ++page) {
        std::vector<ObjectRecord> objects;
        for (int n = 0; n < 12; ++n) {
            ObjectRecord r = {};
            r.type = kTypes[pick(sizeof kTypes)];
            r.tag = U8(pick(256));
            r.rop = U8(pick(256));
            if (r.type == kObjectRect || r.type == kObjectRectPattern) r.rop = U8(GetROP_SourceDummy(r.rop));
            r.x = S16(S32(pick(kWidth + 60)) - 40);
            r.y = S16(S32(pick(kBands * kRows + 300)) - 300);
            r.currentRow = r.y;
            r.width = U16(1 + pick(120));
            r.height = U16(1 + pick(300));
            r.bandHeight = kRows;
            r.destinationBytesPerRow = kWidth * 2;
            r.solid = ObjectSolidWord(U8(pick(256)));
            r.inkColour = pick(256);
            r.paperColour = pick(256);
            r.paintMode = U8(pick(3));
            r.tileWidth = U16(1 + pick(7));
            r.tileHeight = U16(1 + pick(7));
            if (r.type == kObjectRect || (r.type == kObjectRaster8 && pick(2))) r.tileWidth = r.tileHeight = 1;
            std::vector<U8> tile(size_t(r.tileWidth) * r.tileHeight);
            for (U8& t : tile) t = U8(pick(256));
            if (r.type != kObjectRect) r.tile = arena(tile);
            r.phaseX = U16(pick(7));
            r.phaseY = U16(pick(7));
            const bool grey = r.type == kObjectRaster8;
            if (r.type != kObjectRect && r.type != kObjectRectPattern) {
                r.firstBit = grey ? 0 : U16(pick(8));
                r.sourceBytesPerRow = U16(grey ? r.width : (r.firstBit + r.width + 7) / 8);
                std::vector<U8> source(size_t(r.sourceBytesPerRow) * r.height);
                for (U8& b : source) b = U8(pick(256));
                r.source = arena(source);
            }
            objects.push_back(r);
        }
        for (U32 b = 0; b < kBands; ++b) {
            std::vector<U8> fast(kGuard + kWidth * 2 * kRows + kGuard, 0xA5), reference;
            std::fill(fast.begin() + kGuard, fast.end() - kGuard, 0xFF);
            reference = fast;
            for (ObjectRecord& r : objects) {
                // Listed from the band of its first row on the page (band 0 when it starts above).
                const S32 last = S32(r.y) + r.height - 1;
                if (last < 0 || S32(b) > last / S32(kRows) || (r.y > 0 && S32(b) < r.y / S32(kRows))) continue;
                ObjectRecord recorded = r;
                recorded.currentRow = recorded.y;
                AK16_DrawReference(recorded, reference.data() + kGuard, S32(b * kRows), kWidth);
                SW_RGBR_CRPIP_Distributer_objectlist(0, &r, fast.data() + kGuard, b);
            }
            ASSERT_EQ(fast, reference) << "page " << page << " band " << b;
        }
    }
}

}  // namespace

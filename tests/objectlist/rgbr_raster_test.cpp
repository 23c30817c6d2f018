#include "objectlist/rgbr_raster.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/arena.hpp"
#include "base/mcvar.hpp"
#include "base/pattern.hpp"
#include "graphics/color_commands.hpp"
#include "graphics/prb_blocks.hpp"
#include "graphics/prc_raster.hpp"
#include "objectlist/rgbr_store.hpp"
#include "support/object_page.hpp"

namespace {

using testsupport::ObjectPage;

U32 Objects() {
    return RgbrStore.pulaObjectListByVBand->chunkCount == 0
               ? 0
               : RgbrStore.pulaObjectListByVBand->used / kObjectRecordBytes;
}
const ObjectRecord& Rec(U32 i) {
    return ar_Ptr<ObjectRecord>(RgbrStore.pulaObjectListByVBand->firstChunk, (i + 1) * 72)[i];
}

U32 Image(const std::vector<U8>& bytes) {
    const U32 image = RGBR_MAlloc(U32(bytes.size()));
    std::memcpy(ar_Ptr(image, bytes.size()), bytes.data(), bytes.size());
    return image;
}

// Paints every source pixel in the plain copy mode: black ink, a white paper.
void PlainModes() {
    McVar.rop3 = 0xCC;
    McVar.srcTransparency = McVar.ptnTransparency = 1;
    McVar.patternId = kPatternBlack;
    McVar.colorMode = 0;
}

U8 Grey(const ObjectPage& page, int x, int y) { return U8(page.Pixel(x, y) >> 8); }

TEST(RasterObjects, TheBuilderRecordsWhatLiesOnThePage) {
    ObjectPage page(96, 3);
    const U32 tile = RGBR_MAlloc(16);
    struct Case {
        S32 y;
        U32 height, method, tileWidth, colour;
        S16 length;  // printable length
        U32 recorded;
        U8 type;
    };
    const Case kCases[] = {
        {10, 4, kDrawBits, 1, 0x40, 384, 1, kObjectRaster1},
        {10, 4, kDrawBits, 4, tile, 384, 1, kObjectRaster1Pattern},
        {-2, 4, kDrawGrey, 1, 0, 384, 1, kObjectRaster8},
        {385, 4, kDrawBits, 1, 0, 384, 0, 0},                 // below the printable length
        {-10, 4, kDrawBits, 1, 0, 384, 0, 0},                 // wholly above the page
        {10, 4, kDrawBits, 4, 0, 384, 0, 0},                  // a patterned fill without a tile
        {254 * 128 + 100, 28, kDrawBits, 1, 0, 32767, 1, kObjectRaster1},
        {254 * 128 + 100, 29, kDrawBits, 1, 0, 32767, 0, 0},  // its last row past band 254
    };
    for (const Case& c : kCases) {
        McVar.printableHeight = c.length;
        const U32 before = Objects();
        const U32 image = RGBR_MAlloc(64);
        EXPECT_EQ(RGBR_ObjectCaller_RasterGraphic_objectlist(3, c.y, 16, c.height, 2, image, c.tileWidth, c.tileWidth,
                                                             c.colour, 1, 2, 0xCC, c.method, 4, 1),
                  c.recorded)
            << c.y << " " << c.height;
        ASSERT_EQ(Objects(), before + c.recorded);
        if (!c.recorded) continue;
        const ObjectRecord& r = Rec(before);
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.tag, kTagRaster);
        EXPECT_EQ(r.source, image + 4);
        EXPECT_EQ(r.paperColour, c.method == kDrawBits ? 0x00FFFFFFu : 0u);
        EXPECT_EQ(r.paintMode, kPaintBoth);
        EXPECT_EQ(r.tileWidth == 1 ? r.solid : r.tile, c.tileWidth == 1 ? ObjectSolidWord(U8(c.colour)) : tile);
        EXPECT_EQ(r.y, S16(c.y));
        EXPECT_EQ(r.currentRow, S16(c.y));
    }
    McVar.printableHeight = 384;
    page.Eject();
    RGBR_MFree(tile);
}

TEST(RasterObjects, FillsFollowThePatternId) {
    ObjectPage page(96, 3);
    ObjectFill fill;
    McVar.colorMode = 0;
    ASSERT_TRUE(RGBR_PatternFill(kPatternWhite, 0, 0, &fill));
    EXPECT_EQ(fill.colour, 0xFFFFFFFFu);
    EXPECT_EQ(fill.tileWidth * fill.tileHeight, 1u);
    ASSERT_TRUE(RGBR_PatternFill(kPatternBlack, 0, 0, &fill));
    EXPECT_EQ(fill.colour, 0u);
    EXPECT_EQ(fill.tileWidth * fill.tileHeight, 1u);
    ASSERT_TRUE(RGBR_PatternFill(kPatternUser, 0, 0, &fill));  // no user pattern: black
    EXPECT_EQ(fill.colour, 0u);
    // Black in colour raster mode with a colour palette: the foreground grey.
    const HatchPtnInfo saved = ColorCommands.CurPtnInfo;
    McVar.colorMode = 1;
    ColorCommands.ColorInfo.paletteMode = 1;
    ColorCommands.CurPtnInfo.color = 0x5A;
    ASSERT_TRUE(RGBR_PatternFill(kPatternBlack, 0, 0, &fill));
    EXPECT_EQ(fill.colour, 0x5Au);
    ColorCommands.ColorInfo.paletteMode = 0;
    McVar.colorMode = 0;
    ColorCommands.CurPtnInfo = saved;
    ASSERT_TRUE(RGBR_PatternFill(3, 0, 0, &fill));  // a shading: its 32 x 32 grey tile
    EXPECT_EQ(fill.tileWidth, 32u);
    EXPECT_EQ(fill.tileHeight, 32u);
    EXPECT_NE(fill.colour, 0u);
}

// 1-bit images are enlarged by the resolution factor reading their rows at the stored pitch, so a
// declared width below the row length neither shears nor shifts the picture.
TEST(RasterObjects, EnlargedImagesKeepTheirRows) {
    struct Case {
        U32 width, pitch, factor;
    };
    for (const Case c : {Case{80, 10, 2}, Case{20, 16, 2}, Case{13, 4, 3}}) {
        ObjectPage page(96, 3);
        PlainModes();
        std::vector<U8> bits(size_t(c.pitch) * 4);
        for (size_t i = 0; i < bits.size(); ++i) bits[i] = U8(i * 37 + 11);
        write_raster_objlist(4, 120, c.width, 4, Image(bits), 0, c.pitch, c.factor);
        ASSERT_EQ(Objects(), 1u);
        const ObjectRecord& r = Rec(0);
        const U32 w = std::min<U32>(c.width * c.factor, 96 - 4);
        EXPECT_EQ(r.width, w);
        EXPECT_EQ(r.height, 4 * c.factor);
        EXPECT_EQ(r.sourceBytesPerRow, (c.width * c.factor + 7) / 8);
        page.Eject();
        for (U32 y = 0; y < 4 * c.factor; ++y)
            for (U32 x = 0; x < w; ++x) {
                const U32 sx = x / c.factor, sy = y / c.factor;
                const bool ink = (bits[sy * c.pitch + sx / 8] >> (7 - sx % 8)) & 1;
                ASSERT_EQ(Grey(page, int(4 + x), int(120 + y)), ink ? 0 : 255) << c.width << ": " << x << "," << y;
            }
    }
}

// A grey block doubled both ways from page row 100: the first strip covers rows 100 to 128 (the
// first row of band 1 included), the next starts at row 129; every dot has its source grey.
TEST(RasterObjects, GreyStripsEndAfterTheFirstRowOfEachBand) {
    ObjectPage page(96, 3);
    PlainModes();
    McVar.colorMode = 1;
    constexpr U32 kPixels = 8, kRows = 30, kStride = 8;
    std::vector<U8> rows(kStride * kRows);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = U8(1 + (i * 7) % 250);
    const U32 source = Image(rows);
    PrcRaster.prb_PaintDir = 0;
    PrcRaster.RasterDestCoord = {10, 100, 1};
    RSHParam p = {};
    p.destX = 10, p.destY = 100;
    p.srcScaleX = p.srcScaleY = 1;
    p.dstScaleX = p.dstScaleY = 2;
    p.srcPixels = kPixels, p.srcRows = kRows;
    p.dstPixels = 2 * kPixels, p.dstRows = 2 * kRows;
    p.srcStride = kStride;
    p.srcAddress = source;
    GenerateObjData(p, 0);
    ASSERT_EQ(Objects(), 2u);
    EXPECT_EQ(Rec(0).y, 100);
    EXPECT_EQ(Rec(0).height, 29);
    EXPECT_EQ(Rec(1).y, 129);
    EXPECT_EQ(Rec(1).height, 31);
    EXPECT_EQ(Rec(0).type, kObjectRaster8);
    EXPECT_EQ(PrcRaster.RasterDestCoord.y, 160);
    page.Eject();
    for (U32 y = 100; y < 160; ++y)
        for (U32 x = 10; x < 26; ++x) {
            ASSERT_EQ(Grey(page, int(x), int(y)), rows[((y - 100) / 2) * kStride + (x - 10) / 2]) << x << "," << y;
            ASSERT_EQ(page.Pixel(int(x), int(y)) & 0xFF, kTagRaster);
        }
    RGBR_MFree(source);
}

TEST(RasterObjects, GreyStripsAreCutAtThePageEdges) {
    ObjectPage page(96, 3);
    PlainModes();
    struct Case {
        StripPlacement place;
        U32 recorded;
        S16 x, y;
        U16 width, height;
        U32 offset;
    };
    const Case kCases[] = {
        {{-5, -3, 16, 0, 16, 10}, 1, 0, 0, 11, 7, 3 * 16 + 5},  // left of and above the page
        {{90, 10, 16, 0, 16, 10}, 1, 90, 10, 6, 10, 0},         // cut at the printable width
        {{96, 10, 16, 0, 16, 10}, 0, 0, 0, 0, 0, 0},            // nothing left at the printable width
        {{-16, 10, 16, 0, 16, 10}, 0, 0, 0, 0, 0, 0},           // wholly left of the page
        {{0, -10, 16, 0, 16, 10}, 0, 0, 0, 0, 0, 0},            // wholly above it
        {{0, 384, 16, 0, 16, 10}, 0, 0, 0, 0, 0, 0},            // below the printable length
    };
    for (const Case& c : kCases) {
        const U32 before = Objects();
        const U32 image = RGBR_MAlloc(160);
        SendObjData(c.place, image);
        ASSERT_EQ(Objects(), before + c.recorded) << c.place.x << "," << c.place.y;
        if (!c.recorded) continue;
        const ObjectRecord& r = Rec(before);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        EXPECT_EQ(r.source, image + c.offset);
        EXPECT_EQ(r.sourceBytesPerRow, 16);
    }
    page.Eject();
}

// A page of raster images leaves the arena as it found it once printed: recorded images are freed
// after their last band, the others (below the page, cut to nothing) at once.
TEST(RasterObjects, PagesGiveTheirImagesBack) {
    ObjectPage page(96, 3);
    PlainModes();
    page.Eject();  // the next page's store is in place
    const size_t start = ar_InUse();
    const std::vector<U8> bits(64, 0x5A);
    write_raster_objlist(0, 10, 16, 4, Image(bits), 0, 2, 1);    // one band
    write_raster_objlist(5, 120, 16, 20, Image(bits), 0, 2, 2);  // enlarged, two bands
    write_raster_objlist(0, 500, 16, 4, Image(bits), 0, 2, 1);   // below the page
    McVar.colorMode = 1;
    SendObjData({-20, 0, 16, 0, 16, 4}, Image(bits));  // wholly left of the page
    SendObjData({4, 200, 16, 0, 16, 4}, Image(bits));
    EXPECT_GT(ar_InUse(), start);
    page.Eject();
    EXPECT_EQ(ar_InUse(), start);
}

}  // namespace

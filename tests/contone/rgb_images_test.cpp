#include "contone/rgb_images.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/arena.hpp"
#include "base/kcall.hpp"
#include "contone/rgb_rop3.hpp"
#include "host/kc_table.hpp"
#include "support/described_images.hpp"

namespace {

class ColourImages : public ::testing::Test {
protected:
    static constexpr U32 kWidth = 32, kRows = 16;
    void SetUp() override { ar_Create(size_t(64) << 20); }
    std::vector<U8> band = std::vector<U8>(kWidth * 4 * kRows, 0xFF);
    U32 Pixel(U32 x, U32 y) const { return Get_U32(&band[(y * kWidth + x) * 4]); }

    U32 Copy(const std::vector<U8>& bytes) {
        const U32 address = ar_Alloc(U32(bytes.size()));
        std::memcpy(ar_Ptr(address, bytes.size()), bytes.data(), bytes.size());
        return address;
    }
    ObjectRecord Object(U8 rop, U32 width, U32 height) {
        ObjectRecord r = {};
        r.tag = 0xFB;
        r.rop = rop;
        r.tileWidth = r.tileHeight = 1;
        r.width = U16(width);
        r.height = U16(height);
        r.x = 3;
        r.y = 2;
        r.destinationBytesPerRow = kWidth * 4;
        r.bandHeight = kRows;
        r.paintMode = kPaintBoth;
        return r;
    }
};

TEST_F(ColourImages, ObjectKernelsOnColourBands) {
    // A grey tile byte 0x80 over white with 0xF0: tag, then 0x80 in red, green and blue.
    ObjectRecord r = Object(0xF0, 2, 2);
    r.tile = Copy({0x80, 0x80});
    r.tileWidth = 2;
    Q3V_CRP_HD_TO_aRGB32_RasterPattern_K(&r, band.data());
    EXPECT_EQ(Pixel(3, 2), 0x808080FBu);
    EXPECT_EQ(Pixel(5, 2), 0xFFFFFFFFu);

    // The destination mask: a pixel cleared to 0 (tag 0) enters the code as 0, a drawn or white one
    // as it is.
    std::memset(&band[(2 * kWidth + 3) * 4], 0, 4);
    ObjectRecord x = Object(0x5A, 3, 1);  // pattern XOR destination
    x.solid = 0x0F0F0F00u;
    x.destinationMask = 1;
    Q3V_CRP_HD_TO_aRGB32_CLIP(&x, band.data());
    EXPECT_EQ(Pixel(3, 2), 0x0F0F0FFBu);
    EXPECT_EQ(Pixel(4, 2), 0x8F8F8FFBu);
    EXPECT_EQ(Pixel(5, 2), 0xF0F0F0FBu);

    // A colour glyph from bit 6: the last two bits of its first byte and the first of the next,
    // 1-bits only.
    ObjectRecord g = Object(0xCC, 3, 1);
    g.y = 5;
    g.tag = 0xF7;
    g.source = Copy({0x02, 0x80});
    g.sourceBytesPerRow = 2;
    g.firstBit = 6;
    g.inkColour = 0x11223300u;
    Q3V_CRP_S1HDFont_TO_aRGB32(&g, band.data());
    EXPECT_EQ(Pixel(3, 5), 0x112233F7u);
    EXPECT_EQ(Pixel(4, 5), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(5, 5), 0x112233F7u);
    EXPECT_EQ(Pixel(6, 5), 0xFFFFFFFFu);
}

// Colour scan runs: each run in the colour word, a clip rectangle cutting them.
TEST_F(ColourImages, ScanRuns) {
    // Runs [2, 6) on row 3 and [4, 9) on row 4.
    ObjectRecord r = Object(0xF0, 0, 0);
    r.source = Copy({0xA8, 2, 0, 6, 0, 3, 0, 0xA4, 4, 0, 9, 0});
    r.firstBit = 12;
    r.solid = 0x44556600u;
    CRP_New_ScanLine_TO_aRGB32(&r, band.data());
    for (U32 x = 0; x < 12; ++x) {
        EXPECT_EQ(Pixel(x, 3), x >= 2 && x < 6 ? 0x445566FBu : 0xFFFFFFFFu) << x;
        EXPECT_EQ(Pixel(x, 4), x >= 4 && x < 9 ? 0x445566FBu : 0xFFFFFFFFu) << x;
    }
    // The rectangle form (selector 0): columns 5 to 6 of rows 4 on.
    band.assign(band.size(), 0xFF);
    r.clipRows = (5u << 16) | 4u;
    r.clipSpans = (7u << 16) | 100u;
    CRP_New_ScanLine_TO_aRGB32(&r, band.data());
    for (U32 x = 0; x < 12; ++x) {
        EXPECT_EQ(Pixel(x, 3), 0xFFFFFFFFu) << x;
        EXPECT_EQ(Pixel(x, 4), x >= 5 && x < 7 ? 0x445566FBu : 0xFFFFFFFFu) << x;
    }
}

// A scaled axis cut by its first outputs goes on from the source pixel and accumulator worked
// out, giving the outputs that follow the cut; the straight scaler draws inside its clip rectangle.
TEST_F(ColourImages, ScaledImagesCutAtTheBandEdge) {
    std::mt19937 random(106);
    auto outputsOf = [](const K8Axis& a, U32 from, U32 pixels, U32 count) {
        std::vector<U32> map;
        U32 acc = a.start < a.perOutput ? a.start + a.perSource : a.start;
        for (U32 u = from; u < pixels && map.size() < count; ++u, acc += a.perSource)
            for (; acc >= a.perOutput && map.size() < count; acc -= a.perOutput) map.push_back(u);
        return map;
    };
    for (int n = 0; n < 300; ++n) {
        const K8Axis a = {U32(random() % 5), 1 + U32(random() % 4), U32(random() % 5)};
        const U32 pixels = 12, cut = U32(random() % 10);
        const std::vector<U32> all = outputsOf(a, 0, pixels, 40);
        U32 source = 0, start = 0, left = 0;
        RGBR_RSR_SRC_CLIP_RGB24(a, cut, 40, &source, &start, &left);
        if (all.size() <= cut) continue;
        const std::vector<U32> rest = outputsOf({start, a.perOutput, a.perSource}, source, pixels, U32(all.size()) - cut);
        ASSERT_EQ(rest, std::vector<U32>(all.begin() + cut, all.end()))
            << a.start << " " << a.perOutput << " " << a.perSource << " cut " << cut;
    }
    // 2 x 1 pixels doubled across at (1, 1), clipped to column 2 on: three pixels, tag and colour.
    const std::vector<U8> rgb = {10, 20, 30, 40, 50, 60};
    RSRImage image;
    image.place.source = rgb.data();
    image.place.stride = 6;
    image.place.width = 2;
    image.place.height = 1;
    image.place.x = {0, 1, 2};
    image.place.outputWidth = 4;
    image.place.outputHeight = 1;
    image.band = band.data();
    image.destinationBytesPerRow = kWidth * 4;
    image.bandHeight = kRows;
    image.x = image.y = 1;
    image.rop = 0xCC;
    image.tag = 0xFE;
    image.xmin = 2;
    RGBR_RSR_RGB24_TO_aRGB32(image);
    EXPECT_EQ(Pixel(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(2, 1), 0x1E140AFEu);
    EXPECT_EQ(Pixel(3, 1), 0x3C3228FEu);
    EXPECT_EQ(Pixel(4, 1), 0x3C3228FEu);
    EXPECT_EQ(Pixel(5, 1), 0xFFFFFFFFu);
}

TEST_F(ColourImages, Converters) {
    // One quarter turn of a 2 x 3 R, G, B source: its right column read downwards first.
    std::vector<U8> rgb;
    for (U8 i = 1; i <= 6; ++i)
        for (U8 c = 0; c < 3; ++c) rgb.push_back(U8(10 * i + c));
    std::vector<U8> words(3 * 2 * 4);
    RGBR_RS_RGB24_TO_aRGB32(1, words.data(), 12, rgb.data(), 6, 0, 0, 2, 3, 3, 2, 1, 1, 1, 1);
    EXPECT_EQ(Get_U32(&words[0]), 0xFE141516u);
    EXPECT_EQ(Get_U32(&words[4]), 0xFE28292Au);
    EXPECT_EQ(Get_U32(&words[12]), 0xFE0A0B0Cu);
    std::vector<U8> grey(6);
    RGBR_RS_RGB24_TO_K8(0, grey.data(), 2, rgb.data(), 6, 0, 0, 2, 3, 2, 3, 1, 1, 1, 1);
    EXPECT_EQ(grey[5], U8((30 * 60 + 59 * 61 + 11 * 62) / 100));

    // A grey image with a descriptor, doubled across, converted to colour words and drawn 1:1;
    // the converted image goes back.
    const U32 source = Copy({1, 2, 3, 4});  // 2 x 2
    const U32 address = ar_Alloc(sizeof(ImageDescriptor));
    auto& d = *ar_Ptr<ImageDescriptor>(address);
    d = {};
    d.sourceBytesPerRow = 2;
    d.placedWidth = d.placedHeight = 2;
    d.xOutputStep = d.yOutputStep = d.ySourceStep = 1;
    d.xSourceStep = 2;
    d.convertedWidth = 4;
    d.convertedHeight = 2;
    ObjectRecord r = Object(0xCC, 4, 2);
    r.source = source;
    r.descriptors = address;
    Kcall.pfaOsCall = apfnRip_IF_KcCalls;  // converted images are block memory
    const size_t inUse = ar_InUse();
    const int built = CRP_RS_K8TOaRGB32(&r);
    ASSERT_EQ(built, 1);
    CRP_S_S32HD_TO_aRGB32_new_noscale(&r, band.data(), built);
    const U8 kExpected[2][4] = {{1, 1, 2, 2}, {3, 3, 4, 4}};
    for (U32 y = 0; y < 2; ++y)
        for (U32 x = 0; x < 4; ++x) EXPECT_EQ(Pixel(3 + x, 2 + y), kExpected[y][x] * 0x01010100u | 0xFB) << x;
    EXPECT_EQ(ar_InUse(), inUse);
    // Unturned and unscaled colour words need no conversion.
    d.xSourceStep = 1;
    EXPECT_EQ(CRP_RS_aRGB32TOaRGB32(&r), 0);
}

// R, G, B images with a descriptor through the dispatchers against the plain mapping: every turn,
// scaled or not, the code forms, clipped and not.
TEST_F(ColourImages, DispatchersMatchThePlainMapping) {
    std::mt19937 random(5107);
    auto pick = [&](U32 n) { return U32(random() % n); };
    for (int n = 0; n < 200; ++n) {
        const U32 w = 1 + pick(7), h = 1 + pick(7), q = pick(4);
        std::vector<U8> pixels(size_t(w) * h * 3);
        for (U8& p : pixels) p = U8(pick(256));
        const U32 descriptor = ar_Alloc(sizeof(ImageDescriptor));
        auto& d = *ar_Ptr<ImageDescriptor>(descriptor);
        d = {};
        d.sourceBytesPerRow = w * 3;
        d.turns = U8(q);
        d.placedWidth = U16(q & 1 ? h : w);
        d.placedHeight = U16(q & 1 ? w : h);
        d.xOutputStep = U16(1 + pick(3));
        d.yOutputStep = U16(1 + pick(3));
        d.xSourceStep = pick(2) ? d.xOutputStep : U16(1 + pick(4));
        d.ySourceStep = pick(2) ? d.yOutputStep : U16(1 + pick(4));
        const U8 kRops[] = {0x66, 0xCC, 0x88, U8(pick(256))};
        ObjectRecord r = Object(kRops[pick(4)], 1 + pick(16), 1 + pick(10));
        r.solid = pick(1u << 24) << 8;
        r.destinationMask = U8(pick(2));
        r.source = Copy(pixels);
        r.descriptors = descriptor;
        r.x = S16(pick(kWidth) - 4);
        r.y = S16(pick(kRows));
        const bool clipped = pick(2);
        if (clipped) {
            const S32 xmin = S32(pick(kWidth)), ymin = S32(pick(kRows)), xmax = xmin + S32(pick(20)),
                      ymax = ymin + S32(pick(12));
            r.clipRows = (U32(xmin) << 16) | U32(ymin);
            r.clipSpans = (U32(xmax) << 16) | U32(ymax);
        }
        std::vector<U8> expected(band.size());
        for (U8& b : expected) b = U8(pick(256));
        band = expected;
        testsupport::ForEachDescribedPixel(r, d, w, h, kWidth, kRows, clipped, [&](S32 X, S32 Y, U32 sx, U32 sy) {
            const U8* s = &pixels[(sy * w + sx) * 3];
            U8* p = &expected[(size_t(Y) * kWidth + X) * 4];
            const U32 sw = U32(s[0]) << 8 | U32(s[1]) << 16 | U32(s[2]) << 24;
            const U32 dw = r.destinationMask && !(p[0] & 0x80) ? 0 : Get_U32(p) & 0xFFFFFF00u;
            Put_U32(p, (ARGB_DoROP_SHD_U32(sw, r.solid, dw, r.rop, 0) & 0xFFFFFF00u) | r.tag);
        });
        if (clipped)
            CRP_RSR_RGB24TOaRGB32_new_CLIP(&r, band.data());
        else
            CRP_RSR_RGB24TOaRGB32_new(&r, band.data());
        ASSERT_EQ(band, expected) << "image " << n << " turns " << q << " rop " << int(r.rop);
    }
}

}  // namespace

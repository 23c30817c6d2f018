#include "contone/k8_images.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/arena.hpp"
#include "base/kcall.hpp"
#include "host/kc_table.hpp"
#include "contone/rgb_rop3.hpp"
#include "support/described_images.hpp"

namespace {

// Converts with the grey converter: w x h source, q turns, the x steps given (rows 1:1).
std::vector<U8> Convert(const std::vector<U8>& source, U32 w, U32 h, U32 q, U32 ow, U32 oh, U32 perOutput,
                        U32 perSource) {
    std::vector<U8> out(size_t(ow) * oh, 0xEE);
    RGBR_RS_K8_TO_K8(q, out.data(), ow, source.data(), w, 0, 0, w, h, ow, oh, perOutput, 1, perSource, 1);
    return out;
}

TEST(K8Images, ReplicationAndTurns) {
    const std::vector<U8> row = {1, 2, 3, 4};
    // n = 3, d = 2: 1, 2, 1, 2 pixels a source pixel; the output width caps the row.
    EXPECT_EQ(Convert(row, 4, 1, 0, 6, 1, 2, 3), (std::vector<U8>{1, 2, 2, 3, 4, 4}));
    EXPECT_EQ(Convert(row, 4, 1, 0, 4, 1, 2, 3), (std::vector<U8>{1, 2, 2, 3}));
    // n = 1, d = 2: every second pixel, from the second.
    EXPECT_EQ(Convert(row, 4, 1, 0, 2, 1, 2, 1), (std::vector<U8>{2, 4}));
    // Equal steps: 1:1.
    EXPECT_EQ(Convert(row, 4, 1, 0, 4, 1, 5, 5), row);
    // One quarter turn of a 2 x 3 source (rows 1 2 / 3 4 / 5 6): 3 wide, 2 high, its first row the
    // source's right column read downwards.
    const std::vector<U8> source = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(Convert(source, 2, 3, 1, 3, 2, 1, 1), (std::vector<U8>{2, 4, 6, 1, 3, 5}));
    EXPECT_EQ(Convert(source, 2, 3, 2, 2, 3, 1, 1), (std::vector<U8>{6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(Convert(source, 2, 3, 3, 3, 2, 1, 1), (std::vector<U8>{5, 3, 1, 6, 4, 2}));
    EXPECT_EQ(Convert(source, 2, 3, 4, 2, 3, 1, 1), std::vector<U8>(6, 0xEE));  // no such turn
}

class K8Draws : public ::testing::Test {
protected:
    static constexpr U32 kWidth = 48, kRows = 32;
    void SetUp() override { ar_Create(size_t(64) << 20); }
    std::vector<U8> band = std::vector<U8>(kWidth * 2 * kRows, 0xFF);

    // A 4 x 3 grey image drawn 1:1 at (5, 2) of the band with the given code.
    K8Draw Draw(U8 rop, const std::vector<U8>& source) {
        K8Draw d;
        d.place.source = source.data();
        d.place.stride = 4;
        d.place.width = 4;
        d.place.height = 3;
        d.place.outputWidth = 4;
        d.place.outputHeight = 3;
        d.band = band.data();
        d.destinationBytesPerRow = kWidth * 2;
        d.bandHeight = kRows;
        d.x = 5;
        d.bandRow = 2;
        d.rop = rop;
        d.tag = 0xFE;
        return d;
    }
    U8 Grey(U32 x, U32 y) const { return band[(y * kWidth + x) * 2 + 1]; }
    U8 Tag(U32 x, U32 y) const { return band[(y * kWidth + x) * 2]; }
};

TEST_F(K8Draws, XorTwiceAndLeadingColumns) {
    const std::vector<U8> source = {0x0F, 0x33, 0x55, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8};
    for (U32 i = 0; i < kWidth * kRows; ++i) band[2 * i + 1] = U8(i);
    const std::vector<U8> before = band;
    RGBR_ROP_K8_TO_aK16_66(Draw(0x66, source));
    RGBR_ROP_K8_TO_aK16_66(Draw(0x66, source));
    for (U32 i = 0; i < kWidth * kRows; ++i) EXPECT_EQ(band[2 * i + 1], before[2 * i + 1]) << i;
    EXPECT_EQ(Tag(5, 2), 0xFE);
    EXPECT_EQ(Tag(4, 2), before[(2 * kWidth + 4) * 2]);

    // Clipped, with two leading columns: the first two output columns stay as they were.
    K8Draw clipped = Draw(0xCC, source);
    clipped.place.skipColumns = 2;
    RGBR_ROP_K8_TO_aK16_CC_CLIP(clipped);
    EXPECT_EQ(Grey(5, 2), before[(2 * kWidth + 5) * 2 + 1]);
    EXPECT_EQ(Grey(6, 2), before[(2 * kWidth + 6) * 2 + 1]);
    EXPECT_EQ(Grey(7, 2), 0x55);
    EXPECT_EQ(Grey(8, 4), 8);
}

// Random images through the descriptor dispatchers against the plain mapping: every turn, scaled
// or not, the three code forms, clipped and not, and through the converter and the 1:1 wrapper.
TEST_F(K8Draws, DispatchersMatchThePlainMapping) {
    std::mt19937 random(5115);
    auto pick = [&](U32 n) { return U32(random() % n); };
    for (int n = 0; n < 400; ++n) {
        const U32 w = 1 + pick(9), h = 1 + pick(9), q = pick(4);
        std::vector<U8> pixels(size_t(w) * h);
        for (U8& p : pixels) p = U8(pick(256));
        const U32 source = ar_Alloc(U32(pixels.size()));
        std::memcpy(ar_Ptr(source, pixels.size()), pixels.data(), pixels.size());
        const U32 descriptorAddress = ar_Alloc(sizeof(ImageDescriptor));
        auto& d = *ar_Ptr<ImageDescriptor>(descriptorAddress);
        d = {};
        d.sourceBytesPerRow = w;
        d.turns = U8(q);
        const bool across = q & 1;
        d.placedWidth = U16(across ? h : w);
        d.placedHeight = U16(across ? w : h);
        d.xOutputStep = U16(1 + pick(3));
        d.yOutputStep = U16(1 + pick(3));
        d.xSourceStep = pick(2) ? d.xOutputStep : U16(1 + pick(4));
        d.ySourceStep = pick(2) ? d.yOutputStep : U16(1 + pick(4));
        d.xStart = U16(pick(3));
        d.yStart = U16(pick(3));
        ObjectRecord r = {};
        r.type = 0x41;
        r.tag = 0xFE;
        const U8 kRops[] = {0x66, 0xCC, 0xF0, 0x88, U8(pick(256))};
        r.rop = kRops[pick(5)];
        r.solid = ObjectSolidWord(U8(pick(256)));
        r.tileWidth = r.tileHeight = 1;
        r.source = source;
        r.descriptors = descriptorAddress;
        r.x = S16(pick(kWidth) - 4);
        r.y = S16(pick(kRows));
        r.width = U16(1 + pick(20));
        r.height = U16(1 + pick(12));
        r.destinationBytesPerRow = kWidth * 2;
        r.bandHeight = kRows;
        const bool clipped = pick(2);
        if (clipped) {
            const S32 xmin = S32(pick(kWidth)), ymin = S32(pick(kRows)), xmax = xmin + S32(pick(30)),
                      ymax = ymin + S32(pick(20));
            r.clipRows = (U32(xmin) << 16) | U32(ymin);
            r.clipSpans = (U32(xmax) << 16) | U32(ymax);
        }

        std::vector<U8> expected(band.size());
        for (size_t i = 0; i < expected.size(); ++i) expected[i] = U8(pick(256));
        band = expected;
        testsupport::ForEachDescribedPixel(r, d, w, h, kWidth, kRows, clipped, [&](S32 X, S32 Y, U32 sx, U32 sy) {
            U8* p = &expected[(size_t(Y) * kWidth + X) * 2];
            const U8 s = pixels[sy * w + sx];
            p[1] = U8(ARGB_DoROP_SHD_U16(U16(s << 8), U16(r.solid), Get_U16(p), r.rop) >> 8);
            p[0] = 0xFE;
        });
        if (clipped)
            CRP_RSR_K8TOaK16_new_CLIP(&r, band.data());
        else
            CRP_RSR_K8TOaK16_new(&r, band.data());
        ASSERT_EQ(band, expected) << "image " << n << " turns " << q << " rop " << int(r.rop);
    }
}

// The converter builds the turned, scaled image; the wrapper draws it 1:1 and gives it back.
TEST_F(K8Draws, ConverterAndWrapper) {
    const std::vector<U8> pixels = {1, 2, 3, 4, 5, 6};  // 2 x 3
    const U32 source = ar_Alloc(6);
    std::memcpy(ar_Ptr(source, 6), pixels.data(), 6);
    const U32 address = ar_Alloc(sizeof(ImageDescriptor));
    auto& d = *ar_Ptr<ImageDescriptor>(address);
    d = {};
    d.sourceBytesPerRow = 2;
    d.turns = 1;
    d.placedWidth = 3;
    d.placedHeight = 2;
    d.xOutputStep = d.yOutputStep = 1;
    d.xSourceStep = 2;  // doubled across
    d.ySourceStep = 1;
    d.convertedWidth = 6;
    d.convertedHeight = 2;
    ObjectRecord r = {};
    r.type = 0x51;
    r.tag = 0xFE;
    r.rop = 0xCC;
    r.tileWidth = r.tileHeight = 1;
    r.source = source;
    r.descriptors = address;
    r.width = 6;
    r.height = 2;
    r.destinationBytesPerRow = kWidth * 2;
    r.bandHeight = kRows;
    Kcall.pfaOsCall = apfnRip_IF_KcCalls;  // converted images are block memory
    const size_t inUse = ar_InUse();
    const int built = CRP_RS_K8TOK8(&r);
    ASSERT_EQ(built, 1);
    EXPECT_EQ(d.turns, 0);
    CRP_S_S8HD_TO_aK16_new_noscale(&r, band.data(), built);
    const U8 kExpected[2][6] = {{2, 2, 4, 4, 6, 6}, {1, 1, 3, 3, 5, 5}};
    for (U32 y = 0; y < 2; ++y)
        for (U32 x = 0; x < 6; ++x) EXPECT_EQ(Grey(x, y), kExpected[y][x]) << x << "," << y;
    EXPECT_EQ(ar_InUse(), inUse);  // the converted image went back
    EXPECT_EQ(d.converted, 0u);
}

}  // namespace

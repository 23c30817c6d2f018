#include "graphics/xl_image_scale.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/arena.hpp"
#include "base/types.hpp"
#include "support/kc_double.hpp"

namespace {

// A 1-bit image with its pitch; pixels outside the width stay 0.
struct Image {
    U32 w, h, pitch;
    std::vector<U8> bytes;
    Image(U32 width, U32 height, U32 rowPitch)
        : w(width), h(height), pitch(rowPitch), bytes(size_t(rowPitch) * height) {}
    U32 At(U32 x, U32 y) const { return (bytes[size_t(y) * pitch + x / 8] >> (7 - x % 8)) & 1; }
    void Set(U32 x, U32 y) { bytes[size_t(y) * pitch + x / 8] |= U8(0x80 >> (x % 8)); }
};

Image Random(std::mt19937& rng, U32 w, U32 h, U32 pitch) {
    Image img(w, h, pitch);
    for (U32 y = 0; y < h; ++y)
        for (U32 x = 0; x < w; ++x)
            if (rng() & 1) img.Set(x, y);
    return img;
}

// The same with every bit past the width set: the turns must not read them.
Image RandomWithSpareBits(std::mt19937& rng, U32 w, U32 h, U32 pitch) {
    Image img = Random(rng, w, h, pitch);
    for (U32 y = 0; y < h; ++y)
        for (U32 x = w; x < 8 * pitch; ++x) img.Set(x, y);
    return img;
}

// The turn of a source pixel by pixel: result pixel (x, y) from the source pixel `from` names.
template <class From>
Image Reference(const Image& src, U32 w, U32 h, U32 pitch, From from) {
    Image out(w, h, pitch);
    for (U32 y = 0; y < h; ++y)
        for (U32 x = 0; x < w; ++x) {
            const auto [sx, sy] = from(x, y);
            if (src.At(sx, sy)) out.Set(x, y);
        }
    return out;
}

// The counter-clockwise quarter turn by the reference.
Image PixelTurn090(const Image& src) {
    return Reference(src, src.h, src.w, (src.h + 7) / 8, [&](U32 i, U32 j) { return std::pair{src.w - 1 - j, i}; });
}

// The three turns of `src` (any width and pitch, spare bits set) equal the pixel turns; the quarter
// turns write every byte of their rows, the half turn only the bytes of the row's pixels.
void ExpectTurnsEqualThePixelTurns(const Image& src) {
    const U32 w = src.w, h = src.h, pitch = src.pitch, outPitch = (h + 7) / 8;
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " pitch " + std::to_string(pitch));
    Image r90(h, w, outPitch), r270(h, w, outPitch), r180(w, h, pitch);
    r90.bytes.assign(r90.bytes.size(), 0xAA);
    r270.bytes.assign(r270.bytes.size(), 0xAA);
    rotate_090(src.bytes.data(), r90.bytes.data(), w, h, pitch, 0);
    rotate_270(src.bytes.data(), r270.bytes.data(), w, h, pitch, 0);
    rotate_180(src.bytes.data(), r180.bytes.data(), w, h, pitch, 0);
    EXPECT_EQ(r90.bytes, PixelTurn090(src).bytes);
    EXPECT_EQ(r270.bytes, Reference(src, h, w, outPitch, [&](U32 i, U32 j) {
                              return std::pair{j, h - 1 - i};
                          }).bytes);
    const Image ref180 = Reference(src, w, h, pitch, [&](U32 x, U32 y) {
        return std::pair{w - 1 - x, h - 1 - y};
    });
    for (U32 y = 0; y < h; ++y)
        for (U32 k = 0; k < (w + 7) / 8; ++k)
            ASSERT_EQ(r180.bytes[y * pitch + k], ref180.bytes[y * pitch + k]) << "row " << y << " byte " << k;
}

TEST(ImageTurns, EqualABitByBitReferenceOnRandomOddSizes) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        const U32 w = 1 + rng() % 70, h = 1 + rng() % 70, pitch = (w + 7) / 8 + rng() % 3;
        ExpectTurnsEqualThePixelTurns(RandomWithSpareBits(rng, w, h, pitch));
        if (HasFailure()) return;
    }
}

// Whole-pitch images, wide and tall enough for every kernel's tiles with rows and columns left
// over (tiles of 16 to 128 rows by 16 or 64 bytes): each kernel of the block turn equals the pixel
// turn; a kernel the processor lacks is skipped.
class BlockTurnKernel : public testing::TestWithParam<XlTurnKernel> {};

// Bytes by rows: whole tiles of 64 bytes with rows of exactly 4, 8 and 16 bytes (and each side of
// those), rows short of their tile's last group of 4, 8 and 16 (stored packed).
constexpr std::pair<U32, U32> kTileShapes[] = {
    {64, 32},   {128, 25},  {64, 31},  {64, 33},  {128, 64}, {64, 57},  {64, 63},
    {64, 65},   {128, 128}, {64, 121}, {64, 127}, {64, 129}, {64, 256}, {192, 8},
    {130, 128}, {63, 128},  {64, 1},   {64, 20},  {128, 44}, {64, 100}, {129, 68}};

TEST_P(BlockTurnKernel, EqualsThePixelTurn) {
    const XlTurnKernel kernel = GetParam();
    if (!xl_TurnKernelAvailable(kernel)) GTEST_SKIP() << "this processor lacks the instructions of the kernel";
    // The tile shapes, then random sizes: mostly blocks of up to 140 rows by 48 bytes, every fourth
    // up to 300 rows by 160.
    std::mt19937 rng(11);
    for (U32 round = 0; round < std::size(kTileShapes) + 200; ++round) {
        const bool large = round % 4 == 0;
        const auto [wide, tall] =
            round < std::size(kTileShapes)
                ? kTileShapes[round]
                : std::pair{1 + U32(rng() % (large ? 160 : 48)), 1 + U32(rng() % (large ? 300 : 140))};
        const Image whole = Random(rng, 8 * wide, tall, wide);
        Image fast(tall, 8 * wide, (tall + 7) / 8);
        fast.bytes.assign(fast.bytes.size(), 0xAA);  // the turn writes every byte
        xl_Turn090Whole(kernel, whole.bytes.data(), fast.bytes.data(), 8 * wide, tall, wide);
        ASSERT_EQ(fast.bytes, PixelTurn090(whole).bytes) << 8 * wide << "x" << tall;
    }
}

std::string KernelName(const testing::TestParamInfo<XlTurnKernel>& info) {
    constexpr const char* kNames[] = {"Words", "Sse2", "Avx2", "Gfni"};
    return kNames[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(ImageTurns, BlockTurnKernel,
                         testing::Values(XlTurnKernel::kWords, XlTurnKernel::kSse2, XlTurnKernel::kAvx2,
                                         XlTurnKernel::kGfni),
                         KernelName);

// The turns by the kernel the processor has equal the pixel turns: rotate_090img on whole-pitch
// images; rotate_090 (whole bytes by the kernel, a partial last byte by pixels), rotate_270 (that,
// then a half turn) and rotate_180 on any width and pitch.
TEST(ImageTurns, PickedBlockTurnEqualsThePixelTurn) {
    std::mt19937 rng(13);
    for (int round = 0; round < 50; ++round) {
        const U32 wide = 1 + rng() % 160, tall = 1 + rng() % 300;
        const Image whole = Random(rng, 8 * wide, tall, wide);
        Image picked(tall, 8 * wide, (tall + 7) / 8);
        rotate_090img(whole.bytes.data(), picked.bytes.data(), 8 * wide, tall, wide, 0);
        ASSERT_EQ(picked.bytes, PixelTurn090(whole).bytes) << 8 * wide << "x" << tall;
        const U32 w = 8 * wide - rng() % 8, pitch = wide + rng() % 3;
        ExpectTurnsEqualThePixelTurns(RandomWithSpareBits(rng, w, tall, pitch));
        if (HasFailure()) return;
    }
#if defined(__x86_64__)
    EXPECT_TRUE(xl_TurnKernelAvailable(XlTurnKernel::kSse2));  // every x86-64 processor has it
#endif
}

// The three turns of images of the tile shapes, 0 to 7 pixels short of their bytes, with spare bytes
// in their rows: the clockwise turn by the widest kernel takes the tiles' edges from the other side.
TEST(ImageTurns, TurnsOfTileShapesEqualThePixelTurns) {
    std::mt19937 rng(17);
    for (U32 round = 0; round < std::size(kTileShapes); ++round) {
        const auto [wide, tall] = kTileShapes[round];
        ExpectTurnsEqualThePixelTurns(RandomWithSpareBits(rng, 8 * wide - round % 8, tall, wide + round % 3));
        if (HasFailure()) return;
    }
}

// The half turn takes long rows 64 bytes at a time, the row's first bytes last: rows on each side
// of one and two such blocks, with and without spare bits, equal the pixel turn.
TEST(ImageTurns, HalfTurnOfRowsAroundWholeBlocks) {
    std::mt19937 rng(17);
    for (const U32 bytes : {63u, 64u, 65u, 127u, 128u, 129u, 200u})
        for (const U32 spare : {0u, 1u, 3u, 7u}) {
            ExpectTurnsEqualThePixelTurns(RandomWithSpareBits(rng, 8 * bytes - spare, 3, bytes + 1));
            if (HasFailure()) return;
        }
}

TEST(ImageTurns, SinglePixelAndNarrowHalfTurn) {
    const U8 one = 0x80;
    for (auto turn : {rotate_090, rotate_180, rotate_270}) {
        U8 out = 0x55;
        turn(&one, &out, 1, 1, 1, 0);
        EXPECT_EQ(out, 0x80);
    }
    U8 rows[8];
    rotate_090img(&one, rows, 8, 1, 1, 0);  // the leftmost pixel becomes the last row
    EXPECT_EQ(std::vector<U8>(rows, rows + 8), (std::vector<U8>{0, 0, 0, 0, 0, 0, 0, 0x80}));
    const U8 three[2] = {0xC0, 0x20};  // 3 pixels: 110 / 001
    U8 out[2] = {};
    rotate_180(three, out, 3, 2, 1, 0);
    EXPECT_EQ(out[0], 0x80);  // 100
    EXPECT_EQ(out[1], 0x60);  // 011
}

TEST(ImageScaling, NearestNeighbourCases) {
    struct Case {
        std::vector<U8> src;
        U32 sw, sh, tw, th, spitch, tpitch;
        std::vector<U8> want;
    };
    const Case kCases[] = {
        {{0xF0}, 8, 1, 16, 2, 1, 2, {0xFF, 0x00, 0xFF, 0x00}},  // doubled both ways
        {{0xA0}, 3, 1, 5, 1, 1, 1, {0x98}},                     // 1, 2, 2 copies: 1 00 11
        {{0x80, 0x00, 0x80}, 1, 3, 2, 2, 1, 1, {0x00, 0xC0}},   // row 0 dropped: 0, 1, 1 copies
        {{0xFF}, 8, 1, 3, 1, 1, 4, {0xE0, 0x00, 0x00, 0x00}},   // past the pixels: zero
        {{0xFF}, 0, 1, 3, 1, 1, 1, {0x55}},                     // a zero size does nothing
    };
    for (const Case& c : kCases) {
        std::vector<U8> out(c.want.size(), 0x55);
        ExpandBinImage(c.src.data(), out.data(), c.sw, c.sh, c.tw, c.th, c.spitch, c.tpitch);
        EXPECT_EQ(out, c.want) << c.sw << "->" << c.tw;
    }
}

TEST(ImageScaling, EqualsTheCountRuleOnRandomImagesAndWideLines) {
    KcDouble kc;
    kc.Install();
    ar_Create(size_t(64) << 20);
    std::mt19937 rng(11);
    for (int round = 0; round < 60; ++round) {
        const bool wide = round == 0;  // a line of 11000 bytes or more comes from block memory
        const U32 sw = 1 + rng() % 40, sh = 1 + rng() % 20;
        const U32 tw = wide ? 90000 : 1 + rng() % 90, th = 1 + rng() % 30;
        const U32 spitch = (sw + 7) / 8, tpitch = (tw + 15) / 16 * 2;
        const Image src = Random(rng, sw, sh, spitch);
        Image out(tw, th, tpitch);
        ExpandBinImage(src.bytes.data(), out.bytes.data(), sw, sh, tw, th, spitch, tpitch);
        Image want(tw, th, tpitch);
        for (U32 y = 0; y < th; ++y)
            for (U32 x = 0; x < tw; ++x)  // source pixel c covers [floor(c tw / sw), floor((c + 1) tw / sw))
                if (src.At(U32((U64(x + 1) * sw + tw - 1) / tw - 1),
                           U32((U64(y + 1) * sh + th - 1) / th - 1)))
                    want.Set(x, y);
        ASSERT_EQ(out.bytes, want.bytes) << sw << "x" << sh << " -> " << tw << "x" << th;
    }
}

TEST(ImageBits, EncodeAndDecodeByArenaBitAddress) {
    ar_Create(size_t(1) << 20);
    const U32 a = ar_Alloc(64);
    U8* p = ar_Ptr(a, 64);
    EncodeBit(U64(a) * 8 + 9, 1);
    EXPECT_EQ(p[1], 0x40);
    EXPECT_NE(DecodeBit(U64(a) * 8 + 9), 0);
    EXPECT_EQ(DecodeBit(U64(a) * 8 + 8), 0);
    EncodeBit(U64(a) * 8 + 9, 0);
    EXPECT_EQ(p[1], 0x00);
    ar_Free(a, 64);
}

}  // namespace

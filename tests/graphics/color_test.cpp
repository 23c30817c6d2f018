// Colour state in-process: conversion by colour space, gamma, the palette commands, CID, palette
// storage and the foreground tile.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "base/arena.hpp"
#include "base/geometry.hpp"
#include "base/mcvar.hpp"
#include "graphics/color_commands.hpp"
#include "graphics/color_dither.hpp"
#include "graphics/pm_printmodel.hpp"
#include "support/page_env.hpp"
#include "support/pcl_commands.hpp"
#include "support/pcl_feed.hpp"

namespace {

using testsupport::Cmd;
using testsupport::PageEnv;
using testsupport::RunPcl;

// The number in the command is the byte count, so the parser takes exactly that many raw bytes as
// data. The string is built from iterators, so zero bytes inside the payload survive.
std::string Payload(const std::string& group, const std::vector<unsigned char>& bytes, char letter) {
    return Cmd(group, std::to_string(bytes.size()), letter) + std::string(bytes.begin(), bytes.end());
}

class ColorTest : public ::testing::Test {
protected:
    // A member outlives TearDown, so the palette storage is freed while the page environment still
    // stands.
    PageEnv env{{.paper = kPaperCustom, .customShortMm = 60, .customLongMm = 70}};
    void SetUp() override {
        SetDitherMethod();
        PaletteInitial(&ColorCommands.PalStore);
        PaletteInitial(&ColorCommands.PalStack);
        ColorFeature_Init();
    }
    void TearDown() override {
        PalStorageFree(&ColorCommands.PalStore);
        PalStorageFree(&ColorCommands.PalStack);
    }
    // Converts under whatever space, references and gamma ColorInfo and CidData hold at the call;
    // the tests set those globals first. The bytes are widened to int so that a failure prints
    // numbers, not characters.
    static std::array<int, 3> Convert(float a, float b, float c) {
        const float in[3] = {a, b, c};
        U8 out[3];
        ConvertColor(out, in);
        return {out[0], out[1], out[2]};
    }
    static std::array<int, 4> Entry(U32 i) {
        const U8* e = ColorCommands.CurPalData.entries[i];
        return {e[0], e[1], e[2], e[3]};
    }
};

TEST_F(ColorTest, ConversionBySpaceReferencesAndGamma) {
    struct Case {
        const char* what;
        U8 space;
        std::array<float, 3> in;
        std::array<int, 3> want;
    };
    // Worked values: 300 - 256 = 44 for the low byte, and likewise 256 becomes 0 in the
    // colorimetric case. 127.5 is the middle of the 0 to 255 range, so both chroma parts are
    // neutral there and the first part alone decides between white and black.
    const Case kCases[] = {
        {"rgb", 0, {255, 0, 0}, {255, 0, 0}},
        {"rgb past 255 keeps its low byte; negative and fractions cut", 0, {300, -5, 127.9f}, {44, 0, 127}},
        {"cmy", 1, {0, 0, 0}, {255, 255, 255}},
        {"lab white", 3, {255, 127.5f, 127.5f}, {255, 255, 255}},
        {"lab black", 3, {0, 127.5f, 127.5f}, {0, 0, 0}},
        {"luminance-chrominance white", 4, {255, 127.5f, 127.5f}, {255, 255, 255}},
        {"colorimetric: cut to bytes", 2, {255.7f, 256, 3}, {255, 0, 3}},
    };
    for (const Case& c : kCases) {
        ColorCommands.ColorInfo.colorSpace = c.space;
        EXPECT_EQ(Convert(c.in[0], c.in[1], c.in[2]), c.want) << c.what;
    }
    // References of the long form: white 100, black 0.
    ColorCommands.ColorInfo.colorSpace = 0;
    ColorCommands.ColorInfo.paletteMode = 2;
    ColorCommands.ColorInfo.longForm = 1;
    ColorCommands.CidData.refs = {{100, 100, 100}, {0, 0, 0}};
    // 40 of 100 is 0.4 * 255 = 102. 150 lies past the white reference and is held at 255, where a
    // low byte cut of 382 would have given 126.
    EXPECT_EQ(Convert(40, 150, 0), (std::array<int, 3>{102, 255, 0}));
    // The references must be off again before the gamma cases: against white 100, an input of 64
    // would already be scaled to 163. Gamma 2 is then 255 * sqrt(64 / 255) = 127.7, cut to 127.
    ColorCommands.ColorInfo.longForm = 0;
    // Gamma 2 on 64 gives 127; gamma 1 and 0 change nothing.
    for (const auto& [gamma, want] : {std::pair{2.0f, 127}, std::pair{1.0f, 64}, std::pair{0.0f, 64}}) {
        ColorCommands.ColorInfo.gamma = gamma;
        EXPECT_EQ(Convert(64, 0, 255)[0], want) << gamma;
    }
}

TEST_F(ColorTest, SimpleColourModesAndTheForeground) {
    RunPcl(Cmd("*r", "3", 'U') + Cmd("*v", "2", 'S'));
    EXPECT_EQ(McVar.colorMode, 1);
    // Index 2 of this palette is pure green, and 150 is its grey: 0.59 * 255 = 150.45, cut.
    EXPECT_EQ(ColorCommands.CurPtnInfo.color, 150u);
    EXPECT_EQ(ColorCommands.CurPtnInfo.colorIndex, 2u);
    EXPECT_NE(color_ForegroundTile(), 0u);
    RunPcl(Cmd("*v", "10", 'S'));
    EXPECT_EQ(ColorCommands.CurPtnInfo.colorIndex, 2u);
    RunPcl(Cmd("*r", "-3", 'U'));
    EXPECT_EQ(ColorCommands.ColorInfo.colorSpace, 1);
    // Entry 1 of the CMY palette is cyan. The fourth byte is the grey of the other three: (0.59 +
    // 0.11) * 255 = 178.5, cut to 178.
    EXPECT_EQ(Entry(1), (std::array<int, 4>{0, 255, 255, 178}));
    // 253 is -3 in one byte (256 - 3), and selects the CMY space just as -3 does.
    RunPcl(Cmd("*r", "1", 'U') + Cmd("*r", "253", 'U'));
    EXPECT_EQ(ColorCommands.ColorInfo.colorSpace, 1);
    // 2 is no simple colour mode, so the two-entry palette that 1 made just before must stay.
    RunPcl(Cmd("*r", "1", 'U') + Cmd("*r", "2", 'U'));
    EXPECT_EQ(ColorCommands.ColorInfo.paletteMode, 1);
    EXPECT_EQ(ColorCommands.CurPalData.count, 2u);
}

TEST_F(ColorTest, ConfiguredImageDataShortAndLongForms) {
    RunPcl(Payload("*v", {0, 0, 1, 8, 8, 8}, 'W'));
    EXPECT_EQ(ColorCommands.CurPalData.count, 2u);
    EXPECT_EQ(ColorCommands.ColorInfo.paletteMode, 2);
    EXPECT_EQ(ColorCommands.ColorInfo.longForm, 0);
    // Six header bytes and 124 data bytes make the long form. With 2 bits per index the palette
    // starts with 4 entries. The data counts up from 0, so its first word is the bytes 0 and 1,
    // which read as 0x0001 once turned round.
    std::vector<unsigned char> longForm = {0, 0, 2, 8, 8, 8};
    for (int i = 0; i < 124; ++i) longForm.push_back((unsigned char)i);
    const std::string pcl = Payload("*v", longForm, 'W') + Cmd("*v", "9", 'I');
    EXPECT_EQ(RunPcl(pcl), pcl.size());
    EXPECT_EQ(ColorCommands.ColorInfo.longForm, 1);
    EXPECT_EQ(ColorCommands.CidData.refs.white[0], 0x0001);  // big-endian words turned round
    EXPECT_EQ(ColorCommands.CurPalData.count, 10u);          // 4 defaults, then index 9 assigned
    // Colour space 5: the header is kept, nothing else.
    RunPcl(Payload("*v", {5, 1, 3, 8, 8, 8, 1, 2}, 'W'));
    EXPECT_EQ(ColorCommands.CurPalData.count, 10u);
    // Bits per index 0 or 9, or encoding 4: refused whole.
    for (const std::vector<unsigned char>& bad :
         {std::vector<unsigned char>{0, 0, 0, 8, 8, 8, 1}, std::vector<unsigned char>{0, 0, 9, 8, 8, 8},
          std::vector<unsigned char>{0, 4, 1, 8, 8, 8}}) {
        // The index command after each refused header checks that the parser finds its place
        // again: the refused payload must be consumed to its last byte.
        const std::string refused = Payload("*v", bad, 'W') + Cmd("*v", "3", 'I');
        EXPECT_EQ(RunPcl(refused), refused.size());
        // The 3 comes from the colour space 5 header sent above, which left the palette alone but
        // was still recorded.
        EXPECT_EQ(ColorCommands.CommonCID.bitsPerIndex, 3);  // the header before stays
    }
    // Direct encodings take no index: the bits per index image programs send (0, or past 8) do not
    // refuse the header.
    for (const unsigned char bits : {0, 24}) {
        RunPcl(Payload("*v", {0, 3, bits, 8, 8, 8}, 'W'));
        EXPECT_EQ(ColorCommands.CommonCID.pixelEncoding, 3) << int(bits);
        EXPECT_EQ(ColorCommands.CommonCID.bitsPerIndex, bits);
        EXPECT_EQ(ColorCommands.ColorInfo.paletteMode, 2);
        EXPECT_EQ(Entry(0), (std::array<int, 4>{0, 0, 0, 0}));  // the 8 default entries, black first
    }
    // Palette mode 2 with 2 bits for primary 1: 3 becomes 255, 4 becomes 3.
    RunPcl(Payload("*v", {0, 1, 8, 2, 8, 8}, 'W') + Cmd("*v", "3", 'A') + Cmd("*v", "20", 'I') +
           Cmd("*v", "4", 'A') + Cmd("*v", "21", 'I'));
    EXPECT_EQ(Entry(20)[0], 255);
    EXPECT_EQ(Entry(21)[0], 3);
    // Assigning past the end grows the palette to the highest index plus one, so index 21 gives 22
    // entries.
    EXPECT_EQ(ColorCommands.CurPalData.count, 22u);
}

TEST_F(ColorTest, PaletteStoreAndStack) {
    RunPcl(Cmd("*r", "3", 'U') + Cmd("&p", "5", 'I') + Cmd("&p", "6", 'C'));
    EXPECT_EQ(ColorCommands.PalStore.count, 1u);
    // The active palette is cut to two entries before id 5 is selected, so the 8 entries seen
    // afterwards can only be the stored copy.
    RunPcl(Cmd("*r", "1", 'U') + Cmd("&p", "5", 'S'));
    EXPECT_EQ(ColorCommands.ColorInfo.paletteControlId, 5u);
    EXPECT_EQ(ColorCommands.CurPalData.count, 8u);  // id 5 loaded, id 0 saved
    EXPECT_EQ(ColorCommands.PalStore.count, 2u);
    RunPcl(Cmd("&p", "2", 'C') + Cmd("&p", "0", 'C'));
    EXPECT_EQ(ColorCommands.PalStore.count, 0u);
    EXPECT_EQ(ColorCommands.CurPalData.count, 2u);
    ColorFeature_Init();
    // The push saves the starting palette, the colour mode replaces it with 8 entries, and the pop
    // must bring back both the two entries and palette mode 0.
    RunPcl(Cmd("*p", "0", 'P') + Cmd("*r", "3", 'U') + Cmd("*p", "1", 'P'));
    EXPECT_EQ(ColorCommands.CurPalData.count, 2u);
    EXPECT_EQ(ColorCommands.ColorInfo.paletteMode, 0);
    EXPECT_EQ(ColorCommands.PalStack.count, 0u);
    RunPcl(Cmd("*p", "1", 'P'));  // popping an empty stack changes nothing
    EXPECT_EQ(ColorCommands.CurPalData.count, 2u);
    for (int i = 0; i < 25; ++i) RunPcl(Cmd("*p", "0", 'P'));  // the stack grows by 10
    EXPECT_EQ(ColorCommands.PalStack.count, 25u);
    EXPECT_GE(ColorCommands.PalStack.capacity, 25u);
    // It holds 64 palettes: further pushes are dropped, and 64 pops empty it.
    std::string pushes;
    for (int i = 0; i < 1000; ++i) pushes += Cmd("*p", "0", 'P');
    RunPcl(pushes);
    EXPECT_EQ(ColorCommands.PalStack.count, 64u);
    // Growing by 10, the stack reaches 64 entries at a capacity of 70; the pushes that are dropped
    // must not make it grow further.
    EXPECT_LE(ColorCommands.PalStack.capacity, 70u);
    for (int i = 0; i < 64; ++i) RunPcl(Cmd("*p", "1", 'P'));
    EXPECT_EQ(ColorCommands.PalStack.count, 0u);
}

TEST_F(ColorTest, ForegroundTilesAreCachedAndTiledToWholeWords) {
    EXPECT_EQ(ColorCommands.CurPtnInfo.width, 32u);
    EXPECT_EQ(ColorCommands.CurPtnInfo.height, 32u);
    RunPcl(Cmd("*r", "3", 'U') + Cmd("*v", "2", 'S'));
    const U32 green = ColorCommands.CurPtnInfo.data;
    // Another colour is selected in between, so the foreground really changes and the same tile
    // handle has to come from a lookup.
    RunPcl(Cmd("*v", "1", 'S') + Cmd("*v", "2", 'S'));
    EXPECT_EQ(ColorCommands.CurPtnInfo.data, green);  // the cache gave it back
    HatchPtnInfo record{};
    // A tile must repeat in whole 32-bit words, so each side grows to the least common multiple
    // with 32: for both 12 and 6 that is 96.
    SetPatternDimension(12, 6, &record);
    EXPECT_EQ(record.width, 96u);
    EXPECT_EQ(record.height, 96u);
}

// What a grey tile holds: a pixel is black where the grey's level (through the transfer table)
// lies below the matrix's threshold there, rows of whole 32-bit words.
std::vector<U8> ReferenceGreyTile(U8 grey, U32 width, U32 height) {
    // The tables are read afresh at each call, so the reference follows any edit the test makes to
    // them.
    const TY_DITHER_METHOD& d = ColorDither.DitherMethodObj;
    const U8 level = ar_Ptr(d.transfer, 256)[grey];
    const U8* m = ar_Ptr(d.thresholds, size_t(d.width) * d.height);
    // A width of 40 needs (40 + 31) / 32 = 2 words, or 8 bytes a row. The tile starts zeroed and
    // only pixels inside the width are set, so the 24 padding bits of such a row are expected to
    // be 0.
    const U32 rowBytes = (width + 31) / 32 * 4;
    std::vector<U8> tile(size_t(rowBytes) * height);
    for (U32 y = 0; y < height; ++y)
        for (U32 x = 0; x < width; ++x)
            if (level < m[(y % d.height) * d.width + x % d.width])
                tile[y * rowBytes + x / 8] = U8(tile[y * rowBytes + x / 8] | (0x80u >> (x % 8)));
    return tile;
}

TEST_F(ColorTest, GreyTilesFollowTheMatrixLevelAndSizeTheyAreMadeFrom) {
    const TY_DITHER_METHOD& d = ColorDither.DitherMethodObj;
    ASSERT_TRUE(d.width && d.height && d.thresholds && d.transfer);
    // Room for the largest tile asked for below, 32 x 64 at 4 bytes a row, which takes 256 of the
    // 512 bytes.
    const U32 tile = ar_Alloc(8 * 64);
    ASSERT_NE(tile, 0u);
    const auto made = [&](U8 grey, U32 width, U32 height) {
        // The buffer is filled with a pattern first, so a byte that the expansion leaves unwritten
        // shows as a difference. The result is copied out because the next call overwrites the
        // same buffer.
        std::memset(ar_Ptr(tile, 8 * 64), 0xA5, 8 * 64);
        ExpandGrayToDither(grey, tile, 1, 1, width, height);
        const U8* p = ar_Ptr(tile, (width + 31) / 32 * 4 * height);
        return std::vector<U8>(p, p + (width + 31) / 32 * 4 * height);
    };
    // The same tile twice, then other levels and sizes: each as made from scratch.
    for (const auto& [grey, width, height] :
         std::vector<std::tuple<U8, U32, U32>>{{0, 32, 16}, {0, 32, 16}, {100, 32, 16}, {255, 32, 16},
                                               {100, 64, 8}, {100, 32, 64}, {100, 40, 3}})
        EXPECT_EQ(made(grey, width, height), ReferenceGreyTile(grey, width, height))
            << int(grey) << " " << width << "x" << height;
    // Other thresholds at the same address, then other transfer levels.
    U8* m = ar_Ptr(d.thresholds, size_t(d.width) * d.height);
    const std::vector<U8> thresholds(m, m + size_t(d.width) * d.height);
    // This call leaves grey 100 at this size as the last tile made. A result remembered by grey,
    // size and table address alone would then be stale after the edit below.
    made(100, 32, 16);
    // A threshold of 255 is black for every level below 255, and 0 is never black, since no level
    // lies below it.
    m[0] = 255, m[d.width + 1] = 0, m[d.width * d.height - 1] = 101;
    EXPECT_EQ(made(100, 32, 16), ReferenceGreyTile(100, 32, 16));
    U8* transfer = ar_Ptr(d.transfer, 256);
    const U8 level = transfer[100];
    transfer[100] = 7;
    EXPECT_EQ(made(100, 32, 16), ReferenceGreyTile(100, 32, 16));
    // Both tables were edited in place, so they are put back, and the last comparison checks that
    // the tile follows them back too.
    transfer[100] = level;
    std::memcpy(m, thresholds.data(), thresholds.size());
    EXPECT_EQ(made(100, 32, 16), ReferenceGreyTile(100, 32, 16));
    ar_Free(tile, 8 * 64);
}

}  // namespace

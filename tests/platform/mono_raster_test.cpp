#include "platform/mono_raster.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

struct PixelRun {
    uint32_t row;
    int32_t x1, x2;
    bool operator==(const PixelRun&) const = default;
};

void Collect(void* context, U32 row, S32 x1, S32 x2) {
    static_cast<std::vector<PixelRun>*>(context)->push_back({row, x1, x2});
}

// The runs of a row read one pixel at a time.
std::vector<PixelRun> PlainRuns(const std::vector<unsigned char>& row, uint32_t y, int32_t left) {
    std::vector<PixelRun> runs;
    const int32_t pixels = int32_t(row.size() * 8);
    for (int32_t x = 0; x < pixels;) {
        if (!((row[size_t(x) / 8] >> (7 - x % 8)) & 1)) {
            ++x;
            continue;
        }
        const int32_t start = x;
        while (x < pixels && ((row[size_t(x) / 8] >> (7 - x % 8)) & 1)) ++x;
        runs.push_back({y, left + start, left + x});
    }
    return runs;
}

// Random rows of long clear and set stretches (the bytes passed over whole) broken by stray bytes,
// at every width up to a few words and every phase of a stretch against the words: the runs are
// those of the plain reading.
TEST(MonoRasterTest, RowRunsMatchThePlainReading) {
    std::mt19937 random(20261217);
    size_t wholeStretches = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        const uint32_t width = 1 + random() % 400;
        std::vector<unsigned char> row((width + 7) / 8);
        for (size_t at = 0; at < row.size();) {
            const size_t length = 1 + random() % 24;
            const unsigned kind = random() % 3;
            for (size_t i = at; i < row.size() && i < at + length; ++i)
                row[i] = kind == 0 ? 0x00 : kind == 1 ? 0xFF : static_cast<unsigned char>(random());
            if (kind < 2 && length >= 9) ++wholeStretches;
            at += length;
        }
        const uint32_t y = random() % 64;
        const int32_t left = int32_t(random() % 200) - 100;
        std::vector<PixelRun> runs;
        mr_RowRuns(row.data(), width, y, left, Collect, &runs);
        ASSERT_EQ(runs, PlainRuns(row, y, left)) << "trial " << trial << ", width " << width;
    }
    EXPECT_GT(wholeStretches, 1000u);
}

// A band taller than the rows the rasteriser counts in 16 bits (it never returned from one of
// 32,768 rows): a bar 4 pixels wide and 40,000 rows tall comes back whole, one run a row, across
// the slices it is rendered in.
TEST(MonoRasterTest, BandsOfMoreRowsThanSixteenBitsCountAreRenderedWhole) {
    constexpr uint32_t kRows = 40000;
    mr_Reset();
    mr_MoveTo(0, 0);
    mr_LineTo(4 * 64, 0);
    mr_LineTo(4 * 64, S32(kRows) * 64);
    mr_LineTo(0, S32(kRows) * 64);
    std::vector<PixelRun> runs;
    ASSERT_TRUE(mr_Render(-2, S32(kRows) - 1, 8, kRows, MrDropouts::None, Collect, &runs));
    ASSERT_EQ(runs.size(), kRows);
    for (uint32_t r = 0; r < kRows; ++r) ASSERT_EQ(runs[r], (PixelRun{r, 0, 4})) << "row " << r;
    mr_Reset();
}

}  // namespace

// The scaling and halftoning driver: scaling by accumulators across and down, the row budget, row
// padding, the matrix anchored at the destination's page position, and a pixel reference.
#include "host/rsh/rsh_driver.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/arena.hpp"
#include "base/fatal.hpp"

namespace {

class RshTest : public ::testing::Test {
protected:
    // The arena has to exist before the matrix is allocated in it, and the matrix has to be filled
    // before the driver is given its address.
    void SetUp() override {
        ar_Create(size_t(16) << 20);
        // A 16 x 16 matrix whose threshold is 1 + column + 16 x row (1 to 256 cut to 255).
        matrix = ar_Alloc(256);
        // Black means grey below threshold. With thresholds from 1 to 255, grey 0 is black and
        // grey 255 is white at every matrix position, so tests using just these two values do not
        // depend on the matrix.
        for (int i = 0; i < 256; ++i) ar_Ptr(matrix, 256)[i] = U8(std::min(255, 1 + i));
        RSHDither d{};
        d.width = d.height = 16;
        d.thresholds = matrix;
        d.bitsPerPixel = 1;
        EXPECT_EQ(Rip_RunRSH(kRshSetDither, reinterpret_cast<KcArg>(&d), 0, 0, 0), 1);
    }
    // An arena address, not a pointer; ar_Ptr turns it into one for a given length.
    U32 matrix = 0;
    // Halftones rows of the given grey bytes; returns the output bits row by row.
    std::vector<std::vector<int>> Run(RSHParam p, const std::vector<std::vector<U8>>& rows) {
        const U32 stride = p.srcPixels;
        // Run does not free this block. The largest use is the random test, with at most 50 strips
        // of 60 x 12 bytes, 36000 in all, far below the 16 MiB arena.
        const U32 src = ar_Alloc(U32(rows.size()) * stride);
        for (size_t r = 0; r < rows.size(); ++r)
            for (U32 x = 0; x < stride; ++x) ar_Ptr(src, rows.size() * stride)[r * stride + x] = rows[r][x];
        p.srcAddress = src;
        p.srcStride = stride;
        p.polarity = 1;
        // Output rows are padded to 32 bit words: 40 pixels give (40 + 31) / 32 * 4 = 8 bytes.
        const U32 rowBytes = (p.dstPixels + 31u) / 32 * 4;
        // The 0xAA filling has set bits in every byte, so padding the driver failed to write would
        // show up as black.
        std::vector<U8> out(size_t(rowBytes) * p.dstRows + 4, 0xAA);
        EXPECT_EQ(
            Rip_RunRSH(kRshHalftone, reinterpret_cast<KcArg>(&p), reinterpret_cast<KcArg>(out.data()), 0, 0),
            1);
        std::vector<std::vector<int>> bits;
        for (U32 r = 0; r < p.dstRows; ++r) {
            std::vector<int> row;
            // The leftmost pixel is the highest bit of its byte. Padding bits are returned too, so
            // that tests can check them.
            for (U32 k = 0; k < rowBytes * 8; ++k)
                row.push_back((out[r * rowBytes + k / 8] >> (7 - k % 8)) & 1);
            bits.push_back(row);
        }
        return bits;
    }
};

// The scale pairs are ratios: every sx source pixels become dx destination pixels, and likewise
// down with sy and dy.
RSHParam Params(U16 sx, U16 sy, U16 dx, U16 dy, U16 srcPixels, U16 srcRows, U16 dstPixels, U16 dstRows) {
    RSHParam p{};
    p.srcScaleX = sx, p.srcScaleY = sy, p.dstScaleX = dx, p.dstScaleY = dy;
    p.srcPixels = srcPixels, p.srcRows = srcRows, p.dstPixels = dstPixels, p.dstRows = dstRows;
    return p;
}

TEST_F(RshTest, ScalingAcrossPicksPixelsByTheAccumulator) {
    // Pixel i is black (0) only at column i; row 0 of the matrix thresholds 1 + column.
    std::vector<U8> row(9, 255);
    row[2] = row[5] = 0;
    struct Case {
        U16 sx, dx, dst;
        std::vector<int> black;  // destination columns
    };
    // At 1:2 each pixel is taken twice, so 2 and 5 land on columns 4, 5 and 10, 11. At 3:1 the
    // accumulator reaches 3 only at pixels 2, 5 and 8, which become columns 0, 1 and 2, leaving 0
    // and 1 black.
    for (const Case& c : {Case{1, 1, 9, {2, 5}}, Case{1, 2, 18, {4, 5, 10, 11}}, Case{3, 1, 3, {0, 1}}}) {
        const auto bits = Run(Params(c.sx, 1, c.dx, 1, 9, 1, c.dst, 1), {row});
        std::vector<int> black;
        for (int k = 0; k < c.dst; ++k)
            if (bits[0][size_t(k)]) black.push_back(k);
        EXPECT_EQ(black, c.black) << c.sx << ":" << c.dx;
    }
}

TEST_F(RshTest, RowsDownStopAtTheBudgetAndPadToWords) {
    const std::vector<U8> black(40, 0);
    // Three source rows doubled would make six, but dstRows allows five, so the last source row is
    // used once.
    const auto bits = Run(Params(1, 1, 1, 2, 40, 3, 40, 5), {black, black, black});
    ASSERT_EQ(bits.size(), 5u);
    for (const auto& row : bits) {
        ASSERT_EQ(row.size(), 64u);
        for (int k = 0; k < 64; ++k) ASSERT_EQ(row[size_t(k)], k < 40 ? 1 : 0) << k;
    }
}

TEST_F(RshTest, TheMatrixIsAnchoredAtTheDestination) {
    RSHParam p = Params(1, 1, 1, 1, 1, 1, 1, 1);
    // Row 20 of the page falls on matrix row 20 % 16 = 4.
    p.destY = 20;
    p.ditherPhaseX = 3;
    // Threshold at row 4, column 3 is 1 + 3 + 64 = 68: grey 67 is black, 68 white.
    EXPECT_EQ(Run(p, {{67}})[0][0], 1);
    EXPECT_EQ(Run(p, {{68}})[0][0], 0);
}

TEST_F(RshTest, EqualsAPixelReferenceOnRandomStrips) {
    // The fixed seed gives the same strips on each run, so a failing round can be repeated.
    std::mt19937 rng(5);
    for (int round = 0; round < 50; ++round) {
        const U16 sx = U16(1 + rng() % 5), sy = U16(1 + rng() % 5), dx = U16(1 + rng() % 5),
                  dy = U16(1 + rng() % 5);
        const U16 w = U16(1 + rng() % 60), h = U16(1 + rng() % 12);
        // One more than the scaled source yields in each direction, so every strip also asks for a
        // column and a row beyond its source.
        const U16 dw = U16(w * dx / sx + 1), dh = U16(h * dy / sy + 1);
        std::vector<std::vector<U8>> rows(h, std::vector<U8>(w));
        for (auto& r : rows)
            for (U8& v : r) v = U8(rng());
        RSHParam p = Params(sx, sy, dx, dy, w, h, dw, dh);
        p.destY = rng() % 40;
        p.ditherPhaseX = U16(rng() % 16);
        const auto bits = Run(p, rows);
        // Reference: destination pixel (k, r) takes source (floor(k sx / dx)...) by the same counts.
        std::vector<U32> srcOfRow, srcOfCol;
        // With sy 2 and dy 3, source row 0 brings the accumulator to 3 and is used once, leaving
        // 1; row 1 brings it to 4 and is used twice. The list becomes 0, 1, 1.
        for (U32 s = 0, acc = 0; s < h; ++s) {
            if (acc < sy) acc += dy;
            while (acc >= sy) srcOfRow.push_back(s), acc -= sy;
        }
        for (U32 i = 0, acc = 0; i < w; ++i)
            for (acc += dx; acc >= sx; acc -= sx) srcOfCol.push_back(i);
        // Rows beyond the last source row are not compared.
        for (U32 r = 0; r < dh && r < srcOfRow.size(); ++r)
            for (U32 k = 0; k < dw; ++k) {
                // Columns beyond the last source pixel are expected white, as grey 255 is never
                // below a threshold.
                const U8 v = k < srcOfCol.size() ? rows[srcOfRow[r]][srcOfCol[k]] : 255;
                const U8 t = ar_Ptr(matrix, 256)[((p.destY + r) % 16) * 16 + (p.ditherPhaseX + k) % 16];
                ASSERT_EQ(bits[r][k], v < t ? 1 : 0) << round << " at " << k << "," << r;
            }
    }
}

TEST_F(RshTest, AZeroScaleIsAnInternalError) {
    RSHParam p = Params(0, 1, 1, 1, 1, 1, 1, 1);
    // Subtracting a scale of 0 would never bring an accumulator below it, so the driver has to
    // stop with an error before scaling.
    EXPECT_THROW(Run(p, {{0}}), FatalError);
    // An unknown operation code is answered with 0 and does not throw.
    EXPECT_EQ(Rip_RunRSH(7, reinterpret_cast<KcArg>(&p), 0, 0, 0), 0);
}

}  // namespace

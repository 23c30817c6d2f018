// Raster graphics in-process: rows decoded into the seed row by every method, malformed payloads
// read to their exact end, the window of kept bytes, blocks of rows, whitened skipped and owed
// rows, rows through a pattern, and a long raster under a memory limit.
#include "graphics/prc_raster.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/arena.hpp"
#include "base/geometry.hpp"
#include "base/mcvar.hpp"
#include "graphics/pf_fill.hpp"
#include "graphics/pm_printmodel.hpp"
#include "graphics/prb_blocks.hpp"
#include "graphics/prc_decode.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/crp_page.hpp"
#include "support/page_env.hpp"
#include "support/page_images.hpp"
#include "support/pcl_commands.hpp"
#include "support/pcl_feed.hpp"
#include "support/power_on.hpp"

namespace {

using testsupport::BitImage;
using testsupport::Cmd;
using testsupport::MoveTo;
using testsupport::PageEnv;
using testsupport::PageEnvOptions;
using testsupport::RunPcl;
using Bytes = std::vector<U8>;

std::string Row(int method, const Bytes& payload) {
    return Cmd("*b", method, 'M') + Cmd("*b", int(payload.size()), 'W') +
           std::string(payload.begin(), payload.end());
}

// The graphics state a raster job starts from, at 600 units an inch.
void StartRasterJob() {
    InitDramPatternArry();
    pm_Initial();
    pf_Initial();
    InitROP3();
    Alloc_SeedRow();
    prc_Initial();
    RunPcl(Cmd("&u", 600, 'D'));
}

class RasterTest : public ::testing::Test {
protected:
    PageEnv env;
    explicit RasterTest(PageEnvOptions options = {.paper = kPaperCustom,
                                                  .customShortMm = 60,
                                                  .customLongMm = 70})
        : env(options) {}
    void SetUp() override { StartRasterJob(); }
    // Raster at 600 dpi, 800 pixels a row, started at the cursor.
    void Start(const std::string& extra = "") {
        RunPcl(Cmd("*r", 0, 'B') + Cmd("*t", 600, 'R') + Cmd("*r", 800, 'S') + extra + MoveTo(100, 100) +
               Cmd("*r", 1, 'A'));
    }
    static Bytes Plane(size_t n) {
        const U8* p = prc_SettleSeedRow();
        return {p, p + n};
    }
    const BitImage& EjectPage() {
        crp__FfPage();
        return env.pages().back().black;
    }
};

TEST_F(RasterTest, AdaptiveBlocksCountTheirRowsAndEndWhereTheyMust) {
    struct Case {
        const char* what;
        Bytes block;
        S16 rows;
    };
    const Case kCases[] = {
        {"three empty rows", {4, 0, 3}, 3},
        {"a row repeated twice", {0, 0, 1, 0xFF, 5, 0, 2}, 3},
        {"blank rows of methods 1 and 2", {1, 0, 0, 2, 0, 1, 0x55, 1, 0, 1, 0x55}, 3},
        {"a count past the payload is cut to it", {0, 0x7F, 0xFF, 0xAA, 0xBB}, 1},
        {"a method above 5 drops the rest", {0, 0, 1, 0xFF, 9, 0, 1, 0xAA, 0, 0, 1, 0xCC}, 1},
        {"a lone method byte at the end", {0, 0, 1, 0xFF, 2, 0}, 1},
        {"65535 duplicates, twice: counted, not run", {5, 0xFF, 0xFF, 5, 0xFF, 0xFF}, 32767},
    };
    for (const Case& c : kCases) {
        Start();
        const std::string pcl = Row(5, c.block) + Cmd("*b", 3, 'M');
        EXPECT_EQ(RunPcl(pcl), pcl.size()) << c.what;
        EXPECT_EQ(McVar.compressionMethod, 3u) << c.what;
        EXPECT_EQ(PrcRaster.prcCurRowCnt, c.rows) << c.what;
        EXPECT_EQ(PrcDecode.prcSeedRowUsedNBytes[0], 0)
            << c.what << ": the seed row does not outlive the block";
    }
}

// A blank row of methods 1 and 2 inside an adaptive block leaves a white row where it stands: the
// rows after it land on their own rows, at full resolution and scaled.
TEST_F(RasterTest, AdaptiveBlankRowsLeaveTheirRowWhite) {
    const Bytes block = {0, 0, 2, 0xFF, 0xFF, 1, 0, 0, 2, 0, 1, 0x55, 1, 0, 1, 0x55, 0, 0, 2, 0xFF, 0xFF};
    for (const int dpi : {600, 300}) {
        const int scale = 600 / dpi;
        Start(Cmd("*t", dpi, 'R'));
        RunPcl(Row(5, block) + Cmd("*r", 0, 'B'));
        const BitImage& page = EjectPage();
        const auto ink = testsupport::FindInkBox(page);
        ASSERT_TRUE(ink) << dpi;
        EXPECT_EQ(ink->y1 - ink->y0 + 1, 5 * scale) << dpi << " dpi: two rows 3 blank rows apart";
        EXPECT_EQ(testsupport::CountInk(page), size_t(2 * 16 * scale * scale)) << dpi;
        for (int y = ink->y0 + scale; y < ink->y0 + 4 * scale; ++y)
            EXPECT_FALSE(page.at(ink->x0, y)) << dpi << " dpi, row " << y - ink->y0;
    }
}

TEST_F(RasterTest, OnlyTheKeptWindowOfARowIsStored) {
    Start();
    PrcRaster.prcLOutNBytes = 16;  // as for a start 16 source bytes left of the page
    PrcRaster.prcInNBytes = 8;
    PrcRaster.prcLMask = 0x0F;
    PrcRaster.prcRMask = 0xF0;
    Bytes row(40);
    for (size_t i = 0; i < row.size(); ++i) row[i] = U8(0x80 + i);
    RunPcl(Row(0, row));
    EXPECT_EQ(Plane(9), (Bytes{0x90 & 0x0F, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97 & 0xF0, 0}));
    EXPECT_EQ(PrcDecode.prcSeedRowUsedNBytes[0], 8);
}

// The row position steps with each row and stops at the ends of its range instead of wrapping
// round to the other side of the page.
TEST_F(RasterTest, TheRowPositionIsHeldAtTheEndsOfItsRange) {
    struct Case {
        S32 first, step, held;
    };
    for (const Case& c : {Case{INT32_MAX - 2, 2, INT32_MAX}, Case{INT32_MIN + 3, -2, INT32_MIN},
                          Case{INT32_MAX - 1, -3, INT32_MAX - 10}}) {
        Start();
        PrcRaster.prcCurPaX = c.first;
        PrcRaster.prcCurPaY = c.first;
        PrcRaster.prcPaDx = c.step;
        PrcRaster.prcPaDy = c.step;
        RunPcl(Row(0, {0xFF}) + Row(0, {0xFF}) + Row(0, {0xFF}));
        EXPECT_EQ(PrcRaster.prcCurPaX, c.held) << c.first << " by " << c.step;
        EXPECT_EQ(PrcRaster.prcCurPaY, c.held) << c.first << " by " << c.step;
        EXPECT_EQ(PrcRaster.prcCurRowCnt, 3) << c.first << " by " << c.step;
    }
}

TEST_F(RasterTest, SetUpCommandsAndTheirRanges) {
    struct Case {
        std::string pcl;
        U32 scale;
    };
    for (const Case& c :
         {Case{Cmd("*t", 80, 'R'), 6}, Case{Cmd("*t", 0, 'R'), 8}, Case{Cmd("*t", 301, 'R'), 1},
          Case{Cmd("*t", 150, 'R'), 4}, Case{Cmd("*t", 200, 'R'), 3}}) {
        RunPcl(c.pcl);
        EXPECT_EQ(prc_Scale(), c.scale) << c.pcl.substr(1);
    }
    McVar.colorMode = 1;
    RunPcl(Cmd("*t", 75, 'R') + Cmd("*t", 80, 'R'));
    EXPECT_EQ(prc_Scale(), 8u);  // colour raster mode takes exact resolutions only
    McVar.colorMode = 0;
    RunPcl(Cmd("*b", 4, 'M') + Cmd("*r", 2, 'F'));
    EXPECT_EQ(McVar.compressionMethod, 0u);
    EXPECT_EQ(McVar.rasterPresentation, 3u);
    RunPcl(MoveTo(240, 100) + Cmd("*r", 257, 'A'));  // the margin rule reads the whole value
    EXPECT_EQ(McVar.rasterLeftMargin, 0);
    RunPcl(Cmd("*b", 5, 'M') + Cmd("*r", 0, 'B') + Cmd("*r", 1, 'A'));
    EXPECT_EQ(McVar.compressionMethod, 5u);
    EXPECT_EQ(McVar.rasterLeftMargin, 240);
    RunPcl(Cmd("*r", 0, 'C'));
    EXPECT_EQ(McVar.rasterLeftMargin, 0);
    EXPECT_EQ(McVar.compressionMethod, 0u);
    RunPcl(Cmd("*b", 2, 'M') + MoveTo(240, 100) + Cmd("*r", 1, 'A') + Cmd("*r", 0, 'B') + Cmd("*r", 0, 'C'));
    EXPECT_EQ(McVar.rasterLeftMargin, 240);  // ESC * r C outside raster graphics changes nothing
    EXPECT_EQ(McVar.compressionMethod, 2u);
}

TEST_F(RasterTest, SkippedAndOwedRowsWhitenWithAnOpaqueSource) {
    struct Case {
        int sourceMode;
        bool whiten;
    };
    for (const Case c : {Case{1, true}, Case{0, false}}) {
        RunPcl(MoveTo(100, 100) + Cmd("*c", 200, 'a') + Cmd("*c", 200, 'b') + Cmd("*c", 0, 'P'));
        const S32 x0 = CrpPage.crp_PaintPaX, y0 = CrpPage.crp_PaintPaY;
        std::string pcl = Cmd("*v", c.sourceMode, 'N') + Cmd("*t", 600, 'R') + Cmd("*r", 80, 'S') +
                          Cmd("*r", 100, 'T') + MoveTo(100, 100) + Cmd("*r", 1, 'A');
        for (int i = 0; i < 30; ++i) pcl += Row(0, Bytes(10, 0xFF));
        pcl += Cmd("*b", 10, 'Y');  // rows 30 to 39 skipped
        for (int i = 0; i < 10; ++i) pcl += Row(0, Bytes(10, 0xFF));
        RunPcl(pcl);
        const S32 capY = CrpCursor.crp__CAP.y;
        RunPcl(Cmd("*r", 0, 'B'));  // rows 50 to 99 owed
        EXPECT_EQ(CrpCursor.crp__CAP.y, capY + 50 * 12) << c.sourceMode;
        const BitImage& page = EjectPage();
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                const bool white = c.whiten && x < 80 && ((y >= 30 && y < 40) || (y >= 50 && y < 100));
                ASSERT_EQ(page.at(x0 + x, y0 + y), !white)
                    << "source " << c.sourceMode << " at " << x << "," << y;
            }
        RunPcl(Cmd("*v", 0, 'N'));
    }
}

TEST_F(RasterTest, RowsPaintThroughTheCurrentPattern) {
    const std::string at = MoveTo(300, 200);
    RunPcl(at + Cmd("*c", 50, 'G') + Cmd("*c", 64, 'a') + Cmd("*c", 20, 'b') + Cmd("*c", 2, 'P'));
    const BitImage fill = EjectPage();
    std::string pcl = Cmd("*v", 2, 'T') + Cmd("*t", 600, 'R') + Cmd("*r", 64, 'S') + at + Cmd("*r", 1, 'A');
    for (int i = 0; i < 20; ++i) pcl += Row(0, Bytes(8, 0xFF));
    RunPcl(pcl + Cmd("*r", 0, 'B'));
    const BitImage& raster = EjectPage();
    EXPECT_TRUE(testsupport::FindInkBox(raster));
    EXPECT_TRUE(testsupport::SamePixels(raster, fill));
}

class RasterBlockTest : public RasterTest {
protected:
    RasterBlockTest() : RasterTest({}) {}  // Letter: rows up to 600 bytes
    // Rows of the given widths; the sizes of the blocks they formed.
    std::vector<int> Blocks(int firstY, const std::vector<int>& widths) {
        Start(Cmd("*r", 65535, 'S'));
        PrcRaster.prcCurPaY = firstY;
        std::vector<int> blocks;
        for (const int w : widths) {
            const U16 before = PrbBlocks.raster_rowcnt;
            RunPcl(Row(0, Bytes(size_t(w), 0x81)));
            if (PrbBlocks.raster_rowcnt == 1 && before > 0) blocks.push_back(before);
        }
        blocks.push_back(PrbBlocks.raster_rowcnt);
        return blocks;
    }
    // Rows decoded with the given delta, PackBits and run-length kernels against a plain reference
    // decoder.
    void DecodeRowsAgainstTheReference(PrcDeltaKernel delta, PrcPackBitsKernel packBits,
                                       PrcRunLengthKernel runLength = PrcRunLengthKernel::kSerial);
};

TEST_F(RasterBlockTest, RowsDecodeIntoTheSeedRowByMethod) {
    struct Case {
        const char* what;
        std::string before;  // rows sent first
        int method;
        Bytes payload;
        Bytes plane;  // first bytes of the seed row after it
        U16 used;
    };
    const Case kCases[] = {
        {"run-length pairs", "", 1, {2, 0xAA, 0, 0x55}, {0xAA, 0xAA, 0xAA, 0x55, 0}, 4},
        {"odd run-length payload: empty", Row(0, {1, 2}), 1, {2, 0xAA, 0}, {0, 0, 0}, 0},
        {"PackBits repeat", "", 2, {0xFE, 0x0F}, {0x0F, 0x0F, 0x0F, 0}, 3},
        {"PackBits no-op alone", "", 2, {0x80}, {0}, 0},
        {"PackBits literal", "", 2, {0x02, 0x41, 0x42, 0x43}, {0x41, 0x42, 0x43, 0}, 3},
        {"PackBits literal cut short", "", 2, {0x05, 0x41, 0x42}, {0x41, 0x42, 0}, 2},
        {"PackBits control byte last", "", 2, {0x00, 0x41, 0xFE}, {0x41, 0}, 1},
        {"delta replaces bytes 0 and 1",
         Row(0, {0, 0, 0, 0}),
         3,
         {0x20, 0xFF, 0xEE},
         {0xFF, 0xEE, 0, 0, 0},
         4},
        {"delta keeps the longer seed", Row(0, {1, 2, 3, 4, 5}), 3, {0x01, 0x99}, {1, 0x99, 3, 4, 5, 0}, 5},
        {"delta cut inside an offset extension", "", 3, {0x1F, 0xFF}, {0}, 287},
        {"zero-length delta repeats", Row(0, {0xAB, 0xCD}), 3, {}, {0xAB, 0xCD, 0}, 2},
        {"zero-length unencoded clears", Row(0, {0xAB, 0xCD}), 0, {}, {0, 0, 0}, 0},
        {"method 5: delta against the block's own rows",
         "",
         5,
         {0, 0, 2, 0xF0, 0x0F, 3, 0, 2, 0x21, 0x11},
         {0, 0, 0},
         0},
    };
    for (const Case& c : kCases) {
        Start(Cmd("*r", 65535, 'S'));
        RunPcl(c.before);
        const std::string pcl = Row(c.method, c.payload) + Cmd("*b", 3, 'M');
        EXPECT_EQ(RunPcl(pcl), pcl.size()) << c.what;
        EXPECT_EQ(McVar.compressionMethod, 3u) << c.what << ": the payload was read to its end";
        EXPECT_EQ(Plane(c.plane.size()), c.plane) << c.what;
        EXPECT_EQ(PrcDecode.prcSeedRowUsedNBytes[0], c.used) << c.what;
    }
    // The byte at 31 + 255 + 1 = 287 by an extended offset.
    Start(Cmd("*r", 65535, 'S'));
    RunPcl(Row(3, {0x1F, 0xFF, 0x01, 0x77}));
    EXPECT_EQ(Plane(288)[287], 0x77);
    EXPECT_EQ(PrcDecode.prcSeedRowUsedNBytes[0], 288);
}

TEST_F(RasterBlockTest, BlocksStayInsideOneBandWhenNotTurnedOrScaled) {
    EXPECT_EQ(Blocks(100, std::vector<int>(300, 100)), (std::vector<int>{28, 128, 128, 16}));
    EXPECT_EQ(Blocks(0, std::vector<int>(130, 250)), (std::vector<int>{64, 64, 2}));
    std::vector<int> widths(10, 100);
    widths.insert(widths.end(), 5, 50);
    EXPECT_EQ(Blocks(0, widths), (std::vector<int>{10, 5}));
}

// A new page's row buffer is cleared only as far as its first blocks' rows reach: rows of every
// method, of a declared width and not, unturned and turned, never read a byte of it they did not
// write, so a buffer full of other bytes gives the same page.
TEST_F(RasterBlockTest, RowsReadNoByteOfTheRowBufferTheyDidNotWrite) {
    std::mt19937 rng(9);
    for (const int orientation : {0, 1})
        for (const int width : {65535, 3000}) {
            std::string rows = Cmd("*b", 1, 'Y');
            for (int k = 0; k < 300; ++k) {
                const int method = int(rng() % 4);
                Bytes row(size_t(rng() % 420), 0);
                for (U8& b : row) b = rng() % 3 ? 0 : U8(rng());
                if (method == 1) row.resize(row.size() & ~size_t(1));
                rows += Row(method, row);
            }
            const auto page = [&](U8 fill) {
                RunPcl(Cmd("&l", orientation, 'O'));
                Start(Cmd("*r", width, 'S'));
                RunPcl(Row(0, {0x80}));  // the page's row buffer is made for its first row
                U32 bytes = 0;
                U8* buffer = prb_RowBuffer(&bytes);
                EXPECT_NE(buffer, nullptr);
                if (buffer) std::fill(buffer + PrbBlocks.buf_index, buffer + bytes, fill);
                RunPcl(rows + Cmd("*r", 0, 'B'));
                return EjectPage();
            };
            const BitImage clean = page(0);
            EXPECT_GT(testsupport::CountInk(clean), 1000u) << orientation << ", " << width;
            EXPECT_TRUE(page(0xA5) == clean) << orientation << ", " << width;
        }
}

// Rows read in bulk from the bytes the input lends against the same rows read byte by byte through
// the hooks: random rows of every method (malformed ones too, and adaptive blocks), in every print
// direction, sometimes cut off by the end of the job; the same bytes are read and the same pages
// come out.
TEST_F(RasterBlockTest, BulkReadRowsMatchRowsReadByteByByte) {
    std::mt19937 rng(44);
    const auto randomBytes = [&](size_t n) {
        Bytes b(n);
        for (U8& v : b) v = rng() % 3 ? U8(rng()) : U8(rng() % 2 ? 0xFF : 0);
        return b;
    };
    int drawn = 0;
    for (int trial = 0; trial < 60; ++trial) {
        std::string job = Cmd("&a", int(rng() % 4) * 90, 'P') + Cmd("*r", 1, 'A');
        for (int row = 0, rows = int(rng() % 40); row < rows; ++row) {
            const int method = int(rng() % 6);
            if (method == 5 && rng() % 2) {  // a well-formed adaptive block of delta rows
                Bytes block;
                for (int k = 0, n = int(rng() % 5); k < n; ++k) {
                    const Bytes data = randomBytes(rng() % 40);
                    block.push_back(U8(rng() % 6));
                    block.push_back(0);
                    block.push_back(U8(data.size()));
                    block.insert(block.end(), data.begin(), data.end());
                }
                job += Row(5, block);
            } else {
                job += Row(method, randomBytes(rng() % 300));
            }
        }
        if (trial % 5 == 4) job += Cmd("*b", 200, 'W') + "\x1f\x02";  // the job ends inside a payload
        std::vector<BitImage> pages;
        size_t read[2] = {};
        for (const bool lend : {true, false}) {
            testsupport::g_feedLends = lend;
            RunPcl(Cmd("*r", 0, 'C') + Cmd("&a", 0, 'P'));  // both runs start alike
            Start();
            read[lend ? 0 : 1] = RunPcl(Row(0, {}) + job);  // an empty unencoded row clears the seed row
            pages.push_back(EjectPage());
        }
        testsupport::g_feedLends = true;
        EXPECT_EQ(read[0], read[1]) << "trial " << trial;
        EXPECT_TRUE(pages[0] == pages[1]) << "trial " << trial;
        drawn += testsupport::CountInk(pages[0]) > 0;
    }
    EXPECT_GT(drawn, 30);
}

// The seed row kept plainly, byte by byte, as each method defines it: the reference the decoder is
// checked against.
struct ReferenceSeed {
    Bytes plane = Bytes(kSeedRowBytes, 0);
    U32 used = 0;

    // One row of methods 0 to 3 into the kept window [lo, lo + inBytes), edge bytes masked.
    void Decode(int method, const Bytes& in, U32 lo, S16 inBytes, U8 lMask, U8 rMask) {
        const U32 hi = lo + U32(std::max<S16>(inBytes, 0));
        const U32 count = U32(in.size());
        const auto put = [&](U32 p, U8 v) {
            if (p >= lo && p < hi) plane[p - lo] = v;
        };
        const auto stored = [&](U32 end) { return end > lo ? std::min(end, hi) - lo : 0; };
        if (count == 0) {  // a delta row repeats the seed row, others clear it
            if (method != 3) std::fill(plane.begin(), plane.begin() + used, 0), used = 0;
            return;
        }
        U32 length = 0, i = 0, p = 0;
        switch (method) {
            case 0:
                for (; i < count; ++i) put(i, in[i]);
                length = std::min(std::max(count, lo) - lo, hi - lo);
                break;
            case 1:
                for (; count % 2 == 0 && i < count; i += 2)
                    for (U32 k = 0; k <= in[i]; ++k) put(p++, in[i + 1]);
                length = count % 2 ? 0 : stored(p);
                break;
            case 2:
                while (i < count) {
                    const U8 c = in[i++];
                    if (c == 128 || i == count) continue;
                    if (c < 128) {
                        for (U32 k = 0; k <= c && i < count; ++k) put(p++, in[i++]);
                        continue;
                    }
                    const U8 v = in[i++];
                    for (U32 k = 0; k < 257u - c; ++k) put(p++, v);
                }
                length = stored(p);
                break;
            case 3: {
                U32 end = 0;  // one past the last byte of the row, in the 16-bit position's space
                while (i < count) {
                    const U8 cmd = in[i++];
                    p = (p + (cmd & 31)) & 0xFFFF;
                    end = p + 1;
                    for (bool more = (cmd & 31) == 31; more && i < count;) {
                        const U8 b = in[i++];
                        p = (p + b) & 0xFFFF;
                        end = p + 1;
                        more = b == 255;
                    }
                    for (U32 k = 0; k <= U32(cmd >> 5) && i < count; ++k) {
                        put(p, in[i++]);
                        end = p + 1;
                        p = (p + 1) & 0xFFFF;
                    }
                }
                length = std::min(std::max(end > lo ? end - lo : 0, used), hi - lo);
                break;
            }
        }
        std::fill(plane.begin() + length, plane.begin() + std::max(used, length + 3), 0);
        used = length;
        if (length) plane[0] &= lMask;
        if (inBytes > 0) plane[size_t(inBytes) - 1] &= rMask;
    }
};

// Random and hostile rows of methods 0 to 3 (the rows of an adaptive block go through the same
// decoders) decoded by the raster commands and by the reference, in windows that keep all of a
// row, its middle or nothing, with the payload lent whole, lent a few bytes at a time (a lend ends
// inside runs and literals) or read byte by byte: the same seed row after every row. Hostile rows:
// runs and literals past the row's end or cut off by the payload's end, odd run-length payloads,
// delta offsets chained past the 16-bit position, control bytes last. Runs and literals of up to 40
// bytes on the whole cross the widths the decoders store at once; runs of up to 30 whole delta
// commands (8 bytes at offset 0), after an 8-byte command at an offset or not, cross the fourteen
// the permuted kernel moves at once; chains of up to 40 two-byte PackBits codes (runs of up to 128
// bytes, literals of one byte) cross the 16 a window takes at once, with the literals between
// them, and run past the row's end; chains of up to
// 40 run-length pairs of runs of up to 32 bytes likewise cross the 16 pairs a window takes.
void RasterBlockTest::DecodeRowsAgainstTheReference(PrcDeltaKernel delta, PrcPackBitsKernel packBits,
                                                    PrcRunLengthKernel runLength) {
    prc_UseDeltaKernel(delta);
    prc_UsePackBitsKernel(packBits);
    prc_UseRunLengthKernel(runLength);
    struct RestoreKernel {
        ~RestoreKernel() {
            prc_UseDeltaKernel(PrcDeltaKernel::kBest);
            prc_UsePackBitsKernel(PrcPackBitsKernel::kBest);
            prc_UseRunLengthKernel(PrcRunLengthKernel::kBest);
        }
    } restoreKernel;
    struct Window {
        S16 lo, inBytes;
        U8 lMask, rMask;
    };
    // The last two: one edge whole, the other masked (each edge's mask is applied on its own).
    const Window kWindows[] = {{0, 600, 255, 255}, {16, 8, 0x0F, 0xF0}, {3, 45, 0x7F, 0xFE},
                               {0, 0, 255, 255},   {0, 77, 255, 0xC0},  {9, 31, 0x3F, 255}};
    struct Feed {
        bool lends;
        unsigned limit;
    };
    // Lends of 7 bytes read most payloads through the hooks; lends of 61 and 200 end some payloads
    // close to their last byte (decoded from a padded copy) and others with room after them.
    const Feed kFeeds[] = {{true, 0}, {true, 7}, {true, 61}, {true, 200}, {false, 0}};
    struct RestoreFeed {
        ~RestoreFeed() { testsupport::g_feedLends = true, testsupport::g_feedLendLimit = 0; }
    } restoreFeed;
    const auto savedSource = McVar.srcTransparency;
    std::mt19937 rng(4401);
    const auto pick = [&](U32 n) { return U32(rng() % n); };
    // Payloads built from the method's own codes, then maybe cut at a random byte.
    const auto payload = [&](int method) {
        Bytes b;
        const U32 codes = pick(40);
        for (U32 k = 0; k < codes; ++k) {
            const U8 v = pick(3) ? U8(rng()) : U8(pick(2) ? 0xFF : 0);
            switch (method) {
                case 1:
                    if (pick(4) == 0) {  // a chain of runs of up to 32 bytes
                        for (U32 j = 0, chain = 1 + pick(40); j < chain; ++j)
                            b.insert(b.end(), {U8(pick(32)), U8(rng())});
                    } else {
                        b.insert(b.end(), {U8(pick(4) ? pick(40) : rng()), v});
                    }
                    break;
                case 2:
                    if (pick(4) == 0) {  // a chain of two-byte codes, runs of up to 128 bytes
                        for (U32 j = 0, chain = 1 + pick(40); j < chain; ++j)
                            b.insert(b.end(),
                                     {U8(pick(3) ? 257 - 2 - pick(pick(3) ? 31 : 127) : 0), U8(rng())});
                    } else if (pick(8) == 0) {
                        b.push_back(128);
                    } else if (pick(2)) {  // runs of 2 to 128 bytes, the longest often
                        const U32 run = pick(4) ? 2 + pick(40) : pick(2) ? 128 : 2 + pick(127);
                        b.insert(b.end(), {U8(257 - run), v});
                    } else {
                        const U32 n = pick(4) ? 1 + pick(40) : 1 + pick(128);
                        b.push_back(U8(n - 1));
                        for (U32 j = 0; j < n; ++j) b.push_back(U8(rng()));
                    }
                    break;
                case 3: {
                    if (pick(4) == 0) {  // a run of whole commands, the first maybe at an offset
                        for (U32 j = 0, run = 1 + pick(30), offset = pick(2) ? 0 : pick(31); j < run; ++j) {
                            b.push_back(U8(0xE0 | (j ? 0 : offset)));
                            for (U32 m = 0; m < 8; ++m) b.push_back(U8(rng()));
                        }
                        break;
                    }
                    const U32 offset = pick(3) ? pick(31) : 31, n = 1 + pick(8);
                    b.push_back(U8((n - 1) << 5 | offset));
                    if (offset == 31) {  // long chains pass the 16-bit position
                        for (U32 j = 0, more = pick(4) ? pick(3) : pick(300); j < more; ++j) b.push_back(255);
                        b.push_back(U8(pick(255)));
                    }
                    for (U32 j = 0; j < n; ++j) b.push_back(U8(rng()));
                    break;
                }
                default:
                    for (U32 j = 0, n = pick(40); j < n; ++j) b.push_back(v ^ U8(j));
                    break;
            }
        }
        if (pick(3) == 0) b.resize(pick(U32(b.size()) + 1));      // cut off inside a code
        if (method == 1 && pick(6) == 0) b.push_back(U8(rng()));  // an odd payload
        return b;
    };
    for (const Window& window : kWindows)
        for (const Feed& feed : kFeeds)
            for (int trial = 0; trial < 6; ++trial) {
                Start(Cmd("*r", 65535, 'S'));
                PrcRaster.prcLOutNBytes = window.lo;
                PrcRaster.prcInNBytes = window.inBytes;
                PrcRaster.prcLMask = window.lMask;
                PrcRaster.prcRMask = window.rMask;
                testsupport::g_feedLends = feed.lends;
                testsupport::g_feedLendLimit = feed.limit;
                // Odd trials with an opaque source: rows of methods 0 to 2 are built in the open
                // block's row buffer, and the seed row lives there until a row or the test needs it.
                McVar.srcTransparency = decltype(McVar.srcTransparency)(trial % 2);
                // The seed row starts empty: clear it over its whole length first.
                prc_ClearSeedRow(0);
                std::fill_n(ar_Ptr(PrcDecode.prcSeedRowPlane[0], kSeedRowBytes), kSeedRowBytes, 0);
                ReferenceSeed ref;
                for (int row = 0; row < 25; ++row) {
                    const int method = int(pick(4));
                    const Bytes in = payload(method);
                    const std::string pcl = Row(method, in) + Cmd("*b", 0, 'M');
                    const U32 rowsBefore = PrbBlocks.raster_exist ? PrbBlocks.raster_rowcnt : 0;
                    ASSERT_EQ(RunPcl(pcl), pcl.size());
                    ref.Decode(method, in, U32(window.lo), window.inBytes, window.lMask, window.rMask);
                    const std::string what = "window " + std::to_string(window.lo) + "+" +
                                             std::to_string(window.inBytes) + ", row " + std::to_string(row) +
                                             ", method " + std::to_string(method);
                    if (PrbBlocks.raster_exist && PrbBlocks.raster_rowcnt == rowsBefore + 1) {  // placed
                        const U8* last = prb_RowBuffer(nullptr) + PrbBlocks.buf_index - PrbBlocks.raster_orgwidth;
                        ASSERT_TRUE(std::equal(last, last + PrbBlocks.raster_orgwidth, ref.plane.begin()))
                            << what << ": the block's row";
                    }
                    if (trial % 2 && pick(3) == 0) continue;  // the next row finds the seed row where it is
                    const U8* plane = prc_SettleSeedRow();
                    ASSERT_EQ(PrcDecode.prcSeedRowUsedNBytes[0], ref.used) << what;
                    ASSERT_TRUE(std::equal(ref.plane.begin(), ref.plane.begin() + 2048, plane)) << what;
                }
            }
    McVar.srcTransparency = savedSource;
}

TEST_F(RasterBlockTest, DecodedRowsEqualAPlainReferenceDecoder) {
    DecodeRowsAgainstTheReference(PrcDeltaKernel::kSerial, PrcPackBitsKernel::kSerial);
}

TEST_F(RasterBlockTest, DecodedRowsOfThePermutedDeltaKernelEqualAPlainReferenceDecoder) {
    if (!prc_DeltaKernelAvailable(PrcDeltaKernel::kPermuted))
        GTEST_SKIP() << "the processor lacks AVX-512 VBMI: the permuted delta kernel is not used";
    DecodeRowsAgainstTheReference(PrcDeltaKernel::kPermuted, PrcPackBitsKernel::kSerial);
}

TEST_F(RasterBlockTest, DecodedRowsOfTheWindowedPackBitsKernelEqualAPlainReferenceDecoder) {
    if (!prc_PackBitsKernelAvailable(PrcPackBitsKernel::kWindowed))
        GTEST_SKIP() << "the processor lacks AVX2: the windowed PackBits kernel is not used";
    DecodeRowsAgainstTheReference(PrcDeltaKernel::kSerial, PrcPackBitsKernel::kWindowed);
}

TEST_F(RasterBlockTest, DecodedRowsOfTheWindowedRunLengthKernelEqualAPlainReferenceDecoder) {
    if (!prc_RunLengthKernelAvailable(PrcRunLengthKernel::kWindowed))
        GTEST_SKIP() << "the processor lacks AVX2: the windowed run-length kernel is not used";
    DecodeRowsAgainstTheReference(PrcDeltaKernel::kSerial, PrcPackBitsKernel::kSerial,
                                  PrcRunLengthKernel::kWindowed);
}

// 3000 rows of 150 bytes under a memory limit: pages go out to make room, later rows are dropped.
void LongRasterUnderAMemoryLimit(const PageEnv& env, const std::string& setUp) {
    ar_SetLimit(ar_InUse() + (size_t(400) << 10));
    std::string pcl = Cmd("*t", 600, 'R') + setUp + MoveTo(0, 0) + Cmd("*r", 1, 'A');
    for (int i = 0; i < 3000; ++i) pcl += Row(0, Bytes(150, U8(i)));
    EXPECT_EQ(RunPcl(pcl + Cmd("*r", 0, 'B')), pcl.size() + 5);
    EXPECT_GE(env.pages().size(), 1u);  // pages went out to make room
    ar_SetLimit(0);
}

TEST_F(RasterTest, ALongRasterUnderAMemoryLimitEjectsPagesAndDropsRows) { LongRasterUnderAMemoryLimit(env, ""); }

// With a declared width the rows are built in the block's row buffer, which goes with an ejected
// page: a row that starts a block after the eject is taken from the seed row.
TEST_F(RasterTest, ALongRasterOfDeclaredWidthUnderAMemoryLimitEjectsPagesAndDropsRows) {
    LongRasterUnderAMemoryLimit(env, Cmd("*r", 1200, 'S'));
}

// Upright rows are built in the band memory of their block's image when it is sure to be met, and
// in the row buffer (copied at the block's end) otherwise: under every memory limit, from one where
// no block's memory is met to one where every block's is, the two ways give the same pages and the
// same memory in use after them. Each run is a fresh job.
struct BandRowsRun {
    std::vector<BitImage> pages;
    size_t inUse;
    U32 met, refused;
};
BandRowsRun RunRasterJob(bool inBand, size_t limit, const std::string& setUp, const std::string& rows) {
    RestorePowerOnState();
    PageEnv env;
    StartRasterJob();
    prb_BuildRowsInBand(inBand);
    PrbBlocks.g_reservesMet = PrbBlocks.g_reservesRefused = 0;
    ar_SetLimit(ar_InUse() + limit);
    const std::string pcl =
        Cmd("*t", 600, 'R') + setUp + MoveTo(0, 0) + Cmd("*r", 1, 'A') + rows + Cmd("*r", 0, 'B');
    EXPECT_EQ(RunPcl(pcl), pcl.size());
    crp__FfPage();
    ar_SetLimit(0);
    BandRowsRun r{{}, ar_InUse(), PrbBlocks.g_reservesMet, PrbBlocks.g_reservesRefused};
    for (const auto& page : env.pages()) r.pages.push_back(page.black);
    prb_BuildRowsInBand(true);
    return r;
}

TEST(RasterBandRows, RowsBuiltInBandMemoryGiveThePagesOfRowsCopiedUnderEveryMemoryLimit) {
    std::mt19937 rng(11);
    std::string rows;
    for (int k = 0; k < 700; ++k) {
        Bytes row(size_t(150 + k / 10 % 6 * 10), 0);
        for (U8& b : row) b = rng() % 3 ? U8(k) : U8(rng());
        rows += k % 50 == 49 ? Cmd("*b", 3, 'Y') : Row(int(k / 7 % 4), row);
    }
    U32 met = 0, refused = 0, mixed = 0;
    for (size_t k = 0; k < 14; ++k) {
        const size_t limit = k < 13 ? (size_t(850) + 25 * k) << 10 : size_t(8) << 20;
        for (const std::string& width : {std::string(), Cmd("*r", 1500, 'S')}) {
            const BandRowsRun copied = RunRasterJob(false, limit, width, rows);
            const BandRowsRun built = RunRasterJob(true, limit, width, rows);
            const std::string what =
                "limit " + std::to_string(limit) + (width.empty() ? "" : ", declared width");
            EXPECT_EQ(copied.met + copied.refused, 0u) << what;
            ASSERT_EQ(built.pages.size(), copied.pages.size()) << what;
            for (size_t p = 0; p < copied.pages.size(); ++p)
                EXPECT_TRUE(built.pages[p] == copied.pages[p]) << what << ", page " << p;
            EXPECT_EQ(built.inUse, copied.inUse) << what;
            met += built.met, refused += built.refused, mixed += built.met && built.refused;
        }
    }
    EXPECT_GT(met, 0u);
    EXPECT_GT(refused, 0u) << "some limit refuses a block's band memory: the rows are copied";
    EXPECT_GT(mixed, 0u) << "some limit meets some blocks' band memory and refuses others'";
}

// Blank rows (rows that decode to no bytes: skipped, they paint nothing and end the open block) are
// kept in the open turned block as zeros where zeros paint nothing, and skipped where they would
// paint: random turned rasters with blank rows (empty unencoded and delta rows, adaptive transfers
// that start with them, y offsets between), in both turned directions, under both source and
// pattern transparency modes and ROPs whose zero source bit keeps or paints the page, over a page
// already marked where the raster lands and over a blank one, give the pages of blank rows always
// skipped. Rows are kept under a transparent source and never where a zero would paint.
TEST_F(RasterBlockTest, BlankRowsKeptInTurnedBlocksGiveThePagesOfBlankRowsSkipped) {
    std::mt19937 rng(21);
    const auto randomRow = [&](size_t n) {
        Bytes b(n);
        for (U8& v : b) v = rng() % 3 ? U8(rng()) : U8(0);
        return b;
    };
    std::string rows;
    for (int k = 0; k < 120; ++k) {
        switch (rng() % 8) {
            case 0: rows += Row(0, {}); break;  // blank: clears the seed row
            case 1: rows += Row(3, {}); break;  // blank when the seed row is
            case 2: rows += Cmd("*b", 1 + int(rng() % 3), 'Y'); break;
            case 3: {  // an adaptive transfer of delta rows that starts with blank ones
                Bytes block;
                for (int r = 0, n = 4 + int(rng() % 6); r < n; ++r) {
                    const Bytes data = r < 2 ? Bytes{} : randomRow(1 + rng() % 60);
                    block.insert(block.end(), {3, 0, U8(data.size())});
                    block.insert(block.end(), data.begin(), data.end());
                }
                rows += Row(5, block);
                break;
            }
            default: rows += Row(0, randomRow(80)); break;
        }
    }
    const std::string under = MoveTo(0, 0) + Cmd("*c", 2400, 'A') + Cmd("*c", 2400, 'B') + Cmd("*c", 0, 'P');
    struct Setting {
        int orientation, source, pattern, rop;
        bool marked;
    };
    const auto page = [&](const Setting& c, bool keep) {
        prb_KeepBlankRows(keep);
        RunPcl(Cmd("&l", c.orientation, 'O') + (c.marked ? under : "") + Cmd("*v", c.source, 'N') +
               Cmd("*v", c.pattern, 'O') + Cmd("*l", c.rop, 'O') + Cmd("*c", 40, 'G') + Cmd("*v", 2, 'T') +
               Cmd("*r", 0, 'F'));
        Start(Cmd("*r", 640, 'S'));
        EXPECT_EQ(PrcRaster.prb_PaintDir, U32(c.orientation));
        PrbBlocks.g_blankRowsKept = 0;
        RunPcl(rows + Cmd("*r", 0, 'B'));
        const U32 kept = PrbBlocks.g_blankRowsKept;
        RunPcl(Cmd("*l", 252, 'O') + Cmd("*v", 0, 'T') + Cmd("*v", 0, 'N') + Cmd("*v", 0, 'O'));
        prb_KeepBlankRows(true);
        return std::pair{EjectPage(), kept};
    };
    U32 keptTransparent = 0, inked = 0;
    for (const int orientation : {1, 3})
        for (const int source : {0, 1})
            for (const int pattern : {0, 1})
                for (const int rop : {252, 102, 238})
                    for (const bool marked : {false, true}) {
                        const Setting c{orientation, source, pattern, rop, marked};
                        const auto [skipped, none] = page(c, false);
                        const auto [kept, count] = page(c, true);
                        const std::string what = "orientation " + std::to_string(orientation) + ", source " +
                                                 std::to_string(source) + ", pattern " + std::to_string(pattern) +
                                                 ", ROP " + std::to_string(rop) + (marked ? ", marked" : "");
                        EXPECT_EQ(none, 0u) << what;
                        EXPECT_TRUE(kept == skipped) << what;
                        if (source == 0) keptTransparent += count;
                        if (source == 1 && rop == 252) {
                            EXPECT_EQ(count, 0u) << what << ": zeros paint white";
                        }
                        inked += testsupport::CountInk(skipped) > 1000;
                    }
    EXPECT_GT(keptTransparent, 500u);
    EXPECT_GT(inked, 30u);
}

// Adaptive transfers of a turned raster that start with blank rows go on in one block: the blank
// rows are kept in it under a transparent source, and end it under an opaque one.
TEST_F(RasterBlockTest, TurnedBlocksGoOnAcrossAdaptiveTransfersThatStartBlank) {
    Bytes block;
    for (int r = 0; r < 32; ++r) {
        const Bytes data = r < 2 ? Bytes{} : Bytes{0x00, U8(r)};
        block.insert(block.end(), {3, 0, U8(data.size())});
        block.insert(block.end(), data.begin(), data.end());
    }
    for (const int source : {0, 1}) {
        RunPcl(Cmd("&l", 1, 'O') + Cmd("*v", source, 'N') + Cmd("*r", 0, 'F'));
        Start(Cmd("*r", 640, 'S'));
        RunPcl(Row(5, block) + Row(5, block) + Row(5, block));
        EXPECT_EQ(PrbBlocks.raster_rowcnt, source == 0 ? 94 : 30) << "source " << source;
        RunPcl(Cmd("*r", 0, 'B') + Cmd("*v", 0, 'N'));
    }
}

// Memory wanted elsewhere while a block's rows are built in band memory is given back first, the
// rows moved to the row buffer: the allocation is met as it would be without it, and the block
// ends as rows copied from the row buffer would.
TEST_F(RasterBlockTest, AnAllocationThatWouldFailGetsTheOpenBlocksBandMemoryFirst) {
    std::mt19937 rng(5);
    std::vector<Bytes> rows(40, Bytes(200));
    for (Bytes& row : rows)
        for (U8& b : row) b = U8(rng() & rng());
    const auto page = [&](bool inBand) {
        prb_BuildRowsInBand(inBand);
        Start(Cmd("*r", 1600, 'S'));
        // A block before, ended: the page's band chains are made.
        RunPcl(Row(0, Bytes(10, 0xFF)) + Cmd("*b", 1, 'Y'));
        std::string first, second;
        for (size_t k = 0; k < rows.size(); ++k) (k < 20 ? first : second) += Row(k % 2 ? 3 : 2, rows[k]);
        RunPcl(first);
        EXPECT_EQ(PrbBlocks.g_reserve != 0, inBand);
        const size_t held = size_t(PrbBlocks.g_reserve ? PrbBlocks.g_reserveUnits : 0) * kArenaUnit;
        constexpr U32 kWanted = 4096;
        ar_SetLimit(ar_InUse() - held + kWanted);
        if (inBand) {  // not while a row is being decoded into it: the allocation fails instead
            const U32 reserve = PrbBlocks.g_reserve;
            prb_RowInFlight(true);
            EXPECT_EQ(ar_Alloc(kWanted), 0u);
            prb_RowInFlight(false);
            EXPECT_EQ(PrbBlocks.g_reserve, reserve);
        }
        const U32 wanted = ar_Alloc(kWanted);
        EXPECT_NE(wanted, 0u);
        EXPECT_EQ(PrbBlocks.g_reserve, 0u);
        ar_SetLimit(0);
        ar_Free(wanted, kWanted);
        RunPcl(second + Cmd("*r", 0, 'B'));
        prb_BuildRowsInBand(true);
        return EjectPage();
    };
    const BitImage copied = page(false);
    EXPECT_GT(testsupport::CountInk(copied), 1000u);
    EXPECT_TRUE(page(true) == copied);
}

// A block that comes to take more rows than its band memory was made for (its rows turned while it
// is open: turned blocks are not cut at bands) goes on in the row buffer, its rows moved there.
TEST_F(RasterBlockTest, ABlockThatOutgrowsItsBandMemoryGoesOnInTheRowBuffer) {
    const auto page = [&](bool inBand) {
        prb_BuildRowsInBand(inBand);
        Start(Cmd("*r", 2400, 'S'));
        RunPcl(Row(0, Bytes(10, 0xFF)) + Cmd("*b", 1, 'Y'));  // the page's band chains are made
        PrcRaster.prcCurPaY = 124;                            // four rows to the band's end
        std::string rows;
        for (int k = 0; k < 12; ++k) rows += Row(k % 2 ? 0 : 2, Bytes(300, U8(0x11 * (k + 1))));
        RunPcl(Row(2, {0x81, 0x81, 0x81, 0x81, U8(257 - 44), 0x81}));  // 300 bytes 0x81, PackBits
        EXPECT_EQ(PrbBlocks.g_reserve != 0, inBand);
        PrcRaster.prb_PaintDir = 1;
        RunPcl(rows);
        EXPECT_EQ(PrbBlocks.raster_rowcnt, 13);
        EXPECT_EQ(PrbBlocks.g_reserve, 0u);
        RunPcl(Cmd("*r", 0, 'B'));
        prb_BuildRowsInBand(true);
        return EjectPage();
    };
    const BitImage copied = page(false);
    EXPECT_GT(testsupport::CountInk(copied), 500u);
    EXPECT_TRUE(page(true) == copied);
}

}  // namespace

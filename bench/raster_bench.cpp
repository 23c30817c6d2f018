// Raster rows decoded and placed, Letter width at 600 dpi, by compression method and paint
// direction ("rows/s", and bytes of payload per second), beside a memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "band/sb_bandstore.hpp"
#include "band/sp_spool.hpp"
#include "base/arena.hpp"
#include "base/geometry.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "base/types.hpp"
#include "base/uev.hpp"
#include "graphics/color_commands.hpp"
#include "graphics/color_dither.hpp"
#include "graphics/pf_fill.hpp"
#include "graphics/pm_printmodel.hpp"
#include "graphics/prb_blocks.hpp"
#include "graphics/prc_decode.hpp"
#include "graphics/prc_raster.hpp"
#include "graphics/xl_image_scale.hpp"
#include "host/kc_table.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/crp_page.hpp"
#include "pcl/crp_paper.hpp"

namespace {

constexpr U16 kBandWidth = 4928;  // Letter at 600 dpi
constexpr U32 kBands = 50;
constexpr U32 kRowBytes = kBandWidth / 8;  // 616
constexpr U32 kRows = 6000;

// The payload the input hooks read, lent whole to the bulk readers as the host channel lends its
// buffer.
const U8* g_in = nullptr;
size_t g_pos = 0, g_size = 0;
U8 BenchGetC() { return g_in[g_pos++]; }
void BenchGetS(U32 mode, U8* buffer, U32 count) {
    if (mode) std::memcpy(buffer, g_in + g_pos, count);
    g_pos += count;
}
U32 BenchPeek(const U8** bytes) {
    *bytes = g_in + g_pos;
    return U32(g_size - g_pos);
}

void StartPage(U32 orientation) {
    ar_Create(size_t(1) << 30);
    Kcall.pfaOsCall = apfnRip_IF_KcCalls;
    std::memset(UevRecord.stUEV, 0, sizeof UevRecord.stUEV);
    UevRecord.pstUEV = UevRecord.stUEV;
    McVar = {};
    InitPaperTable(0, 0);
    sb_ResetJobState();
    sb_InitFlexBandWidth(kBandWidth);
    sb_InitSmartBand(0xFFFF0000u);
    crp_AllocPageRecords();
    *SbBandstore.pulBandNumber = kBands;
    McVar.orientation = orientation;
    McVar.printableWidth = S16(kBandWidth);
    McVar.printableHeight = S16(kBands * kBandLines);
    McVar.lpWidth = McVar.dirWidth = S16(orientation & 1 ? kBands * kBandLines : kBandWidth);
    McVar.lpHeight = McVar.dirHeight = S16(orientation & 1 ? kBandWidth : kBands * kBandLines);
    sb_Initial();
    InitDramPatternArry();
    pm_Initial();
    pf_Initial();
    InitROP3();
    Alloc_SeedRow();
    prc_Initial();
    McVar.unitOfMeasure = 600;
    PaValue.pi__GetC = BenchGetC;
    PaValue.pi__GetS = BenchGetS;
    pi_AddLender(BenchGetC, BenchPeek);
}

void DropPage() {
    SpPageMemory page;
    page.kcTable = Kcall.pfaOsCall;
    page.bandList = SbBandstore.pubMultiBandList;
    page.headerTable = Get_pstCurrent();
    page.tableChain = PmPrintmodel.scantblptr;
    InitMmVariable();
    sp_ReleasePageOf(page, nullptr);
    PmPrintmodel.scantblptr = 0;
    sb_InitPage();
    reset_CountOrder();
    if (PrbBlocks.linebuffer) {  // the row record goes with the page
        const U8* r = ar_Ptr(PrbBlocks.linebuffer, kRowRecordBlocks * 64);
        sp_FreeBlocks(nullptr, Get_U32(r + kRowRecordBuffer + 4), Get_U32(r + kRowRecordBuffer));
        sp_FreeBlocks(nullptr, PrbBlocks.linebuffer, kRowRecordBlocks);
        PrbBlocks.linebuffer = 0;
    }
    InitDramPatternArry();
}

// A scanned-text-like page: lines of dark runs with white gaps; rows encoded by a method.
struct Payload {
    std::vector<U8> bytes;
    std::vector<U16> counts;  // one ESC * b # W per entry
    size_t raw = 0;
};

std::vector<U8> PackBits(const std::vector<U8>& row) {
    std::vector<U8> out;
    for (size_t i = 0; i < row.size();) {
        size_t n = 1;
        while (i + n < row.size() && row[i + n] == row[i] && n < 128) ++n;
        if (n >= 2) {
            out.push_back(U8(257 - n));
            out.push_back(row[i]);
            i += n;
            continue;
        }
        size_t lit = 1;
        while (i + lit < row.size() && lit < 128 &&
               !(i + lit + 1 < row.size() && row[i + lit] == row[i + lit + 1]))
            ++lit;
        out.push_back(U8(lit - 1));
        out.insert(out.end(), row.begin() + long(i), row.begin() + long(i + lit));
        i += lit;
    }
    return out;
}

std::vector<U8> RunLength(const std::vector<U8>& row) {
    std::vector<U8> out;
    for (size_t i = 0; i < row.size();) {
        size_t n = 1;
        while (i + n < row.size() && row[i + n] == row[i] && n < 256) ++n;
        out.push_back(U8(n - 1));
        out.push_back(row[i]);
        i += n;
    }
    return out;
}

std::vector<U8> Delta(const std::vector<U8>& row, const std::vector<U8>& seed) {
    std::vector<U8> out;
    size_t pos = 0;
    for (size_t i = 0; i < row.size();) {
        if (row[i] == seed[i]) {
            ++i;
            continue;
        }
        size_t n = 1;
        while (n < 8 && i + n < row.size() && row[i + n] != seed[i + n]) ++n;
        size_t off = i - pos;
        out.push_back(U8(((n - 1) << 5) | (off < 31 ? off : 31)));
        if (off >= 31) {
            off -= 31;
            while (off >= 255) out.push_back(255), off -= 255;
            out.push_back(U8(off));
        }
        out.insert(out.end(), row.begin() + long(i), row.begin() + long(i + n));
        i += n;
        pos = i;
    }
    return out;
}

// What a page's rows hold: scanned text (dark runs, white gaps); a scan's rows that each differ from
// the one before in about one byte of eight (delta rows of short commands at short offsets); a
// dithered photo's noise between white margins (PackBits rows of 128-byte literals); line art (runs
// of 40 bytes on average, most longer than 32).
enum class Rows { kText, kScan, kPhoto, kLineArt };

// Rows of a page by a method.
Payload MakePayload(int method, Rows rows = Rows::kText) {
    std::mt19937 rng(1);
    Payload p;
    std::vector<U8> seed(kRowBytes), row(kRowBytes);
    std::vector<U8> block;
    for (U32 y = 0; y < kRows; ++y) {
        if (rows == Rows::kScan) {
            for (U32 k = 40; k + 40 < kRowBytes; ++k) row[k] = (rng() % 8 == 0) ? U8(rng()) : seed[k];
        } else if (rows == Rows::kPhoto) {
            for (U32 k = 40; k + 40 < kRowBytes; ++k) row[k] = U8(rng());
        } else if (rows == Rows::kLineArt) {
            for (U32 k = 40; k + 40 < kRowBytes; ++k) row[k] = (rng() % 40 == 0) ? U8(rng()) : row[k - 1];
        } else {
            std::fill(row.begin(), row.end(), 0);
            if (y % 100 < 70)
                for (U32 k = 40; k + 40 < kRowBytes; ++k) row[k] = (rng() % 4 == 0) ? U8(rng()) : row[k - 1];
        }
        p.raw += row.size();
        std::vector<U8> data = method == 1   ? RunLength(row)
                               : method == 2 ? PackBits(row)
                               : method >= 3 ? Delta(row, seed)
                                             : row;
        seed = row;
        if (method == 5) {  // one adaptive block per 32 rows, each row by delta
            block.push_back(3);
            block.push_back(U8(data.size() >> 8));
            block.push_back(U8(data.size()));
            block.insert(block.end(), data.begin(), data.end());
            if (y % 32 == 31 || y + 1 == kRows) {
                p.bytes.insert(p.bytes.end(), block.begin(), block.end());
                p.counts.push_back(U16(block.size()));
                block.clear();
                std::fill(seed.begin(), seed.end(), 0);
            }
            continue;
        }
        p.bytes.insert(p.bytes.end(), data.begin(), data.end());
        p.counts.push_back(U16(data.size()));
    }
    return p;
}

// The rows' bytes moved row by row by memcpy, as BM_RasterMemcpy moves them.
void CopyRows(const std::vector<U8>& src, std::vector<U8>& dst) {
    for (U32 y = 0; y < kRows; ++y)
        std::memcpy(dst.data() + size_t(y) * kRowBytes, src.data() + size_t(y) * kRowBytes, kRowBytes);
    benchmark::ClobberMemory();
}

// Seconds of processor time of this thread: a page and its yardstick are measured alike, however
// busy the machine is.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Seconds of one CopyRows: the median of a few, the yardstick a page is measured against.
double MemcpySeconds() {
    static const double seconds = [] {
        std::vector<U8> src(size_t(kRowBytes) * kRows, 0x5A), dst(src.size());
        std::vector<double> runs;
        for (int i = 0; i < 21; ++i) {
            const double start = ThreadSeconds();
            CopyRows(src, dst);
            runs.push_back(ThreadSeconds() - start);
        }
        std::sort(runs.begin(), runs.end());
        return runs[runs.size() / 2];
    }();
    return seconds;
}

// A page of rows by a method in a print direction, `rasterWidth` pixels of each row printed.
void RasterPage(benchmark::State& state, int method, U32 orientation, U16 rasterWidth,
                Rows rows = Rows::kText) {
    const Payload payload = MakePayload(method, rows);
    StartPage(orientation);
    const double yardstick = MemcpySeconds();
    const double start = ThreadSeconds();
    for (auto _ : state) {
        g_in = payload.bytes.data();
        g_pos = 0;
        g_size = payload.bytes.size();
        McVar.rasterScale = 1;
        McVar.rasterWidth = rasterWidth;
        McVar.compressionMethod = U32(method);
        McVar.rasterPresentation = 0;
        CrpCursor.crp__CAP = {0, 0};
        PaValue.pi__ValField = {0, 0, 0};
        prc_CmdStartRaster();
        for (const U16 count : payload.counts) {
            PaValue.pi__ValField.integer = count;
            prc_CmdTxferRasterData();
        }
        prc_CmdEndRaster();
        DropPage();
    }
    const double page =
        (ThreadSeconds() - start) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["rows/s"] =
        benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
    // A page's time in memcpys of its decoded bytes (the page's rows are the yardstick's).
    state.counters["x_memcpy"] = page / yardstick;
    state.SetBytesProcessed(int64_t(payload.raw) * state.iterations());
}
// The text page by each method in each print direction: upright (0), or turned by one to three
// quarters.
void BM_RasterPage(benchmark::State& state) {
    RasterPage(state, int(state.range(0)), U32(state.range(1)), U16(kBandWidth));
}
BENCHMARK(BM_RasterPage)->ArgsProduct({{0, 1, 2, 3, 5}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);

// A scan's page by delta rows (methods 3 and 5): short commands at short offsets, few runs of whole
// ones.
void BM_RasterSparseDelta(benchmark::State& state) {
    RasterPage(state, int(state.range(0)), U32(state.range(1)), U16(kBandWidth), Rows::kScan);
}
BENCHMARK(BM_RasterSparseDelta)->ArgsProduct({{3, 5}, {0, 1}})->Unit(benchmark::kMillisecond);

// A dithered photo's page by PackBits rows (method 2): literals of 128 bytes between white runs.
void BM_RasterPhoto(benchmark::State& state) {
    RasterPage(state, 2, U32(state.range(0)), U16(kBandWidth), Rows::kPhoto);
}
BENCHMARK(BM_RasterPhoto)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A page of line art by run-length or PackBits rows (methods 1 and 2): runs of 40 bytes on average.
void BM_RasterLineArt(benchmark::State& state) {
    RasterPage(state, int(state.range(0)), U32(state.range(1)), U16(kBandWidth), Rows::kLineArt);
}
BENCHMARK(BM_RasterLineArt)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

// The text page with 8 pixels of each row kept (a raster width of one byte): unencoded, the cost of
// a row's way through the decoder and the block apart from its bytes; by delta rows, also that of
// commands that land past the kept bytes.
void BM_RasterNarrowRows(benchmark::State& state) {
    RasterPage(state, int(state.range(0)), U32(state.range(1)), 8);
}
BENCHMARK(BM_RasterNarrowRows)->ArgsProduct({{0, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

// The same unencoded page in each orientation (rows turned by 0, 1, 2, 3 quarters) with a raster
// width 3 pixels short of the rows' bytes: rows whose last byte is partial.
void BM_RasterPageOddWidth(benchmark::State& state) {
    RasterPage(state, 0, U32(state.range(0)), U16(kBandWidth - 3));
}
BENCHMARK(BM_RasterPageOddWidth)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Colour raster: rows of 8-bit palette indices, scaled 1:1 (600 dpi) or 4 x (150 dpi) to the Letter
// width and halftoned by the driver.
void BM_ColourRasterPage(benchmark::State& state) {
    const U32 factor = U32(state.range(0));
    const U32 pixels = kBandWidth / factor, rows = 6000 / factor;
    StartPage(0);
    SetDitherMethod();
    PaletteInitial(&ColorCommands.PalStore);
    PaletteInitial(&ColorCommands.PalStack);
    ColorFeature_Init();
    const U8 cid[6] = {0, 1, 8, 8, 8, 8};
    g_in = cid;
    g_pos = 0;
    g_size = sizeof cid;
    PaValue.pi__ValField = {0, 6, 0};
    color_ConfigImageData();
    std::vector<U8> payload(size_t(pixels) * rows);
    std::mt19937 rng(4);
    for (U8& b : payload) b = U8(rng() % 8);
    for (auto _ : state) {
        g_in = payload.data();
        g_pos = 0;
        g_size = payload.size();
        McVar.rasterScale = factor;
        McVar.rasterWidth = U16(pixels);
        McVar.compressionMethod = 0;
        McVar.rasterPresentation = 0;
        CrpCursor.crp__CAP = {0, 0};
        PaValue.pi__ValField = {0, 1, 0};
        PrcRaster.stRasterInfo.rowsDone = 0;
        prc_CmdStartRaster();
        PaValue.pi__ValField.integer = U16(pixels);
        for (U32 y = 0; y < rows; ++y) prc_CmdTxferRasterData();
        prc_CmdEndRaster();
        DropPage();
    }
    state.counters["rows/s"] =
        benchmark::Counter(double(rows) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["px/s"] = benchmark::Counter(
        double(pixels) * rows * factor * factor * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ColourRasterPage)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// The rows decoded by the plainest tight loop of each method into one row with room after it: no
// window, no seed row upkeep, no placement, nothing of the page. A page's x_memcpy less this one's
// is what the page pays beyond the decode itself; this one's is what the short codes themselves cost.
using Word16 = U64 __attribute__((vector_size(16)));
inline void Fill32(U8* to, U8 v, U32 n) {
    const U64 w = 0x0101010101010101ull * v;
    const Word16 x{w, w};
    for (U32 k = 0; k < n; k += 32) std::memcpy(to + k, &x, 16), std::memcpy(to + k + 16, &x, 16);
}
inline void Copy32(U8* to, const U8* from, U32 n) {
    for (U32 k = 0; k < n; k += 32) std::memcpy(to + k, from + k, 32);
}
void DecodeFloor(int method, const U8* in, U32 count, U8* row) {
    const U8* const end = in + count;
    U32 p = 0;
    while (in < end) {
        const U32 c = *in++;
        if (method == 1) {
            Fill32(row + p, *in++, c + 1);
            p += c + 1;
        } else if (method == 2) {
            if (c > 128) {
                Fill32(row + p, *in++, 257 - c);
                p += 257 - c;
            } else if (c < 128) {
                Copy32(row + p, in, c + 1);
                in += c + 1;
                p += c + 1;
            }
        } else {
            p += c & 31;
            if ((c & 31) == 31)
                for (U32 more = 255; more == 255;) p += more = *in++;
            const U32 n = (c >> 5) + 1;
            U64 a, b;
            std::memcpy(&a, row + p, 8);
            std::memcpy(&b, in, 8);
            const U64 mask = ~0ull >> (64 - 8 * n);
            a = (a & ~mask) | (b & mask);
            std::memcpy(row + p, &a, 8);
            in += n;
            p += n;
        }
    }
}

void BM_RasterDecodeFloor(benchmark::State& state) {
    const int method = int(state.range(0));
    Payload payload = MakePayload(method);
    payload.bytes.resize(payload.bytes.size() + 64);  // the loops read up to 32 bytes past a code
    std::vector<U8> row(kRowBytes + 512);
    const double yardstick = MemcpySeconds();
    const double start = ThreadSeconds();
    for (auto _ : state) {
        const U8* in = payload.bytes.data();
        for (const U16 count : payload.counts) {
            DecodeFloor(method, in, count, row.data());
            in += count;
            benchmark::ClobberMemory();
        }
    }
    const double page =
        (ThreadSeconds() - start) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["x_memcpy"] = page / yardstick;
    state.SetBytesProcessed(int64_t(payload.raw) * state.iterations());
}
BENCHMARK(BM_RasterDecodeFloor)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// The blocks of a turned page, 128 rows of the Letter width (fewer when blocks end early: at a y
// offset, a blank row that paints, the raster's end), turned by one kernel into fresh page memory as
// the page turns them: their time in memcpys of their bytes.
void BM_RasterBlockTurn(benchmark::State& state) {
    const auto kernel = XlTurnKernel(state.range(0));
    const U32 rows = U32(state.range(1)), blocks = kRows / rows;
    if (!xl_TurnKernelAvailable(kernel)) return state.SkipWithError("the processor lacks the kernel");
    std::mt19937 rng(3);
    std::vector<U8> block(size_t(kRowBytes) * rows);
    for (U8& b : block) b = U8(rng() & rng());
    const size_t turned = size_t(kBandWidth) * ((rows + 7) / 8);  // a turned block's bytes
    std::vector<U8> page(turned * blocks);  // a page of blocks: the turns write cold memory
    const double yardstick = MemcpySeconds() * blocks * rows / kRows;
    const double start = ThreadSeconds();
    for (auto _ : state) {
        for (U32 k = 0; k < blocks; ++k)
            xl_Turn090Whole(kernel, block.data(), page.data() + k * turned, kBandWidth, rows, kRowBytes);
        benchmark::ClobberMemory();
    }
    const double seconds =
        (ThreadSeconds() - start) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["x_memcpy"] = seconds / yardstick;
    state.SetBytesProcessed(int64_t(page.size()) * state.iterations());
}
BENCHMARK(BM_RasterBlockTurn)->ArgsProduct({{0, 1, 2, 3}, {128, 100, 68, 32}})->Unit(benchmark::kMillisecond);

// The same rows' bytes moved by memcpy: the floor of a raster page.
void BM_RasterMemcpy(benchmark::State& state) {
    std::vector<U8> src(size_t(kRowBytes) * kRows, 0x5A), dst(src.size());
    for (auto _ : state) CopyRows(src, dst);
    state.counters["rows/s"] =
        benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(src.size()) * state.iterations());
}
BENCHMARK(BM_RasterMemcpy)->Unit(benchmark::kMillisecond);

}  // namespace

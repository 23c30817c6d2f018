// HP-GL/2 polygon fills into scanline and block orders: a 10000-vertex star through the sweep
// under both fill rules, and pages of 1000 rectangles through the rectangle shortcut, solid and
// shaded; fills per second.
#include <benchmark/benchmark.h>

#include <cmath>

#include "band/sb_bandstore.hpp"
#include "band/sp_spool.hpp"
#include "base/arena.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "graphics/pm_printmodel.hpp"
#include "host/kc_table.hpp"
#include "hpgl/cpg_fill.hpp"
#include "hpgl/cpi_parser.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gpm_path.hpp"
#include "hpgl/sl_output.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/crp_page.hpp"
#include "pcl/cx_exchange.hpp"
#include "pcl/emu_entry.hpp"

namespace {

constexpr U16 kBandWidth = 4928;
constexpr U32 kBands = 50;
constexpr int kStarVertices = 10000;
constexpr int kRectangles = 1000;

void StartPage() {
    ar_Create(size_t(1) << 30);
    pfaOsCall = apfnRip_IF_KcCalls;
    sb_ResetJobState();
    sb_InitFlexBandWidth(kBandWidth);
    sb_InitSmartBand(0xFFFF0000u);
    crp_AllocPageRecords();
    *pulBandNumber = kBands;
    McVar = {};
    McVar.printableWidth = kBandWidth;
    McVar.printableHeight = S16(kBands * kBandLines);
    sb_Initial();
    InitDramPatternArry();
    pm_Initial();
    InitROP3();
    SL_BeginPage();
    // HP-GL/2 on a 4800 x 6000-dot frame, pen 1.
    cx_Orient = 0;
    cx_PaXmax = 4800, cx_PaYmax = U16(kBands * kBandLines);
    cx_PaLp1 = {0, 0}, cx_PaLp2 = {57600, 76800};
    cx_PaPf1 = {0, 0}, cx_PaPf2 = {57600, 72000};
    cx_HPlotSize = 8.0f, cx_VPlotSize = 10.0f;
    cx_Change = 5;
    cx_TxferCap = 0;
    cpi_hpglInit();
    McHpgl16(kMcPenSelected) = 1;
    HpglDb.db_FT_type = 1;
}

void DropPage() {
    CloseCurQpSLT();
    SpPageMemory page;
    page.kcTable = pfaOsCall;
    page.bandList = pubMultiBandList;
    page.headerTable = Get_pstCurrent();
    InitMmVariable();
    sp_ReleasePageOf(page, nullptr);
    sb_InitPage();
    SL_BeginPage();
}

// A star of alternating outer and inner points round the frame's middle (frame pixels).
void StarPath() {
    gpm_NewPath();
    constexpr double kPi = 3.14159265358979323846;
    const float cx = 2400.0f, cy = 3000.0f;
    for (int i = 0; i < kStarVertices; ++i) {
        const double r = i % 2 ? 900.0 : 2300.0, a = 2.0 * kPi * i / kStarVertices;
        const float x = cx + float(r * std::cos(a)), y = cy + float(r * std::sin(a));
        if (i == 0)
            GpmStartSubPath(x, y);
        else
            PutVertexPoint(x, y);
    }
    GpmCloseSubPath(1);
}

void Star(benchmark::State& state, U16 rule) {
    StartPage();
    StarPath();
    HpglDb.db_FP_mode = rule;
    for (auto _ : state) {
        GpmFillPath();
        DropPage();
    }
    state.counters["fills/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// 1000 rectangles of 100 x 80 pixels in a 40 x 25 grid.
void Rectangles(benchmark::State& state, U16 fillType) {
    StartPage();
    HpglDb.db_FT_type = fillType;
    HpglDb.db_FT_patNum = 3;
    for (auto _ : state) {
        for (int i = 0; i < kRectangles; ++i) {
            const float x = 100.0f + float(i % 40) * 115.0f, y = 100.0f + float(i / 40) * 230.0f;
            gpm_NewPath();
            GpmStartSubPath(x, y);
            PutVertexPoint(x + 100.0f, y);
            PutVertexPoint(x + 100.0f, y + 80.0f);
            PutVertexPoint(x, y + 80.0f);
            PutVertexPoint(x, y);
            GpmCloseSubPath(1);
            GpmFillPath();
        }
        DropPage();
    }
    state.counters["fills/s"] =
        benchmark::Counter(double(state.iterations()) * kRectangles, benchmark::Counter::kIsRate);
}

void BM_FillStarOddEven(benchmark::State& state) { Star(state, 1); }
void BM_FillStarNonZero(benchmark::State& state) { Star(state, 0); }
void BM_Fill1000RectanglesSolid(benchmark::State& state) { Rectangles(state, 1); }
void BM_Fill1000RectanglesShaded(benchmark::State& state) { Rectangles(state, 10); }
BENCHMARK(BM_FillStarOddEven)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillStarNonZero)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill1000RectanglesSolid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill1000RectanglesShaded)->Unit(benchmark::kMillisecond);

}  // namespace

// HP-GL/2 hatch fills: a polygon the size of the frame hatched at a 2-pixel spacing with one-pixel
// lines, solid and with line type 2 (dashes shifted on alternate lines); pages per second and hatch
// lines per second.
#include <benchmark/benchmark.h>

#include "band/sb_bandstore.hpp"
#include "band/sp_spool.hpp"
#include "base/arena.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "graphics/pm_printmodel.hpp"
#include "host/kc_table.hpp"
#include "hpgl/cpi_parser.hpp"
#include "hpgl/cpi_pens.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gpm_hatch.hpp"
#include "hpgl/gpm_path.hpp"
#include "hpgl/sl_output.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/crp_page.hpp"
#include "pcl/cx_exchange.hpp"
#include "pcl/emu_entry.hpp"

namespace {

constexpr U16 kBandWidth = 4928;
constexpr U32 kBands = 50;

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
    // HP-GL/2 on a 4800 x 6000-dot frame.
    cx_Orient = 0;
    cx_PaXmax = 4800, cx_PaYmax = U16(kBands * kBandLines);
    cx_PaLp1 = {0, 0}, cx_PaLp2 = {57600, 76800};
    cx_PaPf1 = {0, 0}, cx_PaPf2 = {57600, 72000};
    cx_HPlotSize = 8.0f, cx_VPlotSize = 10.0f;
    cx_Change = 5;
    cx_TxferCap = 0;
    cpi_hpglInit();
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

constexpr float kSpacing = 2.0f;
constexpr float kSide = 4700.0f, kTop = 5900.0f;

void Hatch(benchmark::State& state, bool dashed, float angle) {
    StartPage();
    McHpgl16(kMcPenSelected) = 1;
    cpi_SPnumber = 1;
    cpi_setPW(1, 0.0f);
    cpi_PW_recalc();
    cpi_PW_refresh();
    TY_HPGL_DB& db = HpglDb;
    if (dashed) {
        db.db_LT_noType = 0;
        cpi_Line.db_LT_type = 2;
        cpi_Line.db_LT_typeTag = 1;
        set_LT_type_routine();
        gx_Gpm_setLTarray();
    }
    db.db_FT_spacing = kSpacing;
    db.db_FT_theta = angle;
    db.db_FT_rotate = angle != 0.0f;
    db.db_AC_lx = db.db_AC_ly = 0.0f;
    for (auto _ : state) {
        gpm_NewPath();
        GpmStartSubPath(50.0f, 50.0f);
        PutVertexPoint(kSide, 50.0f);
        PutVertexPoint(kSide, kTop);
        PutVertexPoint(50.0f, kTop);
        PutVertexPoint(50.0f, 50.0f);
        GpmCloseSubPath(1);
        GpmHatchPath(1, DrawScanLine);
        DropPage();
    }
    state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["lines/s"] =
        benchmark::Counter(double(state.iterations()) * (kTop - 50.0f) / kSpacing, benchmark::Counter::kIsRate);
}

void BM_HatchSolid(benchmark::State& state) { Hatch(state, false, 0.0f); }
void BM_HatchSolid30Degrees(benchmark::State& state) { Hatch(state, false, 30.0f); }
void BM_HatchLineType2(benchmark::State& state) { Hatch(state, true, 0.0f); }
BENCHMARK(BM_HatchSolid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HatchSolid30Degrees)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HatchLineType2)->Unit(benchmark::kMillisecond);

}  // namespace

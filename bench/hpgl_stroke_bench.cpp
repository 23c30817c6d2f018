// HP-GL/2 strokes: 100000 pen-down segments through the stroke engine into scanline orders, with
// the default (narrow) pen and with a wide mitered pen; segments per second.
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
#include "hpgl/gx_stroke.hpp"
#include "hpgl/sl_output.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/crp_page.hpp"
#include "pcl/cx_exchange.hpp"
#include "pcl/emu_entry.hpp"

namespace {

constexpr U16 kBandWidth = 4928;
constexpr U32 kBands = 50;
constexpr int kSegments = 100000;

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

void Strokes(benchmark::State& state, float width) {
    StartPage();
    McHpgl16(kMcPenSelected) = 1;
    cpi_SPnumber = 1;
    cpi_setPW(1, width);
    cpi_PW_recalc();
    cpi_PW_refresh();
    TY_HPGL_DB& db = HpglDb;
    for (auto _ : state) {
        db.db_cur_penx = 100.0f, db.db_cur_peny = 100.0f;
        gx_StrokePath_init();
        for (int i = 0; i < kSegments; ++i) {
            // A zigzag over the frame: 40-pixel segments at alternating angles.
            const int row = i / 100, col = i % 100;
            db.db_cur[0] = 100.0f + float(col) * 40.0f;
            db.db_cur[1] = 100.0f + float(row % 100) * 55.0f + float(col % 2) * 25.0f;
            gx_StrokePath_to();
            gx_MoveCurto();
        }
        gx_CloseStrokePath();
        DropPage();
    }
    state.counters["segments/s"] =
        benchmark::Counter(double(state.iterations()) * kSegments, benchmark::Counter::kIsRate);
}

void BM_StrokesDefaultPen(benchmark::State& state) { Strokes(state, 0.35f); }
void BM_StrokesWideMiteredPen(benchmark::State& state) { Strokes(state, 2.0f); }
BENCHMARK(BM_StrokesDefaultPen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokesWideMiteredPen)->Unit(benchmark::kMillisecond);

}  // namespace

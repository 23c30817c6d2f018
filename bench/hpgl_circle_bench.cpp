// HP-GL/2 circles: a page of 1000 circles (CI's chords) with a wide pen, round ends and joins and
// a dashed line type, every dash capped by the font ROM's discs through the label sorter, into the
// band display list; circles per second. The same page with a pen whose discs are computed.
#include <benchmark/benchmark.h>

#include "base/mcvar.hpp"
#include "bench_page.hpp"
#include "hpgl/cpg_arcs.hpp"
#include "hpgl/cpi_pens.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gx_dash.hpp"
#include "hpgl/gx_stroke.hpp"

namespace {

constexpr int kColumns = 25, kRows = 40;  // 1000 circles
constexpr float kRadius = 80.0f, kSpacing = 190.0f;

// One circle as CI draws it: the chords from the start point round the centre.
void Circle(float cx, float cy) {
    TY_HPGL_DB& db = HpglDb;
    CpgArcs.Xradius = CpgArcs.Yradius = kRadius;
    calc_ChordNum(360.0f, 5.0f, false);
    --CpgArcs.ChordNum;
    db.db_cur_penx = cx + kRadius, db.db_cur_peny = cy;
    gx_StrokePath_init();
    Arc_routine(cx, cy, 0.0f);
    db.db_cur[0] = cx + kRadius, db.db_cur[1] = cy;
    gx_StrokePath_to();
    gx_CloseStrokePath();
}

void Circles(benchmark::State& state, float width) {
    benchpage::StartHpglPage(/*fontRom=*/true);
    McHpgl16(kMcPenSelected) = 1;
    McHpgl8(kMcPenDown) = 1;
    CpiPens.cpi_SPnumber = 1;
    cpi_setPW(1, width);
    cpi_PW_recalc();
    cpi_PW_refresh();
    TY_LINE_STATE& l = CpiPens.cpi_Line;
    l.db_endType = l.db_joinType = 4;
    TY_HPGL_DB& db = HpglDb;
    db.db_LT_noType = 0;
    l.db_LT_type = 2;
    l.db_LT_typeTag = 1;
    db.db_LT_lenMode = 1;
    db.db_LT_patLength = 8.0f;  // millimetres: about three dashes round each circle
    calc_LT_length();
    set_LT_type_routine();
    gx_reset_LT_data();
    for (auto _ : state) {
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) Circle(120.0f + float(c) * kSpacing, 120.0f + float(r) * 145.0f);
        benchpage::DropHpglPage();
    }
    state.counters["circles/s"] =
        benchmark::Counter(double(state.iterations()) * kColumns * kRows, benchmark::Counter::kIsRate);
}

void BM_CirclesDashedRoundPen(benchmark::State& state) { Circles(state, 1.0f); }        // discs of 24 from the ROM
void BM_CirclesDashedRoundWidePen(benchmark::State& state) { Circles(state, 3.0f); }    // discs of 71, computed once
BENCHMARK(BM_CirclesDashedRoundPen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CirclesDashedRoundWidePen)->Unit(benchmark::kMillisecond);

}  // namespace

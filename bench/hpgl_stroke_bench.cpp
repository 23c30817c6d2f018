// HP-GL/2 strokes: 100000 pen-down segments through the stroke engine into scanline orders, with
// the default (narrow) pen and with a wide mitered pen; segments per second.
#include <benchmark/benchmark.h>

#include "base/mcvar.hpp"
#include "bench_page.hpp"
#include "hpgl/cpi_pens.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gx_stroke.hpp"

namespace {

constexpr int kSegments = 100000;

void Strokes(benchmark::State& state, float width) {
    benchpage::StartHpglPage();
    McHpgl16(kMcPenSelected) = 1;
    CpiPens.cpi_SPnumber = 1;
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
        benchpage::DropHpglPage();
    }
    state.counters["segments/s"] =
        benchmark::Counter(double(state.iterations()) * kSegments, benchmark::Counter::kIsRate);
}

void BM_StrokesDefaultPen(benchmark::State& state) { Strokes(state, 0.35f); }
void BM_StrokesWideMiteredPen(benchmark::State& state) { Strokes(state, 2.0f); }
BENCHMARK(BM_StrokesDefaultPen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokesWideMiteredPen)->Unit(benchmark::kMillisecond);

}  // namespace

// HP-GL/2 hatch fills: a polygon the size of the frame hatched at a 2-pixel spacing with one-pixel
// lines, solid and with line type 2 (dashes shifted on alternate lines); pages per second and hatch
// lines per second. The display list alone, and with its bands painted as a page is printed.
#include <benchmark/benchmark.h>

#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "base/mcvar.hpp"
#include "bench_page.hpp"
#include "host/band_painter.hpp"
#include "hpgl/cpi_pens.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gpm_hatch.hpp"
#include "hpgl/gpm_path.hpp"
#include "hpgl/sl_output.hpp"

namespace {

constexpr float kSpacing = 2.0f;
constexpr float kSide = 4700.0f, kTop = 5900.0f;

// Every band list of the page painted onto one band image.
void PaintPage(U32 image) {
    CloseCurQpSLT();
    for (U32 b = 0; b < benchpage::kBands; ++b) {
        const U32 head = sb_BandHead(b);
        if (!head) continue;
        const U32 p = benchpage::BandPrologue(head, image, 0);
        IRSWGEU_Render(p);
        ar_Free(p, 20);
    }
}

void Hatch(benchmark::State& state, bool dashed, float angle, bool painted = false) {
    benchpage::StartHpglPage();
    McVar.hpglRop3 = 252;  // the power-on ROP: the lines paint black
    McHpgl16(kMcPenSelected) = 1;
    CpiPens.cpi_SPnumber = 1;
    cpi_setPW(1, 0.0f);
    cpi_PW_recalc();
    cpi_PW_refresh();
    TY_HPGL_DB& db = HpglDb;
    if (dashed) {
        db.db_LT_noType = 0;
        CpiPens.cpi_Line.db_LT_type = 2;
        CpiPens.cpi_Line.db_LT_typeTag = 1;
        set_LT_type_routine();
        gx_Gpm_setLTarray();
    }
    db.db_FT_spacing = kSpacing;
    db.db_FT_theta = angle;
    db.db_FT_rotate = angle != 0.0f;
    db.db_AC_lx = db.db_AC_ly = 0.0f;
    const U32 image = painted ? ar_Alloc(benchpage::kBandBytes) : 0;
    for (auto _ : state) {
        gpm_NewPath();
        GpmStartSubPath(50.0f, 50.0f);
        PutVertexPoint(kSide, 50.0f);
        PutVertexPoint(kSide, kTop);
        PutVertexPoint(50.0f, kTop);
        PutVertexPoint(50.0f, 50.0f);
        GpmCloseSubPath(1);
        GpmHatchPath(1, DrawScanLine);
        if (painted) PaintPage(image);
        benchpage::DropHpglPage();
    }
    state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["lines/s"] =
        benchmark::Counter(double(state.iterations()) * (kTop - 50.0f) / kSpacing, benchmark::Counter::kIsRate);
}

void BM_HatchSolid(benchmark::State& state) { Hatch(state, false, 0.0f); }
void BM_HatchSolid30Degrees(benchmark::State& state) { Hatch(state, false, 30.0f); }
void BM_HatchLineType2(benchmark::State& state) { Hatch(state, true, 0.0f); }
void BM_HatchSolidPainted(benchmark::State& state) { Hatch(state, false, 0.0f, true); }
void BM_HatchSolid30DegreesPainted(benchmark::State& state) { Hatch(state, false, 30.0f, true); }
void BM_HatchLineType2Painted(benchmark::State& state) { Hatch(state, true, 0.0f, true); }
BENCHMARK(BM_HatchSolid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HatchSolid30Degrees)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HatchLineType2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HatchSolidPainted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HatchSolid30DegreesPainted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HatchLineType2Painted)->Unit(benchmark::kMillisecond);

}  // namespace

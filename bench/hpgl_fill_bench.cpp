// HP-GL/2 polygon fills into scanline and block orders: a 10000-vertex star through the sweep
// under both fill rules, and pages of 1000 rectangles through the rectangle shortcut, solid and
// shaded; fills per second.
#include <benchmark/benchmark.h>

#include <cmath>

#include "base/mcvar.hpp"
#include "bench_page.hpp"
#include "hpgl/cpg_fill.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gpm_path.hpp"

namespace {

constexpr int kStarVertices = 10000;
constexpr int kRectangles = 1000;

void StartPage() {
    benchpage::StartHpglPage();
    // Pen 1.
    McHpgl16(kMcPenSelected) = 1;
    HpglDb.db_FT_type = 1;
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
        benchpage::DropHpglPage();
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
        benchpage::DropHpglPage();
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

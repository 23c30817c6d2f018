// FreeType's own rendering, the yardstick of the glyph benchmarks: FT_Load_Glyph + FT_Render_Glyph
// mono without hinting.
#pragma once
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace benchglyphs {

// Renders the characters 33 to 126 of the face, sized by the caller, in turn for every iteration,
// and counts the rate as glyphs/s.
void RenderFreeTypeGlyphs(benchmark::State& state, FT_Face face);

// The glyphs/s counter: one glyph an iteration.
void CountGlyphs(benchmark::State& state);

}  // namespace benchglyphs

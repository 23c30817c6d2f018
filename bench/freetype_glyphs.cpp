/*
 * Times FreeType's outline loading and mono rendering, one glyph an iteration, as a rate that
 * other glyph benchmarks can report through the same counter.
 */
#include "freetype_glyphs.hpp"

#include <cstddef>
#include <vector>

namespace benchglyphs {

void RenderFreeTypeGlyphs(benchmark::State& state, FT_Face face) {
    std::vector<FT_UInt> glyphs;
    // Looking up the glyph indices here keeps the character map out of the timed loop.
    for (FT_ULong c = 33; c <= 126; ++c) glyphs.push_back(FT_Get_Char_Index(face, c));
    size_t i = 0;
    for (auto _ : state) {
        FT_Load_Glyph(face, glyphs[i], FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
        benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        i = i + 1 == glyphs.size() ? 0 : i + 1;
    }
    CountGlyphs(state);
}

void CountGlyphs(benchmark::State& state) {
    state.counters["glyphs/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace benchglyphs

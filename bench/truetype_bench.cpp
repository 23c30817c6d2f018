// TrueType soft-font glyphs rendered through the TrueType front end (the scaler over FreeType's
// incremental loading, the contour walker, the output module, the callbacks building the glyph
// record), beside FreeType's own FT_Load_Glyph + FT_Render_Glyph mono of the same face at the
// same sizes, without hinting. The soft font is cut from the Debian TrueType font the tests use
// and laid out in the job arena as a download leaves it. Rates are glyphs per second.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "base/arena.hpp"
#include "base/kcall.hpp"
#include "base/rq_alloc.hpp"
#include "base/types.hpp"
#include "fonts/cache_glyphs.hpp"
#include "fonts/engine/scalable_frontend.hpp"
#include "fonts/engine/tt_frontend.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/rq_callbacks.hpp"
#include "fonts/ss_mapping.hpp"
#include "freetype_glyphs.hpp"
#include "host/kc_table.hpp"
#include "support/truetype_softfont.hpp"

namespace {

struct SoftFont {
    U32 entry = 0;
    std::vector<U16> codes;     // characters 33 .. 126
    std::vector<U32> records;   // their records
};

U32 Record(U16 glyph, const std::string& program) {
    auto* r = static_cast<U8*>(rq_MAlloc(S32(8 + program.size())));
    r[0] = r[1] = 0, r[2] = 15, r[3] = 15;
    Put_U16(r + 4, U16(4 + program.size()));
    Put_U16(r + 6, glyph);
    std::copy(program.begin(), program.end(), r + 8);
    return ar_Addr(r);
}

// The font as a download leaves it: entry, descriptor with its segments, slots and code list.
const SoftFont& Font() {
    static const SoftFont font = [] {
        SoftFont f;
        ar_Create(size_t(1) << 30);
        Kcall.pfaOsCall = apfnRip_IF_KcCalls;
        const testsupport::TrueTypeFile file;
        const std::string header = testsupport::TrueTypeFontHeader(file);
        const std::string segments = header.substr(72);
        const U32 length = U32((segments.size() + 3) & ~3u);
        auto* entry = static_cast<FontTabEntry*>(rq_MAlloc(S32(sizeof(FontTabEntry) + 84 + length)));
        *entry = FontTabEntry{};
        U8* d = reinterpret_cast<U8*>(entry + 1);
        std::copy(header.begin(), header.begin() + 72, d);
        Put_U32(d + 80, length);
        std::copy(segments.begin(), segments.end(), d + 84);
        entry->descriptor = ar_Addr(d);
        entry->flags = kFontDownloaded | kFontTrueType;
        f.entry = ar_Addr(entry);
        std::vector<U32> slots;
        std::vector<U16> list;
        for (U16 c = 33; c <= 126; ++c) {
            const U16 glyph = file.GlyphOf(c);
            f.codes.push_back(c);
            f.records.push_back(Record(glyph, file.GlyphProgram(glyph)));
            slots.push_back(f.records.back()), list.push_back(c);
            for (U16 part : file.Components(glyph))
                slots.push_back(Record(part, file.GlyphProgram(part))), list.push_back(0xFFFF);
        }
        auto* table = static_cast<U8*>(rq_MAlloc(S32(6 * slots.size())));
        for (size_t i = 0; i < slots.size(); ++i) Put_U32(table + 4 * i, slots[i]);
        for (size_t i = 0; i < list.size(); ++i) Put_U16(table + 4 * slots.size() + 2 * i, list[i]);
        RqCallbacks.curcodeMap = ar_Addr(table), RqCallbacks.curcodeSlots = U32(slots.size());
        RqCallbacks.curcodeList = RqCallbacks.curcodeMap + 4 * U32(slots.size()),
        RqCallbacks.curUNInum = U16(slots.size());
        rq_InstallEngineCallbacks();
        tt_reset();
        return f;
    }();
    return font;
}

// Specs as the request layer makes them for a TrueType font at a size in points.
void FrontEnd(benchmark::State& state, U16 points) {
    const SoftFont& f = Font();
    fi_reset(kProtoUnicode, kEngineTrueType);
    const U32 client[2] = {f.entry, 0};
    if (!tt_load_font(client)) return state.SkipWithError("font not loaded");
    const U16 quarterPoints = U16(points * 4);
    SpSpecs specs{};
    specs.xx = specs.yy = 136533 * quarterPoints;
    specs.flags = kSpecsLinear | (quarterPoints < 40 ? kOutput2d : quarterPoints < 72 ? kOutputScreen : kOutputBlack);
    SpRequest request{};
    request.specs = &specs;
    if (!fi_set_specs(&request)) return state.SkipWithError("specs refused");
    size_t i = 0;
    for (auto _ : state) {
        RqCallbacks.rq_Buf = nullptr;
        CacheGlyphs.cache_HqData = f.records[i] + 2;
        RqCallbacks.eoHqDataFlag = 1;
        if (!fi_make_char(&f.codes[i])) state.SkipWithError("no glyph");
        rq_MFree(RqCallbacks.rq_Buf);
        i = i + 1 == f.codes.size() ? 0 : i + 1;
    }
    benchglyphs::CountGlyphs(state);
}

void FreeTypeOwn(benchmark::State& state, U16 points) {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&lib);
    if (FT_New_Face(lib, testsupport::kTrueTypeTestFont, 0, &face)) return state.SkipWithError("no font");
    FT_Set_Char_Size(face, 0, points * 64, 600, 600);
    benchglyphs::RenderFreeTypeGlyphs(state, face);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

BENCHMARK_CAPTURE(FrontEnd, TrueType_10pt, 10);
BENCHMARK_CAPTURE(FrontEnd, TrueType_12pt, 12);
BENCHMARK_CAPTURE(FreeTypeOwn, TrueType_10pt, 10);
BENCHMARK_CAPTURE(FreeTypeOwn, TrueType_12pt, 12);

}  // namespace

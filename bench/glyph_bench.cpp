// Scalable glyphs rendered through the front end (player over FreeType, output module, callbacks
// building the glyph record) beside FreeType's own FT_Load_Glyph + FT_Render_Glyph mono of the
// same faces at the same sizes. Rates are glyphs per second.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>
#include <vector>

#include "base/arena.hpp"
#include "base/fontrom_layout.hpp"
#include "base/kcall.hpp"
#include "base/rq_alloc.hpp"
#include "base/types.hpp"
#include "fonts/engine/scalable_frontend.hpp"
#include "fonts/engine/ss_tables.hpp"
#include "fonts/rq_callbacks.hpp"
#include "freetype_glyphs.hpp"
#include "host/kc_table.hpp"
#include "pcl/hc_input.hpp"

namespace {

constexpr U16 kCourier = 64, kCgTimes = 0;

// The scalable block as an arena address with its length, and the font bundle inside it as a
// direct pointer, usable only while the arena stays in place.
struct Rom {
    U32 scalable = 0, length = 0;
    const U8* bundle = nullptr;
};

// The build's font ROM in the job arena, the front end opened on it (once).
const Rom& StartJob() {
    // The static initialiser runs once, so all benchmarks here share one arena. Creating it again
    // would leave the bundle pointer and the opened front end on old memory.
    static const Rom rom = [] {
        Rom r;
        ar_Create(size_t(1) << 30);
        Kcall.pfaOsCall = apfnRip_IF_KcCalls;
        std::ifstream f(PCL5E_BUILD_DIR "/pcl5e.rom", std::ios::binary);
        const std::vector<U8> bytes{std::istreambuf_iterator<char>(f), {}};
        const U32 base = ar_Alloc(U32(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), ar_Ptr(base, bytes.size()));
        HcInput.FontStartAddress = base;
        HcInput.FontRomSize = U32(bytes.size());
        // Walks the ROM's blocks, each opening with a 4-byte tag and a 4-byte length that counts
        // from the block's start.
        for (U32 at = 0; at + 8 <= bytes.size();) {
            const U32 tag = fontrom::Le32(&bytes[at]), length = fontrom::Le32(&bytes[at + 4]);
            if (tag == fontrom::kTagScalable) {
                r.scalable = base + at, r.length = length;
                const U32 end = at + length;
                // A 3-byte big-endian value 16 bytes before the block's end tells how far the
                // bundle starts before end - 8: with end 1000 and value 900 it starts at 92.
                r.bundle = ar_Ptr(base + end - 8 - fontrom::Be24(&bytes[end - 16]), 32);
            }
            // A length under 8 cannot cover the block's own header, and zero would keep the walk
            // in place forever.
            if (tag == fontrom::kTagEnd || length < 8) break;
            // Blocks start on multiples of four: a length of 10 at 0 leads to 12.
            at = (at + length + 3) & ~3u;
        }
        rq_InstallEngineCallbacks();
        fi_init_rfb(&r.scalable, r.length);
        return r;
    }();
    return rom;
}

// Sizes as the request layer makes them: quarter points to pixels an em, the module by size.
void FrontEnd(benchmark::State& state, U16 face, U16 points) {
    StartJob();
    const U16 quarterPoints = U16(points * 4);
    // Quarter points at 600 dpi, as 16.16 fixed point: 10 points are 40 quarters, 40 * 150 / 72 =
    // 83 after truncation; 12 points give 100.
    const S32 p = S32(quarterPoints * 150 / 72) << 16;
    SpSpecs specs{};
    specs.xx = specs.yy = p;
    // The limits are 10 and 18 points, so both sizes measured here, 40 and 48 quarters, take
    // kOutputScreen.
    specs.flags = quarterPoints < 40 ? kOutput2d : quarterPoints < 72 ? kOutputScreen : kOutputBlack;
    SpRequest request{};
    request.specs = &specs;
    rf_select_typeface(face);
    if (!fi_set_specs(&request)) state.SkipWithError("specs refused");
    U16 code = 33;
    for (auto _ : state) {
        RqCallbacks.rq_Buf = nullptr;
        if (!fi_make_char(&code)) state.SkipWithError("no glyph");
        // Each glyph's buffer is freed within the iteration, so memory does not grow with the
        // iteration count; the cost is part of the measured time.
        rq_MFree(RqCallbacks.rq_Buf);
        code = code == 126 ? 33 : U16(code + 1);
    }
    benchglyphs::CountGlyphs(state);
}

void FreeTypeOwn(benchmark::State& state, U16 faceIndex, U16 points) {
    const Rom& rom = StartJob();
    // Table positions are relative to the bundle's start; the face record then gives the index of
    // its font file.
    const U32 faceTable = fontrom::Le32(rom.bundle + 12), fileTable = fontrom::Le32(rom.bundle + 16);
    const fontrom::BundleFace bf = fontrom::DecodeBundleFace(rom.bundle + faceTable + faceIndex * fontrom::kBundleFace);
    const fontrom::BundleFile file = fontrom::DecodeBundleFile(rom.bundle + fileTable + bf.file * fontrom::kBundleFile);
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&lib);
    // FreeType does not copy the font data, so the arena must outlive the face.
    FT_New_Memory_Face(lib, rom.bundle + file.offset, FT_Long(file.length), 0, &face);
    // The same truncating division as in FrontEnd, 83 or 100 pixels, keeps the two rates
    // comparable.
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(points * 4 * 150 / 72));
    benchglyphs::RenderFreeTypeGlyphs(state, face);
    // The face goes first, since closing the library destroys the faces still open in it.
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

BENCHMARK_CAPTURE(FrontEnd, Courier_10pt, kCourier, 10);
BENCHMARK_CAPTURE(FrontEnd, Courier_12pt, kCourier, 12);
BENCHMARK_CAPTURE(FrontEnd, CGTimes_10pt, kCgTimes, 10);
BENCHMARK_CAPTURE(FrontEnd, CGTimes_12pt, kCgTimes, 12);
BENCHMARK_CAPTURE(FreeTypeOwn, Courier_10pt, kCourier, 10);
BENCHMARK_CAPTURE(FreeTypeOwn, Courier_12pt, kCourier, 12);
BENCHMARK_CAPTURE(FreeTypeOwn, CGTimes_10pt, kCgTimes, 10);
BENCHMARK_CAPTURE(FreeTypeOwn, CGTimes_12pt, kCgTimes, 12);

}  // namespace

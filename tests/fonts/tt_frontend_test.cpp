// The TrueType front end: the contour walker and the curve flattening against their rules, and
// soft fonts cut from a Debian TrueType font, downloaded and printed by in-process jobs: what the
// character-data callbacks hand the scaler, and the fonts and glyphs that are refused.
#include "fonts/engine/tt_frontend.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/arena.hpp"
#include "fonts/engine/scalable_frontend.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/rq_callbacks.hpp"
#include "platform/csp_player.hpp"
#include "platform/fs_scaler.hpp"
#include "support/font_env.hpp"
#include "support/kc_double.hpp"
#include "support/page_images.hpp"
#include "support/pcl_job.hpp"
#include "support/truetype_softfont.hpp"

namespace {

using testsupport::Esc;
using testsupport::FindInkBox;
using testsupport::PclJobResult;
using testsupport::PowerUpFonts;
using testsupport::RunPclJob;
using testsupport::TrueTypeFile;
using testsupport::TrueTypeSoftFont;
using testsupport::TrueTypeSoftFontOptions;

// ---- The contour walker ----

struct Step {
    U8 code;
    std::vector<S32> points;  // x, y pairs the step stores (P0 for 1 and 2; P0 P1 P2 for 3)
    bool operator==(const Step&) const = default;
};

struct WalkCase {
    const char* name;
    std::vector<S32> x, y;
    std::vector<U8> on;
    std::vector<S16> starts, ends;
    std::vector<Step> steps;
};

std::vector<Step> Walk(const WalkCase& c) {
    FsOutput out{};
    out.numberOfContours = U16(c.starts.size());
    out.startPtr = c.starts.data(), out.endPtr = c.ends.data();
    out.xPtr = c.x.data(), out.yPtr = c.y.data(), out.onCurve = c.on.data();
    S32 seg[6] = {};
    ns_ProcOutlSetUp(&out, seg);
    std::vector<Step> steps;
    for (int guard = 0; guard < 100; ++guard) {
        const U8 code = ns_ProcOutl(&out);
        Step s{code, {}};
        if (code == kNsStart || code == kNsLine) s.points = {seg[0], seg[1]};
        if (code == kNsCurve) s.points = {seg[0], seg[1], seg[2], seg[3], seg[4], seg[5]};
        steps.push_back(s);
        if (code == kNsEndGlyph) break;
    }
    return steps;
}

TEST(TrueTypeWalker, ContoursBecomeStartsLinesCurvesAndEnds) {
    const WalkCase cases[] = {
        {"triangle on the curve", {0, 64, 0}, {0, 0, 64}, {1, 1, 1}, {0}, {2},
         {{1, {0, 0}}, {2, {64, 0}}, {2, {0, 64}}, {2, {0, 0}}, {4, {}}, {5, {}}}},
        {"only control points: curves between midpoints", {0, 64, 64, 0}, {0, 0, 64, 64}, {0, 0, 0, 0}, {0}, {3},
         {{1, {32, 0}},
          {3, {32, 0, 64, 0, 64, 32}},
          {3, {64, 32, 64, 64, 32, 64}},
          {3, {32, 64, 0, 64, 0, 32}},
          {3, {0, 32, 0, 0, 32, 0}},
          {4, {}},
          {5, {}}}},
        {"on, off, on, off: curves between the points", {0, 64, 128, 64}, {0, -64, 0, 64}, {1, 0, 1, 0}, {0}, {3},
         {{1, {0, 0}}, {3, {0, 0, 64, -64, 128, 0}}, {3, {128, 0, 64, 64, 0, 0}}, {4, {}}, {5, {}}}},
        {"one-point contours draw nothing", {5, 6}, {5, 6}, {1, 1}, {0, 1}, {0, 1}, {{5, {}}}},
    };
    for (const WalkCase& c : cases) EXPECT_EQ(Walk(c), c.steps) << c.name;
}

// ---- Curve flattening, through a recording output module ----

std::vector<CspPoint> gLines;
void RecordLine(CspPoint p) { gLines.push_back(p); }

TEST(TrueTypeWalker, QuadraticsSplitByTheirDistanceFromTheChord) {
    ScalableFrontend.sp_globals.output_ops = {};
    ScalableFrontend.sp_globals.output_ops.line = RecordLine;
    ScalableFrontend.sp_globals.half_pixel = 32;  // 6 fraction bits
    struct Case {
        S32 x1, y1;
        size_t lines;
    } cases[] = {
        {640, 20, 1},   // the control point within half a pixel of the chord: one line
        {640, 40, 2},   // 40 > 32, 40 / 4 <= 32: depth 1
        {640, 640, 8},  // 640 / 4^3 <= 32: depth 3
    };
    for (const Case& c : cases) {
        gLines.clear();
        tt_rendercurve(0, 0, c.x1, c.y1, 1280, 0);
        EXPECT_EQ(gLines.size(), c.lines) << c.y1;
        ASSERT_FALSE(gLines.empty());
        EXPECT_EQ(gLines.back(), CspPack(1280, 0));
    }
    // Depth 1: the curve's midpoint, then its end.
    gLines.clear();
    tt_rendercurve(0, 0, 640, 40, 1280, 0);
    EXPECT_EQ(gLines[0], CspPack(640, 20));
}

// ---- Soft fonts ----

constexpr U16 kFontId = 5;

// Downloads a font with "A" and "Á" (a composite), selects it at 12 points and prints `text`.
PclJobResult PrintWith(const TrueTypeSoftFontOptions& options, const std::string& text) {
    const std::string font = TrueTypeSoftFont(TrueTypeFile(), kFontId, {{'A', 'A'}, {0xE0, 0xC1}}, options);
    return RunPclJob(font + Esc("(5X") + Esc("(s12V") + Esc("*p100x400Y") + text, PowerUpFonts);
}

const U32* Client() {
    static U32 client[2];
    client[0] = ar_Addr(fm_GetFontId(kFontId)), client[1] = 0;
    return client;
}

TEST(TrueTypeSoftFont, GlyphProgramsReachTheScalerWithTheirTrueLength) {
    const PclJobResult run = PrintWith({}, "A\xE0");
    ASSERT_EQ(run.pages.size(), 1u);
    EXPECT_TRUE(FindInkBox(run.pages[0]));
    const TrueTypeFile file;
    const U16 glyph = file.GlyphOf('A');
    U32 length = 0;
    const U8* data = tt_get_char_addr(glyph, &length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, file.GlyphProgram(glyph).size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length), file.GlyphProgram(glyph));
    // A component, stored under code 65535, is found by its glyph index.
    const U16 component = file.Components(file.GlyphOf(0xC1)).at(1);
    EXPECT_NE(tt_get_char_addr(component, &length), nullptr);
    EXPECT_EQ(length, file.GlyphProgram(component).size());
    EXPECT_EQ(tt_UnicodeToIndex('A'), glyph);
    EXPECT_EQ(tt_UnicodeToIndex('B'), -1);
    // Records still being received or refused are passed over (the same glyph may follow as
    // the component of "Á").
    U8* record = const_cast<U8*>(data) - 8;
    for (U8 state : {U8(0xFE), U8(0xFF)}) {
        record[3] = state;
        EXPECT_NE(tt_get_char_addr(glyph, &length), data);
        EXPECT_EQ(tt_UnicodeToIndex('A'), -1);
    }
    record[3] = 15;
}

TEST(TrueTypeSoftFont, RefusedFontsLeaveNothingLoaded) {
    // No units per em: refused at load, nothing divides by it.
    {
        TrueTypeSoftFontOptions zero;
        zero.zeroUnitsPerEm = true;
        const PclJobResult run = PrintWith(zero, "A");
        EXPECT_TRUE(run.pages.empty() || !FindInkBox(run.pages[0]));
        KcDouble kc;  // the job's platform is gone: memory for the loads below
        kc.Install();
        EXPECT_EQ(tt_load_font(Client()), 0);
        EXPECT_EQ(tt_UnitsPerEm(), 0);
        SpSpecs specs{};
        specs.xx = specs.yy = 100 << 16;
        EXPECT_EQ(tt_set_specs(&specs), 0);
    }
    // A table directory of 257 tables: memory error, nothing loaded.
    PrintWith({}, "A");
    KcDouble kc;
    kc.Install();
    ASSERT_TRUE(tt_load_font(Client()));
    EXPECT_EQ(tt_UnitsPerEm(), 2048);
    U8* head = const_cast<U8*>(tt_get_font_fragment(Client(), 0, 12));
    ASSERT_NE(head, nullptr);
    head[4] = 1, head[5] = 1;
    EXPECT_EQ(tt_load_font(Client()), 0);
    EXPECT_EQ(RqCallbacks.rqError, -10000 - kTtErrMemory);
    EXPECT_EQ(tt_UnitsPerEm(), 0);
    // Fragments beyond the "GT" data are not handed out.
    EXPECT_EQ(tt_get_font_fragment(Client(), 0, 1u << 20), nullptr);
}

TEST(TrueTypeSoftFont, GlyphsWithMorePointsThanTheFontAllowsAreRefused) {
    TrueTypeSoftFontOptions small;
    small.maxPoints = 4;  // "A" has more
    const PclJobResult run = PrintWith(small, "A");
    EXPECT_TRUE(run.pages.empty() || !FindInkBox(run.pages[0]));
    EXPECT_EQ(RqCallbacks.rqError, -10000 - kFsTooLarge);
}

}  // namespace

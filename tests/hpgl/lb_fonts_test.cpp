// Label fonts: the 16.16 product, the direction's quadrant, and the metrics of the stick and arc
// fonts for the default definition, SR on a 10-inch extent, the arc font and sizes far too large;
// when the stroke fonts stand in for a PCL font that selection chose.
#include "hpgl/lb_fonts.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/job_control.hpp"
#include "base/mcvar.hpp"
#include "fonts/fi_fonttab.hpp"
#include "hpgl/cpf_labels.hpp"
#include "hpgl/db_state.hpp"
#include "pcl/job/jpc_control.hpp"
#include "support/font_env.hpp"

namespace {

// Writes label state into the shared globals McVar, HpglDb and CpfLabels, runs the font
// calculations, and reads the results from the request records in McVar and from LbFonts. The
// fixture resets those globals before each of its tests, and its metric tests then go through
// Prepare, which computes the ratios, prepares both fonts and returns the current font's request.
// The reciprocal test needs no state at all. The fallback test leaves the fixture aside: it sets
// up one font and one definition per case and calls lb_selectFont directly.
class LabelFonts : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&McVar, 0, sizeof McVar);
        HpglDb = {};
        // The ratios are set after HpglDb is cleared, since the clear would wipe them back to 0.
        HpglDb.db_ratioX = HpglDb.db_ratioY = 1.0f;
        JpcControl.ubTextParsingMethod = 0;
        cpf_Init();
        CpfLabels.cpf_DVpath = CpfLabels.cpf_DVline = 0;
        CpfLabels.cpf_ESwidth = CpfLabels.cpf_ESheight = 0;
    }
    // Ratios, direction, both fonts and the current font's state, as a label starts.
    static int Prepare() {
        lb_CalcRatio();
        lb_PrepareFonts(true);
        return lb_CurRequest();
    }
};

TEST_F(LabelFonts, LongMulFix) {
    struct Case {
        S32 a, b, product;
    };
    // The product is rounded to the nearest unit with ties away from zero: -3 x 0.5 is -1.5 and
    // gives -2. The last row needs an intermediate wider than 32 bits, although its result, 0x7FFF
    // x 65535, still fits.
    const Case kCases[] = {
        {1060, 65536, 1060},     {1060, -65536, -1060}, {1060, 0, 0},          {1060, 32768, 530},
        {-3, 32768, -2},         {3, -32768, -2},       {0x10000, 0x8000, 0x8000}, {1017, 46341, 719},
        {0x7FFF0000, 65535, 0x7FFE8001},
    };
    for (const Case& c : kCases) EXPECT_EQ(longMulFix(c.a, c.b), c.product) << c.a << " x " << c.b;
}

TEST_F(LabelFonts, DirectionQuadrants) {
    struct Case {
        float run, rise;
        S16 didr;
    };
    // Each quadrant reaches 45 degrees to either side of its axis, and an exact diagonal belongs
    // to the lower one: (1, 1) gives 0 and (-1, 1) gives 90, while (1, 2), at about 63 degrees,
    // has already passed to 90.
    const Case kCases[] = {
        {1, 1, 0},    {-1, 1, 90},  {-1, -1, 180}, {1, -1, 270}, {1, 0, 0},   {0, 1, 90},
        {-1, 0, 180}, {0, -1, 270}, {2, 1, 0},     {1, 2, 90},   {-2, 1, 180}, {1, -2, 270},
    };
    for (const Case& c : kCases) {
        McSetLabelF32(kMcDirRun, c.run);
        McSetLabelF32(kMcDirRise, c.rise);
        lb_handleDIDR();
        EXPECT_EQ(LbFonts.didr, c.didr) << c.run << "," << c.rise;
    }
    // Run and rise are normalised by the length of the vector: 3 and 4 have length 5, so they
    // become 0.6 and 0.8. In 16.16, 0.8 is 52428.8, rounded to 52429.
    McSetLabelF32(kMcDirRun, 3);
    McSetLabelF32(kMcDirRise, 4);
    lb_handleDIDR();
    EXPECT_EQ(LbFonts.cpf_run, 39322);  // 0.6 in 16.16
    EXPECT_EQ(LbFonts.cpf_rise, 52429);
}

TEST_F(LabelFonts, DefaultStickFont) {
    const int req = Prepare();
    EXPECT_EQ(ReqU16(req, kReqKind), kKindStick);
    EXPECT_EQ(ReqU16(req, kReqSymbolSet), 277);
    // Sizes in the request count 9600 to the inch. Character width and height are two thirds of
    // the cell: 1060 gives 707 and 1526 gives 1017.
    EXPECT_EQ(ReqS32(req, kReqSetSize), 1060);  // the cell
    EXPECT_EQ(ReqS32(req, kReqHeight), 1526);
    EXPECT_EQ(ReqS32(req, kReqW), 707);
    EXPECT_EQ(ReqS32(req, kReqH), 1017);
    // Three quarters of the character width, rounded to nearest: 2123 / 4 = 530.
    EXPECT_EQ(ReqS32(req, kReqScaleX), (3 * 707 + 2) / 4);
    EXPECT_EQ(ReqS32(req, kReqAdvance), 1060);
    // A tab spans eight cells of 1060.
    EXPECT_EQ(ReqS32(req, kReqTabLen), 8480);
    EXPECT_EQ(ReqS32(req, kReqAdvX), 1060);
    EXPECT_EQ(ReqS32(req, kReqAdvY), 0);
    EXPECT_EQ(LbFonts.lf_dx, 0);
    // One unit more than twice the rounded height of 1017, so doubling kReqH does not reproduce
    // it.
    EXPECT_EQ(LbFonts.lf_dy, -2035);  // below the line
    EXPECT_EQ(LbFonts.x_spacing, 1060);
    EXPECT_EQ(LbFonts.char_height, 1017);
}

TEST_F(LabelFonts, RelativeSizeOnATenInchExtent) {
    McHpgl16(kMcSizeMode) = 1;
    McSetLabelF32(kMcSizeWidth, 1.0f);
    McSetLabelF32(kMcSizeHeight, 1.0f);
    // At 1016 plotter units per inch, 10160 is 10 inches, or 6000 pixels at 600 dpi. A relative
    // size of 1 is one percent of that: 60 pixels, or 960 request units.
    CpfLabels.cpf_dpx = CpfLabels.cpf_dpy = 10160.0f;
    const int req = Prepare();
    EXPECT_FLOAT_EQ(CpfLabels.cpf_pdlx, 6000.0f);
    EXPECT_EQ(ReqS32(req, kReqW), 960);  // 0.1 inch
    EXPECT_EQ(ReqS32(req, kReqH), 960);
    EXPECT_EQ(ReqS32(req, kReqSetSize), 1440);
    EXPECT_EQ(LbFonts.lf_dy, -1920);  // twice the height
}

TEST_F(LabelFonts, ArcFontForProportionalSpacing) {
    // Spacing is the only field changed from the default definition, and it alone moves the font
    // from stick to arc.
    McHpgl16(kMcStdFontDef + kDefSpacing) = 1;
    const int req = Prepare();
    EXPECT_EQ(ReqU16(req, kReqKind), kKindArc);
    EXPECT_EQ(ReqS32(req, kReqHeight), 1533);  // 11.5 points
    EXPECT_EQ(ReqS32(req, kReqSetSize), 1064);
    EXPECT_EQ(ReqS32(req, kReqH), 1022);
    // The division truncates: 2104 / 3 gives 701.
    EXPECT_EQ(ReqS32(req, kReqCellWidth), 526 * 4 / 3);
}

TEST_F(LabelFonts, HugeSizesStayBounded) {
    McHpgl16(kMcSizeMode) = 0;
    // Both magnitudes are near the top of the float range, so the size has to be limited before it
    // becomes an integer. The limit is 2^19 on either side and keeps the sign, which leaves the
    // width, and the scale taken from it, negative.
    McSetLabelF32(kMcSizeWidth, -3.0e38f);
    McSetLabelF32(kMcSizeHeight, 3.0e38f);
    CpfLabels.cpf_ESwidth = 1001 * 65536;
    CpfLabels.cpf_ESheight = -1001 * 65536;
    CpfLabels.cpf_DVpath = 1;
    const int req = Prepare();
    EXPECT_EQ(ReqS32(req, kReqW), -(1 << 19));
    EXPECT_EQ(ReqS32(req, kReqH), 1 << 19);
    EXPECT_LT(ReqS32(req, kReqScaleX), 0);
    EXPECT_EQ(LbFonts.bitmap_flag, 0);
    EXPECT_LT(ReqS32(req, kReqAdvY), 0);  // down the page on path 1, whatever the size
}

}  // namespace

namespace {

// The bitmap-metric scale undoes the picture-frame ratio; a ratio that rounded to 0 counts as
// 1/65536 and the result saturates instead of dividing by zero.
TEST(LabelFontScale, ReciprocalOfTheRatio) {
    struct Case {
        S32 ratio, scale;
    };
    // The scale is 2^32 / ratio in 16.16: a ratio of 0.5 (32768) gives 2.0 (131072), and the sign
    // is kept. A ratio of 1 would need 2^32 itself, so it saturates just as 0 does.
    const Case kCases[] = {
        {65536, 65536}, {32768, 131072}, {131072, 32768}, {-65536, -65536}, {0, INT32_MAX}, {1, INT32_MAX},
    };
    for (const Case& c : kCases) EXPECT_EQ(lb_Reciprocal(c.ratio), c.scale) << c.ratio;
}

}  // namespace

namespace {

// ---- The stroke-font fallback after a PCL font was chosen ----

// One downloaded bitmap font (ID 1) is all there is, so selection by attributes always chooses
// it; whether the label keeps it follows the definition's symbol set, spacing, pitch, posture,
// weight and typeface.
struct Font {
    // These defaults agree with those of Definition, 1000000 here being the pitch of 10 there, so
    // a case lists only the fields it changes.
    U8 spacing = 0;
    U32 cpi = 1000000;  // 1/100000 characters per inch
    U16 style = 0;
    S8 weight = 0;
};
struct Definition {
    U16 set = 277;
    U16 spacing = 0;
    float pitch = 10.0f;
    U16 posture = 0;
    S16 weight = 0;
    U16 typeface = 3;
};
struct FallbackCase {
    const char* name;
    Font font;
    Definition def;
    bool byId;
    U16 kind;
};

const FallbackCase kFallbacks[] = {
    {"Roman-8, bold chosen for medium: stick", {.weight = 3}, {}, false, kKindStick},
    {"the same proportional: arc", {.spacing = 1, .weight = 3}, {.spacing = 1}, false, kKindArc},
    {"ASCII, bold for medium: stick", {.weight = 3}, {.set = 21}, false, kKindStick},
    {"Roman Extension, bold for medium: stick", {.weight = 3}, {.set = 5}, false, kKindStick},
    {"bold for bold: kept", {.weight = 3}, {.weight = 3}, false, kKindBitmap},
    {"another set keeps bold for medium", {.weight = 3}, {.set = 14}, false, kKindBitmap},
    {"chosen by ID, bold for medium: kept", {.weight = 3}, {}, true, kKindBitmap},
    {"spacing differs: stick", {.spacing = 1}, {}, false, kKindStick},
    {"12 pitch for 10: stick", {.cpi = 1200000}, {}, false, kKindStick},
    {"10.04 pitch for 10: kept", {.cpi = 1004000}, {}, false, kKindBitmap},
    {"italic for upright: stick", {.style = 1}, {}, false, kKindStick},
    {"italic for italic, bold for medium: kept", {.style = 1, .weight = 3}, {.posture = 1}, false, kKindBitmap},
    {"typeface 48 asked: stick", {}, {.typeface = 48}, false, kKindStick},
};

TEST(LabelFontFallback, StrokeFontStandsInForAPoorMatch) {
    for (const FallbackCase& c : kFallbacks) {
        SCOPED_TRACE(c.name);
        testsupport::FontEnv env(std::vector<U8>{});
        FontTabEntry* e = fi_NewEntry();
        e->sel.symbolSet = 277;
        e->sel.spacing = c.font.spacing;
        e->sel.cpi = c.font.cpi;
        // The same pitch as a distance: 10 characters per inch give 240, 12 give 200.
        e->sel.pitch = U16(240000000 / c.font.cpi);
        // The product, about 6.1e10, does not fit 32 bits, hence the ull constant. 10 pitch gives
        // 61440.
        e->sel.width = U32(61440000ull * 1000 / c.font.cpi);
        // 12 points, equal to the height put in the definition below, so height never decides a
        // case.
        e->sel.height100k = 1200000;
        e->sel.style = c.font.style;
        e->sel.strokeWeight = c.font.weight;
        e->sel.typefaceLow = 3;
        e->fontId = 1;
        e->flags = kFontBitmap | kFontDownloaded;
        fi_InsertFont(e);

        HpglDb = {};
        cpf_Init();
        McHpgl16(kMcSBmode) = 1;
        const int def = kMcStdFontDef;
        McSetLabelF32(def + kDefPitch, c.def.pitch);
        McSetLabelF32(def + kDefHeight, 12.0f);
        McHpgl16(def + kDefSymbolSet) = c.def.set;
        McHpgl16(def + kDefSpacing) = c.def.spacing;
        McHpgl16(def + kDefPosture) = c.def.posture;
        McHpgl16(def + kDefWeight) = U16(c.def.weight);
        McHpgl16(def + kDefTypeface) = c.def.typeface;
        McHpgl16(def + kDefStick) = 0;
        // 1 is the ID of the inserted font; 0xFFFF belongs to no font here and leaves the choice
        // to the attributes.
        McHpgl16(def + kDefFontId) = c.byId ? 1 : U16(-1);
        McHpgl16(def + kDefIdFound) = 0;
        // Set by hand because this test runs neither lb_CalcRatio nor lb_handleDIDR.
        LbFonts.ratiofX = LbFonts.ratiofY = 1.0f;
        LbFonts.didr = 0;
        lb_selectFont(kMcStdFontRequest);
        EXPECT_EQ(ReqU16(kMcStdFontRequest, kReqKind), c.kind);
    }
}

}  // namespace

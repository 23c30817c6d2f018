/*
 * Turns the contours an engine walks into either a scan-converted bitmap or a clamped outline,
 * both handed to the font layer through the callbacks. The bitmap path converts points to 26.6
 * pixels, feeds segments to the mono raster and does its real work at the end of the character: it
 * fixes the pixel box once, renders one band of rows and returns 0 while rows remain, so that the
 * engine repeats its walk. The outline path keeps no geometry except the character's box and
 * passes each contour on at once in 16.16. Both keep their state in one shared record, so one
 * character must be finished before the next begins. Four of the five tables share the bitmap
 * operations and differ in their init check and dropout mode.
 */
#include "fonts/engine/glyph_output.hpp"

#include <algorithm>
#include <iterator>

#include "base/hooks.hpp"
#include "platform/csp_player.hpp"
#include "platform/mono_raster.hpp"

namespace {

// ---- Points ----

S32 To26_6(S16 v) {
    // Output points carry pixel_shift fraction bits and 26.6 needs six. With a shift of 3, the
    // value 5 (5/8 pixel) becomes 5 * 8 = 40; with a shift of 8, it becomes (5 + 2) >> 2 = 1. The
    // split at 6 keeps both shift counts from going negative.
    const U16 shift = ScalableFrontend.sp_globals.pixel_shift;
    if (shift <= 6) return S32(v) * (1 << (6 - shift));
    return (S32(v) + (1 << (shift - 7))) >> (shift - 6);  // rounded, arithmetic
}
// Multiplies instead of shifting left, so negative coordinates need no special case; pos_shift is
// the number of fraction bits an output point lacks for 16.16.
S32 To16_16(S16 v) { return S32(v) * (1 << ScalableFrontend.sp_globals.pos_shift); }

// ---- The bitmap modules ----

struct BitmapState {
    MrDropouts dropouts;
    S32 setWidthX, setWidthY;  // 16.16
    S32 boxMin[2], boxMax[2];  // 26.6, from begin_char
    bool opened;               // sp_open_bitmap was called for this character
    S32 left, top;             // pixel box of the bitmap: left column, top row (y up)
    U32 width, height;
    // Survives from one walk of the outline to the next and is cleared only by BeginCharBitmap. A
    // repeated walk must therefore resume at the contours: a second begin_char would start again
    // at the first band.
    U32 nextRow;               // first row of the next band, from the top
    // Kept in step by the contour start, line and curve operations, because a curve is given
    // without its starting point.
    S32 cur[2];                // current point (26.6), for curves
};
struct OutlineState {
    S32 min[2], max[2];  // 16.16 box of begin_char
};

struct GlyphOutputState {
    BitmapState gBitmap{};
    OutlineState gOutline{};
};
constinit GlyphOutputState GlyphOutput;

// The outline mode never gets here, since its table has its own begin_char; the default serves the
// black mode.
MrDropouts DropoutsOf(U16 mode) {
    switch (mode) {
        case kOutputScreen: return MrDropouts::Smart;
        case kOutput2d: return MrDropouts::SmartStubs;
        case kOutputQuick: return MrDropouts::None;
        default: return MrDropouts::Simple;
    }
}

U8 BeginCharBitmap(CspPoint setWidth, CspPoint min, CspPoint max) {
    // Clears what the previous character left, above all `opened` and `nextRow`, on which
    // EndCharBitmap relies to tell the first band from later ones.
    GlyphOutput.gBitmap = BitmapState{};
    GlyphOutput.gBitmap.dropouts = DropoutsOf(ScalableFrontend.sp_globals.output_mode);
    GlyphOutput.gBitmap.setWidthX = To16_16(CspX(setWidth));
    GlyphOutput.gBitmap.setWidthY = To16_16(CspY(setWidth));
    GlyphOutput.gBitmap.boxMin[0] = To26_6(CspX(min)), GlyphOutput.gBitmap.boxMin[1] = To26_6(CspY(min));
    GlyphOutput.gBitmap.boxMax[0] = To26_6(CspX(max)), GlyphOutput.gBitmap.boxMax[1] = To26_6(CspY(max));
    mr_Reset();
    return 1;
}

// The parts of a compound character need no marks here: the raster is reset only at begin_char and
// between bands, so the contours of all parts gather in one bitmap.
void BeginSubChar(CspPoint, CspPoint, CspPoint) {}
void EndSubChar() {}

void BeginContourBitmap(CspPoint start, U8) {
    GlyphOutput.gBitmap.cur[0] = To26_6(CspX(start)), GlyphOutput.gBitmap.cur[1] = To26_6(CspY(start));
    mr_MoveTo(GlyphOutput.gBitmap.cur[0], GlyphOutput.gBitmap.cur[1]);
}

void LineBitmap(CspPoint p) {
    GlyphOutput.gBitmap.cur[0] = To26_6(CspX(p)), GlyphOutput.gBitmap.cur[1] = To26_6(CspY(p));
    mr_LineTo(GlyphOutput.gBitmap.cur[0], GlyphOutput.gBitmap.cur[1]);
}

// A cubic curve from the current point, split into 2^depth lines.
void CurveBitmap(CspPoint p1, CspPoint p2, CspPoint p3, S16 depth) {
    // Evaluates the cubic Bezier polynomial directly at equal steps of t, so rounding errors do
    // not add up from one line to the next.
    const double x0 = GlyphOutput.gBitmap.cur[0], y0 = GlyphOutput.gBitmap.cur[1];
    const double x1 = To26_6(CspX(p1)), y1 = To26_6(CspY(p1));
    const double x2 = To26_6(CspX(p2)), y2 = To26_6(CspY(p2));
    const double x3 = To26_6(CspX(p3)), y3 = To26_6(CspY(p3));
    // The clamp bounds the work to between 1 and 256 lines, and keeps a negative depth from
    // becoming an invalid shift.
    const int n = 1 << std::clamp<int>(depth, 0, 8);
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, u = 1 - t;
        const double x = u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3;
        const double y = u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3;
        // The cast truncates toward zero, so half a unit is added away from zero first: 10.6 gives
        // 11 and -10.6 gives -11. At i = n the weight u is 0, and the last line ends exactly on
        // p3.
        mr_LineTo(S32(x < 0 ? x - 0.5 : x + 0.5), S32(y < 0 ? y - 0.5 : y + 0.5));
    }
    GlyphOutput.gBitmap.cur[0] = S32(x3), GlyphOutput.gBitmap.cur[1] = S32(y3);
}

void EndContour() {}

// The arithmetic shift rounds down for negative values too: -1 gives pixel -1, not 0, so a glyph
// reaching left of or below the origin keeps its edge pixels.
S32 FloorPixel(S32 v) { return v >> 6; }
S32 CeilPixel(S32 v) { return (v + 63) >> 6; }

// The bitmap's box (whole pixels) from begin_char's box or from the segments received.
void OpenBitmap() {
    S32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Runs after the first complete walk, as the bounds come from the segments received. Without
    // segments, width and height stay 0 even if begin_char gave a box, and EndCharBitmap then
    // closes the glyph without rendering.
    bool any = mr_Bounds(&x0, &y0, &x1, &y1);
    if (any && ScalableFrontend.sp_globals.bbox_exact) {
        x0 = GlyphOutput.gBitmap.boxMin[0], y0 = GlyphOutput.gBitmap.boxMin[1];
        x1 = GlyphOutput.gBitmap.boxMax[0], y1 = GlyphOutput.gBitmap.boxMax[1];
    }
    if (any) {
        GlyphOutput.gBitmap.left = FloorPixel(x0);
        const S32 bottom = FloorPixel(y0);
        // Rounds outward to whole pixels and keeps at least one column. From x 70 to 130 (26.6),
        // left is 1, the right edge is 3 and the width is 2.
        GlyphOutput.gBitmap.width = U32(std::max(1, CeilPixel(x1) - GlyphOutput.gBitmap.left));
        GlyphOutput.gBitmap.height = U32(std::max(1, CeilPixel(y1) - bottom));
        // The top row is inclusive, hence the - 1. With y from -10 to 100, bottom is -1, height is
        // 3 and top is 1: rows 1, 0 and -1.
        GlyphOutput.gBitmap.top = bottom + S32(GlyphOutput.gBitmap.height) - 1;
    }
    GlyphOutput.gBitmap.opened = true;
    // The y origin passed is the bottom row, recovered from top and height, although the runs
    // delivered later count rows downward from the top.
    ScalableFrontend.sp_callbacks.sp_open_bitmap(GlyphOutput.gBitmap.setWidthX, GlyphOutput.gBitmap.setWidthY, GlyphOutput.gBitmap.left * 65536,
                   (GlyphOutput.gBitmap.top - S32(GlyphOutput.gBitmap.height) + 1) * 65536,
                   S32(GlyphOutput.gBitmap.width), S32(GlyphOutput.gBitmap.height));
}

struct BandContext {
    U32 firstRow;
};

void DeliverRun(void* context, U32 row, S32 x1, S32 x2) {
    // The raster numbers rows within the band it renders, and the callback wants them within the
    // whole glyph; columns are likewise made relative to the bitmap's left edge.
    const U32 y = static_cast<BandContext*>(context)->firstRow + row;
    ScalableFrontend.sp_callbacks.sp_set_bitmap_bits(S32(y), x1 - GlyphOutput.gBitmap.left, x2 - GlyphOutput.gBitmap.left);
}

U8 EndCharBitmap() {
    // Opens the bitmap once per character. Later bands keep the box of the first walk, so that
    // their rows and columns fit the bitmap already announced.
    if (!GlyphOutput.gBitmap.opened) OpenBitmap();
    // The failure flag is looked at on every band; returning 1 ends the character, so the engine
    // does not walk the outline again for rows that have nowhere to go.
    if (GlyphOutput.gBitmap.width == 0 || GlyphOutput.gBitmap.height == 0 || ScalableFrontend.spOpenBitmapFail) {
        ScalableFrontend.sp_callbacks.sp_close_bitmap();
        return 1;
    }
    const U32 rowBytes = (GlyphOutput.gBitmap.width + 7) / 8;
    // A width of 800 pixels takes 100 bytes a row, so 655 rows fit in a band, and a height of 1500
    // is delivered as 655, 655 and 190 rows. At least one row is taken even if it alone exceeds
    // the band size, or the walk would never end.
    const U32 bandRows = std::max<U32>(1, kSpBandBytes / rowBytes);
    const U32 rows = std::min(bandRows, GlyphOutput.gBitmap.height - GlyphOutput.gBitmap.nextRow);
    BandContext band{GlyphOutput.gBitmap.nextRow};
    if (!mr_Render(GlyphOutput.gBitmap.left, GlyphOutput.gBitmap.top - S32(GlyphOutput.gBitmap.nextRow),
                   GlyphOutput.gBitmap.width, rows, GlyphOutput.gBitmap.dropouts, DeliverRun, &band))
        ScalableFrontend.sp_callbacks.sp_report_error(kErrModuleRefused);
    // Advances even when the raster refused the band: the error is reported, and the character
    // still comes to an end.
    GlyphOutput.gBitmap.nextRow += rows;
    if (GlyphOutput.gBitmap.nextRow < GlyphOutput.gBitmap.height) {
        mr_Reset();  // the engine walks the outline again for the next band
        return 0;
    }
    ScalableFrontend.sp_callbacks.sp_close_bitmap();
    return 1;
}

// ---- The outline module ----

S32 ClampX(S16 v) { return std::clamp(To16_16(v), GlyphOutput.gOutline.min[0], GlyphOutput.gOutline.max[0]); }
// std::clamp needs min <= max, which BeginCharOutline guarantees.
S32 ClampY(S16 v) { return std::clamp(To16_16(v), GlyphOutput.gOutline.min[1], GlyphOutput.gOutline.max[1]); }

U8 BeginCharOutline(CspPoint setWidth, CspPoint min, CspPoint max) {
    GlyphOutput.gOutline.min[0] = To16_16(CspX(min)), GlyphOutput.gOutline.min[1] = To16_16(CspY(min));
    // A box given with max below min collapses to min, which keeps the clamps of the later points
    // valid.
    GlyphOutput.gOutline.max[0] = std::max(GlyphOutput.gOutline.min[0], To16_16(CspX(max)));
    GlyphOutput.gOutline.max[1] = std::max(GlyphOutput.gOutline.min[1], To16_16(CspY(max)));
    ScalableFrontend.sp_callbacks.sp_open_outline(To16_16(CspX(setWidth)), To16_16(CspY(setWidth)), GlyphOutput.gOutline.min[0],
                    GlyphOutput.gOutline.max[0], GlyphOutput.gOutline.min[1], GlyphOutput.gOutline.max[1]);
    return 1;
}
void BeginSubCharOutline(CspPoint, CspPoint, CspPoint) { ScalableFrontend.sp_callbacks.sp_start_new_char(); }
void BeginContourOutline(CspPoint start, U8 outside) {
    ScalableFrontend.sp_callbacks.sp_start_contour(ClampX(CspX(start)), ClampY(CspY(start)), outside);
}
void LineOutline(CspPoint p) { ScalableFrontend.sp_callbacks.sp_line_to(ClampX(CspX(p)), ClampY(CspY(p))); }
void CurveOutline(CspPoint p1, CspPoint p2, CspPoint p3, S16) {
    // Clamping the control points as well keeps the whole curve in the announced box, because a
    // Bezier curve never leaves the hull of its four points.
    ScalableFrontend.sp_callbacks.sp_curve_to(ClampX(CspX(p1)), ClampY(CspY(p1)), ClampX(CspX(p2)), ClampY(CspY(p2)), ClampX(CspX(p3)),
                ClampY(CspY(p3)));
}
void EndContourOutline() { ScalableFrontend.sp_callbacks.sp_close_contour(); }
U8 EndCharOutline() {
    ScalableFrontend.sp_callbacks.sp_close_outline();
    return 1;
}

// ---- Module tables ----

const SpOutputOps kBlack{sp_init_black, BeginCharBitmap, BeginSubChar, BeginContourBitmap, CurveBitmap,
                         LineBitmap,    EndContour,      EndSubChar,   EndCharBitmap};
const SpOutputOps kScreen{sp_init_screen, BeginCharBitmap, BeginSubChar, BeginContourBitmap, CurveBitmap,
                          LineBitmap,     EndContour,      EndSubChar,   EndCharBitmap};
const SpOutputOps kOutline{sp_init_outline,   BeginCharOutline, BeginSubCharOutline,
                           BeginContourOutline, CurveOutline,   LineOutline,
                           EndContourOutline, EndSubChar,       EndCharOutline};
const SpOutputOps k2d{sp_init_2d, BeginCharBitmap, BeginSubChar, BeginContourBitmap, CurveBitmap,
                      LineBitmap, EndContour,      EndSubChar,   EndCharBitmap};
const SpOutputOps kQuick{sp_init_quick, BeginCharBitmap, BeginSubChar, BeginContourBitmap, CurveBitmap,
                         LineBitmap,    EndContour,      EndSubChar,   EndCharBitmap};

// Null specs count as having no flags, so each init operation accepts them.
U32 FlagsOf(const void* specs) { return specs ? static_cast<const SpSpecs*>(specs)->flags : 0; }

}  // namespace

U8 sp_init_black(const void* specs) { return (FlagsOf(specs) & kSpecsCurves) ? 0 : 1; }
U8 sp_init_screen(const void*) { return 1; }
// Curves are accepted here, since they are passed on as curves; the black, two-dimensional and
// quick modules refuse specs that ask for them.
U8 sp_init_outline(const void* specs) { return (FlagsOf(specs) & kSpecsHighBits) ? 0 : 1; }
U8 sp_init_2d(const void* specs) { return (FlagsOf(specs) & kSpecsCurves) ? 0 : 1; }
U8 sp_init_quick(const void* specs) { return (FlagsOf(specs) & (kSpecsCurves | kSpecsHighBits)) ? 0 : 1; }

const SpOutputOps* sp_OutputModule(U16 mode) {
    // Indexed by output mode, so the order must follow the values of OutputMode, 0 to 4.
    static const SpOutputOps* const kModules[] = {&kBlack, &kScreen, &kOutline, &k2d, &kQuick};
    return mode < std::size(kModules) ? kModules[mode] : nullptr;
}

const ModuleHooks kHooks("glyph_output", {
    FRESH_HOOK(GlyphOutput),
});

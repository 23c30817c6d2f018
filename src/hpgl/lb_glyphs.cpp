// Label glyphs: stick and arc characters stroked from the font ROM's data, the character fill,
// the symbol-mode character and the stroke state saved around a label.
#include "hpgl/lb_glyphs.hpp"

#include <stdint.h>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "base/arena.hpp"
#include "base/hooks.hpp"
#include "base/pa_value.hpp"
#include "base/rq_alloc.hpp"
#include "base/types.hpp"
#include "fonts/ptx_text.hpp"
#include "fonts/rq_callbacks.hpp"
#include "fonts/rq_request.hpp"
#include "hpgl/cpf_labels.hpp"
#include "hpgl/cpg_context.hpp"
#include "hpgl/cpg_fill.hpp"
#include "hpgl/cpi_pens.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gpm_path.hpp"
#include "hpgl/gx_stroke.hpp"
#include "hpgl/lb_cache.hpp"
#include "hpgl/lb_fonts.hpp"
#include "hpgl/lb_layout.hpp"
#include "hpgl/lib_fixed.hpp"
#include "hpgl/map_scaling.hpp"
#include "hpgl/sl_output.hpp"
#include "hpgl/sort_text.hpp"
#include "pcl/hc_input.hpp"

namespace {

constexpr S32 kOne = 65536;
// A slant past 10.0 either way counts as too steep: the character draw routines then skip the
// glyph but still advance the cursor.
constexpr S32 kMaxSlant = 10 * kOne;
// Matches GlyphIndex: code 0xFE maps to 0xFE - 0x41 = 189, the last entry, while 0xFF maps to 190
// and is refused by GlyphAddress.
constexpr U32 kGlyphCount = 190;
constexpr U32 kMaxGlyphBytes = 4096;  // no glyph of the fonts is longer; a runaway one stops here
// Lies outside the pen values 0 and 1 that CF can pick, because 0 is itself a valid edge pen and
// cannot stand for "no edge".
constexpr S16 kNoEdge = -99;
constexpr U16 kRoundCap = 4;

// The label stroke state saved around a label and a character fill: the stroke window, and the
// pen's width and line ends.
struct Window {
    // L and LC hold xmin, ymin, xmax, ymax in that order; SaveWindowOf and RestoreWindow both rely
    // on it.
    float xmin, ymin, xmax, ymax;
    S32 L[4], LC[4];
};
struct StrokeSave {
    float width;
    S32 fixWidth;
    U16 typeTag;
    S16 endType, joinType;
    Window window;
};

// Shared by the label, symbol and character-fill routines below. The values are good between a
// save and its restore: SaveStroke and initCF fill them, RestoreStroke and restoreCF put them back
// into HpglDb.
struct LbGlyphsState {
    // The stick and arc fonts in the font ROM (arena addresses, 0 when the ROM has none); the font
    // version word.
    U32 stick_roman8 = 0, arc_roman8 = 0;
    U32 Font_Ver = 0;

    // The pen width and stroke window around labels and character fills.
    float LBpenWidth = 0.0f;  // at the label's start
    S32 LBpenfixWidth = 0;
    U16 LBtypeTag = 1;
    TY_STROKE_WINDOW db_win1_T1 = {};  // at the label's start
    TY_STROKE_WINDOW db_win1_T2 = {};  // during a character fill
    // DrawOutlineChar sets these from the outline record before it calls fontTransform, which
    // divides by them.
    S32 x_factor = 16, y_factor = 16;  // units per pixel of the outline being drawn

    // What a character fill changes, saved at its start and put back at its end.
    struct CFSave {
        // The field order is the order of the initializer list in initCF; a field added here must
        // be added there at the same place and put back in restoreCF.
        U16 ftType, svType, svPatType, svPatNum, svPclIndex, svRfTag, svRfIndex, svPclRfTag, svPclRfIndex,
            svSpIndex;
        U16 penType, ltNoType;
        S32 ptnX, ptnY, svPtnX, svPtnY;
    } org = {};
    // The pen that edges the outline, or kNoEdge. Set by initCF, read by processCF and
    // FillAndEdge.
    S16 edgePen = kNoEdge;
    U16 sb = 0;
    float LBcharx = 0.0f, LBchary = 0.0f;
    StrokeSave lbSave = {}, smSave = {};
    // True between cpg_LBmoveto and cpg_LBclosepath. It keeps gx_CloseStrokePath from running
    // without an open segment.
    bool chainOpen = false;
    // An arena address, 0 when no buffer is held; the size beside it counts points, not bytes.
    U32 scalePointBuf = 0;
    U32 scalePointBufSize = 0;
};
constinit LbGlyphsState LbGlyphs;

// Narrower pens are stored as width 0 by cpg_LBpenWidth; widths from here up to kThinWidth keep
// their exact value.
constexpr float kZeroWidth = 0.7440944881889763f;
constexpr float kThinWidth = 4.133858267716534f;
// Indexed by weight + 7, so weight -7 takes 0.45, weight 0 takes 1.0 and weight 7 takes 2.35.
constexpr float kWeightTable[15] = {0.45f, 0.5f, 0.55f, 0.6f, 0.7f, 0.8f,  0.9f, 1.0f,
                                    1.15f, 1.3f, 1.45f, 1.65f, 1.85f, 2.1f, 2.35f};

// ---- Font ROM access: every read stays inside the ROM image ------------------------------------

U8 RomByte(U32 address, bool* ok) {
    // The ok flag is sticky: after one read outside the ROM, later reads with the same flag give 0
    // too. Callers can therefore read several values and test the flag once at the end.
    if (!*ok || address == 0 || !hc_InFontRom(address, 1)) {
        *ok = false;
        return 0;
    }
    return *ar_Ptr<const U8>(address, 1);
}
S16 RomS16(U32 address, bool* ok) {
    // Low byte first, one byte at a time, so an odd address works. The two declarators run in
    // order, and a failure in either one clears the flag.
    const U8 lo = RomByte(address, ok), hi = RomByte(address + 1, ok);
    return S16(U16(lo | (hi << 8)));
}

// Index of a code in the stick and arc tables.
S32 GlyphIndex(U16 code) { return code < 0x80 ? S32(code) - 0x20 : S32(code) - 0x41; }

// The address of a glyph, 0 when the code has none or the table points outside the ROM.
U32 GlyphAddress(U32 font, U16 code) {
    // Code 0x21 gives entry 1, 0xA1 gives 96 and 0xFE gives 189. Codes below 0x20 give a negative
    // index, refused on the next line.
    const S32 index = GlyphIndex(code);
    if (font == 0 || index < 0 || U32(index) >= kGlyphCount || code > 0xFF) return 0;
    const U32 entry = font + 4 * U32(index);
    if (!hc_InFontRom(entry, 4)) return 0;
    // A table entry is an offset from the start of the font, not an address. The sum is made in 64
    // bits so that a large offset shows up as out of range instead of wrapping back into the ROM.
    const U64 glyph = U64(font) + Get_U32(ar_Ptr<const U8>(entry, 4));
    return glyph <= 0xFFFFFFFFu && hc_InFontRom(U32(glyph), 1) ? U32(glyph) : 0;
}

bool Sb() { return McHpgl16(kMcSBmode) == 1; }
// Fill mode 1 with edge 0 leaves neither a fill nor an edge to draw, so callers just move the
// cursor.
bool CFNothing() { return McHpgl16(kMcCFMode) == 1 && McHpgl16(kMcCFEdge) == 0; }

// The glyph origin in twelfths of a dot.
S32 Twelfths(S32 v) { return v >= 0 ? S32((3 * S64(v) + 2) / 4) : S32((3 * S64(v) - 2) / 4); }
// Twelfths to sixteenths, rounded.
S32 Sixteenths(S64 v) { return S32(v >= 0 ? (v * 8 + 3) / 6 : (v * 8 - 3) / 6); }

// A scale times a glyph unit over 2^shift, in 64 bits (exact for every scale).
S32 Scaled(S32 scale, S32 units, int shift) { return S32((S64(scale) * units) >> shift); }

// Grid point (96, 24) is the character origin. A point at (128, 88) is 32 and 64 units away from
// it and comes out as exactly (grid_x, grid_y).
void StickPoint(S32 x, S32 y, S32* ox, S32* oy) {
    *ox = Scaled(LbFonts.grid_x, x - 96, 5);
    *oy = Scaled(LbFonts.grid_y, y - 24, 6);
}
// Arc points have their origin at 0. An x of 32 gives 3/4 of grid_x, whereas fontTransformX gives
// the whole grid_x for the same 32 units, so the two results are not interchangeable.
void ArcPoint(S32 x, S32 y, S32* ox, S32* oy) {
    *ox = S32(S64(Scaled(LbFonts.grid_x, x, 5)) * 3 / 4);
    *oy = Scaled(LbFonts.grid_y, y, 6);
}

// Slant, direction and ratios (or the quarter turn with SB 1) for a point already scaled.
void Orient(S32* x, S32* y) {
    // The order matters: slant shears along the unturned baseline, then the point is turned, and
    // the picture-frame ratios come last because they belong to the frame's axes and not to the
    // label's.
    if (!Sb()) {
        *x = *x + longMulFix(*y, LbFonts.cpf_LBslant);
        // The direction is a unit vector, so a run of exactly 1.0 means no turn and the
        // multiplications can be skipped.
        if (LbFonts.cpf_run != kOne) {
            // The new x waits in tx because the y on the next line still needs the old x.
            const S32 tx = longMulFix(*x, LbFonts.cpf_run) - longMulFix(*y, LbFonts.cpf_rise);
            *y = longMulFix(*x, LbFonts.cpf_rise) + longMulFix(*y, LbFonts.cpf_run);
            *x = tx;
        }
        *x = longMulFix(*x, LbFonts.ratioX);
        *y = longMulFix(*y, LbFonts.ratioY);
        return;
    }
    // With SB 1, slant and ratios are left out and just the quadrant counts. At 90 degrees the
    // point (10, 3) becomes (-3, 10); the copies keep the first assignment from spoiling the
    // second.
    const S32 px = *x, py = *y;
    switch (LbFonts.didr) {
        case 90: *x = -py, *y = px; break;
        case 180: *x = -px, *y = -py; break;
        case 270: *x = py, *y = -px; break;
        default: break;
    }
}

// Walks a stick glyph: pen-up targets and stroke points on the stick grid.
template <class Visit>
void WalkStick(U32 glyph, Visit visit) {
    // A glyph address of 0 visits nothing, so callers need no check of their own.
    bool ok = glyph != 0;
    bool up = true;  // the first point is reached with the pen up
    // A glyph is a run of byte pairs. An x of 0xFF lifts the pen, 0xFE ends the glyph, and other
    // pairs are points. The length bound stops a glyph that has no end mark.
    for (U32 i = 0; ok && i + 1 < kMaxGlyphBytes; i += 2) {
        const U8 x = RomByte(glyph + i, &ok), y = RomByte(glyph + i + 1, &ok);
        // A read outside the ROM ends the walk quietly; points visited before it stay visited.
        if (!ok || x == 0xFE) return;
        if (x == 0xFF) {
            // The y byte of a pen-up pair is read but ignored; the next point in the data is the
            // one reached with the pen up.
            up = true;
            continue;
        }
        visit(up, S32(x), S32(y));
        up = false;
    }
}

// Walks the strokes of an arc record (after its four metric words).
template <class Visit>
void WalkArc(U32 record, Visit visit) {
    bool ok = record != 0;
    // Skips the four metric words, 8 bytes, that lb_ArcMetrics and drawStickFont read.
    U32 at = record + 8;
    const U32 end = record + kMaxGlyphBytes;
    auto word = [&]() {
        const S16 w = RomS16(at, &ok);
        at += 2;
        return S32(w);
    };
    bool up = true;  // the first point is reached with the pen up
    // Reports a point, forcing pen-up on the first one. The ok test drops a point whose
    // coordinates ran off the ROM, which would otherwise be visited as zeros.
    auto point = [&](bool penUp, S32 x, S32 y) {
        if (!ok) return;
        visit(penUp || up, x, y);
        up = false;
    };
    while (ok && at < end) {
        // The first word selects the record: 0x00FE ends the glyph, 0x00FF starts a new stroke, -1
        // brings two points, and another value is itself the x of a single point.
        const S32 w = word();
        if (!ok || w == 0x00FE) return;
        if (w == 0x00FF) {
            // One word after the mark is skipped. The words 0x00FF, n, 10, 20 therefore move to
            // (10, 20) with the pen up, whatever n is.
            word();
            const S32 x = word(), y = word();
            point(true, x, y);
        } else if (w == -1) {
            word();
            // Both points are drawn with the pen down, as two straight pieces.
            for (int k = 0; k < 2 && ok; ++k) {
                const S32 x = word(), y = word();
                point(false, x, y);
            }
        } else {
            // The selector word was already the x, so just y remains to be read.
            const S32 y = word();
            point(false, w, y);
        }
    }
}

// The symbol centre of a stick glyph: the middle of its points' box.
bool StickCentre(U32 glyph, S32* cx, S32* cy) {
    // The box starts inside out, at the limits of a byte, so the first point sets all four edges.
    // Pen-up points count as well.
    S32 x0 = 255, x1 = 0, y0 = 255, y1 = 0;
    bool any = false;
    WalkStick(glyph, [&](bool, S32 x, S32 y) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        any = true;
    });
    // Leaves cx and cy untouched; drawStickFont starts them at 0, so an empty glyph is centred on
    // its origin.
    if (!any) return false;
    // The box's middle taken without truncating its halves: a symbol centres within a pixel.
    *cx = Sixteenths(Scaled(LbFonts.grid_x, x0 + x1 - 2 * 96, 6));
    *cy = Sixteenths(Scaled(LbFonts.grid_y, y0 + y1 - 2 * 24, 7));
    return true;
}

// ---- Character fill -----------------------------------------------------------------------------

// ---- Label stroke state ---------------------------------------------------------------------------

Window SaveWindowOf() {
    const TY_HPGL_DB& d = HpglDb;
    // Positional: the values must follow the member order of Window, with L and LC each as xmin,
    // ymin, xmax, ymax.
    return {d.db_win1_xmin,
            d.db_win1_ymin,
            d.db_win1_xmax,
            d.db_win1_ymax,
            {d.db_win1_Lxmin, d.db_win1_Lymin, d.db_win1_Lxmax, d.db_win1_Lymax},
            {d.db_win1_LCxmin, d.db_win1_LCymin, d.db_win1_LCxmax, d.db_win1_LCymax}};
}
void RestoreWindow(const Window& w) {
    TY_HPGL_DB& d = HpglDb;
    d.db_win1_xmin = w.xmin, d.db_win1_ymin = w.ymin, d.db_win1_xmax = w.xmax, d.db_win1_ymax = w.ymax;
    d.db_win1_Lxmin = w.L[0], d.db_win1_Lymin = w.L[1], d.db_win1_Lxmax = w.L[2], d.db_win1_Lymax = w.L[3];
    d.db_win1_LCxmin = w.LC[0], d.db_win1_LCymin = w.LC[1], d.db_win1_LCxmax = w.LC[2], d.db_win1_LCymax = w.LC[3];
}

void SaveStroke(StrokeSave& s, int slot) {
    TY_HPGL_DB& d = HpglDb;
    // Labels use slot 0 and symbols slot 1, so the line data of the two saves stay apart.
    gx_SaveLineData(slot);
    s = {d.db_pen_width,
         d.db_pen_fixwidth,
         d.db_LA_typeTag,
         CpiPens.cpi_Line.db_endType,
         CpiPens.cpi_Line.db_joinType,
         SaveWindowOf()};
    // These copies are shared by both slots. calcPenWidth takes LBpenWidth from here when the
    // font's weight is 9999, so SaveStroke must have run before it.
    LbGlyphs.LBpenWidth = s.width, LbGlyphs.LBpenfixWidth = s.fixWidth, LbGlyphs.LBtypeTag = s.typeTag;
    cpg_SaveWindow();  // the window a character fill strokes in
    // Stroke characters have round ends and joins.
    CpiPens.cpi_Line.db_endType = CpiPens.cpi_Line.db_joinType = kRoundCap;
    // Without this, a flag left from an earlier character would make cpg_LBlineto continue a
    // segment that no longer exists.
    LbGlyphs.chainOpen = false;
}
void RestoreStroke(const StrokeSave& s, int slot) {
    TY_HPGL_DB& d = HpglDb;
    // Must come first: the last segment has to be finished while the label's width, round ends and
    // window still apply.
    cpg_LBclosepath();
    gx_ResLineData(slot);
    d.db_pen_width = s.width, d.db_pen_fixwidth = s.fixWidth, d.db_LA_typeTag = s.typeTag;
    CpiPens.cpi_Line.db_endType = s.endType, CpiPens.cpi_Line.db_joinType = s.joinType;
    RestoreWindow(s.window);
}

}  // namespace

void InitStickArcFont() {
    // The two font addresses are kept unchecked, since GlyphAddress tests each table entry and
    // glyph start against the ROM when a character is looked up.
    LbGlyphs.arc_roman8 = GetArcOffset();
    LbGlyphs.stick_roman8 = GetStickOffset();
    const U32 version = GetFontverOffset();
    // With no version word, or one outside the ROM, the version stays 0.
    LbGlyphs.Font_Ver = version && hc_InFontRom(version, 2) ? Get_U16(ar_Ptr<const U8>(version, 2)) : 0;
}

// ---- Bitmap characters -------------------------------------------------------------------------------

namespace {

constexpr S32 kHpglPositionLimit = 16384;  // glyphs at or past this position are not placed

}  // namespace

// Looks up the glyph, prints it if there is one, and then points the stamp back at the dummy word
// so that a later print cannot stamp this glyph by mistake.
void ptx_HPGLPrintData() {
    ptx_LabelGlyph();
    if (PtxText.ptxValidCh == kPtxGlyph) ptx_HPGLPrintChar();
    PtxText.ptx_CharPagePtr = PtxText.g_dummyStamp;
}

void ptx_HPGLPrintChar() {
    // An empty glyph or one at 16384 or beyond on either axis is dropped before it is stamped or
    // handed to the sorter.
    if (PtxText.ptxChHeight == 0 || SortText.cpf_ptx_strx >= kHpglPositionLimit ||
        SortText.cpf_ptx_stry >= kHpglPositionLimit)
        return;
    // Writes the page stamp through ptx_CharPagePtr, which must therefore point at a writable
    // 16-bit word: a cached glyph's own stamp or g_dummyStamp.
    Put_U16(PtxText.ptx_CharPagePtr, ptx_PageStamp());
    sortTextSorter();
}

// DrawPclChar also prints its rendered scalable glyphs this way, after filling the PtxText fields
// itself, as they have no stamp word of their own either.
void ptx_HPGLRoundJoin() {
    lb_CacheDisc();
    PtxText.ptx_CharPagePtr =
        PtxText.g_dummyStamp;  // the stamp word of no glyph: the disc is not a cached glyph
    ptx_HPGLPrintChar();
}

// ---- Characters -------------------------------------------------------------------------------------

namespace {

// The outline point buffer held while outline characters are drawn.
constexpr U32 kPointBufPoints = 192, kPointBytes = 12;

// Outline record fields, from its metric words.
constexpr U32 kOlXMin = 14, kOlXMax = 18, kOlUnitsX = 20, kOlUnitsY = 22, kOlContours = 26, kOlFirstContour = 30;
// Contour records are 14 bytes long and start at 30. Record 2 is at 30 + 28 = 58, with its point
// count at 60 and, at 68, the offset of its first point counted from kOlContours.
constexpr U32 kOlContourSize = 14, kOlContourPoints = 2, kOlContourFirst = 10;
// Reads relative to lb_outline, which must not be 0; DrawOutlineChar tests it before the first
// call.
S16 OlS16(U32 at) { return S16(Get_U16(ar_Ptr(RqCallbacks.lb_outline + at, 2))); }

// Fills the outline path with the character's fill, then edges it, as CF asks.
void FillAndEdge() {
    TY_HPGL_DB& d = HpglDb;
    // Mode 1 asks for the edge alone, but SB 1 suppresses the edge further down, so the character
    // is filled in that case.
    const bool fill = McHpgl16(kMcCFModeUsed) != 1 || Sb();
    // processCF set this stroke type for the edge. The fill runs with the original one, and this
    // copy brings the edge's value back.
    const U16 strokeSv = d.db_SV_type;
    auto fillWith = [&]() {
        d.db_FT_CF_type = 0;
        BeginPackFill();
        GpmFillPath();
        EndPackFill();
    };
    if (fill) {
        d.db_LT_noType = LbGlyphs.org.ltNoType;
        // Fill types 3 and 4 with edge setting 2 are drawn twice when the label's pen is not 0:
        // first the whole shape with type 0, then the pattern over it.
        if ((d.db_FT_type == 3 || d.db_FT_type == 4) && McHpgl16(kMcCFEdgeUsed) == 2 &&
            LbGlyphs.org.penType != 0) {
            const U16 type = d.db_FT_type;
            d.db_FT_type = 0;
            fillWith();
            d.db_FT_type = type;
        }
        d.db_SV_type = LbGlyphs.org.svType;
        fillWith();
        d.db_SV_type = strokeSv;
    }
    if (LbGlyphs.edgePen != kNoEdge && !Sb()) {
        d.db_LT_noType = 1;
        // The edge is stroked with the edge pen selected; afterwards the selection goes to the pen
        // saved by initCF.
        McHpgl16(kMcPenSelected) = U16(LbGlyphs.edgePen);
        BeginPackStroke();
        GpmStrokePath();
        EndPackStroke();
        McHpgl16(kMcPenSelected) = LbGlyphs.org.penType;
    }
}

// A scalable character filled and edged as its outline.
void DrawOutlineChar(U16 code) {
    // A character the font cannot supply as an outline takes up the room of a space.
    if (rq_HPGLGetChar(3, code) <= 0 || RqCallbacks.lb_outline == 0) {
        spaceCursor();
        return;
    }
    const S16 xmin = OlS16(kOlXMin), xmax = OlS16(kOlXMax);
    // Read as unsigned, so a unit count of 0x8000 or more stays positive.
    LbGlyphs.x_factor = U16(OlS16(kOlUnitsX));
    LbGlyphs.y_factor = U16(OlS16(kOlUnitsY));
    // A factor of 0 would divide by zero in the centre computed below, and a box with xmin past
    // xmax has no centre to use.
    if (LbGlyphs.x_factor == 0 || LbGlyphs.y_factor == 0 || xmin > xmax) {
        spaceCursor();
        return;
    }
    // A proportional font gets its advance from this character. It has to be set before
    // nextChCursor runs, including on the early return below.
    if (LbFonts.spacing != 0) calcScaleDV(longMulFix(RqCallbacks.cpf_deltaX, LbFonts.grid_x));
    if (std::abs(CpfLabels.cpf_slant) > kMaxSlant || CFNothing()) {
        nextChCursor();
        return;
    }
    const U32 contours = U16(OlS16(kOlContours));
    U32 total = 0;
    for (U32 c = 0; c < contours; ++c)
        total += U16(OlS16(kOlFirstContour + kOlContourSize * c + kOlContourPoints));
    if (total == 0) {
        spaceCursor();
        return;
    }
    U32 block = 0;
    if (total > LbGlyphs.scalePointBufSize) {
        void* p = rq_MAlloc(S32(total * kPointBytes));
        // When memory runs out the character is not drawn, yet the cursor advances so that the
        // rest of the label keeps its place.
        if (!p) {
            nextChCursor();
            return;
        }
        block = ar_Addr(p);
    }
    // The middle of the box in sixteenths of a dot, before scaling. With xmin 100, xmax 500 and 20
    // units per pixel it is 600 * 16 / 20 / 2 = 240, or 15 dots.
    const S32 mid = S32(S64(xmin + xmax) * 16 / LbGlyphs.x_factor / 2);
    if (LbLayout.SMflag) {
        smCursor(longMulFix(mid, LbFonts.grid_x), LbFonts.char_height / 2);
    } else {
        // Paths 1 and 2 move the cursor before the character is drawn, paths 0 and 3 after it. The
        // test at the end of the routine is the other half of this one.
        if (CpfLabels.cpf_DVpath == 1 || CpfLabels.cpf_DVpath == 2) nextChCursor();
        LbLayout.centerOffset = longMulFix(mid, LbFonts.grid_x);
        vertPathAdjust(LbLayout.centerOffset);
    }
    gpm_NewPath();
    for (U32 c = 0; c < contours; ++c) {
        const U32 record = kOlFirstContour + kOlContourSize * c;
        const U32 points = U16(OlS16(record + kOlContourPoints));
        // Points are pairs of 16-bit words, x then y, hence the step of 4 bytes in the loop below.
        const U32 first = kOlContours + U16(OlS16(record + kOlContourFirst));
        for (U32 k = 0; k < points; ++k) {
            float fx, fy;
            ScalingFontToFL(OlS16(first + 4 * k), OlS16(first + 4 * k + 2), &fx, &fy);
            if (k == 0)
                GpmStartSubPath(fx, fy);
            else
                PutVertexPoint(fx, fy);
        }
        GpmCloseSubPath(0);
    }
    FillAndEdge();
    // Empties the path again so the character's outline does not run into what is drawn next.
    gpm_NewPath();
    if (block) rq_MFree(ar_Ptr(block, 1));
    if (!LbLayout.SMflag && (CpfLabels.cpf_DVpath == 0 || CpfLabels.cpf_DVpath == 3)) nextChCursor();
}

// A PCL-font character: a scalable character as its outline when nothing lets a bitmap stand
// in (a slant, a turned direction, an edge, a mirror), else as a bitmap glyph.
void DrawPclChar(U16 code) {
    // A control code that processCtrlCode handles ends here; one it declines goes on like a normal
    // character. With transparent data on, control codes skip this step.
    if (code < 0x20 && CpfLabels.cpf_TDmode == 0 && processCtrlCode(code)) return;
    PaValue.pi_Ch = U8(code);
    // printable() works on pi_Ch, which must be set first. Here -1 draws nothing, 1 is a space and
    // 2 can be drawn as an outline.
    const int cls = code == 0x20 && CpfLabels.cpf_TDmode == 0 ? 1 : printable();
    if (cls == -1) return;
    // Kept because pi_Ch is put back to this value after the glyph request, before the character
    // is printed.
    const U8 index = PaValue.pi_Ch;
    if (cls == 2 && LbFonts.fonttype == kKindScalable && LbFonts.bitmap_flag == 0 && !Sb()) {
        DrawOutlineChar(code);
        return;
    }
    if (cls == 1 || rq_HPGLGetChar(2, code) <= 0) {
        spaceCursor();
        return;
    }
    PaValue.pi_Ch = index;
    S32 dx = RqCallbacks.cpf_deltaX, w = RqCallbacks.cpf_charWidth, l = RqCallbacks.cpf_leftOffset;
    if (LbFonts.scalefactor != kOne)
        dx = longMulFix(dx, LbFonts.scalefactor), w = longMulFix(w, LbFonts.scalefactor),
        l = longMulFix(l, LbFonts.scalefactor);
    // A negative grid_x means mirrored text, so the advance changes sign with it.
    if (LbFonts.spacing != 0) calcScaleDV(LbFonts.grid_x < 0 ? -dx : dx);
    if (std::abs(CpfLabels.cpf_slant) > kMaxSlant || CFNothing()) {
        nextChCursor();
        return;
    }
    if (LbLayout.SMflag) {
        smCursor(l + w / 2, LbFonts.char_height / 2);
    } else {
        if (CpfLabels.cpf_DVpath == 1 || CpfLabels.cpf_DVpath == 2) nextChCursor();
        LbLayout.centerOffset = l + w / 2;
        vertPathAdjust(LbLayout.centerOffset);
    }
    // Converts the cursor into the position the sorter uses. It must follow the cursor calls
    // above, which settle cpf_strx and cpf_stry.
    calc_uxytolxy_ROL(LbLayout.cpf_strx, LbLayout.cpf_stry, &SortText.cpf_ptx_strx, &SortText.cpf_ptx_stry);
    const TY_HPGL_DB& d = HpglDb;
    Set_Pattern(S16(d.db_FT_type), S16(d.db_FT_patNum), 0);
    SortText.sort_RoundTag = 0;
    if (LbFonts.fonttype == kKindBitmap) {
        ptx_HPGLPrintData();
    } else {
        // The glyph the request rendered.
        PtxText.ptxByteOrWord = kRows16;
        PtxText.ptxChLeft = RqRequest.ptx_Ch.left;
        PtxText.ptxChTop = RqRequest.ptx_Ch.top;
        PtxText.ptxChWidth = RqRequest.ptx_Ch.width;
        PtxText.ptxChHeight = RqRequest.ptx_Ch.height;
        // Rows are padded to 16 bits. A glyph 20 wide and 30 high has (20 + 15) >> 4 = 2 words, 4
        // bytes, per row, so 120 bytes plus one are asked for. With no rows the pointer is null.
        PtxText.ptxILPCh =
            RqRequest.ptx_Ch.rows
                ? ar_Ptr(RqRequest.ptx_Ch.rows,
                         size_t((RqRequest.ptx_Ch.width + 15) >> 4) * 2 * RqRequest.ptx_Ch.height + 1)
                : nullptr;
        ptx_HPGLRoundJoin();
    }
    if (!LbLayout.SMflag && (CpfLabels.cpf_DVpath == 0 || CpfLabels.cpf_DVpath == 3)) nextChCursor();
}

}  // namespace

void ScalingFontToFL(S32 x, S32 y, float* fx, float* fy) {
    S32 gx = x, gy = y;
    // Gives an offset from the character's origin in sixteenths. Adding the origin and dividing by
    // 16 drops the fraction: 1600 + 40 = 1640 becomes 102.0, not 102.5.
    fontTransform(&gx, &gy);
    *fx = float(S32((S64(LbLayout.cpf_strx) + gx) / 16));
    *fy = float(S32((S64(LbLayout.cpf_stry) + gy) / 16));
}

void drawChar(U16 code) {
    if (LbFonts.fonttype == kKindScalable || LbFonts.fonttype == kKindBitmap) {
        DrawPclChar(code);
        return;
    }
    // Set 21 has glyphs just for 0x21 to 0x7E; other sets go through the Roman-8 routine, which
    // knows the upper half too.
    if (LbFonts.symbolset != 21) {
        // Set 5 shows the upper half of Roman-8 for the codes 0x20 to 0x7F; control codes keep
        // their meaning.
        if (LbFonts.symbolset == 5 && code >= 0x20 && code <= 0x7F) code = U16(code + 0x80);
        drawStickROMAN8(code);
        return;
    }
    // Outside this range, transparent data turns a code into a space, control codes included.
    // Otherwise codes from 0x80 up are ignored and do not move the cursor.
    if (code >= 0x21 && code <= 0x7E) {
        drawStickFont(code);
    } else if (CpfLabels.cpf_TDmode == 1) {
        spaceCursor();
    } else if (code < 0x20) {
        processCtrlCode(code);
    } else if (code == 0x20 || code == 0x7F) {
        spaceCursor();
    }
}

void drawStickROMAN8(U16 code) {
    const bool low = code >= 0x21 && code <= 0x7E;
    // With transparent data, 0xA0 is drawn as a glyph and undrawable codes become spaces. Without
    // it, 0xA0 is a space and 0x80 to 0x9F do nothing.
    if (CpfLabels.cpf_TDmode == 1) {
        if (low || (code >= 0xA0 && code <= 0xFE))
            drawStickFont(code);
        else
            spaceCursor();
        return;
    }
    if (low || (code >= 0xA1 && code <= 0xFE))
        drawStickFont(code);
    else if (code < 0x20)
        processCtrlCode(code);
    else if (code == 0x20 || code == 0x7F || code == 0xA0 || code == 0xFF)
        spaceCursor();
}

bool lb_ArcMetrics(U16 code, S32* advance, S32* left, S32* right) {
    const U32 record = GlyphAddress(LbGlyphs.arc_roman8, code);
    bool ok = record != 0;
    // Words 0, 2 and 3 of the record are advance, left edge and right edge. For an unknown code
    // the flag starts false, so nothing is read.
    const S32 a = RomS16(record, &ok), l = RomS16(record + 4, &ok), r = RomS16(record + 6, &ok);
    // The outputs are written after this test, so on failure the caller's values are unchanged.
    if (!ok) return false;
    *advance = a, *left = l, *right = r;
    fontTransformX(advance);
    fontTransformX(left);
    fontTransformX(right);
    return true;
}

namespace {

constexpr U32 kMaxCachedPoints = 1024;

void StrokePoint(const LbStrokePoint& p) {
    if (p.up)
        cpg_LBmoveto(p.x, p.y);
    else
        cpg_LBlineto(p.x, p.y);
}

// A character painted from the cache leaves the pen where its strokes would: at its last pen-up
// point, the segment end at its last point drawn.
void LeavePenAsStroked(const LbStrokePoint* points, U32 count) {
    // Mirrors what cpg_LBmoveto and cpg_LBlineto store, so a character painted from the cache and
    // one that is stroked leave the same position for what follows.
    TY_HPGL_DB& d = HpglDb;
    for (U32 i = 0; i < count; ++i) {
        if (points[i].up) {
            d.db_cur_penx = float(points[i].x) / 12.0f;
            d.db_cur_peny = float(points[i].y) / 12.0f;
        } else {
            d.db_cur[0] = float(points[i].x) / 12.0f;
            d.db_cur[1] = float(points[i].y) / 12.0f;
        }
    }
}

}  // namespace

void drawStickFont(U16 code) {
    const bool arc = LbFonts.fonttype == kKindArc;
    if (arc) {
        S32 a = 0, l = 0, r = 0;
        // Done before the early return below, because the cursor needs this arc character's own
        // advance even when nothing is drawn.
        if (lb_ArcMetrics(code, &a, &l, &r)) {
            calcScaleDV(a);
            if (!LbLayout.SMflag) {
                const S32 width = S32((S64(r) + 1 - l) * 3 / 4);
                LbLayout.centerOffset = l + width / 2;
            }
        }
    }
    if (std::abs(CpfLabels.cpf_slant) > kMaxSlant || CFNothing()) {
        nextChCursor();
        return;
    }
    const U32 glyph = GlyphAddress(arc ? LbGlyphs.arc_roman8 : LbGlyphs.stick_roman8, code);
    if (LbLayout.SMflag) {
        S32 cx = 0, cy = 0;
        if (arc) {
            bool ok = glyph != 0;
            const S32 l = RomS16(glyph + 4, &ok), r = RomS16(glyph + 6, &ok);
            // The high byte of the second metric word is used as the height of the symbol's
            // centre.
            const S32 mid = S32(U16(RomS16(glyph + 2, &ok)) >> 8);
            // A bad record leaves the centre at 0, 0.
            if (ok) {
                S32 x, y;
                ArcPoint((l + r) / 2, mid, &x, &y);
                cx = Sixteenths(x), cy = Sixteenths(y);
            }
        } else {
            StickCentre(glyph, &cx, &cy);
        }
        smCursor(cx, cy);
    } else {
        if (CpfLabels.cpf_DVpath == 1 || CpfLabels.cpf_DVpath == 2) nextChCursor();
        if (arc) vertPathAdjust(LbLayout.centerOffset);
    }
    // Taken after the cursor calls, which may have moved the character. 160 sixteenths become 120
    // twelfths, the unit of the stroke points.
    const S32 ox = Twelfths(LbLayout.cpf_strx), oy = Twelfths(LbLayout.cpf_stry);
    Set_Pattern(S16(HpglDb.db_SV_type), S16(HpglDb.db_SV_patNum), 1);
    // The character's points, twelfths of a frame pixel; a glyph with more than the buffer holds
    // is stroked as it is walked.
    LbStrokePoint points[kMaxCachedPoints];
    U32 count = 0;
    bool overflow = false;
    // Walks the glyph with scaling and orientation applied and hands the points to emit. It has no
    // side effects of its own, so it can be run a second time when the buffer overflows.
    auto walk = [&](auto emit) {
        auto visit = [&](bool up, S32 x, S32 y) {
            if (arc)
                ArcPoint(x, y, &x, &y);
            else
                StickPoint(x, y, &x, &y);
            Orient(&x, &y);
            // Added in 64 bits and clamped, so a huge character far out on the page sticks at the
            // limit instead of wrapping to the other side.
            emit(LbStrokePoint{S32(std::clamp<S64>(S64(ox) + x, INT32_MIN, INT32_MAX)),
                               S32(std::clamp<S64>(S64(oy) + y, INT32_MIN, INT32_MAX)), up});
        };
        if (arc)
            WalkArc(glyph, visit);
        else
            WalkStick(glyph, visit);
    };
    walk([&](const LbStrokePoint& p) {
        if (count < kMaxCachedPoints)
            points[count++] = p;
        else
            overflow = true;
    });
    // A cached picture needs the complete point list, so an overflowing glyph never gets to the
    // cache lookup and is stroked.
    if (!overflow && lb_CachePaint(points, count)) {
        LeavePenAsStroked(points, count);
    } else {
        // The buffer holds just the first 1024 points here, so the glyph is walked again from its
        // beginning.
        if (overflow)
            walk(StrokePoint);
        else
            std::for_each(points, points + count, StrokePoint);
        // The last segment has to be closed before lb_CacheStroked is told that the character is
        // finished.
        cpg_LBclosepath();
        lb_CacheStroked();
    }
    if (!LbLayout.SMflag && (CpfLabels.cpf_DVpath == 0 || CpfLabels.cpf_DVpath == 3)) nextChCursor();
}

// The unit of the result depends on the font: sixteenths of a dot for scalable outlines, twelfths
// for stick and arc. With 20 units per pixel and a scale of 1.0, x = 100 gives 100 * 16 / 20 = 80
// sixteenths, 5 dots.
void fontTransform(S32* x, S32* y) {
    if (LbFonts.fonttype == kKindScalable) {
        // Outline points: units of 1/x_factor pixel, scaled, to sixteenths of a dot.
        const S32 sx = LbFonts.grid_x != kOne ? longMulFix(*x, LbFonts.grid_x) : *x,
                  sy = LbFonts.grid_y != kOne ? longMulFix(*y, LbFonts.grid_y) : *y;
        *x = S32(std::clamp<S64>(S64(sx) * 16 / std::max<S32>(LbGlyphs.x_factor, 1), -INT32_MAX, INT32_MAX));
        *y = S32(std::clamp<S64>(S64(sy) * 16 / std::max<S32>(LbGlyphs.y_factor, 1), -INT32_MAX, INT32_MAX));
    } else if (LbFonts.fonttype == kKindArc)
        ArcPoint(*x, *y, x, y);
    else
        StickPoint(*x, *y, x, y);
    Orient(x, y);
}

// The advance and edges of arc characters stay in the label frame: the ratios apply to the
// vectors they become (calcScaleDV) and to the measured extent.
void fontTransformX(S32* x) { *x = Scaled(LbFonts.grid_x, *x, 5); }

// ---- Stroke segments -------------------------------------------------------------------------------

void cpg_LBmoveto(S32 x, S32 y) {
    // Finishes the previous segment before the pen position changes, so its end is still drawn
    // from the old state.
    cpg_LBclosepath();
    TY_HPGL_DB& d = HpglDb;
    d.db_cur_penx = float(x) / 12.0f;
    d.db_cur_peny = float(y) / 12.0f;
    gx_StrokePath_init();
    LbGlyphs.chainOpen = true;
}

void cpg_LBlineto(S32 x, S32 y) {
    TY_HPGL_DB& d = HpglDb;
    if (d.db_IW_flag == 0) return;
    // A line with no open segment starts one at the current pen position, converted back from
    // pixels to twelfths.
    if (!LbGlyphs.chainOpen)
        cpg_LBmoveto(lib_ToS32(double(d.db_cur_penx) * 12.0), lib_ToS32(double(d.db_cur_peny) * 12.0));
    d.db_cur[0] = float(x) / 12.0f;
    d.db_cur[1] = float(y) / 12.0f;
    gx_StrokePath_to();
}

void cpg_LBclosepath() {
    if (!LbGlyphs.chainOpen) return;
    // Clearing the flag makes a second call harmless, so callers close without first checking
    // whether a segment is open.
    LbGlyphs.chainOpen = false;
    gx_CloseStrokePath();
}

void cpg_LBpenWidth(float width) {
    TY_HPGL_DB& d = HpglDb;
    const float w = width < 0.0f ? -width : width;
    // Written as a negated comparison so that a NaN width also ends up as 0.
    if (!(w >= kZeroWidth)) {
        d.db_pen_width = 0.0f;
        d.db_pen_fixwidth = 0;
        d.db_LA_typeTag = 1;
    } else {
        d.db_pen_fixwidth = lib_ToS32(double(w) * 65536.0);
        if (w <= kThinWidth) {
            d.db_LA_typeTag = 1;
            d.db_pen_width = w;
        } else {
            d.db_LA_typeTag = 0;
            // Rounds a wide pen to the nearest half pixel: 5.3 becomes 5.5. The float width is
            // then derived from the rounded value, so the two agree.
            d.db_pen_fixwidth = S32((U32(d.db_pen_fixwidth) + 0x4000) & ~U32(0x7FFF));
            d.db_pen_width = float(d.db_pen_fixwidth) / 65536.0f;
        }
    }
    // Comes last, once the width fields are final for whichever branch was taken.
    set_window1();
}

void calcPenWidth() {
    if (LbFonts.fonttype != kKindStick && LbFonts.fonttype != kKindArc) return;
    const S16 weight = S16(ReqU16(lb_CurRequest(), kReqWeight));
    // This weight means the pen's own width, as it was when the label or symbol started.
    if (weight == 9999) {
        cpg_LBpenWidth(LbGlyphs.LBpenWidth);
        return;
    }
    // The smaller of the height and 1.5 times the width decides, so narrow characters do not clog.
    // The 64-bit product is capped before it is narrowed.
    const S32 m = longMulFix(
        std::min<S32>(LbFonts.char_height, S32(std::min<S64>(S64(LbFonts.char_width) * 15 / 10, INT32_MAX))),
        std::min(LbFonts.ratioX, LbFonts.ratioY));
    // A character 6400 sixteenths high gives 20 dots, cut to 15 for the arc font. Weight 3 on a
    // 20-dot stick pen multiplies by 1.45 and gives 29. Weights outside -7 to 7 leave the width as
    // it is.
    float w = float(m) / 320.0f;
    if (LbFonts.fonttype == kKindArc) w = w * 3.0f * 0.25f;
    if (weight >= -7 && weight <= 7) w *= kWeightTable[weight + 7];
    cpg_LBpenWidth(w);
}

// ---- Character fill ----------------------------------------------------------------------------------

void initCF() {
    TY_HPGL_DB& d = HpglDb;
    // Taken before anything below changes the fill state. processCF, FillAndEdge and restoreCF
    // read it, so initCF must run ahead of them.
    LbGlyphs.org = {d.db_FT_type,     d.db_SV_type,        d.db_SV_patType,   d.db_SV_patNum,
           d.db_SV_PCLindex, d.db_SV_RFtag,       d.db_SV_RF_index,  d.db_SV_pclRFtag,
           d.db_SV_pclRF_index, d.db_SV_SPindex,  McHpgl16(kMcPenSelected), d.db_LT_noType,
           d.db_PtnXoffset,  d.db_PtnYoffset,     d.db_SV_PtnXoffset, d.db_SV_PtnYoffset};
    LbGlyphs.sb = Sb() || (!lb_SizeGiven() && LbFonts.cpf_run == kOne && LbFonts.cpf_rise == 0 &&
                  CpfLabels.cpf_slant == 0)
             ? 1
             : 0;
    // Decided before the fill mode, because mode 2 under SB 1 cancels the edge again.
    switch (McHpgl16(kMcCFEdgeUsed)) {
        case 1: LbGlyphs.edgePen = 1; break;
        case 2: LbGlyphs.edgePen = 0; break;
        case 3: LbGlyphs.edgePen = S16(LbGlyphs.org.penType); break;
        default: LbGlyphs.edgePen = kNoEdge; break;
    }
    // Mode 1 needs the outline itself, as do fill types 3 and 4 in mode 2, so bitmaps are ruled
    // out there. Modes other than 1 and 2 fill with the label's pen.
    switch (McHpgl16(kMcCFModeUsed)) {
        case 1: LbFonts.bitmap_flag = 0; break;
        case 2:
            if (Sb()) LbGlyphs.edgePen = kNoEdge;
            if (d.db_FT_type == 1 || d.db_FT_type == 2)
                d.db_FT_type = LbGlyphs.org.penType;
            else if (d.db_FT_type == 3 || d.db_FT_type == 4)
                LbFonts.bitmap_flag = 0;
            else if ((d.db_FT_type == 10 || d.db_FT_type == 21) && LbGlyphs.org.penType == 0)
                d.db_FT_type = 0;
            break;
        default: d.db_FT_type = LbGlyphs.org.penType; break;
    }
    // A bitmap glyph has no path to stroke, so an edge forces the outline route.
    if (LbGlyphs.edgePen != kNoEdge) LbFonts.bitmap_flag = 0;
}

void processCF() {
    TY_HPGL_DB& d = HpglDb;
    if (LbFonts.fonttype == kKindScalable && !Sb() && LbFonts.bitmap_flag == 0) {
        // Outline characters: filled with the fill type, edged with the edge pen.
        rq_OpenOutline();
        // Allocated once per label or symbol and not for a measuring pass. If it fails, the size
        // stays 0 and DrawOutlineChar asks for memory character by character.
        if (LbGlyphs.scalePointBufSize == 0 && LbLayout.drawCharFlag == 1) {
            if (void* p = rq_MAlloc(S32(kPointBufPoints * kPointBytes))) {
                LbGlyphs.scalePointBuf = ar_Addr(p);
                LbGlyphs.scalePointBufSize = kPointBufPoints;
            }
        }
        // The stroke type used for the edge: the original one when mode 0 has no edge and sb is
        // set, else 1 for edge pen 1 and 0 for the rest.
        d.db_SV_type = McHpgl16(kMcCFMode) == 0 && LbGlyphs.sb == 1 && LbGlyphs.edgePen == kNoEdge
                           ? LbGlyphs.org.svType
                       : LbGlyphs.edgePen == 1 ? 1
                                               : 0;
        if (McHpgl16(kMcCFModeUsed) == 0) d.db_FT_type = LbGlyphs.org.penType;
        const U16 t = d.db_FT_type;
        // Fill types 10, 11, 21 and 22 are drawn with pen 1 selected, others with the label's pen.
        McHpgl16(kMcPenSelected) = t == 10 || t == 11 || t == 21 || t == 22 ? 1 : LbGlyphs.org.penType;
        return;
    }
    if (LbFonts.fonttype != kKindStick && LbFonts.fonttype != kKindArc)
        return;  // bitmap glyphs: the selection of initCF
    McHpgl16(kMcPenSelected) = LbGlyphs.org.penType;
    d.db_LT_noType = 1;
    // Stroke characters have no area to fill, so the fill's pattern is copied to the stroke side.
    // Types 3 and 4 are left out and fall to the branches below.
    if (McHpgl16(kMcCFPattern) == 2 && LbGlyphs.org.ftType != 3 && LbGlyphs.org.ftType != 4) {
        // The strokes are painted with the fill type's pattern.
        d.db_SV_type = d.db_FT_type;
        d.db_SV_patNum = d.db_FT_patNum;
        d.db_SV_RF_index = d.db_FT_RF_index, d.db_SV_RFtag = d.db_FT_RFtag;
        d.db_SV_pclRF_index = d.db_FT_pclRF_index, d.db_SV_pclRFtag = d.db_FT_pclRFtag;
        d.db_SV_SPindex = d.db_FT_SPindex, d.db_SV_PCLindex = d.db_FT_PCLindex;
        d.db_SV_PtnXoffset = d.db_FT_PtnXoffset, d.db_SV_PtnYoffset = d.db_FT_PtnYoffset;
    } else if (McHpgl16(kMcCFMode) == 1) {
        // Edge pen 0 strokes with type 0; other edges, and no edge at all, use type 1.
        d.db_SV_type = LbGlyphs.edgePen == 0 ? 0 : 1;
    } else {
        d.db_SV_type = LbGlyphs.org.penType;
    }
}

void restoreCF() {
    TY_HPGL_DB& d = HpglDb;
    d.db_FT_type = LbGlyphs.org.ftType;
    d.db_SV_type = LbGlyphs.org.svType, d.db_SV_patType = LbGlyphs.org.svPatType,
    d.db_SV_patNum = LbGlyphs.org.svPatNum;
    d.db_SV_PCLindex = LbGlyphs.org.svPclIndex, d.db_SV_RFtag = LbGlyphs.org.svRfTag,
    d.db_SV_RF_index = LbGlyphs.org.svRfIndex;
    d.db_SV_pclRFtag = LbGlyphs.org.svPclRfTag, d.db_SV_pclRF_index = LbGlyphs.org.svPclRfIndex,
    d.db_SV_SPindex = LbGlyphs.org.svSpIndex;
    // Also undoes the pen change of processCF, which otherwise would outlast the label.
    McHpgl16(kMcPenSelected) = LbGlyphs.org.penType;
    d.db_LT_noType = LbGlyphs.org.ltNoType;
    d.db_PtnXoffset = LbGlyphs.org.ptnX, d.db_PtnYoffset = LbGlyphs.org.ptnY;
    d.db_SV_PtnXoffset = LbGlyphs.org.svPtnX, d.db_SV_PtnYoffset = LbGlyphs.org.svPtnY;
    rq_CloseOutline();
    // Released here and reset to 0, so the next processCF allocates afresh and a repeated restore
    // does not free twice.
    if (LbGlyphs.scalePointBuf) rq_MFree(ar_Ptr(LbGlyphs.scalePointBuf, 1));
    LbGlyphs.scalePointBuf = 0;
    LbGlyphs.scalePointBufSize = 0;
}

// ---- Symbol mode ---------------------------------------------------------------------------------------

void lb_symbol() {
    if (CpfLabels.cpf_symbol_mode == 0) return;
    TY_HPGL_DB& d = HpglDb;
    cpg_SMpathSave();
    // Set anew for each symbol; initCF may then clear it, so this has to come first.
    LbFonts.bitmap_flag = CpfLabels.cpf_slant == 0 || Sb() ? 1 : 0;
    lb_CalcRatio();
    lb_PrepareFonts(false);
    LbLayout.drawCharFlag = 1;
    // Round joins are switched off while the symbol is drawn and put back at the end.
    const U16 roundJoin = d.db_RoundJoinTag;
    d.db_RoundJoinTag = 0;
    // The order is fixed: initCF saves the state and picks the edge, and processCF builds on both.
    initCF();
    calcPenWidth();
    processCF();
    // Set just around drawChar: the draw routines then centre the glyph on the pen through
    // smCursor and skip the advance to the next character.
    LbLayout.SMflag = 1;
    LbLayout.cpf_strx = lib_ToS32(double(d.db_cur_penx) * 16.0);
    LbLayout.cpf_stry = lib_ToS32(double(d.db_cur_peny) * 16.0);
    drawChar(CpfLabels.cpf_symbol_char);
    LbLayout.SMflag = 0;
    // Runs before Set_Pattern, so the pattern chosen there comes from the restored stroke type and
    // not from the symbol's.
    restoreCF();
    Set_Pattern(S16(d.db_SV_type), S16(d.db_SV_patNum), 1);
    d.db_RoundJoinTag = roundJoin;
    cpg_SMpathRestore();
}

// ---- Saves -------------------------------------------------------------------------------------------------

void cpg_LBpathSave() {
    SaveStroke(LbGlyphs.lbSave, 0);
    LbGlyphs.LBcharx = HpglDb.db_cur_penx;
    LbGlyphs.LBchary = HpglDb.db_cur_peny;
}

void cpg_LBpathRestore() {
    RestoreStroke(LbGlyphs.lbSave, 0);
    // Returns to LBcharx and LBchary, not necessarily to where the label started: cpg_LBmove and
    // cpg_CPmove update them in between.
    HpglDb.db_cur_penx = LbGlyphs.LBcharx;
    HpglDb.db_cur_peny = LbGlyphs.LBchary;
    map_cur_LtoU();
}

void cpg_SMpathSave() {
    // A symbol must leave the pen where it was, so the pen is saved before the stroke state and
    // restored after it.
    gx_SaveCurPen(1);
    SaveStroke(LbGlyphs.smSave, 1);
}

void cpg_SMpathRestore() {
    RestoreStroke(LbGlyphs.smSave, 1);
    gx_ResCurPen(1);
}

void cpg_LBmove(float x, float y) {
    HpglDb.db_cur_penx = LbGlyphs.LBcharx = x;
    HpglDb.db_cur_peny = LbGlyphs.LBchary = y;
}

void cpg_CPmove(double x, double y) {
    // Sets the saved position too, so cpg_LBpathRestore keeps the move. Unlike cpg_LBmove it also
    // updates the user-unit position at once.
    HpglDb.db_cur_penx = LbGlyphs.LBcharx = float(x);
    HpglDb.db_cur_peny = LbGlyphs.LBchary = float(y);
    map_cur_LtoU();
}

// ---- Pen width and window exchange of character fills ------------------------------------------

namespace {

TY_STROKE_WINDOW TakeWindow() {
    const TY_HPGL_DB& db = HpglDb;
    return {db.db_win1_xmin,  db.db_win1_ymin,  db.db_win1_xmax,  db.db_win1_ymax,
            db.db_win1_Lxmin, db.db_win1_Lymin, db.db_win1_Lxmax, db.db_win1_Lymax,
            db.db_win1_LCxmin, db.db_win1_LCymin, db.db_win1_LCxmax, db.db_win1_LCymax};
}
void PutWindow(const TY_STROKE_WINDOW& w) {
    TY_HPGL_DB& db = HpglDb;
    db.db_win1_xmin = w.xmin, db.db_win1_ymin = w.ymin, db.db_win1_xmax = w.xmax, db.db_win1_ymax = w.ymax;
    db.db_win1_Lxmin = w.Lxmin, db.db_win1_Lymin = w.Lymin, db.db_win1_Lxmax = w.Lxmax, db.db_win1_Lymax = w.Lymax;
    db.db_win1_LCxmin = w.LCxmin, db.db_win1_LCymin = w.LCymin, db.db_win1_LCxmax = w.LCxmax;
    db.db_win1_LCymax = w.LCymax;
}

}  // namespace

void cpg_penWidthRes() {
    TY_HPGL_DB& db = HpglDb;
    // An exchange, not a copy: the first call brings in the pen from the label's start, and a
    // second call brings back the character pen.
    std::swap(db.db_pen_width, LbGlyphs.LBpenWidth);
    std::swap(db.db_pen_fixwidth, LbGlyphs.LBpenfixWidth);
    std::swap(db.db_LA_typeTag, LbGlyphs.LBtypeTag);
}
// SaveStroke calls this as well, so saving a label or a symbol replaces the window held here.
void cpg_SaveWindow() { LbGlyphs.db_win1_T1 = TakeWindow(); }
void cpg_ResWindow() { PutWindow(LbGlyphs.db_win1_T1); }
// A second place, so that the window used during a character fill can be kept while the one from
// the label's start stays in db_win1_T1.
void cpg_SaveWindow2() { LbGlyphs.db_win1_T2 = TakeWindow(); }
void cpg_ResWindow2() { PutWindow(LbGlyphs.db_win1_T2); }

const ModuleHooks kHooks("lb_glyphs", {
    FRESH_HOOK(LbGlyphs),
});

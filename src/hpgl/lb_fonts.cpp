// Label fonts: which font a label request uses and the metrics that follow from SD/AD, SI/SR, ES,
// the direction and the picture-frame ratios.
#include "hpgl/lb_fonts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "base/arena.hpp"
#include "base/font_selection.hpp"
#include "base/hooks.hpp"
#include "base/mcvar.hpp"
#include "base/types.hpp"
#include "fonts/engine/scalable_frontend.hpp"
#include "fonts/fc_commands.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/fm_select.hpp"
#include "fonts/rq_callbacks.hpp"
#include "fonts/ss_mapping.hpp"
#include "hpgl/cpf_labels.hpp"
#include "hpgl/lb_glyphs.hpp"
#include "hpgl/lib_fixed.hpp"

namespace {

// Scales, ratios, direction cosines and extra space are 16.16 fractions with this as 1.0, while
// lengths are sixteenths of a dot. Multiply one by the other with longMulFix.
constexpr S32 kOne = 65536;
constexpr double kStickAspect = 1.4398;  // character height over width of the stroke fonts
constexpr U16 kSlotStd = 2, kSlotAlt = 3;
// The symbol sets for which a stroke font may stand in; cpf_setSTDALTasStick replaces other sets
// with kRoman8.
constexpr U16 kAscii = 21, kRoman8 = 277, kRoman8Ext = 5;

U16 SlotOf(int req) { return req == kMcAltFontRequest ? kSlotAlt : kSlotStd; }
float DefF32(int def, int offset) { return McLabelF32(def + offset); }
U16 DefU16(int def, int offset) { return McHpgl16(def + offset); }
S16 DefS16(int def, int offset) { return S16(McHpgl16(def + offset)); }
void SetReqF32(int req, int offset, float v) { McSetLabelF32(req + offset, v); }

// Character sizes are kept within 2^19 sixteenths (54 inches): every product of the metrics with
// extra space, slant and direction stays inside 32 bits however large SI, SR or SD ask for.
constexpr S32 kMaxSize = 1 << 19;
S32 ClampSize(S64 v) { return S32(std::clamp<S64>(v, -kMaxSize, kMaxSize)); }
// The range is symmetric, so INT32_MIN never comes out and a saturated length can still be
// negated.
S32 Sat(S64 v) { return S32(std::clamp<S64>(v, -INT32_MAX, INT32_MAX)); }

// A length times (1 + a 16.16 extra space).
S32 WithExtra(S32 length, S32 extra) { return longMulFix(length, kOne + extra); }

// (3v + 2) / 4 toward zero, mirrored for negative values: sixteenths to twelfths, rounded.
S32 ToTwelfths(S32 v) { return v >= 0 ? S32((3 * S64(v) + 2) / 4) : S32((3 * S64(v) - 2) / 4); }

// Null when the slot has no font, which lb_selectFont takes as the cue for the stroke font.
FontTabEntry* SlotFont(U16 slot) {
    const U32 address = McVar.activeFont[slot].font;
    return address ? ar_Ptr<FontTabEntry>(address) : nullptr;
}

// The cell of SI or SR for the stroke fonts, W and H in sixteenths.
bool SizeFromSISR(S32* w, S32* h) {
    const float width = McLabelF32(kMcSizeWidth), height = McLabelF32(kMcSizeHeight);
    // Centimetres to sixteenths of a dot: 600 dots of 16 parts give 9600 to the inch.
    if (McHpgl16(kMcSizeMode) == 0) {
        *w = lib_ToS32(double(width) / 2.54 * 9600.0);
        *h = lib_ToS32(double(height) / 2.54 * 9600.0);
        return true;
    }
    // Percent of cpf_pdlx and cpf_pdly: a width of 2 with cpf_pdlx at 3000 is 60 dots, or 960
    // sixteenths.
    if (McHpgl16(kMcSizeMode) == 1) {
        *w = lib_ToS32(double(width) / 100.0 * double(CpfLabels.cpf_pdlx) * 16.0);
        *h = lib_ToS32(double(height) / 100.0 * double(CpfLabels.cpf_pdly) * 16.0);
        return true;
    }
    // In other modes w and h stay untouched, and handleSISR falls back to the definition's pitch
    // or height.
    return false;
}

// W, H, the scales and (stroke fonts) the cell and the line feed; lf is the unscaled line feed.
void handleSISR(int req, S32* lfx, S32* lfy) {
    const int def = lb_DefOf(req);
    const U16 kind = ReqU16(req, kReqKind);
    const bool sb = McHpgl16(kMcSBmode) == 1;
    S32 w = ReqS32(req, kReqW), h = ReqS32(req, kReqH);
    // W and H are two thirds of the stroke cell and half the line feed. With roundUp the halving
    // rounds up: a W of 101 gives a cell of 152 instead of 151.
    auto stroke = [&](S32 ww, S32 hh, bool roundUp) {
        *lfx = 2 * ww;
        *lfy = 2 * hh;
        SetReqS32(req, kReqSetSize, roundUp ? (3 * ww + 1) / 2 : 3 * ww / 2);
        SetReqS32(req, kReqHeight, roundUp ? (3 * hh + 1) / 2 : 3 * hh / 2);
    };
    auto clampBoth = [&]() { w = ClampSize(w), h = ClampSize(h); };
    // A bitmap cannot be resized, so W and H are the font's own space width and cap height. The
    // factors below then come out as 1 or, for a negative size, as -1, which carries just the
    // mirroring.
    if (kind == kKindBitmap) {
        w = ReqS32(req, kReqSpaceWidth);
        h = ReqS32(req, kReqCapHeight);
        if (lb_SizeGiven() && !sb) {
            if (McLabelF32(kMcSizeWidth) < 0.0f) w = -w;
            if (McLabelF32(kMcSizeHeight) < 0.0f) h = -h;
        }
    } else if (SizeFromSISR(&w, &h)) {
        clampBoth();
        if (kind == kKindStick || kind == kKindArc) stroke(w, h, false);
        LbFonts.bitmap_flag = 0;
    } else if (kind == kKindStick) {
        // Without SI or SR the pitch sets the stick size. At pitch 12, c is 800 sixteenths, the
        // sideways line feed is 4/3 of that, about 1067, and W is (4 * 800 + 3) / 6 = 533, two
        // thirds of the cell.
        const double c = double(9600.0f / DefF32(def, kDefPitch));
        const S32 cw = ClampSize(lib_ToS32(c + 0.5)), ch = ClampSize(lib_ToS32(c * kStickAspect + 0.5));
        const float t = float(c * 4.0 / 3.0);
        SetReqS32(req, kReqSetSize, cw);
        SetReqS32(req, kReqHeight, ch);
        *lfx = ClampSize(lib_ToS32(double(t) + 0.5));
        *lfy = ClampSize(lib_ToS32(double(t) * kStickAspect + 0.5));
        w = S32((4 * S64(cw) + 3) / 6);
        h = S32((4 * S64(ch) + 3) / 6);
    } else if (kind == kKindArc) {
        // The arc font is proportional, so its size comes from the height in points and the width
        // follows from the aspect. Twelve points make e 1600, the cell about 1111 wide and H (4 *
        // 1600 + 3) / 6 = 1067.
        const float e = DefF32(def, kDefHeight) * 9600.0f / 72.0f;
        const S32 ch = ClampSize(lib_ToS32(e)), cw = ClampSize(lib_ToS32(double(e) / kStickAspect));
        const float t = e * 4.0f / 3.0f;
        SetReqS32(req, kReqSetSize, cw);
        SetReqS32(req, kReqHeight, ch);
        *lfy = ClampSize(lib_ToS32(t));
        *lfx = ClampSize(lib_ToS32(double(t) / kStickAspect));
        w = S32((4 * S64(cw) + 3) / 6);
        h = S32((4 * S64(ch) + 3) / 6);
    } else {
        h = ReqS32(req, kReqCapHeight);
        w = ReqS32(req, kReqSpaceWidth);
    }
    // In this mode one dimension rules and the other follows in the font's proportion, so a sign
    // given with the ruling one is dropped. For a fixed-pitch scalable font the width rules: space
    // 400, cap height 700 and W 800 give H 1400. A proportional font is ruled by its height. The
    // arc font keeps both magnitudes.
    if (sb && lb_SizeGiven()) {
        if (kind == kKindStick || kind == kKindArc) {
            w = std::abs(w);
            h = kind == kKindStick ? ClampSize(lib_ToS32(double(w) * kStickAspect)) : std::abs(h);
            stroke(w, h, true);
        } else if (kind == kKindScalable) {
            const S32 space = ReqS32(req, kReqSpaceWidth), cap = ReqS32(req, kReqCapHeight);
            if (ReqU16(req, kReqSpacing) == 0) {
                w = std::abs(w);
                h = space ? S32(S64(w) * cap / space) : h;
            } else {
                h = std::abs(h);
                w = cap ? S32(S64(h) * space / cap) : w;
            }
        }
    }
    SetReqS32(req, kReqW, w);
    SetReqS32(req, kReqH, h);
    S32 sx, sy;
    if (kind == kKindStick || kind == kKindArc) {
        // For stroke fonts the scale fields hold the size itself in twelfths of a dot, not a
        // ratio: a W of 533 gives (1599 + 2) / 4 = 400. Readers of kReqScaleX and kReqScaleY must
        // check the kind first.
        sx = ToTwelfths(w);
        sy = ToTwelfths(h);
    } else {
        // The quotient is held to 32767 either way so that it fits 16.16, and a font without the
        // metric gets a factor of 1 instead of a division by zero.
        auto factor = [](S32 num, S32 den) {
            if (den == 0) return kOne;
            const double q = double(num) / double(den);
            if (q >= 32767.0) return S32(32767 * kOne);
            if (q <= -32767.0) return S32(-32767 * kOne);
            return lb_ToFix(q);
        };
        sx = factor(w, ReqS32(req, kReqSpaceWidth));
        sy = factor(h, ReqS32(req, kReqCapHeight));
    }
    SetReqS32(req, kReqScaleX, sx);
    SetReqS32(req, kReqScaleY, sy);
    // A negative scale means a mirrored character. With the flag at 0, load_variable opens the
    // outline for a scalable font outside SB mode.
    if (sx < 0 || sy < 0) LbFonts.bitmap_flag = 0;
}

// The advance, space, tab and line-feed vectors by the label path.
void SetVectors(int req, S32 lfx, S32 lfy) {
    const S32 a = ReqS32(req, kReqAdvance), v = ReqS32(req, kReqVAdvance), t = ReqS32(req, kReqTabLen);
    const S32 run = LbFonts.cpf_run, rise = LbFonts.cpf_rise;
    auto mul = longMulFix;
    S32 ax, ay, tx, ty, fx, fy;
    // The advance runs along the label path and the line feed across it. With run 1 and rise 0,
    // path 0 advances by (a, 0) and feeds by (0, -lfy), while path 1 advances by (0, -v) and feeds
    // by (-lfx, 0). Paths 2 and 3 are their opposites.
    switch (CpfLabels.cpf_DVpath) {
        case 0:
            ax = mul(a, run), ay = mul(a, rise), tx = mul(t, run), ty = mul(t, rise);
            fx = mul(lfy, rise), fy = -mul(lfy, run);
            break;
        case 1:
            // kReqTabLen comes from the horizontal advance, so the vertical paths take eight of
            // their own advances, saturated because the product can pass 32 bits.
            ax = mul(v, rise), ay = -mul(v, run), tx = Sat(8 * S64(ax)), ty = Sat(8 * S64(ay));
            fx = -mul(lfx, run), fy = -mul(lfx, rise);
            break;
        case 2:
            ax = -mul(a, run), ay = -mul(a, rise), tx = -mul(t, run), ty = -mul(t, rise);
            fx = -mul(lfy, rise), fy = mul(lfy, run);
            break;
        default:
            ax = -mul(v, rise), ay = mul(v, run), tx = Sat(8 * S64(ax)), ty = Sat(8 * S64(ay));
            fx = mul(lfx, run), fy = mul(lfx, rise);
            break;
    }
    if (CpfLabels.cpf_DVline == 1) fx = -fx, fy = -fy;
    // The ratios scale the page's axes, not the label's, so they are applied after the direction
    // has been turned into x and y parts.
    if (LbFonts.ratioX != kOne)
        ax = mul(ax, LbFonts.ratioX), tx = mul(tx, LbFonts.ratioX), fx = mul(fx, LbFonts.ratioX);
    if (LbFonts.ratioY != kOne)
        ay = mul(ay, LbFonts.ratioY), ty = mul(ty, LbFonts.ratioY), fy = mul(fy, LbFonts.ratioY);
    SetReqS32(req, kReqAdvX, ax);
    SetReqS32(req, kReqAdvY, ay);
    SetReqS32(req, kReqSpaceX, ax);
    SetReqS32(req, kReqSpaceY, ay);
    SetReqS32(req, kReqTabX, tx);
    SetReqS32(req, kReqTabY, ty);
    SetReqS32(req, kReqLfX, fx);
    SetReqS32(req, kReqLfY, fy);
}

// Whether the chosen PCL font is close enough to the definition, or the stroke font stands in.
bool KeepChosenFont(int def, const FontTabEntry* e, double w) {
    const FontSelection& s = e->sel;
    if (DefU16(def, kDefSpacing) != s.spacing) return false;
    double pitchDiff = 0.0, widthDiff = 0.0;
    // Pitch is compared just for fixed-pitch bitmap fonts, as a scalable font is set to the pitch
    // asked for. Both w and the font's pitch count 2400 to the inch, so a w of 200 is 12
    // characters per inch.
    if ((e->flags & kFontScalable) == 0 && s.spacing == 0) {
        pitchDiff = std::fabs(double(s.cpi) * 0.00001 - (w != 0.0 ? 2400.0 / w : 0.0));
        widthDiff = std::fabs(double(s.pitch) - w);
    }
    // Both differences must be too large before the font is refused: for a w of 200, a font of
    // 12.1 characters per inch with pitch 198 is off by 0.1 but by no more than 2 units, and
    // stays.
    if (pitchDiff > 0.05 && widthDiff > 2.0) return false;
    const U16 posture = DefU16(def, kDefPosture);
    if (posture == 0 && s.style != 0) return false;
    // A matching non-zero posture settles it without a look at weight or typeface. Otherwise the
    // weight must match, and typeface 48, the one cpf_setSTDALTasStick records, goes to the stroke
    // font.
    if (posture != 0 && s.style == posture) return true;
    return s.strokeWeight == DefS16(def, kDefWeight) && DefU16(def, kDefTypeface) != 48;
}

// A length rounded to a whole dot (sixteenths), halves upwards.
S32 RoundToDot(S32 a) { return S32(((S64(a) + 8) >> 4) << 4); }
// Unlike RoundToDot this drops the fraction toward zero: 24 becomes 16 here and 32 there.
S32 TruncToDot(S32 a) { return a / 16 * 16; }

// The metrics and advances of a PCL font (kinds 1 and 2).
void PclFontParms(int req, U16 kind, S32* lfx, S32* lfy) {
    const bool sized = lb_SizeGiven();
    // The ratios are multiplied in later by SetVectors and load_variable, but a bitmap keeps its
    // size. Its metrics are therefore divided by the smaller ratio beforehand: at a ratio of 2.0
    // they are halved here and doubled again there.
    if (kind == kKindBitmap) LbFonts.scalefactor = lb_Reciprocal(std::min(LbFonts.ratioX, LbFonts.ratioY));
    fm_ReadFontInfo();
    LabelFontInfo info{ReqS32(req, kReqCellWidth), ReqS32(req, kReqHeight), ReqS32(req, kReqCapHeight),
                       ReqS32(req, kReqSpaceWidth), ReqS32(req, kReqLineSpacing)};
    if (rq_GetFontInfo(&info) > 0 && kind == kKindBitmap && LbFonts.scalefactor != kOne) {
        for (S32* f : {&info.width, &info.height, &info.capHeight, &info.spaceWidth, &info.lineSpacing})
            *f = longMulFix(*f, LbFonts.scalefactor);
    }
    // These must be stored before handleSISR runs, because it reads the space width and cap height
    // back from the request to form the scales.
    SetReqS32(req, kReqCellWidth, info.width);
    SetReqS32(req, kReqHeight, info.height);
    SetReqS32(req, kReqCapHeight, info.capHeight);
    SetReqS32(req, kReqSpaceWidth, info.spaceWidth);
    SetReqS32(req, kReqLineSpacing, info.lineSpacing);
    // The vertical advance is nine tenths of the font height, in whole dots. Twelve points are 48
    // quarter points, giving 48 * 600 / 320 = 90 dots or 1440 sixteenths; a bitmap 1600 sixteenths
    // high gives the same.
    S32 v = kind == kKindScalable ? 16 * (S32(ReqU16(req, kReqQuarterPoints)) * 600 / 320)
                                  : Sat(16 * (S64(info.height) * 9 / 160));
    // handleSISR sets a line feed for stroke kinds alone, so nothing comes back here; the line
    // feeds are worked out below from the height and line spacing.
    S32 unused = 0;
    handleSISR(req, &unused, &unused);
    const S32 sx = ReqS32(req, kReqScaleX), sy = ReqS32(req, kReqScaleY);
    S32 height = ReqS32(req, kReqHeight);
    S32 set = longMulFix(height, sx);
    height = longMulFix(height, sy);
    if (McHpgl16(kMcSBmode) == 1) {
        if (ReqU16(req, kReqSpacing) == 0)
            height = set;
        else
            set = height;
    }
    SetReqS32(req, kReqSetSize, set);
    SetReqS32(req, kReqHeight, height);
    S32 cell = ReqS32(req, kReqCellWidth);
    if (!sized) SetReqS32(req, kReqCellWidth, cell = longMulFix(cell, sx));
    S32 advance;
    if (ReqU16(req, kReqSpacing) == 0) {
        advance = cell;
    } else if (rq_HPGLGetChar(kind == kKindScalable ? 3 : 2, 0x20) > 0) {
        advance = RqCallbacks.cpf_deltaX;
        if (kind == kKindScalable) {
            advance = longMulFix(advance, sx);
        } else {
            if (LbFonts.scalefactor != kOne) advance = longMulFix(advance, LbFonts.scalefactor);
            if (sx < 0) advance = -advance;
        }
    } else {
        advance = cell;
    }
    // Extra space goes in before rounding, so the stored advance is a whole number of dots: 1000
    // sixteenths, or 62.5 dots, become 1008.
    advance = RoundToDot(WithExtra(advance, CpfLabels.cpf_ESwidth));
    *lfx = WithExtra(height, CpfLabels.cpf_ESheight);
    *lfy = WithExtra(longMulFix(ReqS32(req, kReqLineSpacing), sy), CpfLabels.cpf_ESheight);
    v = WithExtra(longMulFix(v, sy), CpfLabels.cpf_ESwidth);
    if (!sized) v = TruncToDot(v);
    SetReqS32(req, kReqAdvance, advance);
    SetReqS32(req, kReqVAdvance, v);
    SetReqS32(req, kReqH, TruncToDot(ReqS32(req, kReqH)));
    SetReqS32(req, kReqTabLen, Sat(8 * S64(advance)));
}

}  // namespace

// Multiplies by a 16.16 factor and rounds halves away from zero. The magnitudes are multiplied in
// 16-bit parts: 1000 times 98304 (1.5) is 1000 * 1 plus (32768 * 1000 + 32768) >> 16 = 500, so
// 1500. The low product cannot overflow 32 bits, but the whole result must fit, as higher bits are
// lost.
S32 longMulFix(S32 a, S32 b) {
    if (b == 0) return 0;
    if (b == kOne) return a;
    // Negating through U32 keeps INT32_MIN from being a signed overflow.
    if (b == -kOne) return S32(0u - U32(a));
    const U32 A = a < 0 ? 0u - U32(a) : U32(a), B = b < 0 ? 0u - U32(b) : U32(b);
    const U32 alo = A & 0xFFFF, ahi = A >> 16, blo = B & 0xFFFF, bhi = B >> 16;
    const U32 r = alo * bhi + ahi * B + ((blo * alo + 32768u) >> 16);
    return (a < 0) != (b < 0) ? S32(0u - r) : S32(r);
}

// Half a unit is added away from zero before the conversion, so that positive and negative values
// round alike.
S32 lb_ToFix(double v) { return lib_ToS32(v * 65536.0 + (v > 0.0 ? 0.5 : -0.5)); }

// Returns true when both ratios are 1. A ratio one unit off, 65535 or 65537, is snapped to kOne,
// so float noise does not defeat the tests against kOne elsewhere.
bool lb_CalcRatio() {
    cpf_LBratio();
    LbFonts.ratiofX = CpfLabels.db_LBratioX;
    LbFonts.ratiofY = CpfLabels.db_LBratioY;
    auto fix = [](float f) {
        const S32 r = lb_ToFix(double(f));
        return r == kOne + 1 || r == kOne - 1 ? kOne : r;
    };
    LbFonts.ratioX = fix(LbFonts.ratiofX);
    LbFonts.ratioY = fix(LbFonts.ratiofY);
    return LbFonts.ratioX == kOne && LbFonts.ratioY == kOne;
}

void lb_handleDIDR() {
    // The relative direction is turned into an absolute one from its own two fields, which stay
    // unchanged, so repeated calls do not compound the factors.
    if (McHpgl16(kMcDirMode) == 1) {
        McSetLabelF32(kMcDirRun, McLabelF32(kMcDRRun) * CpfLabels.cpf_pdlx);
        McSetLabelF32(kMcDirRise, McLabelF32(kMcDRRise) * CpfLabels.cpf_pdly);
    }
    const float run = McLabelF32(kMcDirRun), rise = McLabelF32(kMcDirRise);
    if (run != 0.0f) LbFonts.tangent = rise / run;
    // The direction becomes a unit vector: run 3 and rise 4 give 39322 and 52429, that is 0.6 and
    // 0.8. Directions along an axis are set to exactly kOne, which longMulFix passes through
    // without rounding, and a zero direction counts as horizontal.
    if (run != 0.0f && rise != 0.0f) {
        const double l = std::sqrt(double(run) * run + double(rise) * rise);
        LbFonts.cpf_run = lb_ToFix(run / l);
        LbFonts.cpf_rise = lb_ToFix(rise / l);
    } else if (run != 0.0f) {
        LbFonts.cpf_run = run > 0.0f ? kOne : -kOne, LbFonts.cpf_rise = 0;
    } else if (rise != 0.0f) {
        LbFonts.cpf_run = 0, LbFonts.cpf_rise = rise > 0.0f ? kOne : -kOne;
    } else {
        LbFonts.cpf_run = kOne, LbFonts.cpf_rise = 0;
    }
    if (LbFonts.cpf_rise == 0) {
        LbFonts.didr = LbFonts.cpf_run < 0 ? 180 : 0;
    } else {
        // A direction off the axes clears the flag outside SB mode, as a negative scale does in
        // handleSISR.
        if (LbFonts.cpf_run != 0 && McHpgl16(kMcSBmode) == 0) LbFonts.bitmap_flag = 0;
        // Nearest quadrant, ties to the smaller angle: (-45, 45] is 0, (45, 135] is 90, ...
        const S32 x = LbFonts.cpf_run, y = LbFonts.cpf_rise;
        if (x > 0 && y <= x && y > -x)
            LbFonts.didr = 0;
        else if (y > 0 && x < y && x >= -y)
            LbFonts.didr = 90;
        else if (x < 0 && y < -x && y >= x)
            LbFonts.didr = 180;
        else
            LbFonts.didr = 270;
    }
    // The orientation counts quarter turns on the page, so the page's own rotation is added: 270
    // plus 180 wraps to 90 and gives 1. lb_selectFont hands it to the font selection.
    RqCallbacks.cpf_orient = S16(((LbFonts.didr + HpglDb.db_ROwithOrient) % 360) / 90);
}

// Fills the request from the definition alone. Spacing picks the font: proportional gets the arc
// font, anything else the stick font.
void cpf_setSTDALTasStick(int req) {
    const int def = lb_DefOf(req);
    const U16 proportional = DefU16(def, kDefSpacing);
    const U16 set = DefU16(def, kDefSymbolSet);
    SetReqU16(req, kReqKind, proportional == 1 ? kKindArc : kKindStick);
    SetReqU16(req, kReqSymbolSet, set == kAscii || set == kRoman8Ext ? set : kRoman8);
    SetReqU16(req, kReqSpacing, proportional);
    SetReqF32(req, kReqPitch, DefF32(def, kDefPitch));
    SetReqF32(req, kReqPoints, DefF32(def, kDefHeight));
    SetReqU16(req, kReqPosture, DefU16(def, kDefPosture));
    SetReqU16(req, kReqWeight, DefU16(def, kDefWeight));
    SetReqU16(req, kReqTypeface, 48);
}

void lb_selectFont(int req) {
    const int def = lb_DefOf(req);
    const U16 slot = SlotOf(req);
    // Taken from lb_handleDIDR, which must have run for the current direction before a font is
    // chosen.
    McVar.fontSel[slot].orientation = U8(RqCallbacks.cpf_orient);
    const S16 id = DefS16(def, kDefFontId);
    bool byId = false;
    double w = 0.0;
    if (id >= 0) {
        // Once an id has been found, later calls just assign the font again and keep the request's
        // fields from the first time.
        if (DefU16(def, kDefIdFound) == 1) {
            lb_AssignFont(slot, U16(id), DefU16(def, kDefSymbolSet));
            McVar.activeSlot = slot;
            fm_ReadFontInfo();
            return;
        }
        // If the id yields no font, the request stays as it was and the definition is not marked
        // found, so the next call tries again.
        if (!lb_AssignFont(slot, U16(id), DefU16(def, kDefSymbolSet))) return;
        McHpgl16(def + kDefIdFound) = 1;
        byId = true;
    } else if (DefU16(def, kDefStick) == 1) {
        cpf_setSTDALTasStick(req);
        return;
    } else {
        double h;
        const float width = McLabelF32(kMcSizeWidth), height = McLabelF32(kMcSizeHeight);
        // Here w and h count 2400 to the inch. SI and SR give the height of a capital, taken as
        // 0.7 of the font height, hence 1.778 = 2.54 * 0.7 and 0.057143 = 0.04 / 0.7.
        if (McHpgl16(kMcSizeMode) == 1) {
            w = double(width) * 0.04 * double(CpfLabels.cpf_pdlx);
            h = double(height) * 0.057143 * double(CpfLabels.cpf_pdly);
        } else if (McHpgl16(kMcSizeMode) == 0) {
            w = double(width) / 2.54 * 2400.0;
            h = double(height) / 1.778 * 2400.0;
        } else {
            w = 2400.0 / double(DefF32(def, kDefPitch));
            h = double(DefF32(def, kDefHeight)) / 72.0 * 2400.0;
        }
        w = std::fabs(w), h = std::fabs(h);
        // For text running up or down the page the character's width lies along the page's y axis,
        // so the two ratios change places.
        const bool upright = LbFonts.didr == 0 || LbFonts.didr == 180;
        w *= double(upright ? LbFonts.ratiofX : LbFonts.ratiofY);
        h *= double(upright ? LbFonts.ratiofY : LbFonts.ratiofX);
        FontSelection& s = McVar.fontSel[slot];
        s.symbolSet = DefU16(def, kDefSymbolSet);
        s.spacing = U8(DefU16(def, kDefSpacing));
        // Characters per inch in hundred-thousandths: a w of 200 gives 1200000, or 12. A zero
        // width would divide by zero and asks for the largest pitch instead.
        s.cpi = w > 0.0 ? lib_ToU32(240000000.0 / w) : UINT32_MAX;
        s.height100k = lib_ToU32(h / 2400.0 * 72.0 * 100000.0);
        s.style = DefU16(def, kDefPosture);
        s.strokeWeight = S8(DefS16(def, kDefWeight));
        s.typefaceLow = U8(DefU16(def, kDefTypeface));
        s.typefaceHigh = U8(DefU16(def, kDefTypeface) >> 8);
        FmSelect.fm_SBmode = U8(McHpgl16(kMcSBmode));
        McVar.activeSlot = slot;
        fm_SelNewFont(slot);
    }
    McVar.activeSlot = slot;
    fm_ReadFontInfo();
    const FontTabEntry* e = SlotFont(slot);
    // A font chosen by description falls back to the stroke font, while one named by id leaves the
    // request alone.
    if (e == nullptr) {
        if (!byId) cpf_setSTDALTasStick(req);
        return;
    }
    const U16 kind = (e->flags & kFontScalable) == 0 ? kKindBitmap : kKindScalable;
    SetReqU16(req, kReqKind, kind);
    SetReqU16(req, kReqSymbolSet, FmCurrent.fm_SymbolSet);
    SetReqU16(req, kReqSpacing, e->sel.spacing);
    SetReqU16(req, kReqOrient, e->sel.orientation);
    SetReqU16(req, kReqPosture, e->sel.style);
    SetReqU16(req, kReqWeight, U16(S16(e->sel.strokeWeight)));
    const U16 typeface = U16(e->sel.typefaceLow | (e->sel.typefaceHigh << 8));
    SetReqU16(req, kReqTypeface, typeface);
    McHpgl16(def + kDefChosenTypeface) = typeface;
    if (byId && kind == kKindScalable) {
        SetReqS32(req, kReqUnit, kOne);
        return;
    }
    if (kind == kKindBitmap) {
        SetReqF32(req, kReqPitch, float(double(e->sel.cpi) * 0.00001));
        SetReqF32(req, kReqPoints, float(double(e->sel.height100k) * 0.00001));
    } else {
        SetReqF32(req, kReqPitch, w != 0.0 ? float(2400.0 / w) : 0.0f);
        SetReqF32(req, kReqPoints, float(FmCurrent.fm_Height * 0.25));
    }
    if (byId) return;
    const U16 set = DefU16(def, kDefSymbolSet);
    // The stroke font covers these sets alone, so for another set the chosen font stays however
    // poor the match.
    if (set != kAscii && set != kRoman8 && set != kRoman8Ext) return;
    if (!KeepChosenFont(def, e, w)) cpf_setSTDALTasStick(req);
}

// PCL fonts are sized through the font side's glyph requests, which the PCL-font label path
// brings; the stroke fonts take their size from the definition in lb_initParms.
void lb_setHeight(int req) {
    const U16 kind = ReqU16(req, kReqKind);
    if (kind == kKindStick || kind == kKindArc) return;
    const int def = lb_DefOf(req);
    // A proportional font is sized by height and a fixed-pitch one by pitch. The height that
    // results is saved in quarter points for PclFontParms and load_variable.
    if (ReqU16(req, kReqSpacing) == 1)
        rq_SetHeight(DefF32(def, kDefHeight));
    else
        rq_SetWidth(DefF32(def, kDefPitch));
    SetReqU16(req, kReqQuarterPoints, FmCurrent.fm_Height);
}

// Works out 2^32 / |r|, so 2.0 (131072) gives 32768, or 0.5. Zero is treated as one unit, and
// results too large for 32 bits stop at INT32_MAX.
S32 lb_Reciprocal(S32 r) {
    const S64 m = std::max<S64>(std::abs(S64(r)), 1);
    const S64 q = (S64(1) << 32) / m;
    return S32(std::min<S64>(q, INT32_MAX)) * (r < 0 ? -1 : 1);
}

void lb_initParms(int req) {
    const U16 kind = ReqU16(req, kReqKind);
    S32 lfx = 0, lfy = 0;
    if (kind == kKindStick || kind == kKindArc) {
        handleSISR(req, &lfx, &lfy);
        // The stick cell is W itself; the arc cell is derived from H, where 1067 gives 550 and
        // then 733.
        const S32 cell = kind == kKindStick ? ReqS32(req, kReqW)
                                            : S32(S64(lib_ToS32(double(ReqS32(req, kReqH)) / 1.9398)) * 4 / 3);
        SetReqS32(req, kReqCellWidth, cell);
        const S32 advance =
            WithExtra(kind == kKindStick ? ReqS32(req, kReqSetSize) : cell, CpfLabels.cpf_ESwidth);
        SetReqS32(req, kReqAdvance, advance);
        SetReqS32(req, kReqVAdvance, WithExtra(ReqS32(req, kReqHeight), CpfLabels.cpf_ESwidth));
        SetReqS32(req, kReqTabLen, Sat(8 * S64(advance)));
        lfx = WithExtra(lfx, CpfLabels.cpf_ESheight);
        lfy = WithExtra(lfy, CpfLabels.cpf_ESheight);
    } else {
        PclFontParms(req, kind, &lfx, &lfy);
    }
    const S32 w = ReqS32(req, kReqW), h = ReqS32(req, kReqH);
    // Mirroring in one direction reverses the slant; mirroring in both is a half turn and leaves
    // it.
    LbFonts.cpf_LBslant = (w < 0 && h > 0) || (h < 0 && w > 0) ? -CpfLabels.cpf_slant : CpfLabels.cpf_slant;
    // Comes last because it reads the advances and the tab length stored above.
    SetVectors(req, lfx, lfy);
}

void load_variable(int req) {
    LbFonts.fonttype = ReqU16(req, kReqKind);
    if (LbFonts.fonttype == kKindScalable && LbFonts.bitmap_flag == 0 && McHpgl16(kMcSBmode) == 0)
        rq_OpenOutline();
    LbFonts.next_dx = ReqS32(req, kReqAdvX);
    LbFonts.next_dy = ReqS32(req, kReqAdvY);
    LbFonts.x_spacing = std::abs(ReqS32(req, kReqAdvance));
    LbFonts.y_spacing = std::abs(ReqS32(req, kReqVAdvance));
    const S32 w = ReqS32(req, kReqW), h = ReqS32(req, kReqH);
    LbFonts.char_width = std::abs(w);
    LbFonts.char_height = std::abs(h);
    LbFonts.cpf_LBslant = (w < 0 && h > 0) || (h < 0 && w > 0) ? -CpfLabels.cpf_slant : CpfLabels.cpf_slant;
    LbFonts.space_dx = ReqS32(req, kReqSpaceX);
    LbFonts.space_dy = ReqS32(req, kReqSpaceY);
    LbFonts.lf_dx = ReqS32(req, kReqLfX);
    LbFonts.lf_dy = ReqS32(req, kReqLfY);
    if (lb_SizeGiven()) {
        if (McLabelF32(kMcSizeWidth) < 0.0f) LbFonts.lf_dx = -LbFonts.lf_dx;
        if (McLabelF32(kMcSizeHeight) < 0.0f) LbFonts.lf_dy = -LbFonts.lf_dy;
    }
    LbFonts.grid_x = ReqS32(req, kReqScaleX);
    LbFonts.grid_y = ReqS32(req, kReqScaleY);
    LbFonts.grid_ax = std::abs(LbFonts.grid_x);
    LbFonts.grid_ay = std::abs(LbFonts.grid_y);
    LbFonts.spacing = ReqU16(req, kReqSpacing);
    LbFonts.symbolset = ReqU16(req, kReqSymbolSet);
    LbFonts.hmi = std::abs(ReqS32(req, kReqCellWidth));
    // Widened to 64 bits before abs, since INT32_MIN has no positive 32-bit counterpart.
    const S64 p = std::abs(S64(ReqS32(req, kReqHeight))), q = std::abs(S64(ReqS32(req, kReqSetSize)));
    const bool sb = McHpgl16(kMcSBmode) == 1;
    S64 pt, set;
    if (!sb || LbFonts.fonttype == kKindBitmap) {
        const bool upright = LbFonts.didr == 0 || LbFonts.didr == 180;
        const S32 ry = upright ? LbFonts.ratioY : LbFonts.ratioX,
                  rx = upright ? LbFonts.ratioX : LbFonts.ratioY;
        pt = longMulFix(S32(std::min<S64>(p, INT32_MAX)), ry);
        set = longMulFix(S32(std::min<S64>(q, INT32_MAX)), rx);
        LbFonts.scalefactor = lb_Reciprocal(rx);
    } else {
        // A scalable font in SB mode keeps its proportions, so the smaller ratio serves both
        // directions and the set size equals the point size.
        const S32 m = std::min(LbFonts.ratioX, LbFonts.ratioY);
        pt = set = longMulFix(S32(std::min<S64>(p, INT32_MAX)), m);
        LbFonts.scalefactor = lb_Reciprocal(m);
    }
    // With nothing scaled, the quarter points are used directly, which avoids the rounding of the
    // conversion below.
    if (!lb_SizeGiven() && LbFonts.ratioX == kOne && LbFonts.ratioY == kOne) {
        RqCallbacks.cpf_pointsize = RqCallbacks.cpf_setsize = ReqU16(req, kReqQuarterPoints);
    } else {
        // Sixteenths of a dot to quarter points, a factor of 0.03, rounded: 1600 gives 4850 / 100
        // = 48, which is 12 points.
        RqCallbacks.cpf_pointsize = S32((pt * 3 + 50) / 100);
        RqCallbacks.cpf_setsize = S32((set * 3 + 50) / 100);
    }
}

namespace {
void Shift(U16 slot, bool drawing) {
    // Shifting to the slot already in use costs nothing. Otherwise the slot is made active before
    // the font's values are read, and when drawing, pen width and character fill are worked out
    // again for the new font.
    if (McVar.activeSlot == slot) return;
    McVar.activeSlot = slot;
    const int req = slot == kSlotStd ? kMcStdFontRequest : kMcAltFontRequest;
    McSetLabelU32(kMcCurLabelFont, U32(req));
    load_variable(req);
    if (LbFonts.fonttype == kKindScalable || LbFonts.fonttype == kKindBitmap) {
        fm_ReadFontInfo();
        lb_setHeight(req);
    }
    if (drawing) {
        calcPenWidth();
        processCF();
    }
}
}  // namespace

void shiftIn(bool drawing) { Shift(kSlotStd, drawing); }
void shiftOut(bool drawing) { Shift(kSlotAlt, drawing); }

U8 lb_AssignFont(U16 slot, U16 fontId, U16 symbolSet) {
    // Without a font the function returns 0 before the selection, the definition or the slot's
    // font is changed by the code below.
    FontTabEntry* font = fc_TakeFontAttributes(slot, fontId);
    if (!font) return 0;
    if (slot >= kSlotHpglStandard && symbolSet != 0) {
        McVar.fontSel[slot].symbolSet = symbolSet;
        lb_fontUpdate(slot);
        const U8* map = fmCheckSymbolSetDir(0, symbolSet);
        // The flag is cleared once the set has been handed to fi_set_cset, so one raising of it
        // leads to one call.
        if (map && SsMapping.softFlag) {
            const U16 protocol = ss_MapSystem(map) == kMapSystemMsl ? kProtoMsl : kProtoUnicode;
            fi_set_cset(symbolSet, map + 6, protocol, ss_MapFirst(map), ss_MapLast(map));
            SsMapping.softFlag = 0;
        }
    }
    fm_SetFontM(slot, font);
    return 1;
}

void lb_fontUpdate(U16 slot) {
    const int def = slot == kSlotStd ? kMcStdFontDef : kMcAltFontDef;
    // Slots past the fourth read the alternate slot's selection, and slots other than the standard
    // one write the alternate definition.
    const FontSelection& s = McVar.fontSel[slot < 4 ? slot : kSlotAlt];
    McHpgl16(def + kDefPosture) = s.style;
    // Widened through S16 to keep the sign: a weight of -1 is stored as 0xFFFF and read back as -1
    // by DefS16.
    McHpgl16(def + kDefWeight) = U16(S16(s.strokeWeight));
}

void calcScaleDV(S32 advance) {
    LbFonts.lbDeltaX = advance;
    S32 d = WithExtra(advance, CpfLabels.cpf_ESwidth);
    // Without SI or SR the advance drops to whole dots: 1000 becomes 992.
    if (!lb_SizeGiven()) d = d / 16 * 16;
    if (CpfLabels.cpf_DVpath == 0) {
        LbFonts.next_dx = longMulFix(d, LbFonts.cpf_run);
        LbFonts.next_dy = longMulFix(d, LbFonts.cpf_rise);
    } else if (CpfLabels.cpf_DVpath == 2) {
        LbFonts.next_dx = -longMulFix(d, LbFonts.cpf_run);
        LbFonts.next_dy = -longMulFix(d, LbFonts.cpf_rise);
    }
    LbFonts.next_dx = longMulFix(LbFonts.next_dx, LbFonts.ratioX);
    LbFonts.next_dy = longMulFix(LbFonts.next_dy, LbFonts.ratioY);
}

void lb_PrepareFonts(bool both) {
    // The direction comes first because lb_selectFont uses the orientation and the quadrant it
    // sets. The ratios are read here as well but not worked out; that is lb_CalcRatio's task.
    lb_handleDIDR();
    const int cur = lb_CurRequest();
    // The other font is prepared before the current one, so that the active slot and the shared
    // font state end up describing the current font.
    if (both) {
        const int other = cur == kMcStdFontRequest ? kMcAltFontRequest : kMcStdFontRequest;
        lb_selectFont(other);
        lb_setHeight(other);
        lb_initParms(other);
    }
    lb_selectFont(cur);
    // Set here as well because lb_selectFont returns without setting the active slot when the
    // definition asks for the stroke font.
    McVar.activeSlot = SlotOf(cur);
    const U16 kind = ReqU16(cur, kReqKind);
    if (kind == kKindScalable || kind == kKindBitmap) lb_setHeight(cur);
    lb_initParms(cur);
    load_variable(cur);
}

const ModuleHooks kHooks("lb_fonts", {
    FRESH_HOOK(LbFonts),
});

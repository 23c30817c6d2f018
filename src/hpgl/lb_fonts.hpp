// Label fonts: the choice of the standard and alternate label font (stick, arc or a PCL font),
// and the metrics, vectors and scales that label layout and drawing use. Lengths are sixteenths
// of a 600-dpi dot; ratios and unit vectors are 16.16.
#pragma once
#include "base/types.hpp"
#include "hpgl/cpf_labels.hpp"
#include "hpgl/db_state.hpp"

// LabelFontRequest: 116 bytes in McVar (standard at kMcStdFontRequest, alternate at
// kMcAltFontRequest). Offsets inside a request.
inline constexpr int kReqAdvance = 0, kReqVAdvance = 4, kReqAdvX = 8, kReqAdvY = 12, kReqLfX = 16, kReqLfY = 20,
                     kReqScaleX = 24, kReqScaleY = 28, kReqCapHeight = 32, kReqHeight = 36, kReqSetSize = 40,
                     kReqCellWidth = 48, kReqSpaceWidth = 52, kReqLineSpacing = 56, kReqW = 60, kReqH = 64,
                     kReqSpaceX = 68, kReqSpaceY = 72, kReqTabX = 76, kReqTabY = 80, kReqTabLen = 84,
                     kReqUnit = 88, kReqPitch = 92, kReqPoints = 96, kReqSymbolSet = 100, kReqSpacing = 102,
                     kReqPosture = 104, kReqWeight = 106, kReqTypeface = 108, kReqOrient = 110, kReqKind = 112,
                     kReqQuarterPoints = 114;
// Font kinds.
inline constexpr U16 kKindStick = 0, kKindScalable = 1, kKindBitmap = 2, kKindArc = 3;

inline S32 ReqS32(int req, int offset) { return S32(McLabelU32(req + offset)); }
inline void SetReqS32(int req, int offset, S32 v) { McSetLabelU32(req + offset, U32(v)); }
inline U16 ReqU16(int req, int offset) { return McHpgl16(req + offset); }
inline void SetReqU16(int req, int offset, U16 v) { McHpgl16(req + offset) = v; }
// The current label request (McVar byte 616) and the definition that belongs to a request.
inline int lb_CurRequest() { return McLabelU32(kMcCurLabelFont) == kMcAltFontRequest ? kMcAltFontRequest : kMcStdFontRequest; }
inline int lb_DefOf(int req) { return req == kMcAltFontRequest ? kMcAltFontDef : kMcStdFontDef; }

struct LbFontsState {
    // Direction and ratios.
    S32 cpf_run = 65536, cpf_rise = 0;  // unit vector of the label direction, 16.16
    float tangent = 0.0f;               // rise / run
    S16 didr = 0;                       // quadrant of the direction: 0, 90, 180, 270
    // cpf_orient (the glyph orientation for the font side) lives with the label glyph requests.
    S32 ratioX = 65536, ratioY = 65536;  // picture-frame ratios, 16.16
    float ratiofX = 1.0f, ratiofY = 1.0f;
    U16 bitmap_flag = 0;  // a scalable font may be drawn through bitmap glyphs

    // The current font, loaded from the current request.
    U16 fonttype = kKindStick;
    S32 next_dx = 0, next_dy = 0;  // advance vector
    S32 x_spacing = 0, y_spacing = 0;
    S32 char_width = 0, char_height = 0;
    S32 cpf_LBslant = 0;
    S32 space_dx = 0, space_dy = 0, lf_dx = 0, lf_dy = 0;
    S32 grid_x = 0, grid_y = 0, grid_ax = 0, grid_ay = 0;  // scales: twelfths (stroke fonts), 16.16
    U16 spacing = 0, symbolset = 277;
    S32 hmi = 0;
    // cpf_pointsize, cpf_setsize: the glyph request sizes (quarter points), with the requests.
    S32 scalefactor = 65536;
    S32 lbDeltaX = 0;
};
inline constinit LbFontsState LbFonts;

// a x b / 65536 for a length or factor a and a 16.16 factor b.
S32 longMulFix(S32 a, S32 b);
// A float rounded to 16.16, half away from zero.
S32 lb_ToFix(double v);
// True when both picture-frame ratios are exactly 1.0.
bool lb_CalcRatio();
void lb_handleDIDR();
void lb_selectFont(int req);
void cpf_setSTDALTasStick(int req);
void lb_setHeight(int req);
void lb_initParms(int req);
void load_variable(int req);
// SI and SO inside a label; `drawing` adds the stroke pen width and fill.
void shiftIn(bool drawing);
void shiftOut(bool drawing);
void lb_fontUpdate(U16 slot);
// The advance vector of one proportional character.
void calcScaleDV(S32 advance);
// SI or SR in force.
inline bool lb_SizeGiven() { return McHpgl16(kMcSizeMode) == 0 || McHpgl16(kMcSizeMode) == 1; }
// Both fonts as a label starts (the current one last); the current one only (CP, symbols).
void lb_PrepareFonts(bool both);
// 1 / r in 16.16 for a 16.16 ratio r; a ratio that rounded to 0 counts as 1/65536 (saturated).
S32 lb_Reciprocal(S32 r);

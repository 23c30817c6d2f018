// Label glyphs: the stick, arc and outline characters of HP-GL/2 labels.
#pragma once
#include "base/types.hpp"

// The font ROM addresses were set: the stick and arc fonts and the font version data are found.
void InitStickArcFont();
// The label font of a slot (2 standard, any other alternate) takes the slot's style and stroke
// weight.
void lb_update_font_info(U16 slot);

// The pen width and stroke window around labels and character fills.
inline float LBpenWidth = 0.0f;  // at the label's start
inline S32 LBpenfixWidth = 0;
inline U16 LBtypeTag = 1;
struct TY_STROKE_WINDOW {
    float xmin, ymin, xmax, ymax;
    S32 Lxmin, Lymin, Lxmax, Lymax;
    S32 LCxmin, LCymin, LCxmax, LCymax;
};
inline TY_STROKE_WINDOW db_win1_T1 = {};  // at the label's start
inline TY_STROKE_WINDOW db_win1_T2 = {};  // during a character fill
// Exchanges the current pen width, its 16.16 form and the thin/wide tag with the label's.
void cpg_penWidthRes();
void cpg_SaveWindow();
void cpg_ResWindow();
void cpg_SaveWindow2();
void cpg_ResWindow2();

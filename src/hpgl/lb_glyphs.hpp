// Label glyphs: the stick, arc and outline characters of HP-GL/2 labels.
#pragma once
#include "base/types.hpp"

// The font ROM addresses were set: the stick and arc fonts and the font version data are found.
void InitStickArcFont();
// The label font of a slot (2 standard, any other alternate) takes the slot's style and stroke
// weight.
void lb_update_font_info(U16 slot);

// One label character at the label cursor, by the current font's kind.
void drawChar(U16 code);
void drawStickROMAN8(U16 code);
void drawStickFont(U16 code);
// Glyph coordinates to label offsets (twelfths of a dot for the stroke fonts).
void fontTransform(S32* x, S32* y);
void fontTransformX(S32* x);
// An arc-font character's advance, left and right edge (sixteenths, scaled); false without a
// record.
bool lb_ArcMetrics(U16 code, S32* advance, S32* left, S32* right);

// Character fill and pen width around a label or symbol character.
void initCF();
void processCF();
void restoreCF();
void calcPenWidth();
// The symbol-mode character at the pen, after a vertex of a vector command.
void lb_symbol();

void cpg_LBpathSave();
void cpg_LBpathRestore();
void cpg_SMpathSave();
void cpg_SMpathRestore();
// Stroke segments of stroke characters, twelfths of a device pixel.
void cpg_LBmoveto(S32 x, S32 y);
void cpg_LBlineto(S32 x, S32 y);
void cpg_LBclosepath();
void cpg_LBpenWidth(float width);
// Pen and label end position := (x, y) pixels; CP's move also recomputes the user position.
void cpg_LBmove(float x, float y);
void cpg_CPmove(double x, double y);

struct TY_STROKE_WINDOW {
    float xmin, ymin, xmax, ymax;
    S32 Lxmin, Lymin, Lxmax, Lymax;
    S32 LCxmin, LCymin, LCxmax, LCymax;
};
// Exchanges the current pen width, its 16.16 form and the thin/wide tag with the label's.
void cpg_penWidthRes();
void cpg_SaveWindow();
void cpg_ResWindow();
void cpg_SaveWindow2();
void cpg_ResWindow2();
// An outline point (font units) to a frame pixel position at the label cursor.
void ScalingFontToFL(S32 x, S32 y, float* fx, float* fy);

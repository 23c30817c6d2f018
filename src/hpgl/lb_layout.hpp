// Label layout: LB's text split into lines, each line measured and then drawn character by
// character at the label cursor; control codes, backspace overstrike, tabs, the label paths and
// origins, and the pen after the label.
#pragma once
#include "base/types.hpp"

struct LbLayoutState {
    // The label cursor, sixteenths of a device dot in the plot's frame.
    S32 cpf_strx = 0, cpf_stry = 0;
    U16 drawCharFlag = 0;  // 0 measuring pass, 1 drawing pass
    S32 centerOffset = 0, lastco = 0, lastWidth = 0;
    U16 SMflag = 0;  // a symbol-mode character is drawn

    // Module-private
    S32 startX = 0, startY = 0;
    S32 prev_dx = 0, prev_dy = 0;
    S32 backSpace = 0;
    U16 lastBackspace = 0, tabFlag = 0;
    // The extent of the line being measured.
    S32 total_width = 0, total_height = 0, rightWidth = 0, topHeight = 0;
    S32 firstDeltaX = 0, firstDeltaY = 0, oldFirstDeltaX = 0, oldFirstDeltaY = 0;
    S32 lastDeltaX = 0, lastDeltaY = 0, max_height = 0, maxCharWidth = 0;
    S32 offset_x = 0, offset_y = 0, lo_dx = 0, lo_dy = 0;
    int characters = 0;  // characters measured in the line so far
};
inline constinit LbLayoutState LbLayout;

// The label command after LB saved the state.
void lb_Label();
// Lays out and draws one line of n bytes.
void print_label(const U8* text, int n);
void totalWidthHeight(U16 code, S32 advance, int cls);
void processHeightWidth(S32 a, S32 w, S32 l, S32 r);
void nextChCursor();
void prevChCursor();
void spaceCursor();
void moveHTCursor();
// 1 when the drawing pass consumed the control code.
int processCtrlCode(U16 code);
void vertPathAdjust(S32 c);
void LOcursor(S32 h, S32 w);
// Centres a symbol-mode character on the pen: (cx, cy) its centre from its origin, sixteenths,
// before slant and direction.
void smCursor(S32 cx, S32 cy);
// The measuring pass of the PCL fonts (kinds 1 and 2).
void calcLO(const U8* text, int n);
// Classifies `pi_Ch` for a PCL font: -1 not printed, 1 a space, 2 a glyph (`pi_Ch` is then its
// index from the font's first code).
int printable();

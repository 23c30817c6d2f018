// The HP-GL/2 stroke engine: the open path that pen-down moves extend, each segment clipped to
// the stroke window and drawn as a band of the pen's width with LA's joins and line ends, or as
// a one-pixel line for a zero half width.
#pragma once
#include "base/types.hpp"
#include "hpgl/gx_output.hpp"

// Starts a stroke at the pen, or goes on with the open stroke when the pen stands where it ended.
void gx_StrokePath_init();
// Strokes from the end of the open stroke to db_cur.
void gx_StrokePath_to();
// The pen moves to db_cur; its user position to (db_getx, db_gety).
void gx_MoveCurto();
// Ends the open stroke (its end caps are drawn).
void gx_CloseStrokePath();
// One-level saves around nested figures.
void gx_SaveCurPen(int slot = 0);
void gx_ResCurPen(int slot = 0);

// The stroke state around a nested figure (one level): the open path closed for it, the pen
// down; restoring puts the path back.
// Slot 0 is the one level of nested figures and polygon mode; EP keeps its own (slot 1), so that
// an EP inside polygon mode leaves what PM 0 saved.
void gx_SaveLineData(int slot = 0);
void gx_ResLineData(int slot = 0);

// Clip code of a frame point against the stroke window (0.001-pixel tolerance); of a 16.16 point
// against its 16.16 form and against its form in twelfths of a pixel.
U16 calcClipCode(float x, float y);
U16 calcClipCode2(S32 x, S32 y);
U16 calcClipCode3(S32 x, S32 y);
// Clips the segment whose end codes are db_clip_code1 and 2; 1 with db_rx1 ... db_ry2, or 0.
int clip_lineClipper(float x1, float y1, float x2, float y2);
// A line end at p between band corners a and b: side 2 the start of a band, 1 its end.
void gx_PutEnd(int side, FixPt a, FixPt b, FixPt p, FixPt cap);

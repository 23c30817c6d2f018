// The HP-GL/2 stroke engine: the open path that pen-down moves extend, each segment clipped to
// the stroke window and drawn as a band of the pen's width with LA's joins and line ends, or as
// a one-pixel line for a zero half width.
#pragma once
#include "base/types.hpp"
#include "hpgl/gx_output.hpp"

// The open path: its first point and first segment, the current segment after clipping (16.16
// frame pixels), directions, the pen's offset and cap vector, and the band corners j0 (start +
// offset), j1 (end + offset), j2 (end - offset), j3 (start - offset). Between two segments j1, j2
// still hold the previous band's end corners while j0, j3 hold the new band's start corners.
struct StrokeState {
    S16 headTag;  // 1 no segment yet, 2 after the first, 0 after more
    float oldx, oldy, headx, heady;
    FixPt headfix;
    S16 headjoinTag;  // the first point lies inside the stroke window
    FixPt head2, headWidth, headCap, headDel;
    S32 headTheta;
    U16 headClipCode;
    FixPt p1, p2, fixdel;
    float delx, dely;  // the unclipped segment
    U16 code1, code2;
    S32 curTheta, oldTheta;
    FixPt curDel, oldDel;
    FixPt width, cap;
    FixPt j0, j1, j2, j3;
    FixPt mit;
};

struct GxStrokeState {
    // The one-level save area of gx_SaveLineData.
    struct LineSave {
        U16 closePath;
        U8 penDown;
        S16 actLength;
        StrokeState path;
        S16 penType, penType2, gapPtr;
        S32 patResidue, gapResidue;
    };
    struct PenSave {
        float x, y, ux, uy;
    };

    StrokeState gx_state = {};

    // Module-private
    LineSave gx_saved[2] = {};
    PenSave gx_savedPen[2] = {};
};
inline constinit GxStrokeState GxStroke;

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
// A disc of the pen's width centred on a 16.16 frame point.
void gx_PutRoundEnd(FixPt p);
// Direction, offset and cap vector of the current segment.
void get_StrokePara();
// The join at gx_state.p1 between the previous and the current band.
void gx_Joint();
// The current segment (gx_state.p1 to p2) with a half width of 0: one-pixel dashes, the dots of
// line type 0 at the ends not clipped away, or one solid one-pixel line.
void gx_DrawVec();
// A band of the pen's width from a to b with the current offset.
void gx_DrawDashRec(FixPt a, FixPt b);
// Saturating 16.16 point sum and difference.
FixPt gx_FixAdd(FixPt a, FixPt b);
FixPt gx_FixSub(FixPt a, FixPt b);
// True for a wide pen (joins and line ends apply).
bool gx_Wide();
// The path's first segment has been placed: its end point, width, direction, offset, cap and clip
// code become the head that closing the path joins to, and its direction the previous one.
void gx_KeepHead();
// One free-standing segment between two frame points (the collinear three-point arcs): clipped,
// dashed on its own, with both line ends; the open path is not touched.
void gx_AT_COL_path(double x0, double y0, double x1, double y1);

// The HP-GL/2 stroke engine: the open stroke that pen-down moves extend, and the pen position
// that every move leaves.
#pragma once

// Starts a stroke at the pen, or goes on with the open stroke when the pen stands where it ended.
void gx_StrokePath_init();
// Strokes from the end of the open stroke to db_cur.
void gx_StrokePath_to();
// The pen moves to db_cur; its user position to (db_getx, db_gety).
void gx_MoveCurto();
// Ends the open stroke (its end caps are drawn).
void gx_CloseStrokePath();

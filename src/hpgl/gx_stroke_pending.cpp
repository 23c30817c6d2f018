// Stand-in until the stroke engine is built: moves place the pen, nothing is stroked.
#include "hpgl/db_state.hpp"
#include "hpgl/gx_stroke.hpp"

void gx_StrokePath_init() {}
void gx_StrokePath_to() {}
void gx_CloseStrokePath() {}

void gx_MoveCurto() {
    TY_HPGL_DB& db = HpglDb;
    db.db_cur_penx = db.db_cur[0];
    db.db_cur_peny = db.db_cur[1];
    db.db_cur_penUx = db.db_getx;
    db.db_cur_penUy = db.db_gety;
}

// Stand-in until label glyphs are built; the pen-width and window exchange of character fills
// is already the module's own.
#include <utility>

#include "base/types.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/lb_glyphs.hpp"

// Exchanges the label's pen width with the live one and copies the stroke window to and from two
// holding places. T1 and T2 are separate, so one save and restore pair can run inside the other
// without overwriting its window.
void InitStickArcFont() {}
void lb_update_font_info(U16) {}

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

// An exchange rather than a copy: a second call puts the earlier pen back if neither side was
// written in between. The three values move together so the float width, fixed width and tag keep
// describing one pen.
void cpg_penWidthRes() {
    TY_HPGL_DB& db = HpglDb;
    std::swap(db.db_pen_width, LBpenWidth);
    std::swap(db.db_pen_fixwidth, LBpenfixWidth);
    std::swap(db.db_LA_typeTag, LBtypeTag);
}
void cpg_SaveWindow() { db_win1_T1 = TakeWindow(); }
void cpg_ResWindow() { PutWindow(db_win1_T1); }
void cpg_SaveWindow2() { db_win1_T2 = TakeWindow(); }
void cpg_ResWindow2() { PutWindow(db_win1_T2); }

#include "hpgl/cpg_moves.hpp"

#include "hpgl/cpf_labels.hpp"
#include "hpgl/cpi_parser.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gx_stroke.hpp"
#include "hpgl/map_scaling.hpp"

namespace {

enum class Move { kAbsolute, kRelative, kDown, kUp };

bool PenDown() { return McHpgl8(kMcPenDown) == 1; }

// The shape shared by PA, PR, PD and PU.
void MoveCommand(Move kind) {
    TY_HPGL_DB& db = HpglDb;
    switch (kind) {
        case Move::kAbsolute: McHpgl16(kMcPlotRelative) = 0; break;
        case Move::kRelative: McHpgl16(kMcPlotRelative) = 1; break;
        case Move::kDown:
            if (!db.db_PM_mode) gx_StrokePath_init();
            McHpgl8(kMcPenDown) = 1;
            break;
        case Move::kUp: McHpgl8(kMcPenDown) = 0; break;
    }
    if (db.db_PM_mode) {
        // Vertices of the polygon path arrive with polygon mode; the pairs are read and dropped.
        if (cpi_nextIsTerm()) return;
        do get_param(2);
        while (!cpi_ParserError && db.db_paramNo == 2 && !cpi_nextIsTerm());
        cpf_setCRcursor();
        return;
    }
    if (cpi_nextIsTerm()) return;
    const bool drawn =
        kind == Move::kDown || ((kind == Move::kAbsolute || kind == Move::kRelative) && PenDown());
    if (drawn && kind != Move::kDown) gx_StrokePath_init();
    for (;;) {
        if (cpi_nextIsTerm()) {
            cpf_setCRcursor();
            return;
        }
        get_param(2);
        if (cpi_ParserError || db.db_paramNo != 2) {
            cpi_ScanLastExec = 1;
            return;
        }
        db.db_getx = db.db_scan_param[0];
        db.db_gety = db.db_scan_param[1];
        const bool relative = kind == Move::kRelative ||
                              ((kind == Move::kDown || kind == Move::kUp) && McHpgl16(kMcPlotRelative) == 1);
        if (relative) map_RelAbs();
        db.db_cur[0] = map_uxtolx(db.db_getx);
        db.db_cur[1] = map_uytoly(db.db_gety);
        if (drawn) gx_StrokePath_to();
        gx_MoveCurto();
    }
}

}  // namespace

void cpg_PA_cmd() { MoveCommand(Move::kAbsolute); }
void cpg_PR_cmd() { MoveCommand(Move::kRelative); }
void cpg_PD_cmd() { MoveCommand(Move::kDown); }
void cpg_PU_cmd() { MoveCommand(Move::kUp); }

// Stand-in until encoded polylines are decoded: the command is read up to its ";".
void cpg_PE_cmd() {
    while (cpi_getc() != ';') {
    }
}

void cpg_printHandler() { gx_CloseStrokePath(); }

void cpg_closePath() { gx_CloseStrokePath(); }

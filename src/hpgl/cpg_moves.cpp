/*
 * Carries out pen moves, read either as plain parameter pairs or as the packed digits of PE. In
 * both cases a pair lands in db_getx and db_gety, is made absolute by map_RelAbs when needed, is
 * mapped into db_cur and is then stroked or moved to. In polygon mode PE stores its points as
 * vertices, while the plain moves hand over to PM_moveVT. The pen state and the relative flag sit
 * in the shared McHpgl8 and McHpgl16 slots and so outlast a command, except that PE puts the
 * relative flag back. The last two functions end the open stroke.
 */
#include "hpgl/cpg_moves.hpp"

#include "base/types.hpp"
#include "hpgl/cpf_labels.hpp"
#include "hpgl/lb_glyphs.hpp"
#include "hpgl/cpi_params.hpp"
#include "hpgl/cpi_pens.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gpm_path.hpp"
#include "hpgl/gx_stroke.hpp"
#include "hpgl/map_scaling.hpp"
#include "hpgl/rj_round.hpp"
#include "hpgl/sl_output.hpp"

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
            // PD opens the stroke at once, even without coordinates, which is why the later start
            // before the loop leaves out kDown.
            if (!db.db_PM_mode) gx_StrokePath_init();
            McHpgl8(kMcPenDown) = 1;
            break;
        case Move::kUp: McHpgl8(kMcPenDown) = 0; break;
    }
    if (db.db_PM_mode) {
        // The flag or pen state set above stays in force even when no coordinates follow.
        if (cpi_nextIsTerm()) return;
        PM_moveVT(McHpgl16(kMcPlotRelative) == 1);
        cpf_setCRcursor();
        return;
    }
    if (cpi_nextIsTerm()) return;
    // PU never draws; PA and PR draw only while an earlier command has left the pen down.
    const bool drawn =
        kind == Move::kDown || ((kind == Move::kAbsolute || kind == Move::kRelative) && PenDown());
    if (drawn && kind != Move::kDown) gx_StrokePath_init();
    for (;;) {
        if (cpi_nextIsTerm()) {
            cpf_setCRcursor();
            return;
        }
        get_param(2);
        // A lone coordinate at the end, as in PA10,20,30, stops here with the move to 10,20
        // already carried out.
        if (CpiParams.cpi_ParserError || db.db_paramNo != 2) {
            CpiParams.cpi_ScanLastExec = 1;
            return;
        }
        db.db_getx = db.db_scan_param[0];
        db.db_gety = db.db_scan_param[1];
        // PD and PU have no mode of their own and follow the one the last PA or PR left.
        const bool relative = kind == Move::kRelative ||
                              ((kind == Move::kDown || kind == Move::kUp) && McHpgl16(kMcPlotRelative) == 1);
        // Works in place on db_getx and db_gety, so it must come after they are set and before
        // they are mapped.
        if (relative) map_RelAbs();
        db.db_cur[0] = map_uxtolx(db.db_getx);
        db.db_cur[1] = map_uytoly(db.db_gety);
        if (drawn) gx_StrokePath_to();
        gx_MoveCurto();
        lb_symbol();
    }
}

}  // namespace

void cpg_PA_cmd() { MoveCommand(Move::kAbsolute); }
void cpg_PR_cmd() { MoveCommand(Move::kRelative); }
void cpg_PD_cmd() { MoveCommand(Move::kDown); }
void cpg_PU_cmd() { MoveCommand(Move::kUp); }

// ---- PE: polyline encoded ---------------------------------------------------------------------

namespace {

// The decoder of one PE command.
struct PeDecoder {
    bool base64 = true;  // else base 32 (seven-bit digits)
    int bits = 6;
    bool penDown = true;  // the next pair is drawn
    int bitNum = 0;       // fraction bits
    bool bitTag = false;  // the bit count was negative: multiply
    bool overflow = false;
};

// Passes over control characters, spaces, 127 to 160 and 255, so a line break may stand even
// inside an encoded number.
U16 pe_getc() {
    for (;;) {
        const U16 c = cpi_getc();
        if (c <= 32 || (c >= 127 && c <= 160) || c == 255) continue;
        return c;
    }
}

// Covers the digits of both bases. The flags end at '>' (62, or 190 with the top bit set), just
// below the two ranges, so no character can be both flag and digit.
bool IsCoordinateDigit(U16 c) { return (c >= 63 && c <= 126) || (c >= 191 && c <= 254); }

// The value of a terminating digit of the current base, or -1.
int TerminatingValue(const PeDecoder& d, U16 c) {
    if (d.base64) return c >= 191 && c <= 254 ? c - 191 : -1;
    return c >= 95 && c <= 126 ? c - 95 : -1;
}

// Decodes one number starting with c into *out; false on a reader error or an overflow.
bool DecodeNumber(PeDecoder& d, U16 c, float* out) {
    CpiParams.cpi_ParserError = 0;
    U32 acc = 0;  // unsigned: a sixth base-64 digit of 2 reaches bit 31
    // Five base-64 digits fill 30 bits, as do six base-32 digits; one more is accepted only if it
    // ends the number and is at most 2.
    const int maxDigits = d.base64 ? 5 : 6;
    for (int k = 0;; ++k) {
        int value;
        bool last;
        if (d.base64 && c >= 63 && c <= 126) {
            value = c - 63, last = false;
        } else if (d.base64 && c >= 191 && c <= 254) {
            value = c - 191, last = true;
        } else if (!d.base64 && c >= 63 && c <= 94) {
            value = c - 63, last = false;
        } else if (!d.base64 && c >= 95 && c <= 126) {
            value = c - 95, last = true;
        } else {
            CpiParams.cpi_ParserError = 1;
            return false;
        }
        const bool fits = k < maxDigits || (k == maxDigits && last && value <= 2);
        // After an overflow the digits are still read up to the terminating one but no longer
        // added, so no shift goes beyond 30.
        if (!fits) d.overflow = true;
        // The lowest digit comes first: in base 64 the codes 85 and 193 are 22 and 2, so acc
        // becomes 22 + 2 * 64 = 150.
        if (!d.overflow) acc += U32(value) << (k * d.bits);
        if (last) break;
        c = pe_getc();
    }
    if (d.overflow) return false;
    // The lowest bit is the sign and the rest the magnitude: 150 gives 75, 151 gives -75.
    float v = float(acc >> 1);
    if (d.bitNum) {
        const float scale = float(U32(1) << d.bitNum);
        v = d.bitTag ? v * scale : v / scale;
    }
    *out = acc & 1 ? -v : v;
    return true;
}

// Leaves the pair in db_scan_param, where ApplyPair picks it up; the second number is read only if
// the first decoded.
bool get_PE_num(PeDecoder& d, U16 first) {
    float* param = HpglDb.db_scan_param;
    return DecodeNumber(d, first, &param[0]) && DecodeNumber(d, pe_getc(), &param[1]);
}

// One decoded pair: drawn, moved to, or (in polygon mode) dropped until the vertex path lands.
void ApplyPair(PeDecoder& d) {
    TY_HPGL_DB& db = HpglDb;
    db.db_getx = db.db_scan_param[0];
    db.db_gety = db.db_scan_param[1];
    if (McHpgl16(kMcPlotRelative) == 1) map_RelAbs();
    db.db_cur[0] = map_uxtolx(db.db_getx);
    db.db_cur[1] = map_uytoly(db.db_gety);
    if (d.penDown) {
        McHpgl8(kMcPenDown) = 1;
        if (!db.db_PM_mode) {
            gx_StrokePath_init();
            gx_StrokePath_to();
        }
    } else {
        // A '<' lifts the pen for one pair only, so the next pair draws again.
        d.penDown = true;
    }
    gx_MoveCurto();
    if (db.db_PM_mode)
        PutVertexPoint(db.db_cur[0], db.db_cur[1]);
    else
        lb_symbol();
    cpf_setCRcursor();
    // A '=' makes just one pair absolute; after it the command is relative again.
    if (McHpgl16(kMcPlotRelative) == 0) McHpgl16(kMcPlotRelative) = 1;
}

void SelectPen(S16 pen) {
    TY_HPGL_DB& db = HpglDb;
    cpi_SelectPen(pen);
    rj_SetPattern();
    // Fill types 0 and 1 follow the selected pen, so they are renewed after cpi_SelectPen; other
    // types stay.
    if (db.db_FT_type == 0 || db.db_FT_type == 1) db.db_FT_type = McHpgl16(kMcPenSelected);
    reinit_LT_data(CpiPens.cpi_Line.db_LT_type, CpiPens.cpi_Line.db_LT_typeTag);
    db.db_LT_closePath = 0;
}

void SkipToSemicolon() {
    while (pe_getc() != ';') {
    }
}

}  // namespace

void cpg_PE_cmd() {
    TY_HPGL_DB& db = HpglDb;
    const U16 savedMode = McHpgl16(kMcPlotRelative);
    CpiParams.cpi_ScanLastExec = 0;
    McHpgl16(kMcPlotRelative) = 1;
    PeDecoder d;
    for (;;) {
        const U16 c = pe_getc();
        if (IsCoordinateDigit(c)) {
            if (!get_PE_num(d, c)) {
                if (CpiParams.cpi_ParserError) CpiParams.cpi_ScanLastExec = 1;
                SkipToSemicolon();
                break;
            }
            ApplyPair(d);
            continue;
        }
        if (c == ';') break;
        const U16 flag = c >= 128 ? U16(c - 128) : c;
        if (flag == ':') {
            const int v = TerminatingValue(d, pe_getc());
            // The low bit is the sign, hence the halving: 6 selects pen 3. In polygon mode the
            // digit is still read, to keep the stream in step, but the pen stays.
            if (v >= 0 && !db.db_PM_mode) SelectPen(S16(v / 2));
        } else if (flag == '<') {
            McHpgl8(kMcPenDown) = 0;
            d.penDown = false;
        } else if (flag == '>') {
            const int v = TerminatingValue(d, pe_getc());
            // A digit of 14 means 7 fraction bits, a division by 128; 15 means a multiplication by
            // 128. Counts above 26 leave the old setting.
            if (v >= 0 && v / 2 <= 26) d.bitNum = v / 2, d.bitTag = (v & 1) != 0;
        } else if (flag == '=') {
            McHpgl16(kMcPlotRelative) = 0;
        } else if (flag == '7') {
            // Holds to the end of this command; the next PE starts with a new decoder in base 64.
            d.base64 = false;
            d.bits = 5;
        } else {
            SkipToSemicolon();
            break;
        }
    }
    cpf_setCRcursor();
    McHpgl16(kMcPlotRelative) = savedMode;
}

void cpg_printHandler() {
    if (HpglDb.db_PM_mode) {
        // The line data and the pen are put back before the stroke is closed below, so the close
        // works on the restored state.
        gpm_Bufclear();
        gx_ResLineData();
        gx_ResCurPen();
    }
    gx_CloseStrokePath();
}

void cpg_closePath() {
    gx_CloseStrokePath();
    CloseCurQpSLT();
}

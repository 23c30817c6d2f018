/*
 * Turns the selected pen's width into the half width in pixels that strokes use, and keeps the
 * line attributes and dash pattern that go with it. Commands write widths into the pen table,
 * cpi_PW_recalc scales the entries in use into db_pen0_width and db_pen1_width, and cpi_PW_refresh
 * then picks one, rounds it and updates what depends on it, so the three steps must run in that
 * order. SP, PW, WU and LA end the open stroke before the width or attributes in force change and
 * restart the dash phase last. The state is shared through CpiPens, HpglDb and the pen flag in
 * McVar.
 */
#include "hpgl/cpi_pens.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "base/arena.hpp"
#include "base/hooks.hpp"
#include "base/mcvar.hpp"
#include "base/mm_memory.hpp"
#include "base/types.hpp"
#include "graphics/color_commands.hpp"
#include "hpgl/cpg_context.hpp"
#include "hpgl/cpi_params.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gx_dash.hpp"
#include "hpgl/gx_stroke.hpp"
#include "hpgl/lib_fixed.hpp"
#include "hpgl/map_scaling.hpp"

namespace {

// Indexes 0 and 1 both mean two pens; from 1 up the count is 2 to the power of the index.
constexpr S16 cpi_NPpenNum[9] = {2, 2, 4, 8, 16, 32, 64, 128, 256};
// Each further chunk doubles the pens covered: 16, 32, 64, 128, 256. The first two entries of
// chunk 0 stay unused, because pens 0 and 1 have fields of their own.
constexpr S16 cpi_NParraySize[kPenChunks] = {16, 16, 32, 64, 128};
constexpr S16 kChunkBase[kPenChunks] = {0, 16, 32, 64, 128};
// Chunks needed per index: 4, 8 and 16 pens all fit chunk 0, while 256 pens need all five.
constexpr S16 kChunksOfIndex[9] = {0, 0, 1, 1, 1, 2, 3, 4, 5};

constexpr float kHalfWidthPerMm = 11.811023712158203f;  // 600 / 25.4 / 2
constexpr double kNarrowLimit = 4.133858267716534;      // half width of a 0.35-mm pen
// Half widths below this become 0 in calc_PW, which cpi_PW_refresh turns into a thin line.
constexpr double kZeroLimit = 0.744094500156838;
constexpr float kMaxHalfWidth = 16383.0f;
constexpr double kContextZeroLimit = 0.7440944882;
constexpr double kContextNarrowLimit = 4.1338582677;

// The fixed line types: dash and gap lengths as 16.16 fractions of the pattern.
constexpr S16 db_LT_patternA_length[9] = {0, 2, 2, 2, 4, 4, 6, 6, 8};
// The used entries of each row from 1 up add up to exactly 0x10000, so one repeat fills the
// pattern length. Row 4, for example, is 0xCCCD + 0x199A + 0 + 0x1999. A zero dash is a dot.
constexpr S32 db_LT_patternA_array[9][8] = {
    {},
    {0, 0x10000},
    {0x8000, 0x8000},
    {0xB333, 0x4CCD},
    {0xCCCD, 0x199A, 0, 0x1999},
    {0xB333, 0x199A, 0x199A, 0x1999},
    {0x8000, 0x199A, 0x1999, 0x1999, 0x199A, 0x199A},
    {0xB333, 0x199A, 0, 0x1999, 0, 0x199A},
    {0x8000, 0x199A, 0, 0x1999, 0x1999, 0x199A, 0, 0x199A},
};

TY_HPGL_DB& Db() { return HpglDb; }
TY_LINE_STATE& Line() { return CpiPens.cpi_Line; }

// Rounds up to whole 64-byte units: 16 floats take 1 unit, 128 floats take 8.
U32 ChunkUnits(int k) { return (U32(cpi_NParraySize[k]) * 4 + 63) / 64; }
// The table stores arena addresses, not pointers, so each use converts again. Callers test the
// address for zero first.
float* Chunk(int k) { return ar_Ptr<float>(CpiPens.cpi_NPPWptr[k], ChunkUnits(k) * 64); }

// Finds where a pen's width is stored. Pen 40, for example, is entry 8 of chunk 2, whose base is
// 32. The result is null for a negative pen, a pen above 255 or a chunk that is not held; the pen
// count itself is not checked here.
float* PenSlot(S16 pen) {
    if (pen < 0) return nullptr;
    if (pen < 2) return pen == 0 ? &CpiPens.cpi_SP0width : &CpiPens.cpi_SP1width;
    const int k = pen < 16 ? 0 : pen < 32 ? 1 : pen < 64 ? 2 : pen < 128 ? 3 : 4;
    if (pen - kChunkBase[k] >= cpi_NParraySize[k] || !CpiPens.cpi_NPPWptr[k]) return nullptr;
    return Chunk(k) + (pen - kChunkBase[k]);
}

// A pen without a slot reads as width 0, which ends up as the thinnest line.
float PenWidth(S16 pen) {
    const float* slot = PenSlot(pen);
    return slot ? *slot : 0.0f;
}

bool PenSelected() { return McHpgl16(kMcPenSelected) == 1; }

// Sets the pen count to index i; false (nothing changed) when a chunk cannot be had.
bool SetPenIndex(S16 i) {
    const S16 old = CpiPens.cpi_NPindex;
    const int need = kChunksOfIndex[i];
    // Only missing chunks are requested, so widths already stored survive a change of count.
    for (int k = 0; k < need; ++k) {
        if (CpiPens.cpi_NPPWptr[k]) continue;
        void* chunk = mm_ReqBlk(ChunkUnits(k));
        if (!chunk) {
            // Chunks below kChunksOfIndex[old] belong to the count still in force and must stay.
            for (int j = kChunksOfIndex[old]; j < need; ++j) {  // give back what this call took
                if (!CpiPens.cpi_NPPWptr[j]) continue;
                mm_RlsBlk(Chunk(j), CpiPens.cpi_NPPWsize[j]);
                CpiPens.cpi_NPPWptr[j] = 0, CpiPens.cpi_NPPWsize[j] = 0;
            }
            return false;
        }
        // With 4 pens only entries 2 and 3 get a default below; the rest of the chunk stays zero.
        std::memset(chunk, 0, ChunkUnits(k) * 64);
        CpiPens.cpi_NPPWptr[k] = ar_Addr(chunk);
        CpiPens.cpi_NPPWsize[k] = ChunkUnits(k);
    }
    // Zeroing the address as well makes PenSlot return null for the pens that are gone.
    for (int k = need; k < kPenChunks; ++k) {
        if (!CpiPens.cpi_NPPWptr[k]) continue;
        mm_RlsBlk(Chunk(k), CpiPens.cpi_NPPWsize[k]);
        CpiPens.cpi_NPPWptr[k] = 0, CpiPens.cpi_NPPWsize[k] = 0;
    }
    // Only added pens get the default: going from 4 to 16 sets pens 4 to 15 and leaves 2 and 3
    // alone. The chunks are in place by now, so cpi_setPW reaches them although the index is still
    // the old one.
    if (i > old)
        for (S16 p = cpi_NPpenNum[old]; p < cpi_NPpenNum[i]; ++p) cpi_setPW(p, cpi_getPWdef());
    // The index comes first because cpi_SP_remap reads the new count; the width can follow only
    // once the selected pen is valid.
    CpiPens.cpi_NPindex = i;
    cpi_SP_remap();
    cpi_PW_recalc();
    cpi_PW_refresh();
    return true;
}

// The limit times the full pen width, plus its square. With limit 5 and half width 4 the length is
// 40 and the square 1600. It has to run again whenever the limit or db_pen_width changes.
void SetMiterLength() {
    TY_LINE_STATE& l = Line();
    l.db_miterLen = 2.0f * l.db_miterLim * Db().db_pen_width;
    l.db_miterfixLen = lib_ToS32(double(l.db_miterLen) * 65536.0);
    l.db_miterDLen = l.db_miterLen * l.db_miterLen;
}

// The limit is held at 1 or more, since asin is defined only up to 1. The angle is the one whose
// sine is 1 / limit: 90 degrees at limit 1, about 11.5 at limit 5.
void SetMiterLimit(float limit) {
    TY_LINE_STATE& l = Line();
    l.db_miterLim = std::max(limit, 1.0f);
    l.db_miterfixLim = lib_ToS32(double(l.db_miterLim) * 65536.0);
    SetMiterLength();
    l.db_miterTheta = float(std::asin(1.0 / l.db_miterLim) * 180.0 / 3.141592654);
    l.db_miterfixTheta = lib_ToS32(double(l.db_miterTheta) * 65536.0);
}

// Narrow or wide from the current half width, by the limit cpi_PW_refresh applies (the default
// line attributes come without a new width).
void DecideNarrow() {
    TY_HPGL_DB& db = Db();
    const float w = db.db_pen_width;
    if (double(w) <= kNarrowLimit) {
        db.db_LA_typeTag = 1;
        return;
    }
    db.db_LA_typeTag = 0;
}

// The dash phase starts again (dashed lines arrive with the dash engine).
void RestartDash() { gx_reset_LT_data(); }

// Common tail of SP, PW, WU and LA. A user pattern still marked for rebuilding is built before the
// phase restarts, so the dash engine starts on the finished pattern. The open stroke path must
// already be closed by the caller.
void EndStrokeAndRestart() {
    reinit_LT_data(Line().db_LT_type, Line().db_LT_typeTag);
    Db().db_LT_closePath = 0;
    RestartDash();
}

// Reads up to `most` parameters of a pen or line command. False when the command does nothing: a
// bad parameter list (the command counts as cut short) or polygon mode.
bool ReadParameters(int most) {
    get_param(most);
    if (CpiParams.cpi_ParserError) {
        CpiParams.cpi_ScanLastExec = 1;
        return false;
    }
    // Tested last, so a bad parameter list is reported as cut short even in polygon mode.
    return !Db().db_PM_mode;
}

// Writes one of two forms, by db_LT_typeTag. With 1 the fractions become absolute lengths in
// db_LT_Act_array; with 0 they stay fractions in db_LT_Act_array2, rearranged so that the pattern
// starts and ends with equal halves.
void BuildPattern(const S32* entries, int n) {
    TY_LINE_STATE& l = Line();
    if (l.db_LT_typeTag == 1) {
        l.db_LT_Act_length = S16(n);
        // With a pattern length of 100 pixels, the fraction 0x8000 becomes 50 pixels in 16.16.
        for (int k = 0; k < n; ++k) l.db_LT_Act_array[k] = lib_FixMul(entries[k], l.db_LT_length_PF);
        return;
    }
    if (n == 0) {
        l.db_LT_Act_length = 0;
        return;
    }
    // An even pattern has its first entry split over both ends, so {0x8000, 0x8000} becomes
    // {0x4000, 0x8000, 0x4000}. This needs one entry more; UL stores at most 20, so 21 fit the
    // array of 22.
    if (n % 2 == 0) {
        l.db_LT_Act_length = S16(n + 1);
        l.db_LT_Act_array2[0] = lib_FixMul(entries[0], 0x8000);
        for (int k = 1; k < n; ++k) l.db_LT_Act_array2[k] = entries[k];
        l.db_LT_Act_array2[n] = l.db_LT_Act_array2[0];
    } else {
        l.db_LT_Act_length = S16(n);
        // In an odd pattern the first and last entries meet when it repeats, so their sum is
        // shared equally: {0x4000, 0x4000, 0x8000} becomes {0x6000, 0x4000, 0x6000}. The total is
        // unchanged.
        const S32 half = lib_FixMul(entries[0] + entries[n - 1], 0x8000);
        l.db_LT_Act_array2[0] = half;
        for (int k = 1; k < n - 1; ++k) l.db_LT_Act_array2[k] = entries[k];
        l.db_LT_Act_array2[n - 1] = half;
    }
}

// The active pattern of the current type from its user or fixed pattern.
void BuildActive() {
    TY_LINE_STATE& l = Line();
    const S16 t = l.db_LT_type;
    if (t < 1 || t > 8) return;
    // A user pattern takes precedence; length 0 means the type has none.
    if (l.db_LT_patternB_length[t] != 0)
        BuildPattern(l.db_LT_patternB_array[t], l.db_LT_patternB_length[t]);
    else
        BuildPattern(db_LT_patternA_array[t], db_LT_patternA_length[t]);
}

}  // namespace

S16 cpi_PenCount() { return cpi_NPpenNum[CpiPens.cpi_NPindex]; }

// 0.35 millimetres, or 0.1 percent of the P1-P2 diagonal, by the width unit.
float cpi_getPWdef() { return Db().db_WU_type == 0 ? 0.35f : 0.1f; }

// A pen without a slot is ignored. The width in force changes only after cpi_PW_recalc and
// cpi_PW_refresh.
void cpi_setPW(S16 pen, float width) {
    if (float* slot = PenSlot(pen)) *slot = width;
}

float cpi_getPW() { return CpiPens.cpi_SPnumber < cpi_PenCount() ? PenWidth(CpiPens.cpi_SPnumber) : 0.0f; }

// The stroke is closed first, while the old pen is still in force. The flag must be set before the
// last two calls, as both choose the width by it.
void cpi_SelectPen(S16 pen) {
    TY_HPGL_DB& db = Db();
    gx_CloseStrokePath();
    CpiPens.cpi_SPnumber = pen;
    cpi_SP_remap();
    McHpgl16(kMcPenSelected) = pen != 0 ? 1 : 0;
    cpi_PW_recalc();
    cpi_PW_refresh();
    if (db.db_SV_patType == 0) db.db_SV_type = McHpgl16(kMcPenSelected);  // a screen stays
}

// Pens 2 to 15 then read as width 0; pens 0 and 1 are stored elsewhere and keep theirs.
void cpi_ClearFirstChunk() {
    if (CpiPens.cpi_NPPWptr[0]) std::memset(Chunk(0), 0, ChunkUnits(0) * 64);
}

void cpi_NPdef() {
    S16 i = 1;
    if (McVar.colorMode == 1) {  // the active palette's count, at least 8, a power of two
        // No active palette counts as 0 and gives 8 pens; 20 entries give 32 pens; 256 is the
        // most.
        const U32 n = ColorCommands.pActivePalData ? ColorCommands.pActivePalData->count : 0;
        i = 3;
        while (i < 8 && U32(cpi_NPpenNum[i]) < n) ++i;
    }
    SetPenIndex(i);
}

void cpg_PW_def() {
    cpi_setPW(0, cpi_getPWdef());
    cpi_setPW(1, cpi_getPWdef());
    cpi_PW_recalc();
    cpi_PW_refresh();
}

// Folds a number beyond the table onto pens 1 to n - 1, never onto pen 0. With 8 pens, 8 becomes
// 1, 9 becomes 2 and 14 becomes 7. The count is at least 2, so the divisor is never 0.
void cpi_SP_remap() {
    const S16 n = cpi_PenCount();
    if (CpiPens.cpi_SPnumber < n) return;
    S16 p = S16(CpiPens.cpi_SPnumber % (n - 1));
    CpiPens.cpi_SPnumber = p == 0 ? S16(n - 1) : p;
}

// Gives the half width in pixels. In millimetres, 0.35 at ratio 1 gives about 4.13; otherwise the
// width is a percentage of the P1-P2 diagonal, so 0.1 of 6000 pixels gives 3. The upper cap keeps
// the value within 16.16 range.
float calc_PW(float w) {
    const TY_HPGL_DB& db = Db();
    float half;
    if (db.db_WU_type == 0) {
        half = float(double(w) * double(kHalfWidthPerMm) * double(db.db_widthRatio));
    } else {
        half = w * db.db_p1p2_Len / 200.0f;
        if (db.db_IP_type != 0 && db.db_IP_type != 4 && db.db_PFtoPlot_mode) half *= db.db_widthRatio;
    }
    if (double(half) < kZeroLimit) return 0.0f;
    return std::min(half, kMaxHalfWidth);
}

void cpi_PW_recalc() {
    TY_HPGL_DB& db = Db();
    // With a pen selected both widths are renewed, pen 0's from its own slot. Without one only
    // db_pen0_width is, and db_pen1_width keeps its last value.
    if (PenSelected()) {
        db.db_pen1_width = calc_PW(cpi_getPW());
        db.db_pen0_width = calc_PW(PenWidth(0));
    } else {
        db.db_pen0_width = calc_PW(cpi_getPW());
    }
}

void cpi_PW_refresh() {
    TY_HPGL_DB& db = Db();
    const float w = PenSelected() ? db.db_pen1_width : db.db_pen0_width;
    db.db_pen_width = w;
    // Zero means the thinnest line: the half width is set to 1 pixel and line attributes are off.
    if (w == 0.0f) {
        db.db_pen_width = 1.0f;
        db.db_pen_fixwidth = 0x10000;
        db.db_LA_typeTag = 1;
    } else {
        db.db_pen_fixwidth = lib_ToS32(double(w) * 65536.0);
        if (double(w) <= kNarrowLimit) {
            db.db_LA_typeTag = 1;
        } else {
            db.db_LA_typeTag = 0;
            // Wide pens round to the nearest half pixel, 5.3 to 5.5 and 5.2 to 5.0. The float is
            // then derived from the fixed value, so both agree.
            db.db_pen_fixwidth = S32((U32(db.db_pen_fixwidth) + 0x4000) & ~U32(0x7FFF));
            db.db_pen_width = float(db.db_pen_fixwidth) / 65536.0f;
        }
    }
    // The widened clip window and the miter lengths depend on the pen width, so they follow its
    // final value.
    set_window1();
    SetMiterLength();
}

void cpi_TakePenWidth(bool zeroRule) {
    TY_HPGL_DB& db = Db();
    const float w = PenSelected() ? db.db_pen1_width : db.db_pen0_width;
    db.db_pen_width = w;
    // Here a tiny width becomes 0, where cpi_PW_refresh would use 1.0.
    if (zeroRule && double(w) < kContextZeroLimit) {
        db.db_pen_width = 0.0f;
        db.db_pen_fixwidth = 0;
        db.db_LA_typeTag = 1;
    } else {
        db.db_pen_fixwidth = lib_ToS32(double(w) * 65536.0);
        if (double(w) > kContextNarrowLimit) {
            db.db_LA_typeTag = 0;
            db.db_pen_fixwidth = S32((U32(db.db_pen_fixwidth) + 0x4000) & ~U32(0x7FFF));
            db.db_pen_width = float(db.db_pen_fixwidth) / 65536.0f;
        } else {
            db.db_LA_typeTag = 1;
        }
    }
    set_window1();
}

// ---- Line attributes and line types --------------------------------------------------------------

void set_default_LA() {
    TY_LINE_STATE& l = Line();
    l.db_endType = 1;
    l.db_joinType = 1;
    // Stores directly what SetMiterLimit would derive from 5; the limit has to be set before
    // SetMiterLength reads it.
    l.db_miterLim = 5.0f;
    l.db_miterfixLim = 0x50000;
    SetMiterLength();
    std::memcpy(&l.db_miterTheta, "\x62\x97\x38\x41", 4);  // 11.537 degrees
    l.db_miterfixTheta = 0xB8976;
    DecideNarrow();
}

void calc_LT_length() {
    const TY_HPGL_DB& db = Db();
    TY_LINE_STATE& l = Line();
    double length;
    // The length is in millimetres, or else a percentage of the isotropic scaling length or of the
    // P1-P2 diagonal. At ratio 1, 10 mm gives about 236 pixels; 4 percent of a 5000-pixel diagonal
    // gives 200.
    if (db.db_LT_lenMode != 0)
        length = double(db.db_LT_patLength) * 23.622047244094485 * double(db.db_widthRatio);
    else if (db.db_SC_type == 1)
        length = std::fabs(db.db_SC_length) * db.db_LT_patLength / 100.0f;
    else
        length = db.db_LT_patLength * (db.db_IP_type == 0 ? db.db_p1p2_DefLen : db.db_p1p2_Len) / 100.0f;
    l.db_LT_FltLen_PF = float(length);
    // Clamped so that the 16.16 value fits 32 bits; the float above keeps the full length.
    l.db_LT_length_PF = lib_ToS32(std::clamp(length, -32768.0, 32767.0) * 65536.0);
}

// Choosing a type drops the position saved for LT 99, so a later 99 has nothing to resume.
void set_LT_type_routine() {
    Line().db_LT_restore_flag = 0;
    Db().db_LT_closePath = 0;
    BuildActive();
}

// Builds only when a rebuild is pending and the type has a user pattern; otherwise the flag stays
// as it is. BuildActive works from db_LT_type, so the argument has to be the current type.
void reinit_LT_data(S16 type, S16 fixed) {
    (void)fixed;
    if (!Db().db_LT_reinit || type < 1 || type > 8 || Line().db_LT_patternB_length[type] == 0) return;
    BuildActive();
    Db().db_LT_reinit = 0;
}

void set_LT_default_routine() {
    TY_HPGL_DB& db = Db();
    // The first LT without parameters saves the pen position and dash residue for LT 99. A second
    // one in a row finds no type active and discards them.
    if (db.db_LT_noType == 1) {
        Line().db_LT_restore_flag = 0;
        db.db_LT_closePath = 0;
    } else {
        Line().db_LT_restore_flag = 1;
        Line().db_LT_cursor_x = db.db_cur_penx;
        Line().db_LT_cursor_y = db.db_cur_peny;
        if (Line().db_LT_typeTag == 1) gx_save_LT_residue();
    }
    db.db_LT_noType = 1;
}

void set_LT_99_routine() {
    TY_HPGL_DB& db = Db();
    TY_LINE_STATE& l = Line();
    if (db.db_LT_noType != 1 || l.db_LT_restore_flag != 1) return;
    db.db_LT_noType = 0;
    // The saved dash residue is used only if the pen is exactly where it was; after a move the
    // type returns with a fresh phase.
    if (db.db_cur_penx == l.db_LT_cursor_x && db.db_cur_peny == l.db_LT_cursor_y) {
        if (l.db_LT_typeTag == 1)
            gx_restore_LT_residue();
        else
            RestartDash();
        if (!db.db_closePath) db.db_LT_closePath = 1;
    } else {
        RestartDash();
    }
    l.db_LT_restore_flag = 0;
}

void set_default_UL() {
    TY_LINE_STATE& l = Line();
    // Clearing the lengths is enough to disable the patterns, since entries are read only up to
    // them.
    std::fill(std::begin(l.db_LT_patternB_length), std::end(l.db_LT_patternB_length), U16(0));
    if (Db().db_LT_noType == 0 && l.db_LT_type != 0) BuildActive();
}

void set_default_LT() {
    TY_HPGL_DB& db = Db();
    TY_LINE_STATE& l = Line();
    const float dx = float(double(db.db_pdlx) * kPixelsPerPlu),
                dy = float(double(db.db_pdly) * kPixelsPerPlu);
    // Four percent of the P1-P2 diagonal: 3000 by 4000 pixels gives 5000, so 200 pixels.
    l.db_LT_FltLen_PF = 0.04f * float(std::sqrt(double(dx * dx + dy * dy)));
    l.db_LT_length_PF = lib_ToS32(std::clamp(double(l.db_LT_FltLen_PF), -32768.0, 32767.0) * 65536.0);
    set_LT_default_routine();
    std::fill(std::begin(l.db_LT_patternB_length), std::end(l.db_LT_patternB_length), U16(0));
}

// ---- Commands ---------------------------------------------------------------------------------

void cpi_NP_cmd() {
    if (Db().db_PM_mode) return;
    if (cpi_nextIsTerm()) {
        cpi_NPdef();
        return;
    }
    const S32 n = cpi_geti();
    if (CpiParams.cpi_ParserError) return;
    if (n <= 2) {
        SetPenIndex(1);
        return;
    }
    // Rounds up to the next power of two: 5 gives 8 pens, and anything above 256 gives 256.
    S16 i = 2;
    while (i < 8 && cpi_NPpenNum[i] < n) ++i;
    SetPenIndex(i);
}

void cpg_SP_cmd() {
    TY_HPGL_DB& db = Db();
    if (!ReadParameters(1)) return;
    // SP without a parameter selects pen 0. A negative number is ignored before the stroke is
    // touched.
    const float v = db.db_paramNo ? integer_check(db.db_scan_param[0]) : 0.0f;
    if (v < 0.0f) return;
    cpi_SelectPen(lib_ToS16(std::min(v, 32767.0f)));
    EndStrokeAndRestart();
}

void cpg_PW_cmd() {
    TY_HPGL_DB& db = Db();
    if (!ReadParameters(2)) return;
    const S16 count = cpi_PenCount();
    if (db.db_paramNo == 0) {
        for (S16 p = 0; p < count; ++p) cpi_setPW(p, cpi_getPWdef());
    } else {
        const float width = clamp_real_check(db.db_scan_param[0]);
        // With a second parameter only that pen changes, otherwise every pen in the table does.
        // Rejected values return before anything is stored.
        if (db.db_paramNo == 2) {
            const S32 pen = lib_ToS32(db.db_scan_param[1]);
            if (pen < 0 || pen >= count) {
                CpiParams.cpi_ScanLastExec = 1;
                return;
            }
            if (width < 0.0f) return;
            cpi_setPW(S16(pen), width);
        } else {
            if (width < 0.0f) return;
            for (S16 p = 0; p < count; ++p) cpi_setPW(p, width);
        }
    }
    cpi_PW_recalc();
    // The open stroke ends before cpi_PW_refresh replaces the width it was using.
    gx_CloseStrokePath();
    cpi_PW_refresh();
    EndStrokeAndRestart();
}

void cpg_WU_cmd() {
    TY_HPGL_DB& db = Db();
    if (db.db_PM_mode) return;
    get_param(1);
    if (CpiParams.cpi_ParserError) {
        CpiParams.cpi_ScanLastExec = 1;
        return;
    }
    const S16 unit = db.db_paramNo ? clamp_integer_check(db.db_scan_param[0]) : 0;
    if (unit > 1) {
        CpiParams.cpi_ScanLastExec = 1;
        return;
    }
    // Set before the loop, because cpi_getPWdef reads it. All widths are reset since stored
    // numbers would change meaning: 0.35 mm would become 0.35 percent.
    db.db_WU_type = unit != 0 ? 1 : 0;
    for (S16 p = 0; p < cpi_PenCount(); ++p) cpi_setPW(p, cpi_getPWdef());
    cpi_PW_recalc();
    gx_CloseStrokePath();
    cpi_PW_refresh();
    EndStrokeAndRestart();
}

void cpg_LA_cmd() {
    TY_HPGL_DB& db = Db();
    TY_LINE_STATE& l = Line();
    if (!ReadParameters(21)) return;
    gx_CloseStrokePath();
    if (db.db_paramNo == 0) {
        set_default_LA();
    } else {
        // Parameters come in pairs of kind and value; a last one without a partner is ignored, as
        // are values out of range.
        for (int k = 0; k + 1 < db.db_paramNo; k += 2) {
            const S16 kind = clamp_integer_check(db.db_scan_param[k]);
            const float value = db.db_scan_param[k + 1];
            const S16 n = clamp_integer_check(value);
            if (kind == 1 && n >= 1 && n <= 4) l.db_endType = n;
            if (kind == 2 && n >= 1 && n <= 6) l.db_joinType = n;
            if (kind == 3) SetMiterLimit(clamp_real_check(value));
        }
    }
    EndStrokeAndRestart();
}

void cpg_LT_cmd() {
    TY_HPGL_DB& db = Db();
    TY_LINE_STATE& l = Line();
    if (!ReadParameters(3)) return;
    const int n = db.db_paramNo;
    const float* v = db.db_scan_param;
    if (n == 0) {
        gx_CloseStrokePath();
        set_LT_default_routine();
        return;
    }
    if (n == 3) {
        const S16 mode = clamp_integer_check(v[2]);
        if (mode > 1) {
            CpiParams.cpi_ScanLastExec = 1;
            return;
        }
        // Stored before calc_LT_length, which reads it to choose the unit.
        db.db_LT_lenMode = mode != 0 ? 1 : 0;
    }
    if (n >= 2) {
        const float length = clamp_real_check(v[1]);
        if (length <= 0.0f) {
            CpiParams.cpi_ScanLastExec = 1;
            return;
        }
        db.db_LT_patLength = length;
        calc_LT_length();
    }
    const S16 type = clamp_integer_check(v[0]);
    if (type == 99) {
        gx_CloseStrokePath();
        set_LT_99_routine();
        return;
    }
    if (type < -8 || type > 8) {
        CpiParams.cpi_ScanLastExec = 1;
        return;
    }
    gx_CloseStrokePath();
    db.db_LT_noType = 0;
    // The sign selects the form: -3 is type 3 with tag 0, whose pattern stays in fractions. Both
    // fields must be set before set_LT_type_routine builds from them.
    l.db_LT_type = S16(std::abs(type));
    l.db_LT_typeTag = type >= 0 ? 1 : 0;
    if (type == 0) return;
    set_LT_type_routine();
    RestartDash();
}

void cpg_UL_cmd() {
    TY_HPGL_DB& db = Db();
    TY_LINE_STATE& l = Line();
    if (!ReadParameters(21)) return;
    const int n = db.db_paramNo;
    const float* v = db.db_scan_param;
    if (n == 0) {
        gx_CloseStrokePath();
        set_default_UL();
        db.db_LT_closePath = 0;
        RestartDash();
        return;
    }
    const S16 index = S16(std::abs(clamp_integer_check(v[0])));
    if (index < 1 || index > 8) {
        CpiParams.cpi_ScanLastExec = 1;
        return;
    }
    const bool current = db.db_LT_noType == 0 && l.db_LT_type == index;
    // An index alone removes that user pattern, so BuildActive falls back to the fixed one.
    if (n == 1) {
        l.db_LT_patternB_length[index] = 0;
        if (current) BuildActive();
        db.db_LT_reinit = 1;
        db.db_LT_closePath = 0;
        RestartDash();
        CpiParams.cpi_ScanLastExec = 1;
        return;
    }
    // Values are collected here first, so a rejected command leaves the old pattern whole.
    float gaps[kLtEntries];
    float sum = 0.0f;
    for (int k = 1; k < n; ++k) {
        gaps[k - 1] = clamp_real_check(v[k]);
        if (gaps[k - 1] < 0.0f) {
            CpiParams.cpi_ScanLastExec = 1;
            return;
        }
        sum += gaps[k - 1];
    }
    if (sum == 0.0f) {
        CpiParams.cpi_ScanLastExec = 1;
        return;
    }
    gx_CloseStrokePath();
    l.db_LT_patternB_length[index] = U16(n - 1);
    // Entries are stored as shares of their sum: 3 and 1 become 0xC000 and 0x4000. A zero sum has
    // been refused above, so the division is defined.
    for (int k = 0; k < n - 1; ++k) l.db_LT_patternB_array[index][k] = lib_ToS32(gaps[k] / sum * 65536.0f);
    // Must be set before reinit_LT_data, which does nothing without it. For a type not in use it
    // stays set until a later call.
    db.db_LT_reinit = 1;
    if (current) reinit_LT_data(l.db_LT_type, l.db_LT_typeTag);
    db.db_LT_closePath = 0;
    RestartDash();
}

const ModuleHooks kHooks("cpi_pens", {
    FRESH_HOOK(CpiPens),
});

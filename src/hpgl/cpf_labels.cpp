// HP-GL/2 label commands: they record the label state that label layout and drawing read.
#include "hpgl/cpf_labels.hpp"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "base/hooks.hpp"
#include "base/job_control.hpp"
#include "base/types.hpp"
#include "fonts/ss_mapping.hpp"
#include "hpgl/cpi_params.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/lb_fonts.hpp"
#include "hpgl/lb_glyphs.hpp"
#include "hpgl/lb_layout.hpp"

namespace {

constexpr U16 kEtx = 3;
constexpr U16 kEsc = 0x1B;
constexpr U16 kBs = 8, kLf = 10;
constexpr U32 kDefaultPitchBits = 0x4110E282;  // 9.0553 characters per inch
constexpr float kDefaultHeight = 11.5f;
constexpr U16 kDefaultSymbolSet = 277;
constexpr U16 kDefaultTypeface = 48;
constexpr U16 kSymbolSetKind = 8192;

bool InPolygonMode() { return HpglDb.db_PM_mode != 0; }

// Terminator and mode are always stored as a pair, so a rejected DT leaves both as they were.
void SetTerminator(U16 t, U16 mode) {
    McLabelTerminator() = t;
    McLabelTerminatorMode() = mode;
}

bool IsLetter(U16 c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A real times 65536, rounded half away from zero.
S32 ToFixed(float v) { return S32(std::lround(double(v) * 65536.0)); }

// Signed values are kept as their 16 raw bits: a font ID of -1 is stored as 0xFFFF and has to be
// read back through S16.
void SetDefS16(int def, int offset, S16 v) { McHpgl16(def + offset) = U16(v); }
void SetDefU16(int def, int offset, U16 v) { McHpgl16(def + offset) = v; }

void SDADdefault(int def) {
    float pitch;
    std::memcpy(&pitch, &kDefaultPitchBits, sizeof pitch);
    McSetLabelF32(def + kDefPitch, pitch);
    McSetLabelF32(def + kDefHeight, kDefaultHeight);
    SetDefU16(def, kDefSymbolSet, kDefaultSymbolSet);
    SetDefU16(def, kDefSpacing, 0);
    SetDefU16(def, kDefPosture, 0);
    SetDefS16(def, kDefWeight, 0);
    SetDefU16(def, kDefTypeface, kDefaultTypeface);
    SetDefU16(def, kDefStick, 1);
    // Copies the current SB mode, so kMcSBmode must be set before this is called; cpf_Init clears
    // it first for that reason.
    SetDefU16(def, kDefSBmode, McHpgl16(kMcSBmode));
    // No font is chosen by ID; FI and FN store an ID of 0 or more here.
    SetDefS16(def, kDefFontId, -1);
}

void CFdefault() {
    // CF itself accepts only 0 to 3, so 4 marks that no fill mode has been given.
    McHpgl16(kMcCFMode) = 4;
    // The offsets count bytes and the fields are 16 bits wide, hence the step of 2. Every field
    // from kMcCFEdge to kMcCFEdgeUsed is cleared, so the loop depends on their order.
    for (int byte = kMcCFEdge; byte <= kMcCFEdgeUsed; byte += 2) McHpgl16(byte) = 0;
}

void DIdefault() {
    McHpgl16(kMcDirMode) = 0;
    McSetLabelF32(kMcDirRun, 1.0f);
    McSetLabelF32(kMcDirRise, 0.0f);
    cpf_setCRcursor();
}

// A symbol-set value of SD or AD: a set the font side holds is stored; an unknown one only when
// its bits 0 and 2 are set (sets the stick and arc fonts can show), with the stick flag again.
void TakeSymbolSet(int def, float value) {
    if (value < 0.0f || value > 32767.0f) return;
    // A value below 0.5 stands for the default set; from there on the fraction is cut off.
    const U16 set = value < 0.5f ? kDefaultSymbolSet : U16(value);
    const bool known = fmCheckSymbolSetDir(kSymbolSetKind, set) != nullptr;
    SsMapping.softFlag = 0;
    if (known) {
        SetDefU16(def, kDefSymbolSet, set);
    } else if ((set & 5) == 5) {
        // The caller has just cleared the stick flag for this pair. Set 21 has bits 0 and 2 and is
        // taken, while 20 lacks bit 0 and leaves the earlier set in place.
        SetDefU16(def, kDefStick, 1);
        SetDefU16(def, kDefSymbolSet, set);
    }
}

// Pitch and height: not below 0, integer part below 32768, raised to the lower bound.
void TakeSize(int def, int offset, float value, float lowest) {
    if (value < 0.0f || value >= 32768.0f) return;
    // A height of 0.1 becomes 0.25 and a pitch of 0 becomes 0.02, while a negative value leaves
    // the earlier one.
    McSetLabelF32(def + offset, value < lowest ? lowest : value);
}

// Reads pairs of kind and value until the command ends. Each pair changes only its own field, so
// attributes that are not named keep their earlier values; without parameters the whole definition
// returns to its defaults.
void setSDADinfo(int def) {
    if (cpi_nextIsTerm()) {
        SDADdefault(def);
        return;
    }
    SetDefU16(def, kDefSBmode, McHpgl16(kMcSBmode));
    bool first = true;
    do {
        const S16 kind = cpi_getci();
        // The value is read only when the kind was read without error, so that one test below
        // covers both.
        const float value = CpiParams.cpi_ParserError ? 0.0f : cpi_getf();
        if (CpiParams.cpi_ParserError) {
            // A failure in the first pair resets the definition; a later one ends the reading and
            // keeps the pairs already stored.
            if (first) SDADdefault(def);
            break;
        }
        first = false;
        SetDefU16(def, kDefStick, 0);
        const S32 whole = S32(value);
        switch (kind) {
            case 1: TakeSymbolSet(def, value); break;
            case 2:
                // Only exactly 0 or 1 is taken; 0.5 is ignored rather than rounded.
                if (value == 0.0f || value == 1.0f) SetDefU16(def, kDefSpacing, U16(value));
                break;
            case 3: TakeSize(def, kDefPitch, value, 0.02f); break;
            case 4: TakeSize(def, kDefHeight, value, 0.25f); break;
            case 5: SetDefU16(def, kDefPosture, U16(whole)); break;
            case 6:
                if ((whole >= -7 && whole <= 7) || whole == 9999) SetDefS16(def, kDefWeight, S16(whole));
                break;
            case 7:
                if (whole >= 0 && whole <= 32767) SetDefU16(def, kDefTypeface, U16(whole));
                break;
            default: break;
        }
    } while (!cpi_nextIsTerm());
    // Under this parsing method, describing a font by its attributes cancels one chosen by ID.
    // SDADdefault cancels it under every method.
    if (JpcControl.ubTextParsingMethod == 0) SetDefS16(def, kDefFontId, -1);
}

// Two reals into db_scan_param; false after a read error.
bool ReadPair() {
    get_param(2);
    return !CpiParams.cpi_ParserError;
}

}  // namespace

void cpf_Init() {
    // Comes first because both SDADdefault calls below copy this mode into their definitions.
    McHpgl16(kMcSBmode) = 0;
    SetDefU16(kMcStdFontDef, kDefTypeface, kDefaultTypeface);
    // SDADdefault does not touch the chosen typeface, so it is set here for both definitions.
    SetDefU16(kMcStdFontDef, kDefChosenTypeface, kDefaultTypeface);
    SetDefU16(kMcAltFontDef, kDefTypeface, kDefaultTypeface);
    SetDefU16(kMcAltFontDef, kDefChosenTypeface, kDefaultTypeface);
    SDADdefault(kMcAltFontDef);
    CFdefault();
    cpf_setCRcursor();
    DIdefault();
    SetTerminator(kEtx, 1);
    CpfLabels.cpf_DVpath = CpfLabels.cpf_DVline = 0;
    CpfLabels.cpf_ESwidth = CpfLabels.cpf_ESheight = 0;
    CpfLabels.cpf_LOposition = 1;
    SDADdefault(kMcStdFontDef);
    // The size mode is 0 after SI, 1 after SR, and 2 when neither gives a size.
    McHpgl16(kMcSizeMode) = 2;
    CpfLabels.cpf_slant = 0;
    CpfLabels.cpf_symbol_mode = 0;
    CpfLabels.cpf_symbol_char = 0;
    McSetLabelU32(kMcCurLabelFont, kMcStdFontRequest);
    CpfLabels.cpf_TDmode = 0;
}

// Takes the pen's current position as the point that carriage returns go back to. Commands that
// change the direction, path or origin of labels call this, so that later lines start from where
// the change was made.
void cpf_setCRcursor() {
    CpfLabels.cpf_crx = HpglDb.db_cur_penx;
    CpfLabels.cpf_cry = HpglDb.db_cur_peny;
}

void cpf_SD_cmd() {
    if (!InPolygonMode()) setSDADinfo(kMcStdFontDef);
}
void cpf_AD_cmd() {
    if (!InPolygonMode()) setSDADinfo(kMcAltFontDef);
}
void cpf_SS_cmd() {
    // SS and SA only switch which font request is current; the two definitions stay as they are.
    if (!InPolygonMode()) McSetLabelU32(kMcCurLabelFont, kMcStdFontRequest);
}
void cpf_SA_cmd() {
    if (!InPolygonMode()) McSetLabelU32(kMcCurLabelFont, kMcAltFontRequest);
}

// A bitmap font chosen by ID keeps SB at 1.
void cpf_SB_cmd() {
    if (InPolygonMode()) return;
    S16 n = 0;
    if (!cpi_nextIsTerm()) {
        n = cpi_getci();
        if (CpiParams.cpi_ParserError || (n != 0 && n != 1)) return;
    }
    auto bitmapById = [](int def, int req) {
        return S16(McHpgl16(def + kDefFontId)) >= 0 && ReqU16(req, kReqKind) == kKindBitmap;
    };
    // Overrides the parameter: while either definition names a bitmap font by ID, SB0 still stores
    // 1.
    if (bitmapById(kMcStdFontDef, kMcStdFontRequest) || bitmapById(kMcAltFontDef, kMcAltFontRequest)) n = 1;
    McHpgl16(kMcSBmode) = U16(n);
}

void cpf_SI_cmd() {
    if (InPolygonMode()) return;
    if (cpi_nextIsTerm()) {
        McHpgl16(kMcSizeMode) = 2;
        return;
    }
    if (!ReadPair() || HpglDb.db_paramNo < 2) return;
    const float w = HpglDb.db_scan_param[0], h = HpglDb.db_scan_param[1];
    // A zero size ignores the whole command, leaving the mode and the earlier size. Negative sizes
    // are accepted.
    if (w == 0.0f || h == 0.0f) return;
    McHpgl16(kMcSizeMode) = 0;
    McSetLabelF32(kMcSizeWidth, w);
    McSetLabelF32(kMcSizeHeight, h);
}

void cpf_SR_cmd() {
    if (InPolygonMode()) return;
    float w = 0.75f, h = 1.5f;
    if (!cpi_nextIsTerm()) {
        if (!ReadPair() || HpglDb.db_paramNo < 2) return;
        w = HpglDb.db_scan_param[0];
        h = HpglDb.db_scan_param[1];
        if (w == 0.0f || h == 0.0f) return;
    }
    // With mode 1, cpf_LBratio goes on to work out the plot lengths that relative sizes refer to.
    McHpgl16(kMcSizeMode) = 1;
    McSetLabelF32(kMcSizeWidth, w);
    McSetLabelF32(kMcSizeHeight, h);
}

void cpf_SL_cmd() {
    if (InPolygonMode()) return;
    float t = 0.0f;
    if (!cpi_nextIsTerm()) {
        t = cpi_getf();
        if (CpiParams.cpi_ParserError) return;
    }
    // Limited before the conversion: 1000 times 65536 is 65,536,000, which fits into 32 bits. A
    // slant of 0.5 is stored as 32768.
    CpfLabels.cpf_slant = ToFixed(t > 1000.0f ? 1000.0f : t < -1000.0f ? -1000.0f : t);
}

void cpf_ES_cmd() {
    if (InPolygonMode()) return;
    float w = 0.0f, h = 0.0f;
    if (!cpi_nextIsTerm()) {
        if (!ReadPair()) return;
        w = HpglDb.db_scan_param[0];
        // One parameter is enough here, unlike SI and SR; the height part is then 0.
        if (HpglDb.db_paramNo >= 2) h = HpglDb.db_scan_param[1];
    }
    auto clamp = [](float v) { return v > 1001.0f ? 1001.0f : v < -1001.0f ? -1001.0f : v; };
    CpfLabels.cpf_ESwidth = ToFixed(clamp(w));
    CpfLabels.cpf_ESheight = ToFixed(clamp(h));
}

namespace {

// The run and rise of DI and DR: (1, 0) without parameters; false when the command is ignored
// (a failed or missing second parameter, or both zero).
bool ReadDirection(float* run, float* rise) {
    // The caller's run and rise are left alone, so both callers must preset them to 1 and 0.
    if (cpi_nextIsTerm()) return true;
    if (!ReadPair() || HpglDb.db_paramNo < 2) return false;
    *run = HpglDb.db_scan_param[0];
    *rise = HpglDb.db_scan_param[1];
    return *run != 0.0f || *rise != 0.0f;
}

}  // namespace

void cpf_DI_cmd() {
    if (InPolygonMode()) return;
    float run = 1.0f, rise = 0.0f;
    if (!ReadDirection(&run, &rise)) return;
    McHpgl16(kMcDirMode) = 0;
    // Stored as given, not brought to unit length: DI1,1 keeps 1 and 1.
    McSetLabelF32(kMcDirRun, run);
    McSetLabelF32(kMcDirRise, rise);
    cpf_setCRcursor();
}

void cpf_DV_cmd() {
    if (InPolygonMode()) return;
    U16 path = 0, line = 0;
    if (!cpi_nextIsTerm()) {
        path = U16(cpi_getci());
        if (CpiParams.cpi_ParserError) return;
        // The cast to unsigned makes negative numbers large, so this one test also sends -1
        // (65535) to path 0.
        if (path > 3) path = 0;
        if (!cpi_nextIsTerm()) {
            line = cpi_getci() == 1 ? 1 : 0;
            if (CpiParams.cpi_ParserError) return;
        }
    }
    // Stored only after both parameters were read, so an error in the second leaves the earlier
    // path and line direction.
    CpfLabels.cpf_DVpath = path;
    CpfLabels.cpf_DVline = line;
    cpf_setCRcursor();
}

void cpf_LO_cmd() {
    if (InPolygonMode()) return;
    S16 position = 1;
    if (!cpi_nextIsTerm()) {
        position = cpi_getci();
        if (CpiParams.cpi_ParserError) return;
        // The gaps are deliberate members of the test: 10 and 20 are ignored, as is anything above
        // 21.
        const bool valid = (position >= 1 && position <= 9) || (position >= 11 && position <= 19) || position == 21;
        if (!valid) return;
    }
    CpfLabels.cpf_LOposition = U16(position);
    cpf_setCRcursor();
}

// An ESC that ends DT's parameters is pushed back for the scanner, which acts on its sequence
// (ESC E, ESC % # A) as on any other; the reader's note that an ESC was handed over is cleared.
void cpf_DT_cmd() {
    // Taken as a raw character, since any character may be the terminator. It is read before the
    // polygon test so that it is consumed there too and not taken for the next command.
    const U16 t = cpi_getc();
    if (t == kEsc) {
        CpiParams.cpi_ESCforDT = 0;
        CpiParams.cpi_UngetChar = kEsc;
    }
    if (InPolygonMode()) return;
    // Without a usable character the terminator goes back to ETX with mode 1.
    if (t == kEsc || t == ';' || t == 0 || t == 5) {
        SetTerminator(kEtx, 1);
        return;
    }
    for (;;) {
        // Looks for what follows the terminator, using the low 7 bits only. In DT#,0; the comma
        // ends this loop and the 0 is read below as the mode.
        const U16 c = cpi_getc() & 0x7F;
        if (c == kEsc) {
            SetTerminator(t, 1);
            CpiParams.cpi_ESCforDT = 0;
            CpiParams.cpi_UngetChar = kEsc;
            return;
        }
        if (c == ';' || c == ',' || c == ' ' || IsLetter(c)) {
            // Pushed back because it may be the separator, the end of this command or the first
            // letter of the next one.
            CpiParams.cpi_UngetChar = c;
            break;
        }
        if (c < 0x20 || c == 0x7F) continue;
        CpiParams.cpi_UngetChar = c;  // another printable character: DT changes nothing
        return;
    }
    if (cpi_nextIsTerm()) {
        SetTerminator(t, 1);
        return;
    }
    const S16 mode = cpi_getci();
    // In HP-GL/2, mode 0 prints the terminator and 1 does not. A bad mode discards the new
    // terminator as well.
    if (!CpiParams.cpi_ParserError && (mode == 0 || mode == 1)) SetTerminator(t, U16(mode));
}

void cpf_TD_cmd() {
    if (InPolygonMode()) return;
    S16 mode = 0;
    if (!cpi_nextIsTerm()) {
        mode = cpi_getci();
        if (CpiParams.cpi_ParserError || (mode != 0 && mode != 1)) return;
    }
    CpfLabels.cpf_TDmode = U16(mode);
}

void cpf_SM_cmd() {
    // Read before the polygon test so that the symbol is consumed there too; a letter left behind
    // could be taken for a command.
    const U16 c = cpi_getc();
    if (InPolygonMode()) return;
    if (c == ';') {
        CpfLabels.cpf_symbol_mode = 0;
        return;
    }
    // Drops the rest of the command after the symbol. The semicolon case above has already reached
    // its end.
    cpi_skipToCommand();
    if (c == kBs || c == kLf || c == 0 || c == ' ') {
        CpfLabels.cpf_symbol_mode = 0;
        return;
    }
    // From here on the character is stored as the symbol, and the mode tells that it is valid.
    CpfLabels.cpf_symbol_mode = 1;
    CpfLabels.cpf_symbol_char = U8(c);
}

void cpf_CF_cmd() {
    if (InPolygonMode()) return;
    if (cpi_nextIsTerm()) {
        CFdefault();
        return;
    }
    const S16 m = cpi_getci();
    if (CpiParams.cpi_ParserError || m < 0 || m > 3) return;
    // 3 records that no edge parameter was given, apart from the values 0 to 2 that a given one is
    // mapped to.
    U16 e = 3;
    if (!cpi_nextIsTerm()) {
        const S16 edge = cpi_getci();
        // A negative edge rejects the command except in mode 2, where the edge in use is set to 0
        // below anyway.
        if (CpiParams.cpi_ParserError || (edge < 0 && m != 2)) return;
        e = edge == 0 ? 0 : edge == 2 ? 2 : 1;
    }
    // The parameters are kept as given, and the fields for use start equal to them and are then
    // adjusted. CF3 keeps mode 3 but uses mode 2 and pattern 2; CF1 uses mode 1 with pattern 0.
    McHpgl16(kMcCFMode) = McHpgl16(kMcCFModeUsed) = McHpgl16(kMcCFPattern) = U16(m);
    McHpgl16(kMcCFEdge) = McHpgl16(kMcCFEdgeUsed) = e;
    if (m == 1) McHpgl16(kMcCFPattern) = 0;
    if (m == 2) McHpgl16(kMcCFEdgeUsed) = 0;
    if (m == 3) McHpgl16(kMcCFModeUsed) = McHpgl16(kMcCFPattern) = 2;
}

namespace {

void DropText() {
    // The text may come in several pieces, so reading goes on until the label's end is reported.
    // Left unread, its characters would be taken for commands.
    do cpi_getstr();
    while (!CpiParams.cpi_LBend);
}

// FI and FN: a font chosen by its ID for the standard or alternate label font.
void FIFNcmd(int def, int req) {
    const S16 id = cpi_getci();
    if (CpiParams.cpi_ParserError || id < 0) return;
    // An ID that no font has leaves the definition as it was, an ID given before included.
    const U16 oldId = McHpgl16(def + kDefFontId), oldFound = McHpgl16(def + kDefIdFound);
    SetDefS16(def, kDefFontId, id);
    // Cleared so that a 1 found after lb_selectFont can come only from this selection.
    SetDefU16(def, kDefIdFound, 0);
    lb_handleDIDR();
    lb_selectFont(req);
    if (McHpgl16(def + kDefIdFound) != 1) {
        SetDefU16(def, kDefFontId, oldId);
        SetDefU16(def, kDefIdFound, oldFound);
        return;
    }
    // The definition takes over the attributes of the font found, so that a later SD or AD
    // changing one of them starts from this font.
    SetDefU16(def, kDefSymbolSet, ReqU16(req, kReqSymbolSet));
    SetDefU16(def, kDefSpacing, ReqU16(req, kReqSpacing));
    SetDefU16(def, kDefPosture, ReqU16(req, kReqPosture));
    SetDefU16(def, kDefWeight, ReqU16(req, kReqWeight));
    SetDefU16(def, kDefTypeface, ReqU16(req, kReqTypeface));
    // The pitch is carried over only for fixed spacing, which is 0.
    const bool fixed = ReqU16(req, kReqSpacing) == 0;
    if (ReqU16(req, kReqKind) == kKindBitmap) {
        // A bitmap font has its own size, so the definition takes it from the request. In the
        // other branch the size goes the opposite way, from the definition to the request.
        McSetLabelF32(def + kDefHeight, McLabelF32(req + kReqPoints));
        if (fixed) McSetLabelF32(def + kDefPitch, McLabelF32(req + kReqPitch));
        // The same rule as in cpf_SB_cmd: a bitmap font chosen by ID puts SB at 1.
        McHpgl16(kMcSBmode) = 1;
        SetDefU16(def, kDefSBmode, 1);
    } else {
        McSetLabelF32(req + kReqPoints, McLabelF32(def + kDefHeight));
        if (fixed) McSetLabelF32(req + kReqPitch, McLabelF32(def + kDefPitch));
    }
}

// The plot size in plotter units, in the page's frame.
void PlotSize() {
    const TY_HPGL_DB& db = HpglDb;
    // There are 1016 plotter units to the inch, so 10 inches become 10160.
    float x = db.db_PaPlotSizeX * 1016.0f, y = db.db_PaPlotSizeY * 1016.0f;
    if (db.db_paper_orient != 0 && db.db_paper_orient != 2) std::swap(x, y);
    CpfLabels.cpf_plotSizeX = x, CpfLabels.cpf_plotSizeY = y;
}

bool Turned() { return CpfLabels.cpf_roAngle == 90 || CpfLabels.cpf_roAngle == 270; }

void DefaultExtent() {
    // The extent follows the RO angle: at 90 or 270 degrees its X side is the plot's Y side.
    CpfLabels.cpf_dpx = Turned() ? CpfLabels.cpf_plotSizeY : CpfLabels.cpf_plotSizeX;
    CpfLabels.cpf_dpy = Turned() ? CpfLabels.cpf_plotSizeX : CpfLabels.cpf_plotSizeY;
}

}  // namespace

void cpf_FI_cmd() {
    if (!InPolygonMode()) FIFNcmd(kMcStdFontDef, kMcStdFontRequest);
}
void cpf_FN_cmd() {
    if (!InPolygonMode()) FIFNcmd(kMcAltFontDef, kMcAltFontRequest);
}

void cpf_DR_cmd() {
    if (InPolygonMode()) return;
    float run = 1.0f, rise = 0.0f;
    if (!ReadDirection(&run, &rise)) return;
    // Must be set before cpf_LBratio, which returns without new plot lengths unless the direction
    // or the size is relative.
    McHpgl16(kMcDirMode) = 1;
    McSetLabelF32(kMcDRRun, run);
    McSetLabelF32(kMcDRRise, rise);
    cpf_LBratio();
    // The run and rise are shares of the plot lengths; the parameters themselves stay in kMcDRRun
    // and kMcDRRise.
    McSetLabelF32(kMcDirRun, CpfLabels.cpf_pdlx * run);
    McSetLabelF32(kMcDirRise, CpfLabels.cpf_pdly * rise);
    cpf_setCRcursor();
}

void cpf_CP_cmd() {
    if (InPolygonMode()) return;
    float s = 0.0f, l = 0.0f;
    const bool none = cpi_nextIsTerm();
    if (!none) {
        if (!ReadPair() || HpglDb.db_paramNo < 2) return;
        s = HpglDb.db_scan_param[0];
        l = HpglDb.db_scan_param[1];
    }
    // The line feed and space are read from the request afterwards, so the ratios and fonts have
    // to be brought up to date first.
    lb_CalcRatio();
    lb_PrepareFonts(false);
    const int req = lb_CurRequest();
    // The request holds these distances in sixteenths, so 160 means 10.
    const double lfx = double(ReqS32(req, kReqLfX)) / 16.0, lfy = double(ReqS32(req, kReqLfY)) / 16.0;
    if (none) {
        // Without parameters CP acts as a carriage return and line feed: the return point moves by
        // one line feed and the pen goes to it.
        CpfLabels.cpf_crx = float(double(CpfLabels.cpf_crx) + lfx);
        CpfLabels.cpf_cry = float(double(CpfLabels.cpf_cry) + lfy);
        cpg_CPmove(CpfLabels.cpf_crx, CpfLabels.cpf_cry);
        return;
    }
    const double sx = double(ReqS32(req, kReqSpaceX)) / 16.0, sy = double(ReqS32(req, kReqSpaceY)) / 16.0;
    // Lines count against the line feed, so a positive number moves back up. Only the line part
    // moves the return point; spaces move the pen alone, so CP5,1 shifts the return point by one
    // line and the pen by five spaces as well.
    CpfLabels.cpf_crx = float(double(CpfLabels.cpf_crx) - double(l) * lfx);
    CpfLabels.cpf_cry = float(double(CpfLabels.cpf_cry) - double(l) * lfy);
    const TY_HPGL_DB& db = HpglDb;
    cpg_CPmove(double(db.db_cur_penx) + double(s) * sx - double(l) * lfx,
               double(db.db_cur_peny) + double(s) * sy - double(l) * lfy);
}

void cpf_LB_cmd() {
    // A slant beyond 10 in either direction draws nothing, but the text still has to be consumed.
    // This return comes before the path is saved, so nothing needs restoring.
    if (InPolygonMode() || std::abs(CpfLabels.cpf_slant) > 10 * 65536) {
        DropText();
        return;
    }
    cpg_LBpathSave();
    const U16 path = CpfLabels.cpf_DVpath, line = CpfLabels.cpf_DVline;
    const S32 esWidth = CpfLabels.cpf_ESwidth, esHeight = CpfLabels.cpf_ESheight;
    // An extra width below -1 would step backwards by more than a character. The label is laid out
    // along the opposite path with a mirrored width instead: -1.5 becomes -2 + 1.5 = -0.5, and
    // path 0 becomes 2.
    if (CpfLabels.cpf_ESwidth < -65536) {
        static constexpr U16 kReversed[4] = {2, 3, 0, 1};
        CpfLabels.cpf_DVpath = kReversed[CpfLabels.cpf_DVpath & 3];
        CpfLabels.cpf_DVline = U16(1 - CpfLabels.cpf_DVline);
        CpfLabels.cpf_ESwidth = -2 * 65536 - CpfLabels.cpf_ESwidth;
    }
    lb_CalcRatio();
    lb_Label();
    // The reversed values serve this label only; DV and ES keep what their commands set.
    CpfLabels.cpf_DVpath = path, CpfLabels.cpf_DVline = line;
    CpfLabels.cpf_ESwidth = esWidth, CpfLabels.cpf_ESheight = esHeight;
    cpg_LBpathRestore();
}

// ---- The scaling copy ----------------------------------------------------------------------------

void cpf_IPcmd(int n) {
    if (n == 0) {
        DefaultExtent();
        // cpf_ipType tells cpf_PlotReset how the extent was made: 0 and 1 from the default, 2 and
        // 3 from percentages, the odd ones with the sides exchanged, and -1 from given points.
        CpfLabels.cpf_ipType = Turned() ? 1 : 0;
    } else if (n == 4) {
        const float* v = HpglDb.db_scan_param;
        CpfLabels.cpf_ipType = -1;
        CpfLabels.cpf_dpx = v[2] - v[0];
        CpfLabels.cpf_dpy = v[3] - v[1];
        // A zero extent becomes 1, so that the later ratios do not collapse to 0.
        if (CpfLabels.cpf_dpx == 0.0f) CpfLabels.cpf_dpx = 1.0f;
        if (CpfLabels.cpf_dpy == 0.0f) CpfLabels.cpf_dpy = 1.0f;
    }
}

void cpf_IRcmd(int n) {
    if (n == 0) {
        cpf_IPcmd(0);
    } else if (n == 4) {
        const float* v = HpglDb.db_scan_param;  // the percentages
        DefaultExtent();
        CpfLabels.cpf_ipType = Turned() ? 3 : 2;
        // A share of the default extent: IR25,25,75,75 gives (75 - 25) / 100, half of each side.
        CpfLabels.cpf_dpx *= (v[2] - v[0]) / 100.0f;
        CpfLabels.cpf_dpy *= (v[3] - v[1]) / 100.0f;
        if (CpfLabels.cpf_dpx == 0.0f) CpfLabels.cpf_dpx = 1.0f;
        if (CpfLabels.cpf_dpy == 0.0f) CpfLabels.cpf_dpy = 1.0f;
    }
}

void cpf_SCcmd(int type) {
    const float* v = HpglDb.db_scan_param;
    if (type == 0 || type == 1) {
        // The order here is both X limits, then both Y limits. An empty range ignores the command
        // and keeps the earlier scaling.
        if (v[0] == v[1] || v[2] == v[3]) return;
        CpfLabels.cpf_dscx = v[1] - v[0];
        CpfLabels.cpf_dscy = v[3] - v[2];
    } else if (type == 2) {
        // Type 2 has its factors at positions 1 and 3; it leaves cpf_dscx and cpf_dscy as they
        // were.
        if (v[1] == 0.0f || v[3] == 0.0f) return;
    } else if (type != -1) {
        return;
    }
    CpfLabels.cpf_scType = S16(type);
}

void cpf_ROcmd() {
    const U16 a = HpglDb.db_RO_angle;
    if (a == 0 || a == 90 || a == 180 || a == 270) CpfLabels.cpf_roAngle = a;
}

void cpf_DFcmd() { CpfLabels.cpf_scType = -1; }

void cpf_INcmd() {
    cpf_DFcmd();
    CpfLabels.cpf_roAngle = 0;
    CpfLabels.cpf_ipType = 0;
    // Must come before the extent is copied from the plot size. The angle is 0 by now, so the
    // sides are not exchanged.
    PlotSize();
    CpfLabels.cpf_dpx = CpfLabels.cpf_plotSizeX;
    CpfLabels.cpf_dpy = CpfLabels.cpf_plotSizeY;
}

void cpf_PFreset() {
    PlotSize();
    // Unlike cpf_INcmd, this keeps the RO angle and the scaling type, so the default extent may
    // come out turned.
    cpf_IPcmd(0);
}

void cpf_PlotReset() {
    // Taken before PlotSize overwrites them, since the extent is rescaled by the ratio of new to
    // old.
    const float oldX = CpfLabels.cpf_plotSizeX, oldY = CpfLabels.cpf_plotSizeY;
    PlotSize();
    // An old size of 0 gives factor 1, which leaves the extent alone and avoids dividing by zero.
    auto scale = [](float now, float before) { return before != 0.0f ? now / before : 1.0f; };
    if (CpfLabels.cpf_ipType == 0 || CpfLabels.cpf_ipType == 2) {
        CpfLabels.cpf_dpx *= scale(CpfLabels.cpf_plotSizeX, oldX);
        CpfLabels.cpf_dpy *= scale(CpfLabels.cpf_plotSizeY, oldY);
    } else if (CpfLabels.cpf_ipType == 1 || CpfLabels.cpf_ipType == 3) {
        // These extents have their sides exchanged, so the factors are too: when the plot's X size
        // doubles, cpf_dpy doubles. An extent from given points (-1) matches neither branch and
        // stays.
        CpfLabels.cpf_dpx *= scale(CpfLabels.cpf_plotSizeY, oldY);
        CpfLabels.cpf_dpy *= scale(CpfLabels.cpf_plotSizeX, oldX);
    }
}

void cpf_ForceReset() {}

void cpf_LBratio() {
    const TY_HPGL_DB& db = HpglDb;
    const bool turned = db.db_ROwithOrient == 90 || db.db_ROwithOrient == 270;
    CpfLabels.db_LBratioX = turned ? db.db_ratioY : db.db_ratioX;
    CpfLabels.db_LBratioY = turned ? db.db_ratioX : db.db_ratioY;
    // The plot lengths below matter only to relative sizes (SR) and relative directions (DR);
    // otherwise the earlier ones stay.
    if (McHpgl16(kMcSizeMode) != 1 && McHpgl16(kMcDirMode) != 1) return;
    double px = CpfLabels.cpf_dpx, py = CpfLabels.cpf_dpy;
    const double rx = CpfLabels.db_LBratioX, ry = CpfLabels.db_LBratioY;
    // Scaling type 1 keeps both axes at the same scale, so the extent is cut down to the part that
    // such a scale fills. The zero tests guard the divisions.
    if (CpfLabels.cpf_scType == 1 && CpfLabels.cpf_dscx != 0.0f && CpfLabels.cpf_dscy != 0.0f && rx != 0.0 &&
        ry != 0.0) {
        // The scale of each axis; the axis with the larger one is shortened. With ratios of 1, an
        // extent of 1000 by 1000 and ranges of 10 and 20, the scales are 100 and 50, so px becomes
        // 1000 * 10 / 20 = 500. Copysign keeps the direction of the extent.
        const double a = std::fabs(px * rx / CpfLabels.cpf_dscx), b = std::fabs(py * ry / CpfLabels.cpf_dscy);
        if (a > b)
            px = std::copysign(std::fabs(py * ry * CpfLabels.cpf_dscx / CpfLabels.cpf_dscy / rx),
                               double(CpfLabels.cpf_dpx));
        else
            py = std::copysign(std::fabs(px * rx * CpfLabels.cpf_dscy / CpfLabels.cpf_dscx / ry),
                               double(CpfLabels.cpf_dpy));
    }
    // Converts plotter units, 1016 to the inch, to 600 to the inch: 10160 becomes 6000.
    CpfLabels.cpf_pdlx = float(px * 600.0 / 1016.0);
    CpfLabels.cpf_pdly = float(py * 600.0 / 1016.0);
    // The ratios were exchanged above for a turned plot, so each length is also corrected by the
    // quotient of the two; with equal ratios this changes nothing.
    if (turned && rx != 0.0 && ry != 0.0) {
        CpfLabels.cpf_pdlx = float(double(CpfLabels.cpf_pdlx) * rx / ry);
        CpfLabels.cpf_pdly = float(double(CpfLabels.cpf_pdly) * ry / rx);
    }
}

const ModuleHooks kHooks("cpf_labels", {
    FRESH_HOOK(CpfLabels),
});

#include "hpgl/cpi_parser.hpp"

#include <algorithm>
#include <array>

#include "base/hooks.hpp"
#include "base/pa_value.hpp"
#include "base/types.hpp"
#include "hpgl/cpc_color.hpp"
#include "hpgl/cpf_labels.hpp"
#include "hpgl/cpg_arcs.hpp"
#include "hpgl/cpg_context.hpp"
#include "hpgl/cpg_fill.hpp"
#include "hpgl/cpg_moves.hpp"
#include "hpgl/cpg_shapes.hpp"
#include "hpgl/cpi_pens.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gpm_path.hpp"
#include "hpgl/lib_fixed.hpp"
#include "hpgl/map_scaling.hpp"
#include "hpgl/rf_store.hpp"
#include "hpgl/rj_round.hpp"
#include "pcl/job/cx_exchange.hpp"
#include "pcl/job/jpc_control.hpp"

namespace {

constexpr U8 kEsc = 0x1B;
constexpr U8 kCr = '\r';
constexpr U8 kLf = '\n';
constexpr U32 kNumberOverflow = 1073741825;  // an integer part that no longer fits
constexpr U32 kPositiveMax = 1073741823;
constexpr U32 kNegativeMax = 1073741824;

constexpr float cpi_Fpower[10] = {1.0f, 0.1f, 0.01f, 0.001f, 0.0001f, 1e-5f, 1e-6f, 1e-7f, 1e-8f, 1e-9f};

constexpr bool IsDigit(U16 c) { return c >= '0' && c <= '9'; }
constexpr bool IsLetter(U16 c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr U8 UpperOf(U8 c) { return c >= 'a' && c <= 'z' ? U8(c - 'a' + 'A') : c; }

// Appends a decimal digit with the overflow rule of every integer reader.
U32 AddDigit(U32 value, U16 digit, U16* overflow) {
    if (value > 107374182 || value * 10 + digit > 1073741824) {
        *overflow = 1;
        return kNumberOverflow;
    }
    return value * 10 + digit;
}

// ---- The command table ----------------------------------------------------------------------

using Handler = void (*)();
struct CmdRow {
    Handler handler;
    U8 upper, lower;
};
constexpr int kCmdRows = 182;
constexpr U8 kNoMnemonic = '@';
constexpr U8 kCollision = '#';

// Block bases of the first letters.
constexpr S16 BlockOf(U8 c) {
    switch (UpperOf(c)) {
        case 'A':
        case 'C': return 0;
        case 'E':
        case 'L': return 26;
        case 'F':
        case 'R': return 52;
        case 'S': return 78;
        case 'D':
        case 'I':
        case 'T':
        case 'U':
        case 'W': return 104;
        case 'N':
        case 'P': return 130;
        case 'B':
        case 'G':
        case 'H':
        case 'J':
        case 'K':
        case 'M':
        case 'O':
        case 'Q':
        case 'V':
        case 'X':
        case 'Y':
        case 'Z': return 156;
        default: return -1;
    }
}

constexpr std::array<S16, 128> MakeIdx1() {
    std::array<S16, 128> t{};
    for (int c = 0; c < 128; ++c) t[c] = BlockOf(U8(c));
    return t;
}
constexpr std::array<S16, 128> MakeIdx2() {
    std::array<S16, 128> t{};
    for (int c = 0; c < 128; ++c) {
        if (IsLetter(U16(c)))
            t[c] = S16(UpperOf(U8(c)) - 'A');
        else if (c == kEsc)
            t[c] = -3;
        else if (c < 0x20)
            t[c] = -2;
        else
            t[c] = -1;
    }
    return t;
}
constexpr std::array<S16, 128> cpi_cmdIdx1 = MakeIdx1();
constexpr std::array<S16, 128> cpi_cmdIdx2 = MakeIdx2();

// Rows shared by mnemonics with the same block and second letter choose by the first letter; a
// first letter without a mnemonic there (UR, WR) calls nothing. Rows of commands that have no
// effect yet hold cpi_Null_cmd: their numeric parameters are passed over by the scanner.
struct Choice {
    U8 first;
    Handler handler;
};
template <const auto& kChoices>
void Collide() {
    for (const Choice& c : kChoices)
        if (UpperOf(CpiParser.cpi_ScanChar1) == c.first) return c.handler();
}
constexpr Choice kCol1[] = {{'E', cpg_EA_cmd}, {'L', cpg_LA_cmd}};                       // EA, LA
constexpr Choice kCol2[] = {{'F', cpg_FP_cmd}, {'R', cpi_Null_cmd}};                     // FP, RP
constexpr Choice kCol3[] = {{'F', cpg_FT_cmd}, {'R', cpg_RT_cmd}};                       // FT, RT
constexpr Choice kCol4[] = {{'D', cpf_DR_cmd}, {'I', cpg_IR_cmd}, {'T', cpg_TR_cmd}};    // DR, IR, TR
constexpr Choice kCol5[] = {{'P', cpg_PP_cmd}, {'N', cpi_NP_cmd}};                       // PP, NP
constexpr Choice kCol6[] = {{'A', cpg_AR_cmd}, {'C', cpc_CR_cmd}};                       // AR, CR
constexpr Handler cpi_COL1_cmd = Collide<kCol1>;
constexpr Handler cpi_COL2_cmd = Collide<kCol2>;
constexpr Handler cpi_COL3_cmd = Collide<kCol3>;
constexpr Handler cpi_COL4_cmd = Collide<kCol4>;
constexpr Handler cpi_COL5_cmd = Collide<kCol5>;
constexpr Handler cpi_COL6_cmd = Collide<kCol6>;

struct Mnemonic {
    char first, second;  // a collision row names one of its first letters
    bool collision;
    Handler handler;
};

constexpr Handler cpi_Later = cpi_Null_cmd;  // a command whose effect is not built yet

constexpr Mnemonic kMnemonics[] = {
    {'A', 'A', false, cpg_AA_cmd},  {'A', 'C', false, cpg_AC_cmd},   {'A', 'D', false, cpf_AD_cmd},
    {'A', 'R', true, cpi_COL6_cmd}, {'A', 'T', false, cpg_AT_cmd},   {'B', 'R', false, cpg_BR_cmd},
    {'B', 'Z', false, cpg_BZ_cmd},  {'C', 'F', false, cpf_CF_cmd},   {'C', 'I', false, cpg_CI_cmd},
    {'C', 'O', false, cpg_CO_cmd},  {'C', 'P', false, cpf_CP_cmd},   {'D', 'F', false, cpg_DF_cmd},
    {'D', 'I', false, cpf_DI_cmd},  {'D', 'R', true, cpi_COL4_cmd},  {'D', 'T', false, cpf_DT_cmd},
    {'D', 'V', false, cpf_DV_cmd},  {'E', 'A', true, cpi_COL1_cmd},  {'E', 'P', false, cpg_EP_cmd},
    {'E', 'R', false, cpg_ER_cmd},  {'E', 'S', false, cpf_ES_cmd},   {'E', 'W', false, cpg_EW_cmd},
    {'F', 'I', false, cpf_FI_cmd},  {'F', 'N', false, cpf_FN_cmd},   {'F', 'P', true, cpi_COL2_cmd},
    {'F', 'T', true, cpi_COL3_cmd}, {'I', 'N', false, cpg_IN_cmd},   {'I', 'P', false, cpg_IP_cmd},
    {'I', 'W', false, cpg_IW_cmd},  {'L', 'B', false, cpf_LB_cmd},   {'L', 'O', false, cpf_LO_cmd},
    {'L', 'T', false, cpg_LT_cmd},  {'M', 'C', false, cpg_MC_cmd},   {'N', 'P', true, cpi_COL5_cmd},
    {'P', 'A', false, cpg_PA_cmd},  {'P', 'C', false, cpc_PC_cmd},    {'P', 'D', false, cpg_PD_cmd},
    {'P', 'E', false, cpg_PE_cmd},  {'P', 'G', false, cpi_Null_cmd}, {'P', 'M', false, cpg_PM_cmd},
    {'P', 'R', false, cpg_PR_cmd},  {'P', 'U', false, cpg_PU_cmd},   {'P', 'W', false, cpg_PW_cmd},
    {'R', 'A', false, cpg_RA_cmd},  {'R', 'F', false, cpi_RF_cmd},   {'R', 'O', false, cpg_RO_cmd},
    {'R', 'Q', false, cpi_RQ_cmd},  {'R', 'R', false, cpg_RR_cmd},   {'S', 'A', false, cpf_SA_cmd},
    {'S', 'B', false, cpf_SB_cmd},   {'S', 'C', false, cpg_SC_cmd},   {'S', 'D', false, cpf_SD_cmd},
    {'S', 'I', false, cpf_SI_cmd},   {'S', 'L', false, cpf_SL_cmd},    {'S', 'M', false, cpf_SM_cmd},
    {'S', 'P', false, cpg_SP_cmd},  {'S', 'R', false, cpf_SR_cmd},    {'S', 'S', false, cpf_SS_cmd},
    {'S', 'V', false, cpg_SV_cmd},  {'T', 'D', false, cpf_TD_cmd},    {'U', 'L', false, cpg_UL_cmd},
    {'W', 'G', false, cpg_WG_cmd},  {'W', 'U', false, cpg_WU_cmd},
};

consteval std::array<CmdRow, kCmdRows> MakeCmdTable() {
    std::array<CmdRow, kCmdRows> t{};
    for (CmdRow& row : t) row = {cpi_Null_cmd, kNoMnemonic, kNoMnemonic};
    for (const Mnemonic& m : kMnemonics) {
        CmdRow& row = t[BlockOf(U8(m.first)) + (m.second - 'A')];
        if (row.upper != kNoMnemonic) throw "two mnemonics in one row";
        const U8 upper = m.collision ? kCollision : U8(m.first);
        const U8 lower = m.collision ? kCollision : U8(m.first - 'A' + 'a');
        row = {m.handler, upper, lower};
    }
    return t;
}
constexpr std::array<CmdRow, kCmdRows> cmd_table = MakeCmdTable();

// ---- Characters ---------------------------------------------------------------------------------

U8 Raw7() { return U8(PaValue.pi__GetC() & 0x7F); }

U16 TakeUnget() {
    const U16 c = CpiParser.cpi_UngetChar;
    CpiParser.cpi_UngetChar = kNoUngetChar;
    return c;
}
void PushBack(U16 c) {
    CpiParser.cpi_UngetChar = c;
    CpiParser.cpi_NextChar = U8(c);
}

bool ExitPending() {
    return CpiParser.cpi_ESCErequest || CpiParser.cpi_PCLrequest || CpiParser.cpi_PANrequest;
}

void RaiseEscE() { CpiParser.cpi_Reset = CpiParser.cpi_ESCErequest = 1; }
void RaiseLeave(U32 number) {
    CxExchange.cx_TxferCap = U16(number & 1);
    CpiParser.cpi_Reset = CpiParser.cpi_PCLrequest = 1;
}

// The number of ESC % # (sign dropped, fraction skipped); returns its terminator. `strip` clears
// bit 7 of every character.
U16 ReadEscNumber(bool strip) {
    auto next = [strip] { return strip ? U16(Raw7()) : U16(PaValue.pi__GetC()); };
    U16 c = next();
    while (c == ' ') c = next();
    if (c == '+' || c == '-') c = next();
    while (c == ' ') c = next();
    CpiParser.cpi_HCatof_int = 0;
    CpiParser.cpi_HCatof_ovf = 0;
    for (; IsDigit(c); c = next())
        CpiParser.cpi_HCatof_int = AddDigit(CpiParser.cpi_HCatof_int, c - '0', &CpiParser.cpi_HCatof_ovf);
    if (c == '.')
        for (c = next(); IsDigit(c);) c = next();
    while (c == ' ') c = next();
    return c;
}
U16 cpi_skipNum() { return ReadEscNumber(true); }
U16 cpi_hcgetnum() { return ReadEscNumber(false); }

// ESC % and ESC E in the command stream; the character after the ESC is in cpi_ScanChar2.
void ScanPercentOrE() {
    if (CpiParser.cpi_ScanChar2 == 'E') {
        RaiseEscE();
    } else if (CpiParser.cpi_ScanChar2 == '%') {
        const U16 t = cpi_skipNum();
        if (t == 'A')
            RaiseLeave(CpiParser.cpi_HCatof_int);
        else if (t == 'B')
            CpiParser.cpi_ScanChar2 = Raw7();  // ESC % # B is ignored inside HP-GL/2
        else
            CpiParser.cpi_ScanChar2 = U8(t);
    }
}

// An ESC where the second letter of a mnemonic was expected: ESC % and ESC E act; any other
// character is consumed and the ESC starts over as a first character.
void cpi_skipESCcmd() {
    CpiParser.cpi_ScanChar2 = Raw7();
    if (CpiParser.cpi_ScanChar2 == '%' || CpiParser.cpi_ScanChar2 == 'E')
        ScanPercentOrE();
    else
        CpiParser.cpi_ScanChar2 = kEsc;
}

// The escape sequence behind an ESC that a parameter reader met; returns the character that
// stands for it.
U16 EscapeInParameters() {
    CpiParser.cpi_ESCforDT = 0;
    for (;;) {
        U16 c = PaValue.pi__GetC();
        while (c == kEsc) c = PaValue.pi__GetC();
        if (c == 'E') {
            CpiParser.cpi_ESCErequest = CpiParser.cpi_PCLrequest = CpiParser.cpi_Reset = 1;
            return ';';
        }
        if (c != '%') return c;
        const U16 t = cpi_hcgetnum();
        if (t == kEsc) continue;
        if (t == 'B') {
            c = PaValue.pi__GetC();
            if (c == kEsc) continue;
            return c;
        }
        if (t == 'A') {
            RaiseLeave(CpiParser.cpi_HCatof_int);
            return ';';
        }
        return t;
    }
}

// An ESC inside a number: ESC E and ESC % # A end the number (";"), any other sequence is
// transparent. Returns the character that continues the number.
U16 cpi_numESCcmd() {
    for (;;) {
        U16 c = Raw7();
        while (c == kEsc) c = Raw7();
        if (c == 'E') {
            RaiseEscE();
            return ';';
        }
        if (c != '%') return c;
        const U16 t = cpi_skipNum();
        if (t == 'A') {
            RaiseLeave(CpiParser.cpi_HCatof_int);
            return ';';
        }
        if (t == 'B') {
            c = Raw7();
            if (c == kEsc) continue;
            return c;
        }
        if (t != kEsc) return t;
    }
}

// Where a number may start: the command's first parameter or after a separator, at a sign, a
// point or a digit.
bool NumberMayStart() {
    cpi_skipToParameter();
    const U8 c = CpiParser.cpi_NextChar;
    const bool starts = c == '+' || c == '-' || c == '.' || IsDigit(c);
    if ((CpiParser.cpi_ScanState == 3 || CpiParser.cpi_SeparaGet == 1) && starts) return true;
    CpiParser.cpi_ParserError = 1;
    return false;
}

// Integer part past the sign; `next` gives the following characters. Leaves the terminator.
template <class Next>
U16 ReadSignAndInteger(U16 c, Next next) {
    CpiParser.cpi_atof_sign = 0;
    CpiParser.cpi_atof_int = 0;
    CpiParser.cpi_atof_ovf = 0;
    if (c == '-' || c == '+') {
        CpiParser.cpi_atof_sign = c == '-';
        c = next();
    }
    for (; IsDigit(c); c = next())
        CpiParser.cpi_atof_int = AddDigit(CpiParser.cpi_atof_int, c - '0', &CpiParser.cpi_atof_ovf);
    return c;
}

bool IntegerPartOverflows() {
    return CpiParser.cpi_atof_sign ? CpiParser.cpi_atof_int > kNegativeMax
                                   : CpiParser.cpi_atof_int > kPositiveMax;
}

// A character of a number after its first, through cpi_getc, CR and LF skipped, 7 bits.
U16 NumberCharViaGetc() {
    U16 c;
    do {
        c = cpi_getc() & 0x7F;
    } while (c == kCr || c == kLf);
    return c;
}

// The real parameter under get_param.
float cpi_getf2() {
    if (!NumberMayStart()) return 0.0f;
    auto next = [] {
        for (;;) {
            U16 c = Raw7();
            if (c == kCr || c == kLf) continue;
            if (c == kEsc) c = cpi_numESCcmd();
            return c;
        }
    };
    U16 c = ReadSignAndInteger(TakeUnget() & 0x7F, next);
    U8 digits[kFractionDigitsMax];
    int count = 0;
    if (c == '.') {
        for (c = next(); IsDigit(c); c = next())
            if (count < kFractionDigitsMax) digits[count++] = U8(c - '0');
    }
    PushBack(c);
    CpiParser.cpi_SeparaGet = 0;
    if (IntegerPartOverflows()) {
        CpiParser.cpi_ParserError = 1;
        return 0.0f;
    }
    float value = float(CpiParser.cpi_atof_int);
    if (count > 0) {
        const int n = std::min(count, 9);
        U32 leading = 0;
        for (int i = 0; i < n; ++i) leading = leading * 10 + digits[i];
        CpiParser.cpi_fract = float(leading) * cpi_Fpower[n];
        float scale = 1e-9f;
        for (int i = n; i < count; ++i) {
            scale /= 10.0f;
            CpiParser.cpi_fract += float(digits[i]) * scale;
        }
        value += CpiParser.cpi_fract;
    }
    if (CpiParser.cpi_atof_sign) value = -value;
    CpiParser.cpi_ScanState = 5;
    return value;
}

// Sign and digits through cpi_getc for the integer, float and raster-fill readers; returns the
// terminator and leaves the fraction digits to `onFraction(index, digit)`.
template <class OnFraction>
U16 ReadNumberViaGetc(OnFraction onFraction) {
    U16 c = ReadSignAndInteger(TakeUnget() & 0x7F, NumberCharViaGetc);
    if (c == '.') {
        int i = 0;
        for (c = NumberCharViaGetc(); IsDigit(c); c = NumberCharViaGetc()) onFraction(i++, U16(c - '0'));
    }
    PushBack(c);
    CpiParser.cpi_SeparaGet = 0;
    return c;
}

// The exit requested inside HP-GL/2.
void cpi_Resetquest() {
    if (CpiParser.cpi_PANrequest) {
        cpg_closePath();
        cx_CmdEnterPCL();
    } else if (CpiParser.cpi_ESCErequest) {
        CxExchange.cx_TxferCap = 0;
        cpg_closePath();
        cpg_printHandler();
        jpc_CmdReset();
    } else if (CpiParser.cpi_PCLrequest) {
        if (CxExchange.cx_TxferCap == 1) cpg_getPaCAP(&CxExchange.cx_CapX, &CxExchange.cx_CapY);
        cpg_closePath();
        cx_CmdEnterPCL();
    }
    CpiParser.cpi_Reset = 0;
}

}  // namespace

// ---- Character readers ----------------------------------------------------------------------

U16 cpi_getc() {
    if (CpiParser.cpi_UngetChar != kNoUngetChar) return TakeUnget() & 0xFF;
    if (CpiParser.cpi_PANrequest || CpiParser.cpi_PCLrequest) return ';';
    if (!CpiParser.cpi_ESCforDT) {
        const U16 c = PaValue.pi__GetC();
        if (c != kEsc) return c;
        if (CpiParser.cpi_ScanState == 3 && CpiParser.cpi_ScanChar1 == 'D' &&
            CpiParser.cpi_ScanChar2 == 'T') {
            CpiParser.cpi_ESCforDT = 1;  // DT takes ESC as its terminator; the sequence is processed next
            return kEsc;
        }
    }
    return EscapeInParameters();
}

U16 cpi_getLBc() {
    if (CpiParser.cpi_UngetChar != kNoUngetChar) return TakeUnget() & 0xFF;
    if (CpiParser.cpi_PANrequest || CpiParser.cpi_PCLrequest) return McLabelTerminator();
    U16 c = PaValue.pi__GetC();
    if (c != kEsc || CpfLabels.cpf_TDmode) return c;
    while (c == kEsc) c = PaValue.pi__GetC();
    if (c == 'E') {
        CpiParser.cpi_ESCErequest = CpiParser.cpi_PCLrequest = CpiParser.cpi_Reset = 1;
        return McLabelTerminator();
    }
    return c;
}

// ---- Separators and parameters ------------------------------------------------------------------

void cpi_skipToParameter() {
    if (ExitPending()) {
        CpiParser.cpi_NextChar = ';';
        return;
    }
    for (;;) {
        U16 c = cpi_getc();
        if (c >= 0x80) c -= 0x80;
        if (c == '+' || c == '-' || c == '.') {
            CpiParser.cpi_SeparaGet = 1;
            PushBack(c);
            return;
        }
        if ((c >= 0x21 && c <= 0x2A) || (c >= 0x2E && c <= 0x7E)) {
            PushBack(c);
            return;
        }
        if (c == ',' || c == ' ') CpiParser.cpi_SeparaGet = 1;
        if (ExitPending()) {
            CpiParser.cpi_NextChar = ';';
            return;
        }
    }
}

bool cpi_nextIsTerm() {
    cpi_skipToParameter();
    const U8 c = CpiParser.cpi_NextChar;
    return c == ';' || c == kEsc || IsLetter(c);
}

void cpi_skipToCommand() {
    for (;;) {
        const U16 c = cpi_getc();
        if (IsLetter(c & 0x7F) || c == kEsc || ExitPending()) {
            PushBack(c);
            return;
        }
    }
}

void get_param(int n) {
    TY_HPGL_DB& db = HpglDb;
    db.db_paramNo = 0;
    CpiParser.cpi_ParserError = 0;
    if (!cpi_nextIsTerm()) {
        do {
            const float v = cpi_getf2();
            db.db_scan_param[db.db_paramNo++] = v;
        } while (db.db_paramNo < n && db.db_paramNo < kScanParams && !CpiParser.cpi_ParserError &&
                 !cpi_nextIsTerm());
    }
    CpiParser.cpi_ScanState = 4;
}

S32 cpi_geti() {
    if (!NumberMayStart()) return 0;
    U32 fraction = 0;
    constexpr U32 kWeights[4] = {1000, 100, 10, 1};
    ReadNumberViaGetc([&](int i, U16 d) {
        if (i < 4) fraction += d * kWeights[i];
    });
    CpiParser.cpi_atof_fract = fraction;
    if (IntegerPartOverflows()) {
        CpiParser.cpi_ParserError = 1;
        return 0;
    }
    CpiParser.cpi_atof_float = float(double(CpiParser.cpi_atof_int) + fraction / 10000.0);
    if (CpiParser.cpi_atof_sign) CpiParser.cpi_atof_float = -CpiParser.cpi_atof_float;
    CpiParser.cpi_ScanState = 5;
    const S32 magnitude = S32(CpiParser.cpi_atof_int);
    return CpiParser.cpi_atof_sign ? -magnitude : magnitude;
}

S16 cpi_getci() { return S16(std::clamp(cpi_geti(), -32768, 32767)); }

float cpi_getf() {
    if (!NumberMayStart()) return 0.0f;
    float sum = 0.0f, scale = 0.1f;
    ReadNumberViaGetc([&](int, U16 d) {
        sum += float(d) * scale;
        scale /= 10.0f;
    });
    if (IntegerPartOverflows()) {
        CpiParser.cpi_ParserError = 1;
        return 0.0f;
    }
    const float value = float(CpiParser.cpi_atof_int) + sum;
    CpiParser.cpi_ScanState = 5;
    return CpiParser.cpi_atof_sign ? -value : value;
}

float cpi_getcf() { return clamp_real_check(cpi_getf()); }

// The raster-fill readers take any number of digits: the integer part saturates (unsigned)
// instead of overflowing.
S16 cpi_getRFi() {
    if (!NumberMayStart()) return 0;
    U16 first = 0;
    ReadNumberViaGetc([&](int i, U16 d) {
        if (i == 0) first = d;
    });
    CpiParser.cpi_ScanState = 5;
    if (CpiParser.cpi_atof_sign) return 0;
    return CpiParser.cpi_atof_int != 0 || first >= 5 ? 1 : 0;
}

S16 cpi_getColorRFi() {
    if (!NumberMayStart()) return 0;
    U16 first = 0;
    ReadNumberViaGetc([&](int i, U16 d) {
        if (i == 0) first = d;
    });
    CpiParser.cpi_ScanState = 5;
    if (CpiParser.cpi_atof_sign) return 0;
    if (CpiParser.cpi_atof_int != 0) return S16(CpiParser.cpi_atof_int);
    return first >= 5 ? 1 : 0;
}

U16 cpi_getstr() {
    CpiParser.cpi_LBend = 0;
    U16 count = 0;
    for (;;) {
        const U16 c = cpi_getLBc();
        U16 code = c;
        if (JpcControl.ubTextParsingMethod != 0 && (count & 1) && (CpiParser.cpi_LBstring[count - 1] & 0x80))
            code = U16(CpiParser.cpi_LBstring[count - 1] << 8 | c);
        if (code == McLabelTerminator()) {
            CpiParser.cpi_LBend = 1;
            if (McLabelTerminatorMode() == 0 && count < kLabelTextMax)
                CpiParser.cpi_LBstring[count++] = U8(c);
            break;
        }
        if (c == kCr || c == kLf) {
            if (count < kLabelTextMax)
                CpiParser.cpi_LBstring[count++] = U8(c);
            else
                CpiParser.cpi_LBstring[kLabelTextMax - 1] = U8(c);
            break;
        }
        if (count < kLabelTextMax) CpiParser.cpi_LBstring[count++] = U8(c);
    }
    CpiParser.cpi_LBstrlen = count;
    return count;
}

// ---- Range checks ---------------------------------------------------------------------------------

float clamp_real_check(float v) { return std::clamp(v, -32768.0f, 32767.0f); }

float integer_check(float v) { return float(v < 0.0f ? double(v) - 0.5 : double(v) + 0.5); }

S16 clamp_integer_check(float v) {
    const float r = integer_check(v);
    if (r >= 32767.0f) return 32767;
    if (r <= -32768.0f) return -32768;
    return lib_ToS16(r);
}

// ---- Commands of the scanner -------------------------------------------------------------------

void cpi_Null_cmd() {}

void cpg_CO_cmd() {
    auto co_getc = [] {
        for (;;) {
            const U16 c = PaValue.pi__GetC();
            if (c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xFF) continue;
            return c;
        }
    };
    if (co_getc() != '"') return;
    while (PaValue.pi__GetC() != '"') {
    }
}

// ---- Entry, loop and exit ---------------------------------------------------------------------

void cpi_hpglInit() {
    cpg_InitHPGL();
    copy_rjBitmapArray();
    CpiParser.cpi_PANrequest = CpiParser.cpi_PCLrequest = CpiParser.cpi_ESCErequest = CpiParser.cpi_Reset =
        CpiParser.cpi_ESCforDT = 0;
    CxExchange.cx_TxferCap = 0;
    CpiParser.cpi_UngetChar = kNoUngetChar;
}

void cpi_hpglStart() {
    CxExchange.cx_Change = GetPCLEnvironmentValue();
    cpi_hpglInit();
    bool carried = false;  // c1 is carried over from the last step rather than read anew
    U8 c1 = 0;
    for (;;) {
        if (!carried) {
            CpiParser.cpi_ScanState = 1;
            c1 = U8((CpiParser.cpi_UngetChar != kNoUngetChar ? TakeUnget() : PaValue.pi__GetC()) & 0x7F);
        }
        carried = false;
        const S16 b1 = cpi_cmdIdx1[c1];
        U8 c2;
        S16 i2;
        do {
            c2 = Raw7();
            i2 = cpi_cmdIdx2[c2];
        } while (i2 == -2);  // control characters between the two letters are ignored
        CpiParser.cpi_ScanChar1 = c1;
        CpiParser.cpi_ScanChar2 = c2;

        bool escape = false;
        if (c1 == kEsc) {
            ScanPercentOrE();
            escape = true;
        } else if (b1 >= 0) {
            CpiParser.cpi_ScanState = 2;
            if (c2 == kEsc) {
                cpi_skipESCcmd();
                escape = true;
            }
        }
        if (escape) {
            if (CpiParser.cpi_Reset) break;
            const S16 i = cpi_cmdIdx2[CpiParser.cpi_ScanChar2];
            if (i != -1 && i != -2) {
                c1 = CpiParser.cpi_ScanChar2;
                carried = true;
            }
            continue;
        }
        if (b1 < 0) {  // passes over parameters, separators and stray characters
            c1 = c2;
            carried = true;
            continue;
        }
        if (i2 == -1) continue;

        CpiParser.cpi_ScanState = 3;
        CpiParser.cpi_SeparaGet = 1;
        const CmdRow& row = cmd_table[b1 + i2];
        if (c1 == row.upper || c1 == row.lower || row.upper == kCollision) {
            row.handler();
            if (CpiParser.cpi_Reset) break;
            continue;
        }
        c1 = c2;  // XPA reads as PA
        carried = true;
    }
    cpi_Resetquest();
}

// Power-up: HP-GL/2 after the custom paper is forgotten, before the band store's count order.
constexpr S32 kRankPowerUp = 3600;

const ModuleHooks kHooks("cpi_parser", {
    FRESH_HOOK(CpiParser),
    HOOK(kPowerUp, kRankPowerUp, cpi_hpglInit),
});

/*
 * Turns the characters after an HP-GL/2 mnemonic into numbers and label text with one character of
 * look-ahead. A numeric reader first skips to a possible parameter, leaving the stopping character
 * in cpi_UngetChar, reads the number from there and puts its terminator back for the next reader
 * or the command loop. cpi_ScanState and cpi_SeparaGet, set by that loop before dispatch, decide
 * whether a number may start. An escape that leaves HP-GL/2 only raises request flags and yields a
 * terminator, so the running command finishes before the loop acts on them.
 */
#include "hpgl/cpi_params.hpp"

#include <algorithm>

#include "base/context_exchange.hpp"
#include "base/hooks.hpp"
#include "base/job_control.hpp"
#include "base/pa_value.hpp"
#include "base/types.hpp"
#include "hpgl/cpf_labels.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/lib_fixed.hpp"

namespace {

constexpr U8 kEsc = 0x1B;
constexpr U8 kCr = '\r';
constexpr U8 kLf = '\n';
constexpr U32 kNumberOverflow = 1073741825;  // an integer part that no longer fits
// The limits differ by one: -1073741824 is accepted, +1073741824 is not. The digits are gathered
// without their sign, so this is tested only once the number is complete.
constexpr U32 kPositiveMax = 1073741823;
constexpr U32 kNegativeMax = 1073741824;

constexpr float cpi_Fpower[10] = {1.0f, 0.1f, 0.01f, 0.001f, 0.0001f, 1e-5f, 1e-6f, 1e-7f, 1e-8f, 1e-9f};

constexpr bool IsDigit(U16 c) { return c >= '0' && c <= '9'; }
constexpr bool IsLetter(U16 c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Appends a decimal digit with the overflow rule of every integer reader.
U32 AddDigit(U32 value, U16 digit, U16* overflow) {
    // The first test keeps the multiplication from wrapping. 107374182 followed by 4 gives
    // 1073741824 and still fits; followed by 5 it saturates. A saturated value fails the first
    // test for each later digit, so it stays saturated.
    if (value > 107374182 || value * 10 + digit > 1073741824) {
        *overflow = 1;
        return kNumberOverflow;
    }
    return value * 10 + digit;
}

// ---- Characters ---------------------------------------------------------------------------------

void PushBack(U16 c) {
    // There is a single slot, so a second push before a take replaces the first character.
    // cpi_NextChar keeps its copy after the slot is emptied.
    CpiParams.cpi_UngetChar = c;
    CpiParams.cpi_NextChar = U8(c);
}

bool ExitPending() {
    return CpiParams.cpi_ESCErequest || CpiParams.cpi_PCLrequest || CpiParams.cpi_PANrequest;
}

// The number of ESC % # (sign dropped, fraction skipped); returns its terminator. `strip` clears
// bit 7 of every character.
U16 ReadEscNumber(bool strip) {
    auto next = [strip] { return strip ? U16(cpi_Raw7()) : U16(PaValue.pi__GetC()); };
    U16 c = next();
    while (c == ' ') c = next();
    if (c == '+' || c == '-') c = next();
    while (c == ' ') c = next();
    // With no digits the number stays 0, so ESC % A counts as ESC % 0 A.
    CpiParams.cpi_HCatof_int = 0;
    CpiParams.cpi_HCatof_ovf = 0;
    for (; IsDigit(c); c = next())
        CpiParams.cpi_HCatof_int = AddDigit(CpiParams.cpi_HCatof_int, c - '0', &CpiParams.cpi_HCatof_ovf);
    if (c == '.')
        for (c = next(); IsDigit(c);) c = next();
    while (c == ' ') c = next();
    // The terminator is consumed, not pushed back; the caller has to act on it.
    return c;
}
U16 cpi_hcgetnum() { return ReadEscNumber(false); }

// The escape sequence behind an ESC that a parameter reader met; returns the character that
// stands for it.
U16 EscapeInParameters() {
    // The ESC itself is already consumed here, either just now by cpi_getc or earlier when it was
    // handed to DT.
    CpiParams.cpi_ESCforDT = 0;
    for (;;) {
        U16 c = PaValue.pi__GetC();
        while (c == kEsc) c = PaValue.pi__GetC();
        if (c == 'E') {
            // cpi_PCLrequest is raised too because cpi_getc tests it to stop reading input. The
            // loop's exit looks at cpi_ESCErequest first, so the job is still reset.
            CpiParams.cpi_ESCErequest = CpiParams.cpi_PCLrequest = CpiParams.cpi_Reset = 1;
            return ';';
        }
        if (c != '%') return c;
        const U16 t = cpi_hcgetnum();
        // An ESC that ends the number opens a new sequence, so the scan starts over behind it.
        if (t == kEsc) continue;
        if (t == 'B') {
            c = PaValue.pi__GetC();
            if (c == kEsc) continue;
            return c;
        }
        if (t == 'A') {
            cpi_RaiseLeave(CpiParams.cpi_HCatof_int);
            return ';';
        }
        return t;
    }
}

// An ESC inside a number: ESC E and ESC % # A end the number (";"), any other sequence is
// transparent. Returns the character that continues the number.
U16 cpi_numESCcmd() {
    // Digits on both sides of a transparent sequence join: in 12 ESC % 0 B 5 the character
    // returned is 5, and the number reads as 125.
    for (;;) {
        U16 c = cpi_Raw7();
        while (c == kEsc) c = cpi_Raw7();
        if (c == 'E') {
            cpi_RaiseEscE();
            return ';';
        }
        if (c != '%') return c;
        const U16 t = cpi_skipNum();
        if (t == 'A') {
            cpi_RaiseLeave(CpiParams.cpi_HCatof_int);
            return ';';
        }
        if (t == 'B') {
            c = cpi_Raw7();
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
    const U8 c = CpiParams.cpi_NextChar;
    const bool starts = c == '+' || c == '-' || c == '.' || IsDigit(c);
    // State 3 admits the first parameter without a separator. Later ones need cpi_SeparaGet, which
    // a sign or point also sets, so 10-5 reads as 10 and -5. On failure the character stays pushed
    // back.
    if ((CpiParams.cpi_ScanState == 3 || CpiParams.cpi_SeparaGet == 1) && starts) return true;
    CpiParams.cpi_ParserError = 1;
    return false;
}

// Integer part past the sign; `next` gives the following characters. Leaves the terminator.
template <class Next>
U16 ReadSignAndInteger(U16 c, Next next) {
    CpiParams.cpi_atof_sign = 0;
    CpiParams.cpi_atof_int = 0;
    CpiParams.cpi_atof_ovf = 0;
    if (c == '-' || c == '+') {
        CpiParams.cpi_atof_sign = c == '-';
        c = next();
    }
    for (; IsDigit(c); c = next())
        CpiParams.cpi_atof_int = AddDigit(CpiParams.cpi_atof_int, c - '0', &CpiParams.cpi_atof_ovf);
    return c;
}

bool IntegerPartOverflows() {
    return CpiParams.cpi_atof_sign ? CpiParams.cpi_atof_int > kNegativeMax
                                   : CpiParams.cpi_atof_int > kPositiveMax;
}

// A character of a number after its first, through cpi_getc, CR and LF skipped, 7 bits.
U16 NumberCharViaGetc() {
    U16 c;
    do {
        // Skipping line ends lets a number continue on the next line: 12, CR, LF, 34 reads as
        // 1234.
        c = cpi_getc() & 0x7F;
    } while (c == kCr || c == kLf);
    return c;
}

// The real parameter under get_param.
float cpi_getf2() {
    if (!NumberMayStart()) return 0.0f;
    auto next = [] {
        for (;;) {
            U16 c = cpi_Raw7();
            if (c == kCr || c == kLf) continue;
            if (c == kEsc) c = cpi_numESCcmd();
            return c;
        }
    };
    // NumberMayStart has left the first character in the slot, so the take here cannot come back
    // empty.
    U16 c = ReadSignAndInteger(cpi_TakeUnget() & 0x7F, next);
    U8 digits[kFractionDigitsMax];
    int count = 0;
    if (c == '.') {
        // Digits past the thirtieth are still read, so that they are not taken for the next
        // parameter, but they add nothing.
        for (c = next(); IsDigit(c); c = next())
            if (count < kFractionDigitsMax) digits[count++] = U8(c - '0');
    }
    // Done before the overflow test, so a number that is too large is still consumed whole.
    PushBack(c);
    CpiParams.cpi_SeparaGet = 0;
    if (IntegerPartOverflows()) {
        CpiParams.cpi_ParserError = 1;
        return 0.0f;
    }
    float value = float(CpiParams.cpi_atof_int);
    if (count > 0) {
        // Up to nine digits fit a U32 and are scaled in one step, with less rounding than digit by
        // digit: for 1.25 leading is 25, times 0.01 gives 0.25. Further digits are added singly
        // from 1e-10 down.
        const int n = std::min(count, 9);
        U32 leading = 0;
        for (int i = 0; i < n; ++i) leading = leading * 10 + digits[i];
        CpiParams.cpi_fract = float(leading) * cpi_Fpower[n];
        float scale = 1e-9f;
        for (int i = n; i < count; ++i) {
            scale /= 10.0f;
            CpiParams.cpi_fract += float(digits[i]) * scale;
        }
        value += CpiParams.cpi_fract;
    }
    if (CpiParams.cpi_atof_sign) value = -value;
    CpiParams.cpi_ScanState = 5;
    return value;
}

// Sign and digits through cpi_getc for the integer, float and raster-fill readers; returns the
// terminator and leaves the fraction digits to `onFraction(index, digit)`.
template <class OnFraction>
U16 ReadNumberViaGetc(OnFraction onFraction) {
    // The index passed to onFraction has no upper bound; a callback that uses it as a subscript
    // must check it.
    U16 c = ReadSignAndInteger(cpi_TakeUnget() & 0x7F, NumberCharViaGetc);
    if (c == '.') {
        int i = 0;
        for (c = NumberCharViaGetc(); IsDigit(c); c = NumberCharViaGetc()) onFraction(i++, U16(c - '0'));
    }
    PushBack(c);
    CpiParams.cpi_SeparaGet = 0;
    return c;
}

}  // namespace

// ---- What the command loop reads ------------------------------------------------------------------

U8 cpi_Raw7() { return U8(PaValue.pi__GetC() & 0x7F); }

U16 cpi_TakeUnget() {
    const U16 c = CpiParams.cpi_UngetChar;
    CpiParams.cpi_UngetChar = kNoUngetChar;
    return c;
}

U16 cpi_skipNum() { return ReadEscNumber(true); }

void cpi_RaiseEscE() { CpiParams.cpi_Reset = CpiParams.cpi_ESCErequest = 1; }

void cpi_RaiseLeave(U32 number) {
    // Only the lowest bit counts: ESC % 1 A hands the pen position over to PCL as its cursor, ESC
    // % 0 A does not.
    CxExchange.cx_TxferCap = U16(number & 1);
    CpiParams.cpi_Reset = CpiParams.cpi_PCLrequest = 1;
}

// ---- Character readers ----------------------------------------------------------------------

U16 cpi_getc() {
    // The slot comes before the exit test, so a pushed-back character is delivered even while an
    // exit is pending. After it, each call returns a semicolon without touching the input, which
    // now belongs to PCL.
    if (CpiParams.cpi_UngetChar != kNoUngetChar) return cpi_TakeUnget() & 0xFF;
    if (CpiParams.cpi_PANrequest || CpiParams.cpi_PCLrequest) return ';';
    if (!CpiParams.cpi_ESCforDT) {
        const U16 c = PaValue.pi__GetC();
        if (c != kEsc) return c;
        if (CpiParams.cpi_ScanState == 3 && CpiParams.cpi_ScanChar1 == 'D' &&
            CpiParams.cpi_ScanChar2 == 'T') {
            // The next call finds this flag and goes straight to EscapeInParameters without
            // reading, since the ESC is already consumed.
            CpiParams.cpi_ESCforDT = 1;  // DT takes ESC as its terminator; the sequence is processed next
            return kEsc;
        }
    }
    return EscapeInParameters();
}

U16 cpi_getLBc() {
    if (CpiParams.cpi_UngetChar != kNoUngetChar) return cpi_TakeUnget() & 0xFF;
    // Returning the label terminator makes cpi_getstr end the label when the job is leaving.
    if (CpiParams.cpi_PANrequest || CpiParams.cpi_PCLrequest) return McLabelTerminator();
    U16 c = PaValue.pi__GetC();
    // In cpf_TDmode an ESC is ordinary text. Otherwise it is dropped and the character behind it
    // becomes text, except for E, which resets.
    if (c != kEsc || CpfLabels.cpf_TDmode) return c;
    while (c == kEsc) c = PaValue.pi__GetC();
    if (c == 'E') {
        CpiParams.cpi_ESCErequest = CpiParams.cpi_PCLrequest = CpiParams.cpi_Reset = 1;
        return McLabelTerminator();
    }
    return c;
}

// ---- Separators and parameters ------------------------------------------------------------------

void cpi_skipToParameter() {
    if (ExitPending()) {
        CpiParams.cpi_NextChar = ';';
        return;
    }
    for (;;) {
        U16 c = cpi_getc();
        if (c >= 0x80) c -= 0x80;
        if (c == '+' || c == '-' || c == '.') {
            CpiParams.cpi_SeparaGet = 1;
            PushBack(c);
            return;
        }
        // Control characters, space, comma and 0x7F are passed over; other characters, the
        // semicolon included, stop the skip.
        if ((c >= 0x21 && c <= 0x2A) || (c >= 0x2E && c <= 0x7E)) {
            PushBack(c);
            return;
        }
        if (c == ',' || c == ' ') CpiParams.cpi_SeparaGet = 1;
        if (ExitPending()) {
            CpiParams.cpi_NextChar = ';';
            return;
        }
    }
}

bool cpi_nextIsTerm() {
    // This only peeks: the stopping character stays in the slot, so repeated calls give the same
    // answer.
    cpi_skipToParameter();
    const U8 c = CpiParams.cpi_NextChar;
    return c == ';' || c == kEsc || IsLetter(c);
}

void cpi_skipToCommand() {
    for (;;) {
        const U16 c = cpi_getc();
        // Digits, separators and semicolons are dropped. The pending-exit test is needed because
        // cpi_getc then returns semicolons without end.
        if (IsLetter(c & 0x7F) || c == kEsc || ExitPending()) {
            PushBack(c);
            return;
        }
    }
}

void get_param(int n) {
    TY_HPGL_DB& db = HpglDb;
    db.db_paramNo = 0;
    CpiParams.cpi_ParserError = 0;
    if (!cpi_nextIsTerm()) {
        do {
            const float v = cpi_getf2();
            // A failed read is stored as 0 and counted as well, so cpi_ParserError must be checked
            // before the count is relied on. The limit is tested before cpi_nextIsTerm, so nothing
            // beyond the last wanted number's terminator is consumed.
            db.db_scan_param[db.db_paramNo++] = v;
        } while (db.db_paramNo < n && db.db_paramNo < kScanParams && !CpiParams.cpi_ParserError &&
                 !cpi_nextIsTerm());
    }
    CpiParams.cpi_ScanState = 4;
}

S32 cpi_geti() {
    if (!NumberMayStart()) return 0;
    U32 fraction = 0;
    constexpr U32 kWeights[4] = {1000, 100, 10, 1};
    ReadNumberViaGetc([&](int i, U16 d) {
        // Four decimals are kept in ten-thousandths: 3.25 leaves 2500 here and 3.25 in
        // cpi_atof_float, while the function returns 3. The fraction is cut, not rounded, so -3.75
        // returns -3.
        if (i < 4) fraction += d * kWeights[i];
    });
    CpiParams.cpi_atof_fract = fraction;
    if (IntegerPartOverflows()) {
        CpiParams.cpi_ParserError = 1;
        return 0;
    }
    CpiParams.cpi_atof_float = float(double(CpiParams.cpi_atof_int) + fraction / 10000.0);
    if (CpiParams.cpi_atof_sign) CpiParams.cpi_atof_float = -CpiParams.cpi_atof_float;
    CpiParams.cpi_ScanState = 5;
    const S32 magnitude = S32(CpiParams.cpi_atof_int);
    return CpiParams.cpi_atof_sign ? -magnitude : magnitude;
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
        CpiParams.cpi_ParserError = 1;
        return 0.0f;
    }
    const float value = float(CpiParams.cpi_atof_int) + sum;
    CpiParams.cpi_ScanState = 5;
    return CpiParams.cpi_atof_sign ? -value : value;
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
    CpiParams.cpi_ScanState = 5;
    if (CpiParams.cpi_atof_sign) return 0;
    // Rounds at one half by the first decimal alone: 0.5 gives 1, 0.49 gives 0. A negative number
    // has already given 0.
    return CpiParams.cpi_atof_int != 0 || first >= 5 ? 1 : 0;
}

S16 cpi_getColorRFi() {
    if (!NumberMayStart()) return 0;
    U16 first = 0;
    ReadNumberViaGetc([&](int i, U16 d) {
        if (i == 0) first = d;
    });
    CpiParams.cpi_ScanState = 5;
    if (CpiParams.cpi_atof_sign) return 0;
    // The fraction matters only when the integer part is zero: 2.7 gives pen 2, 0.6 gives pen 1.
    if (CpiParams.cpi_atof_int != 0) return S16(CpiParams.cpi_atof_int);
    return first >= 5 ? 1 : 0;
}

U16 cpi_getstr() {
    CpiParams.cpi_LBend = 0;
    U16 count = 0;
    for (;;) {
        const U16 c = cpi_getLBc();
        U16 code = c;
        // With two-byte text, a byte at an odd offset behind a byte with bit 7 set is compared as
        // a pair: 0x81 then 0x03 becomes 0x8103, so its second half does not end a label whose
        // terminator is 0x03.
        if (JpcControl.ubTextParsingMethod != 0 && (count & 1) && (CpiParams.cpi_LBstring[count - 1] & 0x80))
            code = U16(CpiParams.cpi_LBstring[count - 1] << 8 | c);
        if (code == McLabelTerminator()) {
            CpiParams.cpi_LBend = 1;
            // In mode 0 the terminator is also stored as part of the text.
            if (McLabelTerminatorMode() == 0 && count < kLabelTextMax)
                CpiParams.cpi_LBstring[count++] = U8(c);
            break;
        }
        // A line end closes the piece but leaves cpi_LBend at 0, which tells the caller that more
        // text follows. In a full buffer it replaces the last byte, so the line end is not lost;
        // other excess characters are dropped.
        if (c == kCr || c == kLf) {
            if (count < kLabelTextMax)
                CpiParams.cpi_LBstring[count++] = U8(c);
            else
                CpiParams.cpi_LBstring[kLabelTextMax - 1] = U8(c);
            break;
        }
        if (count < kLabelTextMax) CpiParams.cpi_LBstring[count++] = U8(c);
    }
    CpiParams.cpi_LBstrlen = count;
    return count;
}

// ---- Range checks ---------------------------------------------------------------------------------

float clamp_real_check(float v) { return std::clamp(v, -32768.0f, 32767.0f); }

float integer_check(float v) { return float(v < 0.0f ? double(v) - 0.5 : double(v) + 0.5); }

S16 clamp_integer_check(float v) {
    const float r = integer_check(v);
    // Both limits are tested after rounding and before the conversion, so lib_ToS16 gets only
    // values within the 16-bit range: 40000 stops here, 2.5 goes on as 3.0.
    if (r >= 32767.0f) return 32767;
    if (r <= -32768.0f) return -32768;
    return lib_ToS16(r);
}

const ModuleHooks kHooks("cpi_params", {
    FRESH_HOOK(CpiParams),
});

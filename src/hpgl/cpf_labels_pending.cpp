// Stand-in until the label commands are built: DT sets the label terminator, LB reads its text up
// to it and drops it, SM reads its character; nothing is drawn.
#include "base/types.hpp"
#include "hpgl/cpf_labels.hpp"
#include "hpgl/cpi_parser.hpp"
#include "hpgl/db_state.hpp"

namespace {

constexpr U16 kEtx = 3;
constexpr U16 kEsc = 0x1B;

void SetTerminator(U16 t, U16 mode) {
    McLabelTerminator() = t;
    McLabelTerminatorMode() = mode;
}

bool IsLetter(U16 c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

void cpf_Init() { SetTerminator(kEtx, 1); }
void cpf_setCRcursor() {}

void cpf_DT_cmd() {
    const U16 t = cpi_getc();
    if (HpglDb.db_PM_mode) return;
    if (t == kEsc || t == ';' || t == 0 || t == 5) {
        SetTerminator(kEtx, 1);
        return;
    }
    for (;;) {
        const U16 c = cpi_getc() & 0x7F;
        if (c == kEsc) {
            SetTerminator(t, 1);
            cpi_UngetChar = c;
            return;
        }
        if (c == ';' || c == ',' || c == ' ' || IsLetter(c)) {
            cpi_UngetChar = c;
            break;
        }
        if (c < 0x20 || c == 0x7F) continue;
        cpi_UngetChar = c;  // another printable character: DT changes nothing
        return;
    }
    if (cpi_nextIsTerm()) {
        SetTerminator(t, 1);
        return;
    }
    const S16 mode = cpi_getci();
    if (!cpi_ParserError && (mode == 0 || mode == 1)) SetTerminator(t, U16(mode));
}

void cpf_LB_cmd() {
    do cpi_getstr();
    while (!cpi_LBend);
}

void cpf_SM_cmd() {
    const U16 c = cpi_getc();
    if (HpglDb.db_PM_mode || c == ';') return;
    cpi_skipToCommand();
}

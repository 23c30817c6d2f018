#include "hpgl/cpi_parser.hpp"

#include <array>

#include "base/context_exchange.hpp"
#include "base/hooks.hpp"
#include "base/pa_value.hpp"
#include "base/types.hpp"
#include "hpgl/cpg_context.hpp"
#include "hpgl/cpg_moves.hpp"
#include "hpgl/cpi_commands.hpp"
#include "hpgl/cpi_params.hpp"
#include "hpgl/rj_round.hpp"

namespace {

constexpr U8 kEsc = 0x1B;

// ESC % and ESC E in the command stream; the character after the ESC is in cpi_ScanChar2.
void ScanPercentOrE() {
    if (CpiParams.cpi_ScanChar2 == 'E') {
        cpi_RaiseEscE();
    } else if (CpiParams.cpi_ScanChar2 == '%') {
        const U16 t = cpi_skipNum();
        if (t == 'A')
            cpi_RaiseLeave(CpiParams.cpi_HCatof_int);
        else if (t == 'B')
            CpiParams.cpi_ScanChar2 = cpi_Raw7();  // ESC % # B is ignored inside HP-GL/2
        else
            CpiParams.cpi_ScanChar2 = U8(t);
    }
}

// An ESC where the second letter of a mnemonic was expected: ESC % and ESC E act; any other
// character is consumed and the ESC starts over as a first character.
void cpi_skipESCcmd() {
    CpiParams.cpi_ScanChar2 = cpi_Raw7();
    if (CpiParams.cpi_ScanChar2 == '%' || CpiParams.cpi_ScanChar2 == 'E')
        ScanPercentOrE();
    else
        CpiParams.cpi_ScanChar2 = kEsc;
}

// The exit requested inside HP-GL/2.
void cpi_Resetquest() {
    if (CpiParams.cpi_PANrequest) {
        cpg_closePath();
        CpiParser.cpi_Exits.enterPcl();
    } else if (CpiParams.cpi_ESCErequest) {
        CxExchange.cx_TxferCap = 0;
        cpg_closePath();
        cpg_printHandler();
        CpiParser.cpi_Exits.reset();
    } else if (CpiParams.cpi_PCLrequest) {
        if (CxExchange.cx_TxferCap == 1) cpg_getPaCAP(&CxExchange.cx_CapX, &CxExchange.cx_CapY);
        cpg_closePath();
        CpiParser.cpi_Exits.enterPcl();
    }
    CpiParams.cpi_Reset = 0;
}

}  // namespace

// ---- Entry, loop and exit ---------------------------------------------------------------------

void cpi_hpglInit() {
    cpg_InitHPGL();
    copy_rjBitmapArray();
    CpiParams.cpi_PANrequest = CpiParams.cpi_PCLrequest = CpiParams.cpi_ESCErequest = CpiParams.cpi_Reset =
        CpiParams.cpi_ESCforDT = 0;
    CxExchange.cx_TxferCap = 0;
    CpiParams.cpi_UngetChar = kNoUngetChar;
}

void cpi_hpglStart() {
    CxExchange.cx_Change = GetPCLEnvironmentValue();
    cpi_hpglInit();
    bool carried = false;  // c1 is carried over from the last step rather than read anew
    U8 c1 = 0;
    for (;;) {
        if (!carried) {
            CpiParams.cpi_ScanState = 1;
            c1 = U8((CpiParams.cpi_UngetChar != kNoUngetChar ? cpi_TakeUnget() : PaValue.pi__GetC()) & 0x7F);
        }
        carried = false;
        const S16 b1 = cpi_cmdIdx1[c1];
        U8 c2;
        S16 i2;
        do {
            c2 = cpi_Raw7();
            i2 = cpi_cmdIdx2[c2];
        } while (i2 == -2);  // control characters between the two letters are ignored
        CpiParams.cpi_ScanChar1 = c1;
        CpiParams.cpi_ScanChar2 = c2;

        bool escape = false;
        if (c1 == kEsc) {
            ScanPercentOrE();
            escape = true;
        } else if (b1 >= 0) {
            CpiParams.cpi_ScanState = 2;
            if (c2 == kEsc) {
                cpi_skipESCcmd();
                escape = true;
            }
        }
        if (escape) {
            if (CpiParams.cpi_Reset) break;
            const S16 i = cpi_cmdIdx2[CpiParams.cpi_ScanChar2];
            if (i != -1 && i != -2) {
                c1 = CpiParams.cpi_ScanChar2;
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

        CpiParams.cpi_ScanState = 3;
        CpiParams.cpi_SeparaGet = 1;
        if (cpi_RunCommand(b1, i2, c1)) {
            if (CpiParams.cpi_Reset) break;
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

/*
 * Finds and calls the handler of a two-letter HP-GL/2 command. The first letter selects a block,
 * the second a place within it, and cpi_RunCommand takes the row at their sum from a table built
 * at compile time. Since several first letters share a block, each row also holds the letter it
 * accepts. A row wanted by several mnemonics is marked as a collision, and its handler chooses by
 * cpi_ScanChar1, which must therefore hold the first letter before the call. Handlers take no
 * arguments and work on shared state.
 */
#include "hpgl/cpi_commands.hpp"

#include "base/pa_value.hpp"
#include "base/types.hpp"
#include "hpgl/cpc_color.hpp"
#include "hpgl/cpf_labels.hpp"
#include "hpgl/cpg_arcs.hpp"
#include "hpgl/cpg_context.hpp"
#include "hpgl/cpg_fill.hpp"
#include "hpgl/cpg_moves.hpp"
#include "hpgl/cpg_shapes.hpp"
#include "hpgl/cpi_params.hpp"
#include "hpgl/cpi_pens.hpp"
#include "hpgl/gpm_path.hpp"
#include "hpgl/map_scaling.hpp"
#include "hpgl/rf_store.hpp"

namespace {

constexpr U8 kEsc = 0x1B;

constexpr bool IsLetter(U16 c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr U8 UpperOf(U8 c) { return c >= 'a' && c <= 'z' ? U8(c - 'a' + 'A') : c; }

// ---- The command table ----------------------------------------------------------------------

using Handler = void (*)();
struct CmdRow {
    Handler handler;
    U8 upper, lower;
};
// Seven blocks of 26 second letters; the last one starts at 156, so the highest index is 181.
constexpr int kCmdRows = 182;
// Neither this nor kCollision is a letter, so a command's first letter can never match them by
// chance.
constexpr U8 kNoMnemonic = '@';
constexpr U8 kCollision = '#';

// Block bases of the first letters.
constexpr S16 BlockOf(U8 c) {
    // Letters may share a block as long as their second letters differ or the clash is settled by
    // a Choice table. E and L share 26, so EA and LA both fall on row 26.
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
        // Marks a character that cannot begin a command.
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
        // Letters of either case give 0 to 25; the negative values tell the scanner's other
        // characters apart and must not be used as an offset.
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

// Rows shared by mnemonics with the same block and second letter choose by the first letter; a
// first letter without a mnemonic there (UR, WR) calls nothing. Rows of commands that have no
// effect yet hold cpi_Null_cmd: their numeric parameters are passed over by the scanner.
struct Choice {
    U8 first;
    Handler handler;
};
// Each table passed as the template argument yields its own function without parameters, so it
// fits into a row like an ordinary handler. The letter is compared in upper case, and the first
// match ends the search.
template <const auto& kChoices>
void Collide() {
    for (const Choice& c : kChoices)
        if (UpperOf(CpiParams.cpi_ScanChar1) == c.first) return c.handler();
}
constexpr Choice kCol1[] = {{'E', cpg_EA_cmd}, {'L', cpg_LA_cmd}};                       // EA, LA
constexpr Choice kCol2[] = {{'F', cpg_FP_cmd}, {'R', cpi_Null_cmd}};                     // FP, RP
constexpr Choice kCol3[] = {{'F', cpg_FT_cmd}, {'R', cpg_RT_cmd}};                       // FT, RT
constexpr Choice kCol4[] = {{'D', cpf_DR_cmd}, {'I', cpg_IR_cmd}, {'T', cpg_TR_cmd}};    // DR, IR, TR
constexpr Choice kCol5[] = {{'P', cpg_PP_cmd}, {'N', cpi_NP_cmd}};                       // PP, NP
constexpr Choice kCol6[] = {{'A', cpg_AR_cmd}, {'C', cpc_CR_cmd}};                       // AR, CR
// These names let the mnemonic table refer to the chosen instance; the table given here must list
// the mnemonics of that one row.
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

// A collision row appears once, under any one of its first letters, because all of them lead to
// the same index. To add a mnemonic whose row is taken, extend or create its Choice table instead
// of adding a second entry here.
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
    // Every row gets a callable handler first, so no entry is a null pointer, and the '@' marks
    // keep unused rows from matching.
    for (CmdRow& row : t) row = {cpi_Null_cmd, kNoMnemonic, kNoMnemonic};
    for (const Mnemonic& m : kMnemonics) {
        // PA, for example, goes to 130 + 0 = 130 and SP to 78 + 15 = 93.
        CmdRow& row = t[BlockOf(U8(m.first)) + (m.second - 'A')];
        // The function runs only at compile time, so reaching this throw stops the build instead
        // of letting one command silently replace another.
        if (row.upper != kNoMnemonic) throw "two mnemonics in one row";
        const U8 upper = m.collision ? kCollision : U8(m.first);
        const U8 lower = m.collision ? kCollision : U8(m.first - 'A' + 'a');
        row = {m.handler, upper, lower};
    }
    return t;
}
constexpr std::array<CmdRow, kCmdRows> cmd_table = MakeCmdTable();

}  // namespace

// Both index tables have 128 entries, so a character must be below 128 before it is looked up.
const std::array<S16, 128> cpi_cmdIdx1 = MakeIdx1();
const std::array<S16, 128> cpi_cmdIdx2 = MakeIdx2();

// Expects block and letter both to be non-negative, as the sum is not checked. Returns false when
// the row belongs to another first letter: TF lands on the row of DF, whose letters are D and d. A
// collision row returns true even if no choice fits, so UR counts as run although nothing happens.
bool cpi_RunCommand(S16 block, S16 letter, U8 c1) {
    const CmdRow& row = cmd_table[block + letter];
    if (c1 != row.upper && c1 != row.lower && row.upper != kCollision) return false;
    row.handler();
    return true;
}

void cpi_Null_cmd() {}

// Reads its text straight from the input, so commands and semicolons inside the quotes are
// skipped, not carried out.
void cpg_CO_cmd() {
    auto co_getc = [] {
        for (;;) {
            const U16 c = PaValue.pi__GetC();
            if (c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xFF) continue;
            return c;
        }
    };
    // Blanks and control codes may stand before the opening quote; with any other character there
    // is no comment to skip.
    if (co_getc() != '"') return;
    // Reads raw characters here, without the filter above, as only the closing quote matters.
    while (PaValue.pi__GetC() != '"') {
    }
}

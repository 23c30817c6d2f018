// The HP-GL/2 command table: every mnemonic with the handler it runs, the indexes of its two
// letters, and the dispatch of a recognised pair; the commands of the scanner itself.
#pragma once
#include <array>

#include "base/types.hpp"

// The row block of each first letter (-1: no mnemonic starts with it), and the place of each second
// letter in a block: 0 .. 25 a letter of either case, -1 no letter, -2 a control character (passed
// over between the two letters), -3 ESC. By the character's 7 bits.
extern const std::array<S16, 128> cpi_cmdIdx1;
extern const std::array<S16, 128> cpi_cmdIdx2;

// Runs the command of the pair whose indexes are `block` and `letter` when its first letter `c1`
// names a mnemonic of that row (a row that several first letters share chooses by cpi_ScanChar1,
// and runs nothing for a first letter without a mnemonic there); false when it names none, and
// the pair is read on from its second letter (XPA reads as PA).
bool cpi_RunCommand(S16 block, S16 letter, U8 c1);

// Rows that do nothing.
void cpi_Null_cmd();
// CO "comment".
void cpg_CO_cmd();

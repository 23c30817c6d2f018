// The font selection commands of the primary and the secondary font, the shift codes, font and
// character IDs, and the download commands, which hand their payload to the downloads.
// Every attribute command changes one field of its slot's FontSelection and re-selects the slot,
// also when the value was refused.
#pragma once
#include "base/types.hpp"

struct FcCommandsState {
    // Symbol-set ID register (ESC * c # R), read by the symbol-set download and control.
    U16 fm_SymbolSetS = 0;

    // Module-private
    // Select-by-ID memory of the primary font: the ID and whether it is pending.
    U16 SavedFontID = 0;
    U8 CheckSelectFontID = 0;
};
inline constinit FcCommandsState FcCommands;

void fc_CmdShiftOut();         // SO
void fc_CmdShiftIn();          // SI
void fc_CmdBothPitchAct();     // ESC & k # S
void fc_CmdPrimSymbAct();      // ESC ( symbol set
void fc_CmdAssFontPrim();      // ESC ( # X
void fc_CmdPrimFontDef();      // ESC ( # @
void fc_CmdSymbSetDef();       // ESC ( f # W
void fc_CmdActPrimStroke();    // ESC ( s # B
void fc_CmdPrimStroke();       // ESC ( s # b
void fc_CmdActPrimPitch();     // ESC ( s # H
void fc_CmdPrimPitch();        // ESC ( s # h
void fc_CmdActPrimSpace();     // ESC ( s # P
void fc_CmdPrimSpace();        // ESC ( s # p
void fc_CmdActPrimStyle();     // ESC ( s # S
void fc_CmdPrimStyle();        // ESC ( s # s
void fc_CmdActPrimTypeface();  // ESC ( s # T
void fc_CmdPrimTypeface();     // ESC ( s # t
void fc_CmdActPrimHeight();    // ESC ( s # V
void fc_CmdPrimHeight();       // ESC ( s # v
void fc_CmdCharDesc();         // ESC ( s # W
void fc_CmdSecSymbAct();       // ESC ) symbol set
void fc_CmdAssFontSec();       // ESC ) # X
void fc_CmdSecFontDef();       // ESC ) # @
void fc_CmdActSecStroke();     // ESC ) s # B
void fc_CmdSecStroke();        // ESC ) s # b
void fc_CmdActSecPitch();      // ESC ) s # H
void fc_CmdSecPitch();         // ESC ) s # h
void fc_CmdActSecSpace();      // ESC ) s # P
void fc_CmdSecSpace();         // ESC ) s # p
void fc_CmdActSecStyle();      // ESC ) s # S
void fc_CmdSecStyle();         // ESC ) s # s
void fc_CmdActSecTypeface();   // ESC ) s # T
void fc_CmdSecTypeface();      // ESC ) s # t
void fc_CmdActSecHeight();     // ESC ) s # V
void fc_CmdSecHeight();        // ESC ) s # v
void fc_CmdFontDesc();         // ESC ) s # W
void fc_CmdSymbSetID();        // ESC * c # R
void fc_CmdFontId();           // ESC * c # D
void fc_CmdCharId();           // ESC * c # E

// A select-by-ID of the primary font pending while the print direction re-selects the fonts, and
// the ID it saved.
U8 Get_CheckSelectFontID();
U16 Get_SavedFontID();
void Clear_CheckSelectFontID();

// Binds the font of a font ID to a slot, taking its attributes into the slot's selection (the
// slot keeps its orientation). For the HP-GL/2 slots a symbol set other than 0 is set as well.
// 1 when the font exists and was bound, else 0 with nothing changed.
U8 fc_AssignFont(U16 slot, U16 fontId, U16 symbolSet);

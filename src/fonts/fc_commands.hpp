// The font selection commands of the primary and the secondary font, the shift codes, font and
// character IDs, and the download commands, which hand their payload to the downloads.
#pragma once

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

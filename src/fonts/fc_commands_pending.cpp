// Stand-in until the font commands are built: settings are dropped; the download commands read
// and drop their payload.
#include "base/pa_value.hpp"
#include "base/types.hpp"
#include "fonts/fc_commands.hpp"
#include "pcl/pa_actions.hpp"
#include "pcl/pa_parser.hpp"

namespace {
// The payload bytes follow the command in the input stream, so they must be consumed here; left
// unread, the parser would take them for text or commands. The count comes from the entry passed
// in, so each caller must name its own command's entry.
void DropPayload(U16 entry) { pi__GetS(0, nullptr, pa_PayloadCount(entry)); }
}  // namespace

void fc_CmdShiftOut() {}
void fc_CmdShiftIn() {}
void fc_CmdBothPitchAct() {}
void fc_CmdPrimSymbAct() {}
void fc_CmdAssFontPrim() {}
void fc_CmdPrimFontDef() {}
void fc_CmdSymbSetDef() { DropPayload(kEntrySymbSetDef); }
void fc_CmdActPrimStroke() {}
void fc_CmdPrimStroke() {}
void fc_CmdActPrimPitch() {}
void fc_CmdPrimPitch() {}
void fc_CmdActPrimSpace() {}
void fc_CmdPrimSpace() {}
void fc_CmdActPrimStyle() {}
void fc_CmdPrimStyle() {}
void fc_CmdActPrimTypeface() {}
void fc_CmdPrimTypeface() {}
void fc_CmdActPrimHeight() {}
void fc_CmdPrimHeight() {}
void fc_CmdCharDesc() { DropPayload(kEntryCharDesc); }
void fc_CmdSecSymbAct() {}
void fc_CmdAssFontSec() {}
void fc_CmdSecFontDef() {}
void fc_CmdActSecStroke() {}
void fc_CmdSecStroke() {}
void fc_CmdActSecPitch() {}
void fc_CmdSecPitch() {}
void fc_CmdActSecSpace() {}
void fc_CmdSecSpace() {}
void fc_CmdActSecStyle() {}
void fc_CmdSecStyle() {}
void fc_CmdActSecTypeface() {}
void fc_CmdSecTypeface() {}
void fc_CmdActSecHeight() {}
void fc_CmdSecHeight() {}
void fc_CmdFontDesc() { DropPayload(kEntryFontDesc); }
// Leaves fm_SymbolSetS unchanged, so fd_DeleteSymbolSet goes on matching sets against the value
// already there, initially 0.
void fc_CmdSymbSetID() {}
void fc_CmdFontId() {}
void fc_CmdCharId() {}
// 0 reports that no select-by-ID is pending, which leaves the ID from Get_SavedFontID without
// meaning.
U8 Get_CheckSelectFontID() { return 0; }
U16 Get_SavedFontID() { return 0; }

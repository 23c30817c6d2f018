// Stand-in until colour is built: colour commands are dropped, their payloads read and dropped.
#include "base/pa_value.hpp"
#include "base/types.hpp"
#include "graphics/color_commands.hpp"
#include "pcl/pa_actions.hpp"
#include "pcl/pa_parser.hpp"

namespace {
// Takes the command's payload out of the input, so that the parser does not go on to read those
// bytes as text or commands; the null buffer keeps none of them.
void DropPayload(U16 entry) { pi__GetS(0, nullptr, pa_PayloadCount(entry)); }
}  // namespace

// The storage passed in is left exactly as it was, so a caller must not expect a palette in it
// afterwards.
void PaletteInitial(PalStorage*) {}
void PalStorageFree(PalStorage*) {}
void ColorFeature_Init() {}

// A command with a payload must pass its own entry, since the byte count is looked up by entry.
void color_ConfigImageData() { DropPayload(kEntryConfigImageData); }
void color_DriverFunctionConfig() { DropPayload(kEntryDriverFunctionConfig); }
void color_CmdDestRasHeight() {}
void color_CmdDestRasWidth() {}
void color_CmdTxferDataByPlane() { DropPayload(kEntryTxferDataByPlane); }
void color_CmdAssignColorIdx() {}
void color_CmdSetPrimary1() {}
void color_CmdSetPrimary2() {}
void color_CmdSetPrimary3() {}
void color_CmdColorLookupTbl() { DropPayload(kEntryColorLookupTbl); }
void color_CmdDitherMatrix() { DropPayload(kEntryDitherMatrix); }
void color_CmdSetForecolor() {}
void color_CmdGammaCorrection() {}
void color_CmdPalettecontrol() {}
void color_CmdSetPaletteId() {}
void color_CmdPushPopPalette() {}
void color_CmdRenderAlgorithm() {}
void color_CmdSelectPalette() {}
void color_CmdSetColorMode() {}
void color_CmdMonoPrintMode() {}
void color_CmdViewingIllum() { DropPayload(kEntryViewingIllum); }

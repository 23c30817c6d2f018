// Stand-in until macros are built: no macro is defined, called or played.
#include "base/pa_value.hpp"
#include "base/types.hpp"
#include "pcl/hc_input.hpp"
#include "pcl/mc_macro.hpp"

namespace {
void ReadHostChannel() {
    pi__GetC = hc_GetC;
    pi__GetS = hc_PrcGetS;
}
}  // namespace

void mc_Initial() {
    pi_McState = kMcIdle;
    ReadHostChannel();
}
void mc_Reset() {}
void mc_PutChar(U8) {}
void mc_CmdStopMacro() {
    pi_McState = kMcIdle;
    ReadHostChannel();
}
void mc_CmdMacroCtrl() {}
void mc_CmdSpfMacroId() {}
void mc_SetFMUMacroCall() {}
bool mc_PageMacro() { return false; }
void mc_DisableMacro() {}

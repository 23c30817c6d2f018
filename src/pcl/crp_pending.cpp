// Stand-ins of operations of modules not built yet (see crp_pending.hpp).
#include "pcl/crp_pending.hpp"

#include "host/arena.hpp"
#include "host/job_record.hpp"
#include "pcl/crp_mcvar.hpp"
#include "pcl/crp_uev.hpp"
#include "pcl/hc_input.hpp"
#include "pcl/jpc_control.hpp"

// Answers calls with fixed results and keeps no state: the void functions do nothing, the overlay
// questions get false and the input peek an empty vector. Callers therefore see no unread input,
// no overlay enabled and none played.
std::vector<U8> crp_PeekInput(U32) { return {}; }

void prb_Paint() {}
void prb_SetPage() {}
void reset_allcount() {}
void ResetImageCountTable() {}

void SL_EndPage() {}
void SetPCLEnvironmentValue(U8) {}
void cpg_IN_cmd() {}

bool mc_OverlayEnabled() { return false; }
void mc_SetFMUMacroCall(S16) {}
bool mc_PageMacro() { return false; }
void mc_DisableMacro() {}
void mc_Reset() {}

void ObjectList_Render_Sender(U32) {}
void Objectlist_PageInit(U32) {}

void fm_ChangePclDir() {}
void fi_Reset() {}
void fmUpdateFontInfo() {}
void cx_SetPage() {}
void PrintFooter() {}

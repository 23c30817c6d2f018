// Stand-ins of operations of modules not built yet (see crp_pending.hpp).
#include "pcl/crp_pending.hpp"

#include "host/arena.hpp"
#include "host/job_record.hpp"
#include "pcl/jpc_control.hpp"

U16 sb_DataExist() { return sb__DataExist; }
U32 sb_EndPage() { return 0; }
void sb_InitPage() { sb__DataExist = 0; }
void sb_InitFlexBandWidth(U16) {}
U32 CheckDuplexSet() {
    return stUEV[6] != 0 || ulDuplexMode == 1 || ulDuplexMode == 2 ? 1 : 0;
}
U32 sb_DisplayList() {
    static U32 list = 0;
    if (!list) list = ar_Alloc(384);
    return list;
}
U32 Get_pstCurrent() { return 0; }
U32 sb_PageImageTable() { return 0; }
void InitMmVariable() {}
void sp_ReleaseBand(void*, U32) {}
void sp_ReleasePage(void*) {}
void AllocateBandMemory_obj() {}
void dl_SET_BOOL_D(U32, U32, U32) {}
void Blt2bb_d(U32, U32, U32, U32) { sb__DataExist = 1; }

U32 CheckFMU() { return 0; }

void prb_Paint() {}
void prb_SetPage() {}
void InitDramPatternArry() {}
void reset_allcount() {}
void ResetImageCountTable() {}

void SL_EndPage() {}
void SL_BeginPage() {}
void SetPCLEnvironmentValue(U8) {}

bool mc_OverlayEnabled() { return false; }
void mc_SetFMUMacroCall(S16) {}
bool mc_PageMacro() { return false; }
void mc_DisableMacro() {}

void ObjectList_Render_Sender(U32) {}
void Objectlist_PageInit(U32) {}

void fm_ChangePclDir() {}
void cx_SetPage() {}
void PrintFooter() {}

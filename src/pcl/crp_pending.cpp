// Stand-ins of operations of modules not built yet (see crp_pending.hpp).
#include "pcl/crp_pending.hpp"

#include "host/arena.hpp"
#include "host/job_record.hpp"
#include "pcl/crp_mcvar.hpp"
#include "pcl/crp_uev.hpp"
#include "pcl/hc_input.hpp"
#include "pcl/jpc_control.hpp"

U32 sb_EndPage() { return 0; }
void sb_InitPage() { sb__DataExist = 0; }
void sb_InitFlexBandWidth(U16) {}
U32 CheckDuplexSet() {
    return Uev_Byte(kUevDuplex) != 0 || ulDuplexMode == 1 || ulDuplexMode == 2 ? 1 : 0;
}
U32 sb_DisplayList() {
    static U32 list = 0, generation = 0;
    if (!list || generation != ar_Generation()) {
        list = ar_Alloc(384);
        generation = ar_Generation();
    }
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

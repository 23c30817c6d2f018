// Stand-in until the HP-GL/2 context is built: the change level is kept; SetROP3 stores the code.
#include "base/mcvar.hpp"
#include "base/types.hpp"
#include "hpgl/cpg_context.hpp"

namespace {
U8 ubPriority = kChangeReset;
}  // namespace

void SetDefaultPCLEnvironmentValue() { ubPriority = kChangeReset; }
void SetPCLEnvironmentValue(U8 level) {
    if (level > ubPriority) ubPriority = level;
}
void ClearPCLEnvironmentValue() { ubPriority = 0; }
U8 GetPCLEnvironmentValue() { return ubPriority; }
void cpg_IN_cmd() {}
void SetROP3(U8 rop) { McVar.rop3 = rop; }

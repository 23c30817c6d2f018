// Stand-in until the HP-GL/2 context is built.
#include "base/mcvar.hpp"
#include "base/types.hpp"
#include "hpgl/cpg_context.hpp"

void SetDefaultPCLEnvironmentValue() {}
void SetPCLEnvironmentValue(U8) {}
void cpg_IN_cmd() {}
void SetROP3(U8 rop) { McVar.rop3 = rop; }

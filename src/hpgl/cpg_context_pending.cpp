// Stand-in until the HP-GL/2 context is built.
#include "base/types.hpp"
#include "hpgl/cpg_context.hpp"

void SetDefaultPCLEnvironmentValue() {}
void SetPCLEnvironmentValue(U8) {}
void cpg_IN_cmd() {}

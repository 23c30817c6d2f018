// Stand-in until symbol-set mapping is built: no exception list.
#include "fonts/ss_mapping.hpp"

void Alloc_UserExceptList() {}
void Free_UserExceptList() {}

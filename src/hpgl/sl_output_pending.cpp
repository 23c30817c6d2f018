// Stand-in until span output is built: there is never an open order.
#include "base/types.hpp"
#include "hpgl/sl_output.hpp"

void SL_BeginPage() {}
void SL_EndPage() {}
void CloseBuffer(U32) {}

// Stand-in until text placement is built: text prints nothing; transparent print data is read
// and dropped.
#include "base/pa_value.hpp"
#include "fonts/ptx_text.hpp"
#include "pcl/pa_actions.hpp"
#include "pcl/pa_parser.hpp"

void ptx_Init() {}
void ptx_PrintData() {}
void ptx_CodeBackspace() {}
void ptx_CodeSpace() {}
void ptx_CmdDisplayOn() {}
void ptx_CmdDisplayOff() {}
void ptx_CmdTransPrintData() { pi__GetS(0, nullptr, pa_PayloadCount(kEntryTransPrintData)); }

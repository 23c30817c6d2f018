// Stand-in until the context exchange is built: the mode switches and nothing else.
#include "pcl/cx_exchange.hpp"

void cx_Reset() {}
void cx_SetPage() {}
void cx_CmdEnterPCL() { cx_Mode = 0; }
void cx_CmdEnterHPGL() { cx_Mode = 1; }
void cx_CmdPlotHoriSize() {}
void cx_CmdPlotVertSize() {}
void cx_CmdSetAnchor() {}
void cx_CmdHoriPictFrame() {}
void cx_CmdVertPictFrame() {}

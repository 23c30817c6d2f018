// Stand-in until font control is built.
#include "fonts/fd_control.hpp"

void fc_CmdFontControl() {}
void fc_CmdSymbSetControl() {}
void fd_DeleteCache() {}
void fd_Init() {}
void fd_DeleteTempFont() {}
void fd_DeleteTempSymbolSet() {}

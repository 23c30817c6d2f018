// Stand-in until the colour tables are built: no table is loaded.
#include "base/kcall.hpp"
#include "host/ct_tables.hpp"

KcArg Rip_GetGammaCorrectionTable(KcArg, KcArg, KcArg, KcArg, KcArg) { return 0; }
KcArg Rip_GetHalftoneTable(KcArg, KcArg, KcArg, KcArg, KcArg) { return 0; }
KcArg Rip_GetColorMatchingTable(KcArg, KcArg, KcArg, KcArg, KcArg) { return 0; }
void ClearLoadingGammaTable() {}
void ClearLoadingHalftoneTable() {}
void ClearLoadingColorTable() {}

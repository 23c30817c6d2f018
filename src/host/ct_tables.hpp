// Colour tables: gamma tables, dither matrices and colour-matching tables from the colour service,
// or from table files when it has none (kernel calls LUT 0 to 2).
#pragma once
#include "base/kcall.hpp"

KcArg Rip_GetGammaCorrectionTable(KcArg request, KcArg, KcArg, KcArg, KcArg);
KcArg Rip_GetHalftoneTable(KcArg request, KcArg, KcArg, KcArg, KcArg);
KcArg Rip_GetColorMatchingTable(KcArg request, KcArg, KcArg, KcArg, KcArg);
// The end of the job: the loaded tables of each kind are freed.
void ClearLoadingGammaTable();
void ClearLoadingHalftoneTable();
void ClearLoadingColorTable();

// The scaling and halftoning driver: scales colour raster and halftones it into the band
// (kernel call ImT 2).
#pragma once
#include "base/kcall.hpp"

KcArg Rip_RunRSH(KcArg code, KcArg record, KcArg buffer, KcArg, KcArg);

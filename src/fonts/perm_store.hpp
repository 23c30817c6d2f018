// The permanent store (permanent fonts, symbol sets and macros kept as files between jobs) and
// the resource store replayed at power-up.
#pragma once
#include "base/types.hpp"

// 1 when the resource store's index has the 140-byte record layout.
inline U8 ubFMUVersion = 0;

// Power-up: the permanent store's fonts, symbol sets and macros are loaded.
void perm_initial();
// Power-up: the resource store's PCL files are replayed.
void Fmu_initial();

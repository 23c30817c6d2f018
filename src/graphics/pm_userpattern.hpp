// User-defined patterns: downloaded by ESC * c # W, kept temporary or permanent, turned with the
// page, and freed with the pages that still use them when they are deleted.
#pragma once
#include "base/kcall.hpp"
#include "base/types.hpp"

// User patterns deleted during the page being built (arena address of the list, 0 none): handed
// to the page at its end, freed with it.
inline U32 crp_PtnRlsPtr = 0;

void pm_CmdPtnControl();  // ESC * c # Q
void pm_CmdUserDefPtn();  // ESC * c # W
// Page release: frees every pattern of the list through the table's block release.
void pm_PatternRls(U32 patternList, const KcGroup* table);

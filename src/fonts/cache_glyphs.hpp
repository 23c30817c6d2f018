// The glyph cache: rendered characters kept for reuse, freed once the pages that use them have
// printed.
#pragma once
#include "base/types.hpp"

// Set at the end of the job: glyph memory still waiting for its page is freed at once.
inline U8 ub_do_force_prerend = 0;

// Glyph requests: one character code of the current font turned into a rendered glyph, through
// the glyph cache or a rasteriser.
#pragma once
#include "base/types.hpp"

// Face fallback state: a glyph was found in a face other than the selected one; restart the
// search from the selected face on the next request.
inline U8 finding_idx = 0;
inline U8 backup_tbl_idx = 0;

// Once per job, when the font ROM scan finds the scalable block: `fit` is its first FIT record,
// `length` the block length. 1, or a negative code.
S16 rq_Init(U32 fit, U32 length);
// Clears the request state.
void rq_Reset();

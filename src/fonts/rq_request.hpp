// Glyph requests: one character code of the current font turned into a rendered glyph, through
// the glyph cache or a rasteriser.
#pragma once
#include "base/types.hpp"

// The glyph handed to text placement: a copy of the rendered glyph's box, its advance in quarter
// pixels and its first row (16-bit rows).
struct GlyphDesc {
    S16 left;  // x of the left column from the reference point, pixels
    S16 top;   // y of the top row above the baseline, pixels
    U16 width, height;
    U16 escapement;  // 1/2400 inch
    U16 reserved;
    U32 rows;  // arena address of the first row
};
static_assert(sizeof(GlyphDesc) == 16);
inline GlyphDesc ptx_Ch = {};

// Face fallback state: a glyph was found in a face other than the selected one; restart the
// search from the selected face on the next request.
inline U8 finding_idx = 0;
inline U8 backup_tbl_idx = 0;

// Once per job, when the font ROM scan finds the scalable block: `fit` is its first FIT record,
// `length` the block length. 1, or a negative code.
S16 rq_Init(U32 fit, U32 length);
// Clears the request state.
void rq_Reset();
// The glyph of the current character (`pi_Ch`, less the font's first code) in the current font:
// mode 2 a bitmap into `ptx_Ch`. 1 or 2 on success, a negative code otherwise.
S16 rq_GetChar(U16 mode);

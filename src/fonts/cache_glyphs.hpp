// The glyph cache: rendered characters kept for reuse, freed once the pages that use them have
// printed.
#pragma once
#include "base/types.hpp"

// Set at the end of the job: glyph memory still waiting for its page is freed at once.
inline U8 ub_do_force_prerend = 0;

// The physical face table: one record per resident face, made when the scalable faces are opened;
// the font ROM scan fills in each face's font entry.
struct ResPhyFont {
    U32 font;  // the face's FontTabEntry (arena address)
    U16 reserved;
    U16 chars;       // characters of the face
    U32 cacheDesc;   // the face's cache index, made on first use
};
static_assert(sizeof(ResPhyFont) == 12);
inline U32 resPhyFontTab = 0;  // arena address of the first record, 0 none
inline U16 resPhyFontCount = 0;

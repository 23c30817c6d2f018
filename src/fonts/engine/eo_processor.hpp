// The Intellifont outline processor: downloaded Intellifont fonts, as the front end's engine 0.
#pragma once
#include "base/types.hpp"
#include "fonts/engine/fi_frontend.hpp"

// The unit of the processor's raw set widths, per em.
inline U16 eo_resolution = 0;

// Accepts the specs of a size and print direction: 1, or 0 refused.
U8 eo_set_specs(const SpSpecs* specs);
// Renders a character by MSL number or glyph index: 1 rendered, 0 not.
U8 eo_make_char(U16 code);
// The set width as a 16.16 fraction of the em; 0 when absent.
S32 eo_get_char_width(U16 code);

// The TrueType front end: downloaded TrueType fonts rendered through the TrueType scaler, as the
// front end's engine 1.
#pragma once
#include "base/types.hpp"
#include "fonts/engine/fi_frontend.hpp"

// Opens the TrueType scaler; 1 on success.
U8 tt_reset();
// Accepts the specs of a size and print direction for the loaded font: 1, or 0 refused.
U8 tt_set_specs(const SpSpecs* specs);
// Units per em of the loaded font (the unit of its raw widths).
U16 tt_UnitsPerEm();
// Renders a character by Unicode value or by glyph index: 1 rendered, 0 not.
U8 tt_make_char(U16 unicode);
U8 tt_make_char_idx(U16 glyph);
// Set widths as 16.16 fractions of the em; 0 when absent.
S32 tt_get_char_width(U16 unicode);
S32 tt_get_char_width_idx(U16 glyph);

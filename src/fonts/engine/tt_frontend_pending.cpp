// Stand-in until TrueType soft fonts render: every specs is refused, no character is made.
#include "fonts/engine/tt_frontend.hpp"
#include "base/types.hpp"
#include "fonts/engine/fi_frontend.hpp"

U8 tt_reset() { return 1; }
U8 tt_set_specs(const SpSpecs*) { return 0; }
U16 tt_UnitsPerEm() { return 0; }
U8 tt_make_char(U16) { return 0; }
U8 tt_make_char_idx(U16) { return 0; }
S32 tt_get_char_width(U16) { return 0; }
S32 tt_get_char_width_idx(U16) { return 0; }

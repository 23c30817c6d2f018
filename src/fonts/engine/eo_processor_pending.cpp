// Stand-in until Intellifont soft fonts render: every specs is refused, no character is made.
#include "fonts/engine/eo_processor.hpp"
#include "base/types.hpp"
#include "fonts/engine/fi_frontend.hpp"

U8 eo_set_specs(const SpSpecs*) { return 0; }
U8 eo_make_char(U16) { return 0; }
S32 eo_get_char_width(U16) { return 0; }

// The glyph output modules: what an engine walks (contours of lines, curves only when the specs
// ask for them) becomes the stored glyph. The black, screen, two-dimensional and quick modules
// scan-convert the outline with dropout control and deliver the glyph as runs through
// sp_open_bitmap / sp_set_bitmap_bits / sp_close_bitmap; the outline module passes the contours
// on through the sp_open_outline callbacks. Each module is nine operations that a specs step
// installs in `sp_globals.output_ops` for its output mode.
//
// A bitmap module renders large glyphs in bands of rows: its end_char asks for the outline once
// more (returns 0) until the last band is delivered.
#pragma once
#include "base/types.hpp"
#include "fonts/engine/scalable_frontend.hpp"

// The nine operations of an output mode, nullptr for modes 5 to 7.
const SpOutputOps* sp_OutputModule(U16 mode);

// The modules' init operations: 1 accepts the specs, 0 refuses them.
U8 sp_init_black(const void* specs);
U8 sp_init_screen(const void* specs);
U8 sp_init_outline(const void* specs);
U8 sp_init_2d(const void* specs);
U8 sp_init_quick(const void* specs);

// The bytes of raster a bitmap module renders at once; taller glyphs go in bands.
inline constexpr U32 kSpBandBytes = 65536;

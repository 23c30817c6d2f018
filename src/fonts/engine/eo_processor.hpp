// The Intellifont outline processor: downloaded Intellifont fonts, as the front end's engine 0.
// It fetches character records through the request layer's callback, turns outline units into
// output points itself (linear scaling, no hinting) and walks each character's contours, straight
// segments and circular arcs, into the output module of the specs as lines.
#pragma once
#include "base/types.hpp"
#include "fonts/engine/scalable_frontend.hpp"

// The font reference record the request layer fills (the specs' font word names it).
struct EoFontRef {
    U16 resolution;  // outline units per em (8782)
    U16 serial;
    U32 fontRef;     // handed to eo_get_char_addr
};
inline constexpr U16 kEoResolution = 8782;

// The processor's state.
struct EoState {
    EoFontRef eo_font_rec;
    S32 eo_specs[8];        // xx, xy, x offset, yx, yy, y offset, flags, reserved
    S32 eo_width_mult[2];   // of xx and of yx
    S16 eo_width_post_shift, eo_width_post_round;
    U16 eo_width_pre_shift, eo_width_pre_round;
    S16 eo_half_res;
    S16 eo_bulge_limit;
    S32 eo_flat_limit;
    U16 eo_scale_sum;
    S32 eo_mult[6];         // Mxx, Myx, Mxy, Myy, Ox, Oy
    U8 eo_no_hints;
    S16 eo_origin_x, eo_origin_y;
    S16 eo_shift_x, eo_shift_y;
};
struct EoProcessorState {
    EoFontRef eo_pfont{};

    // The unit of the processor's raw set widths, per em.
    U16 eo_resolution = 0;
    EoState eo_state{};
};
inline constinit EoProcessorState EoProcessor;

inline constexpr S16 kEoErrPrecision = 2007, kEoErrNoSpecs = 2008, kEoErrFlags = 11;

// Accepts the specs of a size and print direction: 1, or 0 refused.
U8 eo_set_specs(const SpSpecs* specs);
// Renders a character by MSL number or glyph index: 1 rendered, 0 not.
U8 eo_make_char(U16 code);
// The set width as a 16.16 fraction of the em; 0 when absent.
S32 eo_get_char_width(U16 code);
// The set width in outline units, and the resolution.
S32 eo_get_char_width_orus(U16 code, U16* resolution);

// An outline point (outline units) as an output point.
U32 eo_do_trans(S32 x, S32 y);
// Walks the contours of a class 3 character record of `length` bytes: 1, or 0 when its data
// are refused.
U8 eo_proc_outl_data(const U8* character, U32 length);

// The fixed-point helpers of the arc flattening.
S32 mult_122(S32 b, S32 v);
S16 shift_16(S32 v, U32* out);
S16 shift_left_32(S32 v, U32* out);
S16 bit_count(S32 v);
S32 gg(S32 v);
S32 dist(S32 a, S32 b);

// The TrueType front end: downloaded TrueType fonts rendered through the TrueType scaler, as the
// front end's engine 1. The font's sfnt tables and its glyph programs reach the scaler only
// through the request layer's callbacks; each scaled contour is walked, its quadratic curves
// flattened into lines, into the output module of the specs.
#pragma once
#include "base/types.hpp"
#include "fonts/engine/scalable_frontend.hpp"
#include "platform/fs_scaler.hpp"

// The state of the loaded font and of the specs.
struct TtState {
    U16 tt_upem;       // units per em of the loaded font (0: none loaded)
    U16 tt_half_upem;
    S16 tt_bbox[4];    // minimum x, maximum x, minimum y, maximum y (font units)
    FsInput input;
    FsOutput output;
    FsMatrix tt_matrix;
    S16 tt_point_shift;  // pixel_shift - 6
    S16 tt_point_round;
};

// The directory record of the loaded font: the sfnt table directory in host order.
struct SfntDirectory {
    U32 version;
    U16 numTables, searchRange, entrySelector, rangeShift;
    U32 tables;  // arena address of numTables {tag, checksum, offset, length} entries
};
static_assert(sizeof(SfntDirectory) == 16);
inline constexpr U32 kSfntMaxTables = 256;
inline constexpr S16 kTtErrMemory = 4096, kTtErrScale = 3;

// Opens the TrueType scaler (once per job); 1 on success.
U8 tt_reset();
// Loads the font of the client reference {font entry, 0}: 1, or 0 with the error reported and
// nothing left loaded.
U8 tt_load_font(const U32* client);
U8 tt_load_font_params(const U32* client, U16 platform, U16 specific);
// Frees the per-font memory of the loaded font; returns 0.
U8 tt_release_font();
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

// The contour walker over the scaler's outline: one step gives 1 start of a contour (P0), 2 a
// line to P0, 3 a quadratic curve P0, P1, P2, 4 the end of a contour, 5 the end of the glyph.
// Segment points are the scaler's 26.6 values: x0, y0, x1, y1, x2, y2.
enum NsStep : U8 { kNsStart = 1, kNsLine = 2, kNsCurve = 3, kNsEndContour = 4, kNsEndGlyph = 5 };
void ns_ProcOutlSetUp(const FsOutput* output, S32* segment);
U8 ns_ProcOutl(const FsOutput* output);
// Draws a quadratic curve (output points) through the output module as lines.
void tt_rendercurve(S32 x0, S32 y0, S32 x1, S32 y1, S32 x2, S32 y2);

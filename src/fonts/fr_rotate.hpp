// Glyph and font rotation: rotated copies of bitmap fonts for the orientations their ROM or
// download does not have, whose glyphs are turned one by one on first use (the kernels are in
// fr_kernels).
#pragma once
#include "base/types.hpp"
#include "fonts/fi_fonttab.hpp"

struct FrRotateState {
    // The source glyph's box and rows; the row layout of row-2 sources.
    struct Source {
        S16 left, top;
        U16 width, height;
        U16 escapement;
        const U8* rows;
        bool wordRows;  // rows padded to 16 bits
    };

    // 0; 1 after a rotated font entry could not be made; 2 after a glyph turn ran out of memory.
    U8 frError = 0;
    // The glyph being turned, and the turned glyph.
    const U8* fr_SourceChar = nullptr;
    U8* fr_DestChar = nullptr;

    // Module-private
    const U8* frSourceDesc = nullptr;  // the descriptor (header) of the turned glyph's font
    Source gSource{};
};
inline constinit FrRotateState FrRotate;

// Power-up and font reset.
void fr_Init();
void fr_Continue(U8 code);
// A rotated copy of the font (walked back to its unrotated source) in the orientation, linked
// behind the source; nullptr when it cannot be made (the caller prints in the unrotated font).
FontTabEntry* fr_Font(FontTabEntry* font, U8 orientation);
// Turns the glyph of pi_Ch (the code less the first code) of fm_ParentPtr by fm_RotationAngle
// (0 = 90, 1 = 180, 2 = 270 degrees): 1 turned (fr_DestChar, a downloaded-character record with
// its page stamp set); 3 the copied source has no glyph for the code (try the copy's source);
// 0 no glyph (absent, empty, or no memory).
U8 fr_Ch();
inline constexpr U8 kFrTurned = 1, kFrSourceCopy = 3;

// The turning routines, row x 3 + angle: rows 0 resident, 1 (none), 2 other bitmap, 3 downloaded
// or copied. Each turns fr_SourceChar into a new fr_DestChar: 1 done, 2 empty glyph, 0 no memory.
using FrRoutine = U8 (*)();
U8 frSoft90();
U8 frSoft180();
U8 frSoft270();
extern const FrRoutine frFunction[12];

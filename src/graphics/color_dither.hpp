// Colour conversion, dither and gamma: colour components to device red, green and blue bytes, the
// gamma of ESC * t # I, and the dither tiles through which a grey level prints on the band path.
#pragma once
#include "base/types.hpp"
#include "graphics/pm_printmodel.hpp"

// The dither method handed to the platform's scaler and halftoner (36 bytes).
struct TY_DITHER_METHOD {
    U32 zero0, zero4;
    U16 width, height;  // the dither matrix
    U32 thresholds;     // arena address: height rows of width bytes
    U32 transfer;       // arena address: 256 bytes, grey level to dither level
    U32 size;           // width x height
    U8 spare[10];
    U8 one;  // 1
    U8 zero35;
};
static_assert(sizeof(TY_DITHER_METHOD) == 36);
struct ColorDitherState {
    TY_DITHER_METHOD DitherMethodObj = {};

    // Module-private
    U32 address = 0, generation = 0;  // the built-in tables' block (arena address) and its arena
};
inline constinit ColorDitherState ColorDither;

// Power-up on the display-list path: the transfer table and dither matrix of the platform (the
// built-in ones when it gives none usable), and the foreground tile's size.
void SetDitherMethod();
// Power-up and ESC E: the dither tile masks.
void HighAdd_Mask_Initialize();
// Three components in the colour space of the colour state to red, green and blue bytes.
void ConvertColor(U8 rgb[3], const float components[3]);
void ApplyGamma(U8 rgb[3]);
// The long form of the configured image data or the HP-GL/2 colour range is in use.
bool UseExtendedData();
S16 GetWhiteRef(U32 component);
S16 GetBlackRef(U32 component);
// The dither tile of a grey level: w x h bits at the tile's arena address, rows without gaps.
void ExpandGrayToDither(U8 grey, U32 tile, U32 xStep, U32 yStep, U32 width, U32 height);
// The foreground tile size: the least multiples of the matrix sides that are multiples of 32.
void SetPatternDimension(U32 matrixWidth, U32 matrixHeight, HatchPtnInfo* record);

// Stand-in for the platform's TrueType scaler: a font whose sfnt tables arrive without glyph data
// (no "glyf" or "loca"), opened with FreeType's incremental loading, so that every glyph program
// comes from the caller's glyph-data callback at the moment it is loaded (composite components
// too). Outlines are scaled linearly by the transformation set (hinting only for the grid-fitted
// contour of a pure scale), and handed back as contours of 26.6 pixel points with y growing
// upwards and an on-curve flag per point.
//
// Every operation returns 0 on success or one of the FsError codes.
#pragma once
#include "base/types.hpp"

enum FsError : S32 {
    kFsOk = 0,
    kFsNotReady = 0x1101,       // no fs_Initialize, or no font open
    kFsBadFont = 0x1102,        // the sfnt data is unreadable or refused by the font engine
    kFsNoUnitsPerEm = 0x1103,   // the font's header gives 0 units per em
    kFsBadTransform = 0x1104,   // point size 0
    kFsNoGlyph = 0x1105,        // the code maps to no glyph, or the glyph has no data
    kFsBadGlyph = 0x1106,       // the glyph program is refused
    kFsTooLarge = 0x1107,       // the glyph asks for more points or contours than the output holds
    kFsNoGlyphLoaded = 0x1108,  // contour or advance asked before a glyph was loaded
};

// Callbacks of the client. The fragment callback returns the address of `length` bytes of the
// font's sfnt data from `offset`, or nullptr when the data do not hold them.
using FsFragmentFn = const U8* (*)(const U32* client, U32 offset, U32 length);
using FsReleaseFragmentFn = void (*)(const U32* client, const U8* fragment);
// The glyph index of a character code, or -1.
using FsCodeToIndexFn = S32 (*)(U16 code);
// The glyph program of a glyph index and its length, or nullptr.
using FsGlyphDataFn = const U8* (*)(U16 glyph, U32* length);

// A 3x3 transformation: rows (xx, yx, 0), (xy, yy, 0), (x offset, y offset, 1); the first two
// columns 16.16, the last column 2.30.
struct FsMatrix {
    S32 m[3][3];
};

inline constexpr U16 kFsSelectByIndex = 0xFFFF;

struct FsInput {
    U32 memoryBase[5];  // work areas 0-2, per-font areas 3-4 (arena addresses, the client's)
    U32 sfntDirectory;  // the client's directory record (arena address), not read
    FsFragmentFn getFontFragment;
    FsReleaseFragmentFn releaseFontFragment;
    FsCodeToIndexFn codeToIndex;
    FsGlyphDataFn getGlyphData;
    U32 clientID[2];
    U16 platformID, specificID;
    U16 characterCode;  // kFsSelectByIndex: select by glyphIndex
    U16 glyphIndex;
    S32 pointSize;  // 16.16
    S16 xResolution, yResolution;
    S32 pixelDiameter;  // 16.16
    const FsMatrix* transformMatrix;
    void* traceFunc;
};

struct FsOutput {
    U32 memorySizes[5];  // after fs_OpenFonts (0-2) and fs_NewSfnt (3-4)
    U16 glyphIndex;      // after fs_NewGlyph
    S32 advanceX, advanceY;  // 16.16 pixels, after fs_GetAdvanceWidth
    // The scaled outline, after a contour call: valid until the next glyph is loaded.
    U16 numberOfContours;
    const S16* startPtr;  // first point number of each contour
    const S16* endPtr;    // last point number of each contour
    const S32* xPtr;      // 26.6 pixels
    const S32* yPtr;
    const U8* onCurve;    // 1 on the curve, 0 a control point
};

// The most points and contours an outline may hold (point numbers are 16-bit).
inline constexpr U32 kFsMaxPoints = 0x7FF0, kFsMaxContours = 0x7FF0;

S32 fs_OpenFonts(FsInput* in, FsOutput* out);
S32 fs_Initialize(FsInput* in, FsOutput* out);
// Opens the font of the client's sfnt data (the previous one is closed).
S32 fs_NewSfnt(FsInput* in, FsOutput* out);
// Closes the open font.
void fs_CloseSfnt();
S32 fs_sfntBBox(FsInput* in, S16* xMin, S16* yMin, S16* xMax, S16* yMax, U16* unitsPerEm);
S32 fs_NewTransformation(FsInput* in, FsOutput* out);
S32 fs_NewGlyph(FsInput* in, FsOutput* out);
S32 fs_ContourNoGridFit(FsInput* in, FsOutput* out);
S32 fs_ContourGridFit(FsInput* in, FsOutput* out);
S32 fs_GetAdvanceWidth(FsInput* in, FsOutput* out);
S32 fs_GetCharWidth(FsInput* in, U16 glyph, U16* width);
S32 fs_IdentityTransform(FsInput* in, U8* identity);
S32 fs_TransformPoint(FsInput* in, S32 x, S32 y, S32* X, S32* Y);

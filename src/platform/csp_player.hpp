// Stand-in for the platform's character-shape player: the resident scalable faces of the font
// ROM's face bundle, opened from job memory with FreeType, listed as logical fonts and rendered
// one character at a time by walking each outline into the nine output operations that the
// caller installs. docs/player.md tells how each operation maps onto FreeType.
//
// Operations that return a code return kCspOk (0) on success.
#pragma once
#include <memory>

#include "base/types.hpp"

enum CspCode : S16 {
    kCspOk = 0,
    kCspBadData = 1,    // a bundle or font file is not readable, or a resolution is 0
    kCspNoMemory = 2,   // the work buffer granted is smaller than asked
    kCspBadFont = 3,    // no such logical font
    kCspNotOpen = 4,    // nothing is open
    kCspAbsent = 7,     // the font has no such character
    kCspBadOutput = 8,  // output specs of another kind, or a matrix that is singular or too large
    kCspBadStyle = 9,   // a style mode other than plain, stroked or emboldened
    kCspBadStroke = 10, // a stroke thickness or font matrix the player cannot apply
    kCspRefused = 11,   // the output operations refused the character
};

// A point as the output operations receive it: x in the low and y in the high 16 bits, signed,
// with `pixel_shift` fraction bits (CspScaling); y grows upwards.
using CspPoint = U32;
inline constexpr CspPoint CspPack(S16 x, S16 y) { return U32(U16(x)) | U32(U16(y)) << 16; }
inline constexpr S16 CspX(CspPoint p) { return S16(U16(p)); }
inline constexpr S16 CspY(CspPoint p) { return S16(U16(p >> 16)); }

// The nine output operations, in their installed order. begin_char and end_char return 0 to
// refuse the character (begin_char) or to ask for the outline once more (end_char).
struct CspOutputOps {
    U8 (*init)(const void* specs);
    U8 (*begin_char)(CspPoint setWidth, CspPoint min, CspPoint max);
    void (*begin_sub_char)(CspPoint setWidth, CspPoint min, CspPoint max);
    void (*begin_contour)(CspPoint start, U8 outside);
    void (*curve)(CspPoint p1, CspPoint p2, CspPoint p3, S16 depth);
    void (*line)(CspPoint p);
    void (*end_contour)();
    void (*end_sub_char)();
    U8 (*end_char)();
};

// One font block to open: kind 2 (face bundle in memory) at a job-arena address.
struct CspFontEntry {
    U16 kind;
    U32 address;
};
inline constexpr U16 kCspKindMemory = 2;

// The allocation callback: asked once with the least size that will do, the size wanted and a
// third size (0), it returns the work buffer and stores the size granted.
using CspAllocFn = void* (*)(U32 minimum, U32 size, U32 third, U32* granted);

struct CspFontInfo {
    U16 outlineResolution;  // outline units per em
    U16 metricsResolution;  // units of raw set widths per em
    S16 bbox[4];            // xmin, ymin, xmax, ymax in outline units
    U16 charCount;          // character IDs below this may be asked for
};
struct CspFontSpecs {
    S32 matrix[4];  // xx, yx, xy, yy, 16.16, applied to the outline before the output matrix
    U8 styleMode;   // 0 plain, 1 stroked, 2 emboldened
    U16 thickness;  // outline units
};
inline constexpr U8 kCspStylePlain = 0, kCspStyleStroked = 1, kCspStyleEmboldened = 2;

struct CspOutputSpecs {
    U16 kind;          // 3: outlines walked into the output operations
    S32 matrix[4];     // xx, yx, xy, yy in 16.16 device pixels per em
    CspOutputOps ops;  // without `curve` the player splits every curve into lines
};
inline constexpr U16 kCspOutputWalk = 3;

// The scaling constants of the accepted output specs (the point format and the multipliers).
struct CspScaling {
    U16 mult_shift, pixel_shift, pos_shift, mult_pixel_shift;
    U32 mult_round;
    U16 pixel_mask, half_pixel;
    U32 mult_pixel_round;
    U16 one_pixel;
};

// The character names of the glyph-code table: every row {character ID, Unicode}, in table
// order. Faces that are not symbol-encoded look a character ID up through its rows. The player
// keeps a copy; call before CspOpenAlt1.
struct CspCharName {
    U16 id;
    U16 unicode;
};
void CspSetCharNames(const CspCharName* rows, U32 count);

S16 CspOpenAlt1(U16 resolution, U16 count, const CspFontEntry* entries, CspAllocFn alloc);
U16 CspGetFontCount();
S16 CspSetFont(U16 index);
U16 CspGetLogicalFontIndex();
S16 CspGetFontSpecs(U32* fontRef, CspFontInfo* info, CspFontSpecs* specs);
S16 CspSetFontSpecs(const CspFontSpecs* specs);
S16 CspSetOutputSpecs(const CspOutputSpecs* specs);
const CspScaling& CspGetScaling();
S16 CspDoChar(U16 code, const S32* x, const S32* y);
S16 CspGetRawCharWidth(U16 code, S16* xWidth, S16* yWidth);
// Closes every face (also done by the next CspOpenAlt1).
void CspClose();

// What CspOpenAlt1 and CspSetCharNames made (the bundles read, the logical fonts listed, the
// character names, the current font and specs), kept by an in-process harness to put back for a
// later job that opens the same bundles at the same arena addresses. The FreeType faces opened on
// first use are not kept: they open again when the later job first needs them.
struct CspOpened;
std::shared_ptr<const CspOpened> CspKeepOpened();
// Closes every face and puts the kept ones in their place.
void CspPutBackOpened(const CspOpened& opened);

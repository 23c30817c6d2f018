// Text placement: printable bytes become characters on the page, at the cursor, in the current
// font and pattern. Bitmap fonts are read from their glyph tables, scalable fonts through the
// glyph requests; the cursor and page model says whether and where a character lands; the glyph is
// clipped to the printable area and drawn as display-list orders.
#pragma once
#include "base/pattern.hpp"
#include "base/types.hpp"

inline constexpr U16 kRows16 = 0x8000;
enum PtxValid : U8 { kPtxNothing = 0, kPtxGlyph = 1, kPtxSpace = 2 };
struct PtxTextState {
    // The pattern id of the character being placed (a copy of the print environment's).
    U16 ptn = kPatternBlack;

    // The glyph being printed.
    S16 ptxChLeft = 0, ptxChTop = 0;      // pixels from the cursor, top positive upwards
    U16 ptxChWidth = 0, ptxChHeight = 0;  // pixels of the source bitmap
    const U8* ptxILPCh = nullptr;         // first row
    U16 ptxByteOrWord = 0;                // kRows16 when rows are padded to 16 bits, else 0
    U8* ptx_CharPagePtr = nullptr;        // u16 stamp word of the glyph (a dummy word between characters)
    // Bytes of transparent data still to read (a multi-byte character takes its following bytes from
    // them too); -1 outside transparent data.
    S32 ptx_TransLeft = -1;

    // Module-private
    U16 ptxChDeltaX = 0;  // advance, 1/2400 inch
    U8 ptxValidCh = kPtxGlyph;
    U8 ptx_TransMode = 0;        // 1 while display functions or transparent data run
    S32 ptxPaX = 0, ptxPaY = 0;  // device position of the glyph's top-left pixel

    U8 g_dummyStamp[2] = {};
};
inline constinit PtxTextState PtxText;

// Power-up of text placement.
void ptx_Init();
// Prints the byte in `pi_Ch`.
void ptx_PrintData();
// Paints the fetched glyph at the cursor and moves the cursor.
void ptx_PrintChar();
// The ISO 7-bit national substitution of `pi_Ch` for a variant (1 .. 20).
U16 ptxIsoCh(U16 variant);
// The same for any code: the code in the font's 8-bit set that a variant prints for it (the
// code itself when the variant replaces nothing there; 0 no variant).
U16 ptx_IsoCode(U16 variant, U16 code);
// The glyph of a resident bitmap font's glyph-table entry (an offset into the resident bitmap
// area), or nullptr.
const U8* GetBitmapPointer(U32 entry);
void ptx_CodeBackspace();      // BS
void ptx_CodeSpace();          // SP, ESC SP
void ptx_CmdDisplayOn();       // ESC Y
void ptx_CmdDisplayOff();      // ESC Z
void ptx_CmdTransPrintData();  // ESC & p # X
// HP-GL/2 labels: prepares the bitmap font's glyph of `pi_Ch` (the label's index from the font's
// first code) as a label asks for it; ptxValidCh tells whether a glyph came, ptx_CharPagePtr is
// its page-stamp word, and a proportional font's advance is set.
void ptx_LabelGlyph();
// The stamp of the page being built (the pages checked in, plus one): a glyph stamped with it
// stays cached until that page is printed.
U16 ptx_PageStamp();
// The ROP of a glyph's repeated passes: a black or user pattern of a colour palette takes the
// pattern as opaque, any other the print environment's transparency modes.
U8 ptx_TextRop();

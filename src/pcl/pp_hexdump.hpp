// The hex dump mode, the built-in text of the interpreter's own pages (error and notice lines,
// the page footer), the selection of a font from a parameter record, and the number texts of
// status readback.
#pragma once
#include "base/font_selection.hpp"
#include "base/types.hpp"

// The font of the dump: 10U, fixed, 10 characters an inch, 12 point, upright, medium, typeface
// 10339. Only the head of the record (symbol set to typeface) is read.
inline constexpr FontSelection fp_DefSelStr4X = {341, 0, 0, 10, 12, 0, 0, 99, 40, 0, 0, 0};

struct PpHexdumpState {
    // Bytes dumped so far in the job, and the character column of the line being dumped.
    U32 pp_HexCount = 0;
    U8 ppHexBuffer[16] = {};

    FontSelection fp_DefSelStr4 = {};

    // Output of the fixed-point formatter: right-aligned, no terminator.
    char fp_ASCII_buf[8] = {};

    // Module-private
    // The pool of glyphs turned for landscape dumps: its arena address, bytes used and size, and the
    // arena it was taken from.
    struct TurnedPool {
        U32 pool = 0, used = 0, size = 0, generation = 0;
    };
    TurnedPool turned = {};
};
inline constinit PpHexdumpState PpHexdump;

// Prints the rest of the job as hex dump pages; ends only by the end-code jump.
[[noreturn]] void pp_HexDumpProcess();
// The dump's set-up (margins, reset, font, orientation, copies, VMI) and its step for one byte.
void pp_HexDumpInit();
void ppHexDumpProc(U8 byte);

// Prints a line of text with its baseline at (x, y), 600-dpi dots, in the built-in font drawn
// twice its size, 38 dots a character.
void PrintString(U32 x, U32 y, const char* text);
// The page end: the footer line of the page, when the platform asks for one.
void PrintFooter();

// Selects the primary font from a parameter record by feeding its fields, as command values,
// to the primary-font commands.
void fp_select_font2(const FontSelection& record);

// The text of a symbol-set value ("8U" for 277) with its terminating zero; out holds 8 bytes.
void fp_MakeSymbolSet(U16 value, char* out);
// value read with five decimals, shown with d decimals in `width` characters of fp_ASCII_buf
// (rounded up for two decimals, to the nearest otherwise).
void fp_FloatDiv(U32 value, U32 width, U32 d);
// v as a number with d decimals, right-aligned in the first `width` (at most 8) characters.
void fp_OutFloatDec(U32 v, U32 width, U32 d);

#pragma once
// The printer's resident scalable faces as groff's PCL 5 face descriptions (package groff,
// font/devlj4) give them: for every glyph its character, the symbol set and code that print it
// and its advance width. Made by gen_symbolsets.py (printer_faces.cpp); the ROM builder takes
// the widths of its faces from here and checks its symbol sets and faces against every entry.
#include <cstdint>

namespace fontrom {

// Width units per em of the descriptions (resolution 1200, unit width 6350, size scale 4).
inline constexpr double kPrinterWidthUnitsPerEm = 1200.0 * 6350.0 / 72.0 / 4.0;

struct PrinterGlyph {
    uint16_t unicode;  // the character
    uint16_t set;      // symbol-set value (19U is 629)
    uint8_t code;      // character code in that set
    uint16_t width;    // advance, 1/kPrinterWidthUnitsPerEm em
};

struct PrinterFace {
    const char* file;      // the description's file name
    uint16_t typeface;     // PCL typeface number
    int8_t weight;         // PCL stroke weight
    uint8_t style;         // PCL style word
    uint8_t proportional;  // 1 proportional, 0 fixed pitch
    uint16_t space;        // space width, 1/kPrinterWidthUnitsPerEm em
    const PrinterGlyph* glyphs;
    uint16_t count;
};

inline constexpr int kPrinterFaceCount = 46;
extern const PrinterFace kPrinterFaces[kPrinterFaceCount];

}  // namespace fontrom

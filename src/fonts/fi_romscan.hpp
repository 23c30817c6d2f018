// The font ROM scan: at power-up the resident fonts of the font ROM (bitmap fonts and the
// scalable faces of the FIT) are entered into the font table, the symbol-set directory and its
// Roman-8 map are found, bitmap twins paired and the resident fonts numbered; then the job's
// default font is derived from the job record. The default-font rules run again at every ESC E.
// Also the presence tests of the optional script fonts.
//
// Every read of the ROM image is bounded by its size: a damaged block chain, directory or FIT
// gives one notice on standard error and the job runs on what was valid.
#pragma once
#include "base/font_selection.hpp"
#include "base/types.hpp"

// The default selections: the factory default of the PCL slots (Courier-like 10 pitch 12 point
// Roman-8) and of the HP-GL/2 slots; the job's power-on selection; the working copy.
inline constexpr FontSelection fiFactoryDefaultSelection = {277, 0, 0, 240, 400, 0, 0, 3, 0, 61440, 1200000, 1000000};
inline constexpr FontSelection fiFactoryDefaultSelectionHPGL = {277, 0, 0, 266, 383, 0, 0, 3, 0, 68259, 1150000, 900000};

// The symbol-set value of the job record's panel "Symbol" index.
inline constexpr U16 kPanelSymbolCount = 53;
extern const U16 fi_PanelSymbolValue[kPanelSymbolCount];
U16 fi_PanelSymbol();

struct FiRomscanState {
    FontSelection fi_DefaultSelection = {};  // the working copy of the default selection

    // The resident bitmap area: ROM[0, 30932) and the 52 bytes at 0x28FF00, copied into one block
    // from which every resident bitmap glyph is read (arena address, 0 none).
    U32 BitFontPointer = 0;

    // Module-private
    FontSelection fiPowerOnSelection = {};  // the job's power-on selection

    U32 g_hebrewSize = 0, g_arabicSize = 0;
};
inline constinit FiRomscanState FiRomscan;

// An in-process harness that runs job after job (the fuzz targets) may keep what the ROM scan
// (fiInitFontVar, fiScanResFont) built and put it back for a later job of the same ROM and
// settings instead of scanning again. A normal job installs none.
struct FiScanKeeper {
    bool (*putBack)();  // before the scan: true when it put an earlier scan's result back
    void (*keep)();     // after every scan that ran
};
// Installs the keeper (nullptr: none); it stays until replaced, across jobs and fresh states.
void fi_SetScanKeeper(const FiScanKeeper* keeper);

// Power-up of the font layer: the font table and the resident fonts, the default selection and
// the default font.
void fi_InitFont();
// ESC E: the fonts of the job's default state.
void fi_Reset();
// Clears the font table, the soft symbol sets and the font sources; prepares the symbol-set tables.
void fiInitFontVar();
// Builds the resident font table from the ROM.
void fiScanResFont();
// Builds fi_DefaultSelection from the job record (from the factory default at power-on, else
// from the power-on selection).
void fiSetDefaultSelection(U8 powerOn);
// The default font into the four font slots (also after the resource store was replayed).
void fiSetDefaultFont();
// Marks the resident default font.
void fiSetResDefFont();
// Whether the ROM holds each script font (1) or not (0); each records where its font lies.
U8 CheckHebrewFont();
U8 CheckHebrewSecFont();
U8 CheckOcrFont();
U8 CheckArabicFont();

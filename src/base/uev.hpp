// The job record `stUEV`: 64 bytes of settings at fixed byte positions, filled once per job from
// the job configuration by the host frame and read by position in every subsystem. The
// interpreter reads the record it was given (`pstUEV`).
#pragma once
#include "base/types.hpp"

inline constexpr int kUevSize = 64;
struct UevState {
    U8 stUEV[kUevSize] = {};
    U8* pstUEV = nullptr;  // the job record the interpreter was given
};
inline constinit UevState UevRecord;

// Byte positions of the job record (u16 and s16 fields are little-endian).
enum UevByte : int {
    kUevPaperSize = 0,
    kUevSource = 1,
    kUevPaperType = 2,
    kUevDestination = 3,
    kUevCopies = 4,  // u16
    kUevDuplex = 6,
    kUevResolution = 7,        // 1, or 3 for 1200 x 1200
    kUevPageInfoByte = 8,      // no setting of its own; the page end copies it to the platform
    kUevCustomShortEdge = 10,  // u16, millimetres
    kUevCustomLongEdge = 12,   // u16, millimetres
    kUevTonerSave = 16,
    kUevPaperColor = 18,
    kUevCollate = 19,
    kUevStaple = 20,
    kUevOffset = 21,
    kUevDensity = 22,
    kUevMultiBit = 23,
    kUevMonoPrinting = 24,
    kUevColorMode = 25,
    kUevRes1200x600 = 26,
    kUevCmsRgb = 27,
    kUevDarkenText = 28,
    kUevTrapping = 29,
    kUevReserved30 = 30,
    kUevScreenMatching = 31,
    kUevOrientation = 32,
    kUevTopMargin = 33,
    kUevLeftMargin = 34,
    kUevAutoCR = 35,
    kUevHexDump = 36,
    kUevObjectList = 39,
    kUevFontSource = 40,
    kUevTypeface = 41,
    kUevSymbol = 42,
    kUevFormLines = 43,
    kUevMacroId = 44,    // s16
    kUevPitch = 46,      // u16
    kUevPointSize = 48,  // u16
    kUevCourier = 50,
    kUevWideA4 = 51,
    kUevOldTraySet = 52,
    kUevSkipBlankPage = 53,
};

// The job's default form length (lines a page, job record byte 43): the divisor of its VMI.
inline constexpr U8 kDefaultFormLines = 64;

// The job record the interpreter was given, or `stUEV` before the entry has run.
inline U8* Uev() { return UevRecord.pstUEV ? UevRecord.pstUEV : UevRecord.stUEV; }
inline U8 Uev_Byte(int position) { return Uev()[position]; }
inline U16 Uev_U16(int position) { return Get_U16(Uev() + position); }
// Is the job on the object-list path (grey or colour bands for the image enhancer)?
inline bool Uev_ObjectList() { return Uev_Byte(kUevObjectList) != 0; }

// Page and band geometry shared by the page model, the band store, the executor and the page
// hand-over: the interpreter's one resolution, its units, its bands, and the paper codes that the
// job record and the platform's page calls use.
#pragma once
#include "base/types.hpp"

// The interpreter works at 600 x 600 dpi only: resolution code 20 of the platform's page calls.
inline constexpr U32 kResolutionCode = 20;
inline constexpr U32 kDpi = 600;

// Positions are in units of 1/7200 inch; a 600-dpi dot is 12 of them.
inline constexpr S32 kUnitsPerDot = 12;

// An x, y pair in units (or dots where said): the PCL cursor and page model's positions and the
// corners the context exchange hands to HP-GL/2.
struct CrpPoint {
    S32 x, y;
};

// Bands: 128 lines each; at most 88 a page (the size of every per-band table): the longest pages,
// A3Over and a custom page of 482 mm, need 88.
inline constexpr U32 kBandLines = 128;
inline constexpr U32 kMaxBands = 88;

// Paper codes (job record byte 0, page information) that the code names.
inline constexpr U32 kPaperLetter = 0;
inline constexpr U32 kPaperLegal = 1;
inline constexpr U32 kPaperA4 = 2;
inline constexpr U32 kPaperCustom = 21;
inline constexpr U32 kPaperA4R = 23;

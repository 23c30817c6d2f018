// Colour tables: gamma tables, dither matrices and colour-matching tables from the colour service,
// or from table files when it has none (kernel calls LUT 0 to 2). Tables live in the job arena for
// the job.
#pragma once
#include "base/kcall.hpp"
#include "base/types.hpp"

// The request the colour code passes to the LUT calls (20 bytes).
struct LutRequest {
    U32 resolution;      // resolution code (20: 600 dpi 1 bit)
    U8 pageInfo;         // job record byte 8
    U8 one;              // 1
    U8 zero;             // 0
    U8 spare7;           // not set by the requester
    U32 gammaSelector;   // its low byte goes to the gamma parameters
    U32 ditherSelector;  // its low byte goes to the dither parameters; the colour-matching mode
    U8 field7;           // set to 16 by the halftone call
    U8 flags;            // gamma parameter bits; non-zero selects the "duplex" gamma files
    U8 gammaParam;       // non-zero sets a gamma parameter
    U8 screen;           // job record byte 31
};
static_assert(sizeof(LutRequest) == 20);

// A dither matrix of the halftone answer: thresholds of height rows of width bytes.
struct HalftoneEntry {
    U16 width, height;
    U32 address;  // arena address
};
static_assert(sizeof(HalftoneEntry) == 8);

inline constexpr U32 kGammaTables = 15;     // from the service
inline constexpr U32 kFileGammaTables = 5;  // from files
inline constexpr U32 kDitherTables = 5;
inline constexpr U32 kColorTables = 3;
inline constexpr U8 kNoFileTables = 255;

// Start-up: no file tables loaded.
void InitLoadTable();
KcArg Rip_GetGammaCorrectionTable(KcArg request, KcArg, KcArg, KcArg, KcArg);
KcArg Rip_GetHalftoneTable(KcArg request, KcArg, KcArg, KcArg, KcArg);
KcArg Rip_GetColorMatchingTable(KcArg request, KcArg, KcArg, KcArg, KcArg);
// The end of the job: the loaded tables of each kind are freed.
void ClearLoadingGammaTable();
void ClearLoadingHalftoneTable();
void ClearLoadingColorTable();

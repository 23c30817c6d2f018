// The page model: the logical page of the paper and orientation in force, the print direction,
// the margins and the default line spacing, the transforms between print-direction, logical-page
// and physical-page coordinates, and the page geometry request handed to the platform.
//
// Units: positions and margins in 1/7200 inch ("units"); page tables and physical positions in
// 600-dpi dots. Units become dots to the nearest dot, halves up: (units + 6) / 12.
#pragma once
#include "base/geometry.hpp"
#include "base/mcvar.hpp"
#include "base/types.hpp"

inline constexpr S32 CRP_PuDefTaVMarg = 3600;  // default top margin: half an inch

// Page-geometry request of the current page, kept as its record: the last three fields are the
// arena addresses of the band width (u16 pixels), band height (u16 lines) and band count (u32)
// that the platform's page-info call fills (it is given the three pointers directly).
struct TY_BAND_INFO {
    U32 paperCode;
    U32 resolutionCode;
    U32 bandWidthAddress;
    U32 bandHeightAddress;
    U32 bandCountAddress;
};
static_assert(sizeof(TY_BAND_INFO) == 20);

struct CrpPageState {
    TY_BAND_INFO stBandInfo = {};
    U16* puwBandWidth = nullptr;
    U16* puwBandHeight = nullptr;

    S16 crp__CapYIsFloat = 0;  // 1 while the CAP's y follows the first baseline
    S16 crp_PaintPaX = 0;      // physical position (dots) of the item about to be painted
    S16 crp_PaintPaY = 0;
    U32 ulTopMarginDot = 0;  // the platform's margins, dots, given at power-up
    U32 ulLeftMarginDot = 0;
    U16 nvr_SysVMI = 0;    // the job's default VMI, units
    U16 crpPgSizeSet = 0;  // 1 once a page size has been set

    // Paper-feed state.
    U8 ubEnablePaperLand = 0;         // 1 when the page size in force is its long-edge row
    U8 ubEnablePaperSizeCommand = 0;  // 1 after a page-size command since the last reset
    U8 ubEnableOrientCommand = 0;     // 1 after an orientation command since the last reset
    U32 EnumCustomOrient = 0;         // value of the last orientation command
    U8 ubMediaSourceOrientation = 0;  // feed of the current paper: 1 long edge first
    U8 ubIsChangeFeedOrg = 0;         // 1 when the last feed query changed it
    U32 PageCounter = 0;              // duplex side counter
};
inline constinit CrpPageState CrpPage;

// The paper feed. Asks the platform for the feed orientation of a paper (1 long edge first) and
// keeps it.
U8 GetMediaSourceOrientation(U32 paper, U32 source, U32 type);
// 1 when the paper is fed long edge first and the job's orientation is portrait.
U8 CheckNvrPaperLand();
// 1 unless a page-size command set a size other than its long-edge row.
U8 CheckDrvPaperLand();
// 1 when the custom paper in force is set up long edge first.
U8 CheckCustomPaperLand();

// The duplex side counter (the page end turns it, job control sets it).
void ResetPageCounter();
void SetPageCounter(U32 count);
void IncPageCounter();
U32 GetPageCounter();  // parity of the side counter

// Power-up and set-up.
void crp_SetMargin(U32 topDots, U32 leftDots);
// The job's default VMI from the text length of its paper and orientation and its form lines.
U16 crp_ComputeSysVMI();
// The VMI of a text length (dots) spread over a form length (lines), in whole units: the exact
// floor of 12 x length / lines.
U16 crp_SysVmi(U32 textLengthDots, U32 formLines);
void crSysInitial();
void crp_SetPage(U32 paperCode);
void crp__SetupLP(U32 paperCode, U32 orientation);
void crp_SetRpDir(U32 direction);
void crp_SetVMI(S32 vmi);
// Top margin, first baseline and text bottom for a direction height of h dots.
void crp_SetDefaultVMargins(S32 hDots);
U32 ChangeDefaultLPSize(U32 paperCode);

// Parameter conversions of the command value being executed.
S32 crp_GetDeciPtParm();
S32 crp_GetHMIParm();
S32 crp_GetVMIParm();

// Transforms.
void crpTxRpToLp(CrpPoint* out, S32 x, S32 y);
void crpITxLpToRp(CrpPoint* out, S32 x, S32 y);
void crpPaintTxRpToPa(S16 x, S16 y);
// Logical page to physical page and back, units, by orientation only (context exchange).
void crp_CxTxLpToPa(CrpPoint* out, S32 x, S32 y);
void crp_CxPaToLp(CrpPoint* out, S32 x, S32 y);
U32 crp_PaintPaperDirLandOrRLand();

// Direction width and height in units.
inline S32 crp_W() { return S32(McVar.dirWidth) * kUnitsPerDot; }
inline S32 crp_H() { return S32(McVar.dirHeight) * kUnitsPerDot; }
// Units to dots, halves up, as a 16-bit signed value.
inline S16 crp_Dots(S32 units) { return S16((units + 6) / 12); }

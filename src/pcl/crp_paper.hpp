// The paper tables: physical page, printable area, logical page per orientation kind and text
// length of every paper code, in 600-dpi dots. Built once per job from constant images; only the
// custom row (code 21) changes later.
#pragma once
#include "base/types.hpp"

inline constexpr int kPaperRows = 52;       // working tables
inline constexpr int kPaperImageRows = 48;  // constant geometry images (rows 48-51 stay zero)

struct CrpPhySize {  // physical page, dots
    U16 width, height;
};
struct CrpPaSize {  // printable area, dots
    S16 width, height;
};
struct CrpLpPosSize {  // logical page: corner on the physical page and size, dots
    S16 x, y, width, height;
};
struct CrpTextLength {  // default text length, dots, by the job's orientation setting
    U16 portrait, landscape;
};

struct CrpPaperState {
    CrpPhySize CRP_PhyPgTab[kPaperRows] = {};
    CrpPaSize CRP_PaTab[kPaperRows] = {};
    CrpLpPosSize PORTLpPosSizeTab[kPaperRows] = {};  // orientations 0 and 2
    CrpLpPosSize LANDLpPosSizeTab[kPaperRows] = {};  // orientations 1 and 3
    CrpTextLength nvr_VmiTable[kPaperRows] = {};
};
inline constinit CrpPaperState CrpPaper;

extern const CrpPhySize CRP_PhyPgTab_org[kPaperImageRows];
extern const CrpPaSize CRP_PaTab_org[kPaperImageRows];
extern const CrpLpPosSize PORTLpPosSizeTab_org[kPaperImageRows];
extern const CrpLpPosSize LANDLpPosSizeTab_org[kPaperImageRows];
extern const CrpTextLength nvr_VmiTable_org[kPaperRows];

// Millimetres to 600-dpi dots, truncated.
U32 MilliToDot(U32 mm);

// Clears and rebuilds the five tables from the constant images, applies the wide-A4 setting of
// the job record, gives every row the images leave empty a page (the size of its paper where the
// code names one, Letter otherwise) and builds the custom row from the given edges (millimetres).
void InitPaperTable(U32 customShortEdgeMm, U32 customLongEdgeMm);
// Rebuilds the custom row: physical size from the edges (Letter's size and text lengths when
// either edge is 0), printable area 200 dots less each way, logical pages as not long-edge-fed.
void InitPaperTableForCustom(U32 shortEdgeMm, U32 longEdgeMm);
// Rebuilds the custom row's two logical pages from its physical size; longEdgeFed picks the
// variant for a page turned across the feed.
void crp_BuildCustomLp(bool longEdgeFed);

// True when the tables hold a physical page for the paper code.
bool crp_PaperHasGeometry(U32 paper);
// The default text length (dots) of a paper for the job's orientation setting (0 portrait,
// anything else landscape); Letter's when the paper has none.
U32 crp_TextLength(U32 paper, U32 orientationSetting);

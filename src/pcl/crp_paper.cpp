// The paper tables and their constant images.
#include "pcl/crp_paper.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/geometry.hpp"
#include "base/hooks.hpp"
#include "base/uev.hpp"

// Constant images, by paper code (the job configuration's paper-size numbering). Rows 22 to 27
// are the long-edge-fed forms of 0, 2, 4, 13, 3 and 14: the physical page is turned. Row 21
// (custom) is built from the job; zero rows have no geometry.
const CrpPhySize CRP_PhyPgTab_org[48] = {
    {5100, 6600},   // 0
    {5100, 8400},   // 1
    {4960, 7014},   // 2
    {4350, 6300},   // 3
    {4298, 6070},   // 4
    {4156, 5904},   // 5
    {2474, 5700},   // 6
    {2324, 4500},   // 7
    {2598, 5196},   // 8
    {3826, 5408},   // 9
    {2400, 3600},   // 10
    {2692, 3826},   // 11
    {5100, 7800},   // 12
    {3496, 4960},   // 13
    {3300, 5100},   // 14
    {2480, 3496},   // 15
    {6600, 10200},  // 16
    {7014, 9920},   // 17
    {6070, 8598},   // 18
    {2362, 3496},   // 19
    {0, 0},         // 20
    {0, 0},         // 21
    {6600, 5100},   // 22
    {7014, 4960},   // 23
    {6070, 4298},   // 24
    {4960, 3496},   // 25
    {6300, 4350},   // 26
    {5100, 3300},   // 27
    {7370, 11408},  // 28
    {4156, 5904},   // 29
    {5100, 8100},   // 30
    {2172, 3920},   // 31
    {2322, 5322},   // 32
    {2100, 3300},   // 33
    {1800, 3000},   // 34
    {3024, 4296},   // 35
    {0, 0},         // 36
    {0, 0},         // 37
    {3496, 2480},   // 38
    {3600, 2400},   // 39
    {0, 0},         // 40
    {0, 0},         // 41
    {0, 0},         // 42
    {0, 0},         // 43
    {0, 0},         // 44
    {0, 0},         // 45
    {0, 0},         // 46
    {5904, 4156},   // 47
};
// Rows 0 to 30, bar 21, are the physical page less 200 dots each way: row 0 is 5100 - 200 = 4900
// by 6600 - 200 = 6400. Rows 31 to 35, 38, 39 and 47 repeat the full physical page instead. Row 20
// is 0 - 200 = -200; FillRow replaces it, because emptiness is judged by the physical table and
// not by this one.
const CrpPaSize CRP_PaTab_org[48] = {
    {4900, 6400},   // 0
    {4900, 8200},   // 1
    {4760, 6814},   // 2
    {4150, 6100},   // 3
    {4098, 5870},   // 4
    {3956, 5704},   // 5
    {2274, 5500},   // 6
    {2124, 4300},   // 7
    {2398, 4996},   // 8
    {3626, 5208},   // 9
    {2200, 3400},   // 10
    {2492, 3626},   // 11
    {4900, 7600},   // 12
    {3296, 4760},   // 13
    {3100, 4900},   // 14
    {2280, 3296},   // 15
    {6400, 10000},  // 16
    {6814, 9720},   // 17
    {5870, 8398},   // 18
    {2162, 3296},   // 19
    {-200, -200},   // 20
    {0, 0},         // 21
    {6400, 4900},   // 22
    {6814, 4760},   // 23
    {5870, 4098},   // 24
    {4760, 3296},   // 25
    {6100, 4150},   // 26
    {4900, 3100},   // 27
    {7170, 11208},  // 28
    {3956, 5704},   // 29
    {4900, 7900},   // 30
    {2172, 3920},   // 31
    {2322, 5322},   // 32
    {2100, 3300},   // 33
    {1800, 3000},   // 34
    {3024, 4296},   // 35
    {0, 0},         // 36
    {0, 0},         // 37
    {3496, 2480},   // 38
    {3600, 2400},   // 39
    {0, 0},         // 40
    {0, 0},         // 41
    {0, 0},         // 42
    {0, 0},         // 43
    {0, 0},         // 44
    {0, 0},         // 45
    {0, 0},         // 46
    {5904, 4156},   // 47
};
// The height is the full page height, while the width loses a strip on both sides: row 0 is 5100 -
// 300 = 4800, row 2 is 4960 - 284 = 4676. Rows 22 to 27 lose less, since their width is the long
// edge: row 22 is 6600 - 240 = 6360.
const CrpLpPosSize PORTLpPosSizeTab_org[48] = {
    {50, -100, 4800, 6600},   // 0
    {50, -100, 4800, 8400},   // 1
    {42, -100, 4676, 7014},   // 2
    {50, -100, 4050, 6300},   // 3
    {42, -100, 4014, 6070},   // 4
    {42, -100, 3872, 5904},   // 5
    {50, -100, 2174, 5700},   // 6
    {50, -100, 2024, 4500},   // 7
    {42, -100, 2314, 5196},   // 8
    {42, -100, 3542, 5408},   // 9
    {42, -100, 2116, 3600},   // 10
    {42, -100, 2408, 3826},   // 11
    {50, -100, 4800, 7800},   // 12
    {42, -100, 3212, 4960},   // 13
    {42, -100, 3016, 5100},   // 14
    {42, -100, 2196, 3496},   // 15
    {50, -100, 6300, 10200},  // 16
    {42, -100, 6730, 9920},   // 17
    {42, -100, 5786, 8598},   // 18
    {42, -100, 2078, 3496},   // 19
    {0, 0, 0, 0},             // 20
    {0, 0, 0, 0},             // 21
    {20, -100, 6360, 5100},   // 22
    {18, -100, 6778, 4960},   // 23
    {18, -100, 5834, 4298},   // 24
    {18, -100, 4724, 3496},   // 25
    {20, -100, 6060, 4350},   // 26
    {18, -100, 4864, 3300},   // 27
    {42, -100, 7086, 11408},  // 28
    {42, -100, 3872, 5904},   // 29
    {50, -100, 4816, 8100},   // 30
    {50, -100, 1888, 3920},   // 31
    {50, -100, 2038, 5322},   // 32
    {50, -100, 1800, 3300},   // 33
    {50, -100, 1500, 3000},   // 34
    {50, -100, 2740, 4296},   // 35
    {0, 0, 0, 0},             // 36
    {0, 0, 0, 0},             // 37
    {42, -100, 3256, 2480},   // 38
    {42, -100, 3360, 2400},   // 39
    {0, 0, 0, 0},             // 40
    {0, 0, 0, 0},             // 41
    {0, 0, 0, 0},             // 42
    {0, 0, 0, 0},             // 43
    {0, 0, 0, 0},             // 44
    {0, 0, 0, 0},             // 45
    {0, 0, 0, 0},             // 46
    {42, -100, 3872, 4156},   // 47
};
// Here the width runs along the page's height and the height is the page's full width: row 0 is
// 6600 - 240 = 6360 by 5100. Rows 22 to 27 describe pages already turned, so they carry the
// portrait sizes of rows 0, 2, 4, 13, 3 and 14.
const CrpLpPosSize LANDLpPosSizeTab_org[48] = {
    {-100, 20, 6360, 5100},   // 0
    {-100, 20, 8160, 5100},   // 1
    {-100, 18, 6778, 4960},   // 2
    {-100, 20, 6060, 4350},   // 3
    {-100, 18, 5834, 4298},   // 4
    {-100, 18, 5668, 4156},   // 5
    {-100, 20, 5460, 2474},   // 6
    {-100, 20, 4260, 2324},   // 7
    {-100, 18, 4960, 2598},   // 8
    {-100, 18, 5172, 3826},   // 9
    {-100, 20, 3360, 2400},   // 10
    {-100, 18, 3590, 2692},   // 11
    {-100, 20, 7560, 5100},   // 12
    {-100, 20, 4720, 3496},   // 13
    {-100, 20, 4860, 3300},   // 14
    {-100, 20, 3256, 2480},   // 15
    {-100, 20, 9960, 6600},   // 16
    {-100, 18, 9684, 7014},   // 17
    {-100, 18, 8362, 6070},   // 18
    {-100, 20, 3256, 2362},   // 19
    {0, 0, 0, 0},             // 20
    {0, 0, 0, 0},             // 21
    {-100, 50, 4800, 6600},   // 22
    {-100, 42, 4676, 7014},   // 23
    {-100, 42, 4014, 6070},   // 24
    {-100, 42, 3212, 4960},   // 25
    {-100, 50, 4050, 6300},   // 26
    {-100, 42, 3016, 5100},   // 27
    {-100, 18, 11172, 7370},  // 28
    {-100, 18, 5668, 4156},   // 29
    {-100, 20, 7860, 5100},   // 30
    {-100, 20, 3680, 2172},   // 31
    {-100, 20, 5082, 2322},   // 32
    {-100, 20, 3060, 2100},   // 33
    {-100, 20, 2760, 1800},   // 34
    {-100, 20, 4056, 3024},   // 35
    {0, 0, 0, 0},             // 36
    {0, 0, 0, 0},             // 37
    {-100, 42, 2196, 3496},   // 38
    {-100, 42, 2116, 3600},   // 39
    {0, 0, 0, 0},             // 40
    {0, 0, 0, 0},             // 41
    {0, 0, 0, 0},             // 42
    {0, 0, 0, 0},             // 43
    {0, 0, 0, 0},             // 44
    {0, 0, 0, 0},             // 45
    {0, 0, 0, 0},             // 46
    {-100, 18, 5668, 5904},   // 47
};
// This image has all 52 rows, four more than the geometry images. Many rows are the page less 600
// dots (row 0: 6600 - 600 and 5100 - 600), but not all, so they can't be recomputed from the page.
// Rows 22 to 27 equal their short-edge-fed forms, as text length doesn't depend on the feed. Rows
// 44, 46, 48, 50 and 51 have a text length but no geometry.
const CrpTextLength nvr_VmiTable_org[52] = {
    {6000, 4500},   // 0
    {7800, 4500},   // 1
    {6400, 4360},   // 2
    {5700, 3750},   // 3
    {5470, 3700},   // 4
    {5304, 3556},   // 5
    {5100, 1874},   // 6
    {3900, 1724},   // 7
    {4596, 1998},   // 8
    {4808, 3228},   // 9
    {3000, 1800},   // 10
    {3228, 2092},   // 11
    {7200, 4500},   // 12
    {4360, 2908},   // 13
    {4500, 2700},   // 14
    {2908, 1880},   // 15
    {9600, 6000},   // 16
    {9320, 6414},   // 17
    {7980, 5460},   // 18
    {2896, 1762},   // 19
    {0, 0},         // 20
    {0, 0},         // 21
    {6000, 4500},   // 22
    {6400, 4360},   // 23
    {5470, 3700},   // 24
    {4360, 2908},   // 25
    {5700, 3750},   // 26
    {4500, 2700},   // 27
    {10500, 6768},  // 28
    {5304, 3558},   // 29
    {7500, 4500},   // 30
    {3300, 1572},   // 31
    {4722, 1722},   // 32
    {2700, 1500},   // 33
    {2400, 1200},   // 34
    {3090, 1890},   // 35
    {0, 0},         // 36
    {0, 0},         // 37
    {2908, 1880},   // 38
    {2896, 1762},   // 39
    {0, 0},         // 40
    {0, 0},         // 41
    {0, 0},         // 42
    {0, 0},         // 43
    {5304, 3556},   // 44
    {0, 0},         // 45
    {10200, 6600},  // 46
    {8700, 5850},   // 47
    {5850, 4056},   // 48
    {0, 0},         // 49
    {5850, 4056},   // 50
    {3000, 1800},   // 51
};

namespace {

constexpr U32 kMaxDots = 32767;  // the tables' fields are read as signed 16-bit dots

// Papers whose rows the images leave empty: the size of the paper that the platform measures for
// the code (its band geometry) and that the page message names, in dots. Every other empty row is
// Letter. The choice is listed in docs/paper_sizes.md.
struct OpenPaper {
    U32 code;
    U16 width, height;
};
// The sizes are dots written out, not results of MilliToDot, which truncates: 450 mm is 10630 here
// but would come out as 10629. A code must be below kPaperRows, because the loop that reads this
// list indexes the tables without a check, and both edges must exceed 600 dots for the text
// lengths in FillRow.
constexpr OpenPaper kOpenPapers[] = {
    {20, 3496, 4724},   // double Japanese postcard, 148 x 200 mm
    {42, 7560, 10630},  // SRA3, 320 x 450 mm
    {43, 6378, 9212},   // 8K, 270 x 390 mm
    {44, 4606, 6378},   // 16K, 195 x 270 mm
    {45, 7200, 10800},  // Tabloid Extra, 12 x 18 in
    {46, 5412, 7632},   // C4 envelope, 229 x 324 mm
    {48, 4606, 6378},   // 16K, as 44
};

// Only the physical page decides, and one zero edge is enough. The caller must pass a code below
// kPaperRows.
bool RowIsEmpty(U32 paper) {
    return CrpPaper.CRP_PhyPgTab[paper].width == 0 || CrpPaper.CRP_PhyPgTab[paper].height == 0;
}

// Gives an empty row a page of width x height dots: printable area 200 dots less each way,
// logical pages as for a custom paper fed short edge first, and text lengths 600 dots less than
// the page where the text-length image has none.
void FillRow(U32 paper, U16 width, U16 height) {
    // Row 20, 3496 x 4724, gets a printable area of 3296 x 4524, a portrait page of 3196 x 4724, a
    // landscape page of 4484 x 3496 and text lengths of 4124 and 2896.
    const S16 w = S16(width), h = S16(height);
    CrpPaper.CRP_PhyPgTab[paper] = {width, height};
    CrpPaper.CRP_PaTab[paper] = {S16(w - 200), S16(h - 200)};
    CrpPaper.PORTLpPosSizeTab[paper] = {50, -100, S16(w - 300), h};
    CrpPaper.LANDLpPosSizeTab[paper] = {-100, 20, S16(h - 240), w};
    // A length from the image wins over the derived one: row 44 keeps 5304 although its page would
    // give 6378 - 600 = 5778.
    if (CrpPaper.nvr_VmiTable[paper].portrait == 0 && CrpPaper.nvr_VmiTable[paper].landscape == 0)
        CrpPaper.nvr_VmiTable[paper] = {U16(height - 600), U16(width - 600)};
}

// Runs after the images are copied, since it looks for rows still empty and copies from Letter's
// row. The named papers go first; once filled they no longer count as empty, so the second loop
// passes them by.
void FillEmptyRows() {
    for (const OpenPaper& p : kOpenPapers)
        if (RowIsEmpty(p.code)) FillRow(p.code, p.width, p.height);
    for (U32 paper = 0; paper < U32(kPaperRows); ++paper) {
        // The custom row is left alone because InitPaperTableForCustom builds it right afterwards
        // from the job's edges.
        if (paper == kPaperCustom || !RowIsEmpty(paper)) continue;
        CrpPaper.CRP_PhyPgTab[paper] = CrpPaper.CRP_PhyPgTab[kPaperLetter];
        CrpPaper.CRP_PaTab[paper] = CrpPaper.CRP_PaTab[kPaperLetter];
        CrpPaper.PORTLpPosSizeTab[paper] = CrpPaper.PORTLpPosSizeTab[kPaperLetter];
        CrpPaper.LANDLpPosSizeTab[paper] = CrpPaper.LANDLpPosSizeTab[kPaperLetter];
        // Rows 50 and 51 take Letter's page but keep the text lengths of their own image rows.
        if (CrpPaper.nvr_VmiTable[paper].portrait == 0 && CrpPaper.nvr_VmiTable[paper].landscape == 0)
            CrpPaper.nvr_VmiTable[paper] = CrpPaper.nvr_VmiTable[kPaperLetter];
    }
}

}  // namespace

// 600 dots per 25.4 mm is 6000 / 254 in whole numbers: 210 mm gives 1260000 / 254 = 4960. The
// product is 64 bits wide because a 32-bit one would wrap above 715827 mm.
U32 MilliToDot(U32 mm) { return U32(uint64_t(mm) * 6000 / 254); }

// The range test comes first so that a code of 52 or more never indexes the table. InitPaperTable
// leaves a page in every row, so after it a false result points to a code out of range.
bool crp_PaperHasGeometry(U32 paper) {
    return paper < U32(kPaperRows) && CrpPaper.CRP_PhyPgTab[paper].width != 0 &&
           CrpPaper.CRP_PhyPgTab[paper].height != 0;
}

U32 crp_TextLength(U32 paper, U32 orientationSetting) {
    // A code beyond the table reads Letter's row instead of running past the end.
    const CrpTextLength& row = CrpPaper.nvr_VmiTable[paper < U32(kPaperRows) ? paper : kPaperLetter];
    U32 length = orientationSetting == 0 ? row.portrait : row.landscape;
    // Zero means no length. A custom paper with an edge of 600 dots or less stores one: a 25 mm
    // short edge is 590 dots, so its landscape length is 0 and Letter's 4500 is returned.
    if (length == 0)
        length = orientationSetting == 0 ? CrpPaper.nvr_VmiTable[kPaperLetter].portrait
                                         : CrpPaper.nvr_VmiTable[kPaperLetter].landscape;
    return length;
}

// Reads the physical size already stored in the custom row, so that must be set first. The
// printable area and text lengths stay as they are.
void crp_BuildCustomLp(bool longEdgeFed) {
    const S16 w = S16(CrpPaper.CRP_PhyPgTab[kPaperCustom].width);
    const S16 h = S16(CrpPaper.CRP_PhyPgTab[kPaperCustom].height);
    // The 50 and 300 go with the short edge, the 20 and 240 with the long one, so the variants
    // swap them between the two tables. A 5100 x 6600 page fed short edge first gets 4800 x 6600
    // and 6360 x 5100; a 6600 x 5100 page fed long edge first gets 6360 x 5100 and 4800 x 6600, as
    // in rows 0 and 22.
    if (!longEdgeFed) {
        CrpPaper.PORTLpPosSizeTab[kPaperCustom] = {50, -100, S16(w - 300), h};
        CrpPaper.LANDLpPosSizeTab[kPaperCustom] = {-100, 20, S16(h - 240), w};
    } else {
        CrpPaper.PORTLpPosSizeTab[kPaperCustom] = {20, -100, S16(w - 240), h};
        CrpPaper.LANDLpPosSizeTab[kPaperCustom] = {-100, 50, S16(h - 300), w};
    }
}

// Letter's rows must be in place before this runs, as they serve as the fallback. It can run again
// later, since it rewrites the custom row in all five tables.
void InitPaperTableForCustom(U32 shortEdgeMm, U32 longEdgeMm) {
    // Capping keeps the edges within the signed 16-bit fields: 1387 mm gives 32763 dots and fits,
    // while 1388 mm would give 32787 and becomes 32767.
    U32 w = std::min(MilliToDot(shortEdgeMm), kMaxDots);
    U32 h = std::min(MilliToDot(longEdgeMm), kMaxDots);
    // One missing edge discards the other too, so the page is never half custom and half Letter.
    if (w == 0 || h == 0) {
        w = CrpPaper.CRP_PhyPgTab[kPaperLetter].width;
        h = CrpPaper.CRP_PhyPgTab[kPaperLetter].height;
        CrpPaper.nvr_VmiTable[kPaperCustom] = CrpPaper.nvr_VmiTable[kPaperLetter];
    } else {
        // The values are unsigned, so an edge below 600 would wrap to a huge length without the
        // test. The 0 stored instead makes crp_TextLength fall back to Letter.
        CrpPaper.nvr_VmiTable[kPaperCustom] = {U16(h > 600 ? h - 600 : 0), U16(w > 600 ? w - 600 : 0)};
    }
    CrpPaper.CRP_PhyPgTab[kPaperCustom] = {U16(w), U16(h)};
    CrpPaper.CRP_PaTab[kPaperCustom] = {S16(w - 200), S16(h - 200)};
    // Comes after the physical size is stored, because the logical pages are derived from it. A
    // paper fed long edge first needs another crp_BuildCustomLp call with true.
    crp_BuildCustomLp(false);
}

// The order matters: images first, then the wide-A4 change to a copied row, then the empty rows,
// and last the custom row, which may borrow from Letter.
void InitPaperTable(U32 customShortEdgeMm, U32 customLongEdgeMm) {
    // Clearing first makes a second run start afresh: the geometry copies below cover 48 rows
    // only, so rows 48 to 51 would otherwise keep their old pages and not be seen as empty.
    std::memset(CrpPaper.CRP_PhyPgTab, 0, sizeof CrpPaper.CRP_PhyPgTab);
    std::memset(CrpPaper.CRP_PaTab, 0, sizeof CrpPaper.CRP_PaTab);
    std::memset(CrpPaper.PORTLpPosSizeTab, 0, sizeof CrpPaper.PORTLpPosSizeTab);
    std::memset(CrpPaper.LANDLpPosSizeTab, 0, sizeof CrpPaper.LANDLpPosSizeTab);
    std::memset(CrpPaper.nvr_VmiTable, 0, sizeof CrpPaper.nvr_VmiTable);
    std::copy_n(CRP_PhyPgTab_org, kPaperImageRows, CrpPaper.CRP_PhyPgTab);
    std::copy_n(CRP_PaTab_org, kPaperImageRows, CrpPaper.CRP_PaTab);
    std::copy_n(PORTLpPosSizeTab_org, kPaperImageRows, CrpPaper.PORTLpPosSizeTab);
    std::copy_n(LANDLpPosSizeTab_org, kPaperImageRows, CrpPaper.LANDLpPosSizeTab);
    // Copies kPaperRows rows, not kPaperImageRows, because this image is the full 52 rows long.
    std::copy_n(nvr_VmiTable_org, kPaperRows, CrpPaper.nvr_VmiTable);
    if (Uev_Byte(kUevWideA4) == 1) {
        // Wide A4: an 8-inch logical page (4800 dots) 10 dots from the edge.
        const S16 w = S16(CrpPaper.CRP_PhyPgTab[kPaperA4].width);
        // With a width of 4960 the printable area becomes 4820 instead of 4760 and the portrait
        // page 4800 instead of 4676. Heights, the landscape page and the long-edge-fed form in row
        // 23 are unchanged.
        CrpPaper.CRP_PaTab[kPaperA4].width = S16(w - 140);
        CrpPaper.PORTLpPosSizeTab[kPaperA4].x = 10;
        CrpPaper.PORTLpPosSizeTab[kPaperA4].width = S16(w - 160);
    }
    FillEmptyRows();
    InitPaperTableForCustom(customShortEdgeMm, customLongEdgeMm);
}

namespace {

// Power-up: the paper table with the job's custom paper, once the paper code is checked, before
// the print model's pattern array.
void crp_PowerUpPaperTable() { InitPaperTable(Uev_U16(kUevCustomShortEdge), Uev_U16(kUevCustomLongEdge)); }
constexpr S32 kRankPowerUp = 400;

}  // namespace

// The power-up function sits in the unnamed namespace, so this entry is how the rest of the
// program reaches it.
const ModuleHooks kHooks("crp_paper", {
    FRESH_HOOK(CrpPaper),
    HOOK(kPowerUp, kRankPowerUp, crp_PowerUpPaperTable),
});

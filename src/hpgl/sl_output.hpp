// HP-GL/2 span output: runs of whole pixels (x1 up to x2 exclusive on row y) become scanline
// orders of the band display list; the scan converters of trapezoids, one-pixel lines and dots;
// the rectangle writer; the pattern spans are painted with; and the stroke packer that merges
// the overlapping spans of one outlined figure.
#pragma once
#include <vector>

#include "base/types.hpp"

// The pattern of spans and rectangles.
struct TY_PATTERN_HEADER {
    U32 bits;  // arena address of the 1-bit rows (a multiple of 4)
    U16 width, height;
    U32 originX, originY;  // the device pixel of the pattern's first bit
    U8 colour;
};

inline constexpr int kSlPageRows = 11408;
inline constexpr int kSlBands = 90;
inline constexpr U32 kSlTableBytes = 4088;  // a band allocation: 8 bytes, then 2040 words
inline constexpr U16 kSlTableWords = 2040;

// The open scanline order.
struct TY_SL_ORDER {
    TY_PATTERN_HEADER* pattern;
    U8 rop;
    S16 startX, startY;
    S16 sw_cx, sw_cy;
    U32 sltStart, httStart;  // arena addresses of the order's first words
    U32 work;                // 0: no order open
};

// One band's current scanline or halftone phase table.
struct TY_SL_TABLE {
    U32 puw_cur_put, puw_cur_limit;  // arena addresses
    U16 free;
};

using SpanFunction = void (*)(S16 x1, S16 x2, S16 y);

// The stroke packer.
struct TY_STROKE_PACKER {
    SpanFunction span;  // draw_scanline_to, or pack_scanline_to while a stroke is packed
    U32 rowTable;       // per row the u32 addresses of its first and last entry (arena), 0 none
    U32 firstPool;      // chain of span pools (arena), 0 none
    U32 lastPool;       // the pool new entries go to
    U32 count;          // entries taken
    U16 lowest, highest;
};
// A one-pixel line held whole: its ends after the scan converter's clamps, whole page pixels.
struct SlLine {
    S16 x1, y1, x2, y2;
};

// A trapezoid held whole: sort_TrapPCLUser's corners in order (16.16), its first row and row
// count, the columns its runs are cut to and the rows of them that reach the display list.
struct SlTrap {
    S32 xa1, xa2, xb1, xb2, height;
    S32 top, rows;
    S32 colMin, colMax;
    S32 rowFirst, rowLast;
};

// A trapezoid held as the words of its entries, four to a u64 (word i in bits 16 (i % 4) of u64
// i / 4), with its rows left out and its top counted from the page's first row: what differs from
// band to band.
struct alignas(32) SlHeldTrap {
    U64 words[4];
};
// A band's share of a held trapezoid: the trapezoid and the rows of the band it draws, as the
// entry's rows word has them.
struct SlBandTrap {
    U32 trap;
    U16 rows;
};

struct SlOutputState {
    TY_PATTERN_HEADER* pstFillSource = &stScanLinePattern;
    TY_SL_ORDER stCurOrder = {};
    // Also sees every span and rectangle row drawn while set (a label character being kept).
    SpanFunction spanTap = nullptr;
    // Whether a family of one-pixel lines may go to the display list as line entries (on unless a
    // test compares them with the lines walked row by row).
    bool sl_lineEntries = true;

    // Module-private
    TY_PATTERN_HEADER stScanLinePattern = {};
    TY_SL_TABLE stCurSLHT[kSlBands][2] = {};
    TY_STROKE_PACKER stStrokePacker = {};

    TY_SL_TABLE* pstCurSLT = nullptr;
    TY_SL_TABLE* pstCurHTT = nullptr;
    bool sl_held = false;               // between sl_BeginLines and sl_EndLines, on the band path
    std::vector<SlLine> sl_lines = {};                    // the lines held
    std::vector<SlHeldTrap> sl_traps = {};                // the trapezoids held
    std::vector<SlBandTrap> sl_bandTraps[kSlBands] = {};  // each band's share, in the order they came
    // The resident pattern whose tile the fill source named when its page ended (-1: none).
    S32 g_fillResident = -1;
};
inline constinit SlOutputState SlOutput;

void draw_scanline_to(S16 x1, S16 x2, S16 y);
void pack_scanline_to(S16 x1, S16 x2, S16 y);
// Sends a span through the span function.
inline void sl_Span(S16 x1, S16 x2, S16 y) {
    if (SlOutput.spanTap) SlOutput.spanTap(x1, x2, y);
    (SlOutput.stStrokePacker.span ? SlOutput.stStrokePacker.span : draw_scanline_to)(x1, x2, y);
}

// Polygon runs: {x1, x2 exclusive, y, unused}, cut to the window's columns.
struct TY_SCAN_RUN {
    S16 x1, x2, y, unused;
};
void DrawScanLine(const TY_SCAN_RUN* runs, U16 count);

// Scan converters, 16.16 page pixels.
void sort_TrapPCLUser(S32 xa1, S32 y1, S32 xa2, S32 y2, S32 xb1, S32 xb2);
void sort_LinePCLUser(S32 x1, S32 y1, S32 x2, S32 y2);
void sort_DotPCLUser(S32 x, S32 y);
// Axis-aligned rectangles, corners included, device pixels: inside the window already, or
// clipped to it first.
void blt2bb_rectangle(S32 x1, S32 y1, S32 x2, S32 y2);
void stroke_rectangle(S32 x0, S32 y0, S32 x1, S32 y1);

void SetPatternParam(U32 bits, U16 width, U16 height, U32 originX, U32 originY, U8 colour);
// Closes the open scanline order (nothing when none is open); on object-list pages hands the
// collected runs over as their object.
void CloseCurQpSLT();
// Before a band's orders are executed: the open order is closed, the band's tables full.
void CloseBuffer(U32 band);
// Power-up and after each page end: no open order, no tables, ROP 252.
void SL_BeginPage();
// The page end: the open order is closed and the page's band tables forgotten.
void SL_EndPage();

// A family of lines in one fill and ROP (hatch lines): between these, on band pages without a
// packed stroke, the scan converters hold each one-pixel line and trapezoid whole; the end puts
// each band's share of them into scanline orders as line and trapezoid entries, band after band.
// Drawing their rows whole and later gives the same pixels: every run of the family applies the
// same ROP with the same fill, in whatever order.
void sl_BeginLines();
void sl_EndLines();

void BeginPackFill();
void EndPackFill();
void BeginPackStroke();
void EndPackStroke();

// Object-list pages: the runs of spans are collected into one scan-run object a band, in the span
// output's fill and the working code; rectangles become rectangle objects.
// Adds the run [x0, x1) of row y, cut to the window's columns.
void put_scan_run_rgb_objectlist(S32 x0, S32 x1, S32 y);
// A rectangle in the span output's fill.
void RGBR_HpglRectangle(S32 x, S32 y, S32 width, S32 height);
// Hands the collected runs over as their object (nothing when none are collected); also run
// before an object-list page is drawn.
void flush_scan_run_rgb_objectlist();

// The pattern phase: 0 for a of 0 or m not positive, else a mod m made non-negative, 16 bits.
U16 MOD_SL(S32 a, S32 m);

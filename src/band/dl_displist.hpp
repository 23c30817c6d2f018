// Display-list writers: every mark of a page on the display-list path becomes orders (format in
// band/dl_orders.hpp) in the display list of each 128-line band it touches.
//
// Coordinates are 600-dpi device pixels of the page image (x right, y down, both 0 or more);
// band = y / 128. Drawing writers clip marks at the page's right and bottom edge; state writers
// write an order only into the bands of their range whose cached state differs. A mark that
// cannot be stored is lost without a report.
#pragma once
#include "base/geometry.hpp"
#include "base/kcall.hpp"
#include "base/types.hpp"

// The per-band state cache: the last value of each state order in the band's current list.
// A 16-bit field with all bits set means unset; `uwStored` says which fields the list holds
// (so that a real pitch or size of 65535 is not mistaken for "unset").
struct TY_BASE_ORDER {
    U16 uwBoolD;      // order 8
    U16 uwBoolSD;     // order 9
    U16 uwBoolPD;     // order 10
    U16 uwBoolSPD;    // order 11
    U16 uwTileWidth;  // order 6
    U16 uwTileHeight;
    U32 ulTileAddress;  // tile address / 4
    U16 uwSourcePitch;  // order 5
    U16 uwStored;       // kBo* bits
};
static_assert(sizeof(TY_BASE_ORDER) == 20);

enum : U16 { kBoBoolD = 1, kBoBoolSD = 2, kBoBoolPD = 4, kBoBoolSPD = 8, kBoTile = 16, kBoPitch = 32 };

struct DlDisplistState {
    TY_BASE_ORDER BaseOrder[kMaxBands] = {};

    // Module-private
    // The last state stored in each band during this page, whatever list it went into. A drawing
    // order stored into a list that lacks the state it uses (the band was executed early, or a page
    // eject in the middle of a mark started a new page) gets that state written again first.
    TY_BASE_ORDER dl_stLastState[kMaxBands] = {};
};
inline constinit DlDisplistState DlDisplist;

// ---- State writers (inclusive band range; bands beyond the tables are skipped) ----
void dl_SET_BOOL_D(U32 flag, S32 first, S32 last);  // ROP 0 for flag 0, else 255
void dl_SET_BOOL_SD(U8 rop, S32 first, S32 last);
void dl_SET_BOOL_HD_Value(U8 rop, S32 first, S32 last);
void dl_SET_BOOL_SHD_Value(U8 rop, S32 first, S32 last);
// The ROP3 of display-list orders (1 is black) for a PCL ROP3 (1 is white) with the given source
// and pattern transparency modes (0 transparent, 1 opaque) folded in.
U8 ConvertCmykRop3(U8 rop3, U32 sourceTransparency, U32 patternTransparency);
void dl_SET_SBMAP(U16 pitch, S32 first, S32 last);
void dl_SET_HTBMAP(U16 width, U16 height, U32 address4, S32 first, S32 last);
// The tile, the ROP (order 11) and, unless noPitch, the source pitch.
void dl_SET_HTB_SBMAP(U16 width, U16 height, U32 address4, S32 first, S32 last, U16 pitch, U32 noPitch,
                      U8 rop);
// A two-byte ROP order (opcode 8 to 11) into one band, whatever the cache holds; 1 when stored.
U32 Set_BoolCode(U8 opcode, U8 rop, S32 band, S32 band2);

// ---- Drawing writers ----
// Scale descriptors are passed with the nibbles of each byte exchanged: bits 0-3 y repeat,
// 4-7 y phase, 8-11 x code, 12-15 x phase; (s - 1) | (s - 1) << 8 scales by s both ways.
void Blt2bb_d(S32 x, S32 y, S32 width, S32 height);
void Blt2bb_shd_new(S32 x, S32 y, S32 width, S32 height, U32 source, U8 firstBit, U16 px, U16 py);
void Blt2bb_xd_new(S32 x, S32 y, S32 width, S32 height, U32 source, U8 firstBit, U16 pitch, U16 scale);
void Blt2bb_xhd_new(S32 x, S32 y, S32 width, S32 height, U32 source, U8 firstBit, U16 pitch, U16 scale,
                    U16 px, U16 py);
// Scanline orders into the band of row y; the table holds runs of that band only.
void Sl2bb_d(S32 x, S32 y, U32 table);
void Sl2bb_hd(S32 x, S32 y, U16 px, U16 py, U32 patternStart, U32 halftoneTable, U32 table);

// The splitter: the order in `sb_CmdBlkPutBuf` of the given size goes to every band of the
// range, cut at band boundaries, then the early-execution check runs for each band.
void sb_PutCmd(U32 size, S32 first, S32 last);

// Records a band's stored image in the page image table.
void Set_CompressedBand(U32 band, U32 address, U32 size, U32 kind);
// Frees a chain of page tables (16-bit unit count first, next node in the third u32).
void rgp_TableRls(U32 chain, const KcGroup* table);

// Cache resets: the page start (keepLast: the page was started by an eject in the middle of a
// mark), and a band executed early.
void dl_ResetBaseOrder(bool keepLast);
void dl_ResetBandState(U32 band);

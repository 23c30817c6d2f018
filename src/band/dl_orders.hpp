// Display-list orders: the byte format shared by the writers, the band store and the executor.
//
// An order is one opcode byte followed by its operands, packed with no gaps and no alignment, so
// an order may begin at any byte. Multi-byte operands are little-endian (Get_U32/Put_U32). The
// whole size of an order, opcode included, is fixed by its opcode (`uwaByteSizeGpOd`).
//
// Operand offsets below are byte offsets within the order (byte 0 is the opcode).
#pragma once
#include "base/types.hpp"

enum DlOpcode : U8 {
    kDlStop = 0,  // end of the list
    kDlJump = 1,  // 1-4 u32 address of the next order (bit 0 ignored)
    kDlNop = 2,
    kDlSetDbmap = 4,   // 1-2 u16 destination pitch (bits); 3-6 u32 end / 4; 7-10 u32 start / 4
    kDlSetSbmap = 5,   // 1-2 u16 source pitch (bits)
    kDlSetPbmap = 6,   // 1-2 u16 tile width; 3-4 u16 tile height; 5-8 u32 tile address / 4
    kDlBoolD = 8,      // 1 u8 destination-only ROP
    kDlBoolSD = 9,     // 1 u8 source ROP
    kDlBoolPD = 10,    // 1 u8 pattern ROP
    kDlBoolSPD = 11,   // 1 u8 source-and-pattern ROP
    kDlSl2bD = 20,     // 1-4 destination; 5-8 u32 scanline table / 2
    kDlSl2bPD = 22,    // 1-4 destination; 5-6 px; 7-8 py; 9-12 u32 scanline table / 2
    kDlBlt2bD = 56,    // 1-4 destination; 5-6 width; 7-8 height
    kDlBlt2bPD = 58,   // ... 9-10 px; 11-12 py
    kDlBlt2bSD = 73,   // ... 9 source first bit; 10-13 source address
    kDlBlt2bSPD = 75,  // ... 9 first bit; 10-13 source; 14-15 px; 16-17 py
    kDlBlt2bXD = 77,   // ... 9 first bit; 10-13 source; 14-15 source pitch; 16-17 scale
    kDlBlt2bXPD = 79,  // as 77, then 18-19 px; 20-21 py
};

inline constexpr int kDlOpcodeCount = 80;

// Size in bytes of the order of each opcode, opcode byte included; 0 for an opcode without an
// order. Opcodes 16 to 63 that are not listed above have sizes but no order in this system: no
// writer emits them and the executor stops at them.
inline constexpr U16 uwaByteSizeGpOd[kDlOpcodeCount] = {
    1,  5,  1,  0,  11, 3,  9,  0,  2,  2,  2,  2,  0,  0,  0,  0,   //  0-15
    11, 0,  15, 9,  9,  0,  13, 0,  0,  0,  0,  0,  0,  0,  0,  0,   // 16-31
    13, 0,  18, 0,  11, 0,  15, 0,  21, 0,  25, 0,  19, 0,  11, 0,   // 32-47
    9,  13, 13, 21, 0,  17, 0,  25, 9,  13, 13, 17, 0,  17, 0,  21,  // 48-63
    0,  0,  0,  0,  0,  0,  0,  0,  0,  14, 0,  18, 0,  18, 0,  22,  // 64-79
};

inline constexpr U32 kDlMaxOrderBytes = 25;

// Scanline tables (orders 20 and 22) are u16 words ended by a 0 word: one-word runs, two-word
// runs, three-word displacements with a run, and line and trapezoid entries. A line entry is the
// three words kDlLineEntry followed by six s16 words x1, y1, x2, y2, first, last: the rows first
// to last of the one-pixel line from (x1, y1) to (x2, y2) (y1 <= y2), all counted from the
// order's destination pixel, each row a run as DlLineRow gives it. A trapezoid entry
// (DlTrapEntryLanes) is a DlTrap and the rows of the band image it draws, counted from the band
// image's first pixel rather than from the order's destination: its words are the same in any order
// of its band. Its first word has the two top bits of a three-word run and its third word the two
// top bits of kDlTrapEntryMark. Entries leave the position the runs after them are counted from as
// it was.
inline constexpr U16 kDlLineEntry[3] = {0xC000, 0x0000, 0x8000};
inline constexpr U16 kDlLineEntryWords = 9;
inline constexpr U16 kDlTrapEntryMark = 0xC000;
inline constexpr U16 kDlTrapEntryWords = 16;
// The rows of a trapezoid entry lie in one band image: row 0 to kDlTrapEntryRows - 1.
inline constexpr U32 kDlTrapEntryRows = 128;

// Lines at least this wide draw their last row only.
inline constexpr S64 kDlLineWidest = 32768;

// The x steps a line with these extents has taken before its row n (0 <= n <= dy): y-major lines
// step where the error of 2 n adx against dy turns, x-major ones run to the middle of each row.
inline constexpr S64 DlLineSteps(S64 adx, S64 dy, S64 n) {
    if (n <= 0) return 0;
    if (dy >= adx) return (2 * n * adx + dy) / (2 * dy);
    return (adx * (2 * n - 1) + 2 * dy - 1) / (2 * dy);
}

// The columns lo <= hi that the line from (x1, y1) to (x2, y2), y1 <= y2, covers on row y; false
// for a row it leaves empty. Row y1 + n runs from the line's x before it to its x after it, the
// last row from there to x2: the HP-GL/2 line scan converter's walk, taken at any row at once.
inline constexpr bool DlLineRow(S64 x1, S64 y1, S64 x2, S64 y2, S64 y, S64& lo, S64& hi) {
    if (y < y1 || y > y2) return false;
    const S64 dy = y2 - y1, adx = x2 >= x1 ? x2 - x1 : x1 - x2, n = y - y1, step = x2 >= x1 ? 1 : -1;
    S64 a = x1, b = x2;
    if (adx >= kDlLineWidest) {
        if (n < dy) return false;
    } else {
        a = x1 + step * DlLineSteps(adx, dy, n);
        if (n < dy) b = x1 + step * DlLineSteps(adx, dy, n + 1);
    }
    lo = a < b ? a : b;
    hi = a < b ? b : a;
    return true;
}

// Orders that draw (and whose destination the band store makes band-relative).
inline constexpr bool dl_IsDrawingOpcode(U8 op) {
    switch (op) {
        case 20:
        case 22:
        case 56:
        case 57:
        case 59:
        case 61:
        case 63:
        case 73:
        case 75:
        case 77:
        case 79: return true;
        default: return false;
    }
}

// The rows of a line from row y on (y1 <= y <= y2), one after another: DlLineRow of each row, with
// an add and a compare a row in place of its divisions.
class DlLineRows {
public:
    constexpr DlLineRows(S64 x1, S64 y1, S64 x2, S64 y2, S64 y)
        : x1_(x1), x2_(x2), step_(x2 >= x1 ? 1 : -1), dy_(y2 - y1), n_(y - y1) {
        const S64 adx = x2 >= x1 ? x2 - x1 : x1 - x2;
        wide_ = adx >= kDlLineWidest;
        steps_ = DlLineSteps(adx, dy_, n_);
        if (wide_ || n_ >= dy_) return;
        // The steps before row m >= 1 are (2 adx m + b) / (2 dy), rounded down.
        den_ = 2 * dy_;
        const S64 b = dy_ >= adx ? dy_ : 2 * dy_ - 1 - adx, num = 2 * adx * (n_ + 1) + b;
        next_ = num / den_, rest_ = num % den_;
        whole_ = 2 * adx / den_, extra_ = 2 * adx % den_;
    }
    // The columns of the current row, as DlLineRow gives them.
    constexpr bool Row(S64& lo, S64& hi) const {
        if (wide_ && n_ < dy_) return false;
        const S64 a = wide_ ? x1_ : x1_ + step_ * steps_, b = wide_ || n_ >= dy_ ? x2_ : x1_ + step_ * next_;
        lo = a < b ? a : b;
        hi = a < b ? b : a;
        return true;
    }
    constexpr void Advance() {
        ++n_;
        steps_ = next_;
        if (wide_ || n_ >= dy_) return;
        next_ += whole_;
        rest_ += extra_;
        if (rest_ >= den_) rest_ -= den_, ++next_;
    }

private:
    S64 x1_, x2_, step_, dy_, n_;
    bool wide_ = false;
    S64 steps_ = 0;                                              // before the current row
    S64 next_ = 0, rest_ = 0, den_ = 1, whole_ = 0, extra_ = 0;  // before the next: next_ + rest_ / den_
};

// A trapezoid as the HP-GL/2 trapezoid scan converter walks it, counted from the first pixel of a
// band image: row top + i runs between the pixels of its two edges, each edge starting at x
// (16.16) and moving by the whole pixels of i * delta / height in its direction, cut to the
// columns colMin to colMax.
struct DlTrap {
    S32 xa, xb;       // 16.16
    U32 da, db;       // the edges' whole run over the height, 16.16
    bool negA, negB;  // the edges run to the left
    U32 height;       // 16.16; 0 for one row
    S32 top;
    U16 colMin, colMax;

    // From the converter's corners (page pixels, after its own ordering) in a band whose first row
    // is the page's row bandTop.
    static constexpr DlTrap From(S32 xa1, S32 xa2, S32 xb1, S32 xb2, S32 height, S32 top, S32 bandTop,
                                 U16 colMin, U16 colMax) {
        const S64 dA = S64(xa2) - xa1, dB = S64(xb2) - xb1;
        return {xa1, xb1, U32(dA < 0 ? -dA : dA), U32(dB < 0 ? -dB : dB), dA < 0, dB < 0,
                U32(height), S32(S64(top) - bandTop), colMin, colMax};
    }
};

// One edge of a DlTrap stepped row by row from row i: a division at the start, then an add and a
// compare a row.
class DlTrapEdge {
public:
    constexpr DlTrapEdge(S64 x, U32 delta, bool negative, U32 height, U64 i)
        : x_(x), step_(negative ? -65536 : 65536), height_(height) {
        if (height == 0) return;
        const U64 run = i * delta;
        k_ = S64(run / height), rest_ = run % height;
        whole_ = S64(delta / height), extra_ = delta % height;
    }
    constexpr S64 Pixel() const { return (x_ + step_ * k_ + 0x8000) >> 16; }
    constexpr void Advance() {
        if (height_ == 0) return;
        k_ += whole_;
        rest_ += extra_;
        if (rest_ >= height_) rest_ -= height_, ++k_;
    }

private:
    S64 x_, step_;
    U64 height_;
    S64 k_ = 0, whole_ = 0;
    U64 rest_ = 0, extra_ = 0;
};

// Where a trapezoid entry keeps what differs from band to band: its rows in the first word (the
// first one at bit 7, the last one at bit 0), its top in the last two (the low 16 bits of lanes[0]
// and the high 32 bits of lanes[3] below).
inline constexpr int kDlTrapRowsWord = 0, kDlTrapTopWord = 14;

inline constexpr U16 DlTrapEntryRows(U32 first, U32 last) {
    return U16(kDlTrapEntryMark | (first % kDlTrapEntryRows) << 7 | last % kDlTrapEntryRows);
}

// The words of a trapezoid entry drawing the band image's rows first to last (both below
// kDlTrapEntryRows), four to a u64: word i in bits 16 (i % 4) of lanes[i / 4].
inline constexpr void DlTrapEntryLanes(const DlTrap& t, U32 first, U32 last, U64 lanes[4]) {
    static_assert(kDlTrapEntryWords == 16 && kDlTrapRowsWord == 0 && kDlTrapTopWord == 14);
    const U16 flags = U16(kDlTrapEntryMark | (t.negA ? 1 : 0) | (t.negB ? 2 : 0));
    lanes[0] = U64(DlTrapEntryRows(first, last)) | U64(t.colMin) << 16 | U64(flags) << 32 | U64(t.colMax) << 48;
    lanes[1] = U64(U32(t.xa)) | U64(U32(t.xb)) << 32;
    lanes[2] = U64(t.da) | U64(t.db) << 32;
    lanes[3] = U64(t.height) | U64(U32(t.top)) << 32;
}

// The same words one by one.
inline constexpr void DlPutTrapEntry(U16* w, const DlTrap& t, U32 first, U32 last) {
    U64 lanes[4] = {};
    DlTrapEntryLanes(t, first, last, lanes);
    for (int i = 0; i < kDlTrapEntryWords; ++i) w[i] = U16(lanes[i / 4] >> (16 * (i % 4)));
}

// Reads a trapezoid entry's words.
inline constexpr void DlGetTrapEntry(const U16* w, DlTrap& t, U32& first, U32& last) {
    auto wide = [&](int at) { return U32(w[at]) | U32(w[at + 1]) << 16; };
    first = (w[kDlTrapRowsWord] >> 7) % kDlTrapEntryRows, last = w[kDlTrapRowsWord] % kDlTrapEntryRows;
    t.colMin = w[1], t.colMax = w[3];
    t.negA = w[2] & 1, t.negB = (w[2] & 2) != 0;
    t.xa = S32(wide(4)), t.xb = S32(wide(6));
    t.da = wide(8), t.db = wide(10), t.height = wide(12);
    t.top = S32(wide(kDlTrapTopWord));
}

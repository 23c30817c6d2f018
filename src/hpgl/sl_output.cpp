#include "hpgl/sl_output.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "band/dl_displist.hpp"
#include "band/dl_orders.hpp"
#include "band/sb_bandstore.hpp"
#include "band/sp_spool.hpp"
#include "base/arena.hpp"
#include "base/fatal.hpp"
#include "base/geometry.hpp"
#include "base/hooks.hpp"
#include "base/mcvar.hpp"
#include "base/mm_memory.hpp"
#include "base/types.hpp"
#include "base/uev.hpp"
#include "contone/rgb_rop3.hpp"
#include "graphics/pm_printmodel.hpp"
#include "hpgl/db_state.hpp"
#include "objectlist/rgbr_builders.hpp"

namespace {

constexpr U32 kSlt = 0, kHtt = 1;
constexpr U16 kMinFreeWords = 6;
constexpr U8 kPageStartRop = 252;
constexpr S32 kMaxRunWord = 8191;
constexpr S32 kSlColumnLimit = 32768;  // columns of held lines and trapezoids stay below it

// Stroke packer memory.
constexpr U32 kRowTableUnits = 2 * 713;  // 11408 u32 first entries, then 11408 u32 last ones
constexpr U32 kPoolUnits = 376;
constexpr U32 kPoolEntries = 3000;
constexpr U32 kPoolHeader = 12;  // next pool, size in bytes, used count (+2 unused)
constexpr U32 kEntryBytes = 8;   // address of the row's next entry (0 none), x1, x2

bool ObjectList() { return Uev_ObjectList(); }

// No lines or trapezoids held (the bands' entry buffers keep their memory for the next family).
void ForgetHeld() {
    SlOutput.sl_lines.clear();
    SlOutput.sl_traps.clear();
    for (std::vector<SlBandTrap>& traps : SlOutput.sl_bandTraps) traps.clear();
}

void PutWord(TY_SL_TABLE& t, U16 word) {
    FATAL_ASSERT(t.free > 0 && t.puw_cur_put + 2 <= t.puw_cur_limit);
    Put_U16(ar_Ptr<U8>(t.puw_cur_put, 2), word);
    t.puw_cur_put += 2;
    --t.free;
}

// A new table from the band's memory; false when none can be had.
bool get_SLHT_table(TY_SL_TABLE& t, U32 band) {
    const U32 block = BandAlloc(kSlTableBytes, band);
    if (block == 0) return false;
    t.puw_cur_put = block + 8;
    t.puw_cur_limit = t.puw_cur_put + kSlTableWords * 2;
    t.free = kSlTableWords;
    return true;
}

// Opens an order at (x, y); false when the band has no table (the span is dropped).
bool start_new_SL_order(S16 x, S16 y) {
    CloseCurQpSLT();
    const U32 band = U32(y) / kBandLines;
    for (int takes = 0;; ++takes) {
        TY_SL_TABLE& slt = SlOutput.stCurSLHT[band][kSlt];
        TY_SL_TABLE& htt = SlOutput.stCurSLHT[band][kHtt];
        if (slt.free >= kMinFreeWords && htt.free >= kMinFreeWords) break;
        FATAL_ASSERT(takes < 5);
        if (!get_SLHT_table(slt.free < kMinFreeWords ? slt : htt, band)) return false;
    }
    SlOutput.pstCurSLT = &SlOutput.stCurSLHT[band][kSlt];
    SlOutput.pstCurHTT = &SlOutput.stCurSLHT[band][kHtt];
    TY_SL_ORDER& o = SlOutput.stCurOrder;
    o.sltStart = SlOutput.pstCurSLT->puw_cur_put;
    o.httStart = SlOutput.pstCurHTT->puw_cur_put;
    o.startX = o.sw_cx = x;
    o.startY = o.sw_cy = y;
    o.pattern = SlOutput.pstFillSource;
    o.rop = U8(McVar.hpglRop3);
    o.work = 0;
    return true;
}

void put_scanline(S32 dx, S32 dy, S32 run) {
    FATAL_ASSERT(run > 0 && run <= kMaxRunWord && dy >= 0 && dy <= 3);
    TY_SL_ORDER& o = SlOutput.stCurOrder;
    o.sw_cx = S16(o.sw_cx + dx + run);
    o.sw_cy = S16(o.sw_cy + dy);
    o.work += 2 * (U32(run) / 32 + 1);
    if (run <= 63 && dy <= 1 && std::abs(dx) <= 126) {
        PutWord(*SlOutput.pstCurSLT, U16((dy << 14) | ((dx & 0xFF) << 6) | run));
        o.work += 1;
        return;
    }
    PutWord(*SlOutput.pstCurSLT, U16(0x8000 | (dx & 0x3FFF)));
    PutWord(*SlOutput.pstCurSLT, U16((dy << 13) | run));
    const S32 w = o.pattern->width;
    const U16 phase = w == 0 ? 0 : U16(dx > 0 ? dx % w : w - (-dx % w));
    PutWord(*SlOutput.pstCurHTT, phase);
    PutWord(*SlOutput.pstCurHTT, w == 0 ? 0 : U16(run % w));
    o.work += 2;
}

// ---- The stroke packer ----------------------------------------------------------------------

// The first entry of each row, then the last one (arena addresses, 0 none).
U32* RowTable() { return ar_Ptr<U32>(SlOutput.stStrokePacker.rowTable, kRowTableUnits * 64); }
U32& RowFirst(S16 y) { return RowTable()[y]; }

void FreePacker() {
    U32 pool = SlOutput.stStrokePacker.firstPool;
    while (pool) {
        const U32 next = Get_U32(ar_Ptr<U8>(pool, 4));
        mm_RlsBlk(ar_Ptr<U8>(pool, kPoolUnits * 64), kPoolUnits);
        pool = next;
    }
    if (SlOutput.stStrokePacker.rowTable)
        mm_RlsBlk(ar_Ptr<U8>(SlOutput.stStrokePacker.rowTable, kRowTableUnits * 64), kRowTableUnits);
    SlOutput.stStrokePacker.firstPool = SlOutput.stStrokePacker.lastPool = SlOutput.stStrokePacker.rowTable = 0;
    SlOutput.stStrokePacker.count = 0;
    SlOutput.stStrokePacker.span = draw_scanline_to;
}

// The spans of each row were merged with their predecessor as they came (pack_scanline_to), so
// each row's entries go out as they stand.
void put_packed_stroke() {
    TY_STROKE_PACKER& p = SlOutput.stStrokePacker;
    if (!p.rowTable || p.count == 0) return;
    for (U32 row = p.lowest; row <= p.highest; ++row) {
        for (U32 at = RowFirst(S16(row)); at != 0;) {
            const U8* e = ar_Ptr<U8>(at, kEntryBytes);
            draw_scanline_to(S16(Get_U16(e + 4)), S16(Get_U16(e + 6)), S16(row));
            at = Get_U32(e);
        }
    }
}

}  // namespace

U16 MOD_SL(S32 a, S32 m) {
    if (a == 0 || m <= 0) return 0;
    S32 r = a % m;
    if (r < 0) r += m;
    return U16(r);
}

// ---- Object-list pages ----------------------------------------------------------------------

namespace {

// The fill of HP-GL/2 spans and rectangles: the span output's pattern header. On these pages a
// 1 x 1 pattern carries the colour word itself; a larger one is a grey tile (one byte a pixel),
// as the HP-GL/2 pattern selection makes it for these pages.
struct PatternFill {
    U32 bits = 0;  // the solid grey for a 1 x 1 pattern
    U16 width = 1, height = 1;
    U32 originX = 0, originY = 0;
    U8 colourFlag = 0;
};

PatternFill CurrentRunFill() {
    const TY_PATTERN_HEADER* p = SlOutput.pstFillSource;
    PatternFill fill;
    if (!p) return fill;
    fill.bits = p->bits;
    if (p->width && p->height) fill.width = p->width, fill.height = p->height;
    fill.originX = p->originX;
    fill.originY = p->originY;
    fill.colourFlag = p->colour;
    return fill;
}

// HP-GL/2 marks: the working code with both transparency modes from TR (0: opaque).
U32 HpglRop() {
    const U32 opaque = McVar.hpglState[0] != 0 ? 0 : 1;
    return SetRGBROP3(U8(McVar.rop3), opaque, opaque);
}

// The fill in force for the collected runs, phased at the scanline order's start (no order is
// ever opened on these pages: its start is (0, 0)).
RunFill CollectedRunFill() {
    const U32 rop = HpglRop();
    const PatternFill fill = CurrentRunFill();
    RunFill runs;
    runs.rop = rop;
    runs.colour = fill.bits;
    runs.tileWidth = fill.width;
    runs.tileHeight = fill.height;
    runs.phaseX = MOD_SL(SlOutput.stCurOrder.startX - S32(fill.originX), fill.width);
    runs.phaseY = MOD_SL(SlOutput.stCurOrder.startY - S32(fill.originY), fill.height);
    runs.colourFlag = fill.colourFlag;
    return runs;
}

}  // namespace

void put_scan_run_rgb_objectlist(S32 x0, S32 x1, S32 y) {
    RGBR_PutRun(x0, x1, y, HpglDb.db_win_Ixmin, HpglDb.db_win_Ixmax, CollectedRunFill());
}

void RGBR_HpglRectangle(S32 x, S32 y, S32 width, S32 height) {
    const PatternFill fill = CurrentRunFill();
    const U32 phaseX = MOD_SL(x - S32(fill.originX), fill.width), phaseY = MOD_SL(y - S32(fill.originY), fill.height);
    RGBR_ObjectCaller_Rectangle_objectlist(x, y, width, height, HpglRop(), fill.bits, fill.width, fill.height, phaseX,
                                           phaseY, fill.colourFlag);
}

void flush_scan_run_rgb_objectlist() { RGBR_FlushRuns(CollectedRunFill()); }

// ---- The display list -------------------------------------------------------------------------

void draw_scanline_to(S16 x1, S16 x2, S16 y) {
    if (ObjectList()) {  // the object list collects the runs of a band into one object
        if (x2 > x1) put_scan_run_rgb_objectlist(x1, x2, y);
        return;
    }
    // Rows past the printable page and columns past the band width have no pixels to mark.
    if (y < 0 || y >= S16(McVar.printableHeight) || y >= kSlPageRows) return;
    x1 = std::max<S16>(x1, 0);
    x2 = std::min<S16>(x2, S16(SbBandstore.uwBandWidth));
    if (x2 <= x1) return;
    TY_SL_ORDER& o = SlOutput.stCurOrder;
    if ((o.work == 0 || y / S16(kBandLines) != o.sw_cy / S16(kBandLines)) && !start_new_SL_order(x1, y))
        return;
    S32 run = x2 - x1;
    S32 dx = x1 - o.sw_cx, dy = y - o.sw_cy;
    if (!SlOutput.pstCurSLT || dy < 0 || dy > 3 || SlOutput.pstCurSLT->free < kMinFreeWords ||
        SlOutput.pstCurHTT->free < kMinFreeWords) {
        if (!start_new_SL_order(x1, y)) return;
        dx = dy = 0;
    }
    SbBandstore.sb__DataExist = 1;  // the page holds a mark even while its order is still open
    while (run > kMaxRunWord) {
        put_scanline(dx, dy, kMaxRunWord);
        run -= kMaxRunWord;
        dx = dy = 0;
    }
    put_scanline(dx, dy, run);
}

void CloseCurQpSLT() {
    // Collected runs take the pattern and ROP in force when they are handed over: whatever
    // changes these hands them over first, as it closes an open order.
    if (ObjectList()) return flush_scan_run_rgb_objectlist();
    TY_SL_ORDER& o = SlOutput.stCurOrder;
    if (o.work == 0) return;
    FATAL_ASSERT(o.pattern != nullptr);
    PutWord(*SlOutput.pstCurSLT, 0);
    const S32 band = o.startY / S32(kBandLines);
    SbBandstore.ComplexCount[band][kCcScanWords] += o.work;
    o.work = 0;
    const TY_PATTERN_HEADER& p = *o.pattern;
    const U16 xPhase = MOD_SL(o.startX - S32(p.originX), p.width);
    const U16 yPhase = MOD_SL(o.startY - S32(p.originY), p.height);
    dl_SET_HTBMAP(p.width, p.height, p.bits / 4, band, band);
    const U8 r = o.rop & 0xCC;
    dl_SET_BOOL_HD_Value(U8(r | (r >> 2)), band, band);
    Sl2bb_hd(o.startX, o.startY, U16(p.width - xPhase), U16(p.height - yPhase),
             p.bits * 8 + xPhase + U32(yPhase) * p.width, o.httStart, o.sltStart);
}

void CloseBuffer(U32 band) {
    CloseCurQpSLT();
    if (band >= U32(kSlBands)) return;
    SlOutput.stCurSLHT[band][kSlt].free = SlOutput.stCurSLHT[band][kHtt].free = 0;
}

void SL_BeginPage() {
    SlOutput.sl_held = false;
    ForgetHeld();
    std::memset(SlOutput.stCurSLHT, 0, sizeof SlOutput.stCurSLHT);
    SlOutput.stCurOrder = {};
    SlOutput.stCurOrder.rop = kPageStartRop;
    SlOutput.pstCurSLT = SlOutput.pstCurHTT = nullptr;
    SlOutput.stStrokePacker.span = draw_scanline_to;
}

void SL_EndPage() {
    CloseCurQpSLT();
    std::memset(SlOutput.stCurSLHT, 0, sizeof SlOutput.stCurSLHT);
    SlOutput.pstCurSLT = SlOutput.pstCurHTT = nullptr;
}

namespace {

// A page's resident pattern tiles go with the page (they lie in its tables) and the next page
// makes its own. A page ended in the middle of a command (a macro's end, or memory running out)
// leaves the fill source naming a tile of the page that goes: the next page's tile of the same
// pattern takes its place.
void NoteResidentFill() {
    SlOutput.g_fillResident = -1;
    const U32 bits = SlOutput.pstFillSource->bits;
    if (bits == 0) return;
    for (U16 id = 0; id < kResidentPatterns; ++id)
        if (pm_ResidentTile(id) == bits) return void(SlOutput.g_fillResident = id);
}

void RenewResidentFill() {
    if (SlOutput.g_fillResident < 0) return;
    SlOutput.pstFillSource->bits = pm_ResidentTile(U16(SlOutput.g_fillResident));
    SlOutput.g_fillResident = -1;
}

}  // namespace

void SetPatternParam(U32 bits, U16 width, U16 height, U32 originX, U32 originY, U8 colour) {
    CloseCurQpSLT();
    *SlOutput.pstFillSource = {bits, width, height, originX, originY, colour};
}

void DrawScanLine(const TY_SCAN_RUN* runs, U16 count) {
    const TY_HPGL_DB& db = HpglDb;
    for (U16 i = 0; i < count; ++i) {
        FATAL_ASSERT(runs[i].y >= 0 && runs[i].y < kSlPageRows);
        const S16 x1 = std::max(runs[i].x1, db.db_win_Ixmin);
        const S16 x2 = std::min(runs[i].x2, db.db_win_Ixmax);
        if (x2 > x1) draw_scanline_to(x1, x2, runs[i].y);
    }
}

void blt2bb_rectangle(S32 x1, S32 y1, S32 x2, S32 y2) {
    if (SlOutput.spanTap)
        for (S32 y = y1; y <= y2; ++y) SlOutput.spanTap(S16(x1), S16(x2 + 1), S16(y));
    if (ObjectList()) return RGBR_HpglRectangle(x1, y1, x2 - x1 + 1, y2 - y1 + 1);
    const TY_PATTERN_HEADER& p = *SlOutput.pstFillSource;
    const U16 w = U16(x2 - x1 + 1), h = U16(y2 - y1 + 1);
    const U16 xPhase = MOD_SL(x1 - S32(p.originX), p.width);
    const U16 yPhase = MOD_SL(y1 - S32(p.originY), p.height);
    const U32 phase = xPhase + U32(p.width) * yPhase;
    const S32 first = y1 / S32(kBandLines), last = y2 / S32(kBandLines);
    dl_SET_HTBMAP(p.width, p.height, p.bits / 4, first, last);
    const U8 r = McVar.hpglRop3 & 0xCC;
    dl_SET_BOOL_SHD_Value(U8(r | (r >> 2)), first, last);
    dl_SET_SBMAP(U16((w + 15) & 0xFFF0), first, last);
    Blt2bb_shd_new(x1, y1, w, h, p.bits + phase / 8, U8(phase % 8), U16(p.width - xPhase),
                   U16(p.height - yPhase));
}

void stroke_rectangle(S32 x0, S32 y0, S32 x1, S32 y1) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    // The window's maximum is one past its last pixel; the page ends at its printable size.
    const S32 lastX = LastWindowColumn(), lastY = LastWindowRow();
    if (x1 < HpglDb.db_win_Ixmin || x0 > lastX || y1 < HpglDb.db_win_Iymin || y0 > lastY) return;
    x0 = std::max<S32>(x0, HpglDb.db_win_Ixmin), x1 = std::min<S32>(x1, lastX);
    y0 = std::max<S32>(y0, HpglDb.db_win_Iymin), y1 = std::min<S32>(y1, lastY);
    x1 = std::min<S32>(x1, S32(SbBandstore.uwBandWidth) - 1);
    y1 = std::min<S32>(y1, S32(McVar.printableHeight) - 1);
    if (x1 < x0 || y1 < y0) return;
    blt2bb_rectangle(x0, y0, x1, y1);
}

// ---- Held lines and trapezoids ------------------------------------------------------------------

namespace {

// Held lines stay within these rows: their ends and rows fit the s16 words of a line entry
// counted from any row of the page.
constexpr S32 kHeldRowLow = -16384;

bool Holding() {
    const SpanFunction span = SlOutput.stStrokePacker.span;
    return SlOutput.sl_held && (!span || span == draw_scanline_to);
}

// The rows of the page whose runs the display list takes (draw_scanline_to drops the others).
S32 PageRows() { return std::min<S32>(S16(McVar.printableHeight), kSlPageRows); }

// A line the scan converter would walk row by row, held whole instead; false when it is walked.
bool HoldLine(S32 x1, S32 y1, S32 x2, S32 y2) {
    if (!Holding()) return false;
    const S32 columns = std::min<S32>(SbBandstore.uwBandWidth, kSlColumnLimit);
    if (y1 < kHeldRowLow || y2 > kSlPageRows || std::min(x1, x2) < 0 || std::max(x1, x2) >= columns) return false;
    SlOutput.sl_lines.push_back({S16(x1), S16(y1), S16(x2), S16(y2)});
    return true;
}

static_assert(kDlTrapEntryRows == kBandLines);

// A trapezoid the scan converter would walk row by row, held whole instead; false when it is
// walked. Its words are packed once, and listed for each band its rows cross.
bool HoldTrap(SlTrap t) {
    if (!Holding()) return false;
    const S32 columns = std::min<S32>(SbBandstore.uwBandWidth, kSlColumnLimit);
    if (t.height < 0 || t.colMin < 0 || t.colMax >= columns) return false;
    t.rowFirst = std::max<S32>(t.rowFirst, 0), t.rowLast = std::min<S32>(t.rowLast, PageRows() - 1);
    if (t.rowFirst > t.rowLast) return true;
    const DlTrap trap = DlTrap::From(t.xa1, t.xa2, t.xb1, t.xb2, t.height, t.top, 0, U16(t.colMin), U16(t.colMax));
    const U32 index = U32(SlOutput.sl_traps.size());
    U64* words = SlOutput.sl_traps.emplace_back().words;
    DlTrapEntryLanes(trap, 0, 0, words);
    words[0] &= ~U64(0xFFFF);
    // The first band from the first row, the last one to the last row, those between whole.
    const S32 firstBand = t.rowFirst / S32(kBandLines), lastBand = t.rowLast / S32(kBandLines);
    const U32 first = U32(t.rowFirst) % kBandLines, last = U32(t.rowLast) % kBandLines;
    if (firstBand == lastBand) {
        SlOutput.sl_bandTraps[firstBand].push_back({index, DlTrapEntryRows(first, last)});
        return true;
    }
    SlOutput.sl_bandTraps[firstBand].push_back({index, DlTrapEntryRows(first, kBandLines - 1)});
    constexpr U16 kWholeBand = DlTrapEntryRows(0, kBandLines - 1);
    for (S32 band = firstBand + 1; band < lastBand; ++band) SlOutput.sl_bandTraps[band].push_back({index, kWholeBand});
    SlOutput.sl_bandTraps[lastBand].push_back({index, DlTrapEntryRows(0, last)});
    return true;
}

// Room in the open order of the band for an entry of `words` and the end word; else a new order
// at (x, y) of that band. False when the band has no table (the entry is dropped, as spans are).
bool OrderFor(S32 band, U16 words, S16 x, S16 y) {
    TY_SL_ORDER& o = SlOutput.stCurOrder;
    if (o.work != 0 && o.sw_cy / S32(kBandLines) == band && SlOutput.pstCurSLT && SlOutput.pstCurSLT->free > words &&
        SlOutput.pstCurHTT->free >= kMinFreeWords)
        return true;
    CloseCurQpSLT();
    TY_SL_TABLE& slt = SlOutput.stCurSLHT[band][kSlt];
    if (slt.free <= words) slt.free = 0;  // too short for the entry and its end word
    return start_new_SL_order(x, y);
}

// Room for an entry of `count` words in the open order's table: their bytes, the table and the
// order already counting them.
U8* TakeEntry(U16 count, U32 work) {
    TY_SL_TABLE& t = *SlOutput.pstCurSLT;
    FATAL_ASSERT(t.free > count && t.puw_cur_put + 2u * count < t.puw_cur_limit);
    U8* at = ar_Ptr<U8>(t.puw_cur_put, 2u * count);
    t.puw_cur_put += 2u * count;
    t.free = U16(t.free - count);
    SlOutput.stCurOrder.work += work;
    SbBandstore.sb__DataExist = 1;
    return at;
}

// Appends the words to the open order's table.
void PutEntry(const U16* words, U16 count, U32 work) {
    U8* at = TakeEntry(count, work);
    for (U16 i = 0; i < count; ++i) Put_U16(at + 2 * i, words[i]);
}

// The line's rows first to last (one band's) as a line entry of an order of that band.
void put_line_entry(const SlLine& l, S32 first, S32 last) {
    if (!OrderFor(first / S32(kBandLines), kDlLineEntryWords, l.x1, S16(first))) return;
    const TY_SL_ORDER& o = SlOutput.stCurOrder;
    const U16 words[kDlLineEntryWords] = {
        kDlLineEntry[0],           kDlLineEntry[1],          kDlLineEntry[2],          U16(S16(l.x1 - o.startX)),
        U16(S16(l.y1 - o.startY)), U16(S16(l.x2 - o.startX)), U16(S16(l.y2 - o.startY)), U16(S16(first - o.startY)),
        U16(S16(last - o.startY))};
    PutEntry(words, kDlLineEntryWords, U32(kDlLineEntryWords + 3 * (last - first + 1)));
}

constexpr U32 kFetchAhead = 8;       // entries a band's walk of held lines fetches ahead
constexpr U32 kFetchTrapsAhead = 32;  // and of held trapezoids, whose entries are made faster

// Four words of an entry, packed in a u64.
void PutLane(U8* at, U64 words) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &words, sizeof words);
    } else {
        Put_U32(at, U32(words));
        Put_U32(at + 4, U32(words >> 32));
    }
}

// A band's held trapezoids into its orders as trapezoid entries, as many to an order as its table
// takes.
void put_band_traps(S32 band) {
    const std::vector<SlBandTrap>& shares = SlOutput.sl_bandTraps[band];
    const SlHeldTrap* traps = SlOutput.sl_traps.data();
    const U64 bandTop = U64(U32(band * S32(kBandLines))) << 32;  // taken from the top, in the last u64
    for (size_t at = 0; at < shares.size();) {
        const U16 rows = shares[at].rows;
        const U16 colMin = U16(traps[shares[at].trap].words[0] >> 16);
        if (!OrderFor(band, kDlTrapEntryWords, S16(colMin), S16(band * S32(kBandLines) + (rows >> 7) % kBandLines))) {
            ++at;  // dropped, as spans are
            continue;
        }
        const size_t fit = size_t(SlOutput.pstCurSLT->free - 1) / kDlTrapEntryWords;
        const size_t count = std::min(fit, shares.size() - at);
        U8* out = TakeEntry(U16(count * kDlTrapEntryWords), 0);
        U32 work = 0;
        for (size_t k = at; k < at + count; ++k, out += 2 * kDlTrapEntryWords) {
            // A band's trapezoids lie far apart in the list: the next ones are fetched ahead.
            if (k + kFetchTrapsAhead < shares.size()) __builtin_prefetch(&traps[shares[k + kFetchTrapsAhead].trap]);
            const SlHeldTrap& t = traps[shares[k].trap];
            const U16 r = shares[k].rows;
            work += kDlTrapEntryWords + 3 * ((r % kBandLines) - (r >> 7) % kBandLines + 1);
            PutLane(out, t.words[0] | r);
            PutLane(out + 8, t.words[1]);
            PutLane(out + 16, t.words[2]);
            PutLane(out + 24, t.words[3] - bandTop);
        }
        SlOutput.stCurOrder.work += work;
        at += count;
    }
}

// Each entry's rows (first..last, false for none) go to their bands, band after band, the
// entries of a band in the order they came.
template <class T, class Rows, class Put>
void PutByBand(const std::vector<T>& entries, Rows rows, Put put) {
    U32 counts[kSlBands + 1] = {};
    for (const T& e : entries) {
        S32 first, last;
        if (!rows(e, first, last)) continue;
        for (S32 b = first / S32(kBandLines); b <= last / S32(kBandLines); ++b) ++counts[b + 1];
    }
    for (S32 b = 0; b < kSlBands; ++b) counts[b + 1] += counts[b];
    std::vector<U32> order(counts[kSlBands]);
    U32 at[kSlBands];
    std::copy(counts, counts + kSlBands, at);
    for (U32 i = 0; i < entries.size(); ++i) {
        S32 first, last;
        if (!rows(entries[i], first, last)) continue;
        for (S32 b = first / S32(kBandLines); b <= last / S32(kBandLines); ++b) order[at[b]++] = i;
    }
    for (S32 b = 0; b < kSlBands; ++b) {
        const S32 top = b * S32(kBandLines), bottom = top + S32(kBandLines) - 1;
        for (U32 k = counts[b]; k < counts[b + 1]; ++k) {
            // A band's entries lie far apart in the list: the next ones are fetched ahead.
            if (k + kFetchAhead < counts[b + 1]) __builtin_prefetch(&entries[order[k + kFetchAhead]]);
            const T& e = entries[order[k]];
            S32 first, last;
            rows(e, first, last);
            put(e, std::max(first, top), std::min(last, bottom));
        }
    }
}

}  // namespace

void sl_BeginLines() {
    ForgetHeld();
    SlOutput.sl_held = SlOutput.sl_lineEntries && !ObjectList() && HpglDb.db_win_Ixmin >= 0;
}

void sl_EndLines() {
    if (!SlOutput.sl_held) return;
    SlOutput.sl_held = false;
    const S32 pageRows = PageRows();
    PutByBand(
        SlOutput.sl_lines,
        [&](const SlLine& l, S32& first, S32& last) {
            first = std::max<S32>(l.y1, 0), last = std::min<S32>(l.y2, pageRows - 1);
            return first <= last;
        },
        put_line_entry);
    for (S32 band = 0; band < kSlBands; ++band) put_band_traps(band);
    ForgetHeld();
}

// ---- Scan converters --------------------------------------------------------------------------

namespace {

// One edge of a trapezoid walked row by row in whole pixels: each row moves it by the whole
// multiples of the height in the accumulated slope (calc_frac_count). The quotient and remainder
// of the slope by the height are taken once, so a row costs an add and a compare.
struct Edge {
    S64 x;  // 16.16, keeps the starting fraction
    S64 acc = 0, delta, span;
    S64 whole = 0, rest = 0;  // delta / span and delta % span, for a positive height
    int step;
    Edge(S32 top, S32 bottom, S32 height) : x(top), delta(std::llabs(S64(bottom) - top)), span(height) {
        step = bottom >= top ? 1 : -1;
        if (span > 0) whole = delta / span, rest = delta % span;
    }
    void Advance() {
        if (span == 0) return;
        S64 k;
        if (span > 0) {  // acc stays below span: the remainder carries at most one more pixel
            k = whole;
            acc += rest;
            if (acc >= span) acc -= span, ++k;
        } else {
            acc += delta;
            k = acc / span;
            acc -= k * span;
        }
        x += step * k * 65536;
    }
    S32 Pixel() const { return S32((x + 0x8000) >> 16); }
};

}  // namespace

void sort_TrapPCLUser(S32 xa1, S32 y1, S32 xa2, S32 y2, S32 xb1, S32 xb2) {
    if (xa1 > xb1) std::swap(xa1, xb1);
    if (xa2 > xb2) std::swap(xa2, xb2);
    if (y1 > y2) {
        std::swap(y1, y2);
        std::swap(xa1, xa2);
        std::swap(xb1, xb2);
    }
    if (y1 >= (kSlPageRows << 16) || y2 < 0) return;
    const S32 height = y2 - y1;
    if ((xa1 >> 16) == (xa2 >> 16) && (xb1 >> 16) == (xb2 >> 16) && (height >> 16) > 10) {
        stroke_rectangle(xa1 >> 16, y1 >> 16, xb1 >> 16, y2 >> 16);
        return;
    }
    const TY_HPGL_DB& db = HpglDb;
    const S32 first = S32((S64(y1) + 0x8000) >> 16);
    const S32 rows = (height >> 16) + 1;
    const S32 xmax = std::min<S32>(LastWindowColumn(), S32(SbBandstore.uwBandWidth) - 1), lastRow = LastWindowRow();
    if (HoldTrap({xa1, xa2, xb1, xb2, height, first, rows, db.db_win_Ixmin, xmax, std::max<S32>(db.db_win_Iymin, first),
                  std::min<S32>(lastRow, first + rows - 1)}))
        return;
    Edge left(xa1, xa2, height), right(xb1, xb2, height);
    for (S32 i = 0; i < rows; ++i, left.Advance(), right.Advance()) {
        const S32 r = first + i;
        if (r < db.db_win_Iymin || r > lastRow) continue;
        S32 l = left.Pixel(), rt = right.Pixel();
        if (rt < db.db_win_Ixmin) continue;
        l = std::max<S32>(l, db.db_win_Ixmin);
        rt = std::min<S32>(rt, xmax);
        if (rt >= l) sl_Span(S16(l), S16(rt + 1), S16(r));
    }
}

void sort_LinePCLUser(S32 x1, S32 y1, S32 x2, S32 y2) {
    if (McVar.pixelPlacement != 0) return;
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    auto whole = [](S32 v) { return S32((S64(v) + 0x8000) >> 16); };
    x1 = whole(x1), y1 = whole(y1), x2 = whole(x2), y2 = whole(y2);
    const TY_HPGL_DB& db = HpglDb;
    const S32 lastX = LastWindowColumn(), lastY = LastWindowRow();
    if (std::min(x1, x2) > lastX || std::max(x1, x2) < db.db_win_Ixmin || y1 > lastY || y2 < db.db_win_Iymin)
        return;
    const S32 xmax = std::max<S32>(db.db_win_Ixmin, std::min<S32>(lastX, S32(SbBandstore.uwBandWidth) - 1));
    auto clampX = [&](S32 x) { return std::clamp<S32>(x, db.db_win_Ixmin, xmax); };
    x1 = clampX(x1), x2 = clampX(x2);
    y1 = std::max<S32>(y1, db.db_win_Iymin), y2 = std::min<S32>(y2, lastY);
    if (HoldLine(x1, y1, x2, y2)) return;
    const S32 dy = y2 - y1, adx = std::abs(x2 - x1), step = x2 >= x1 ? 1 : -1;
    auto span = [](S32 a, S32 b, S32 row) {
        sl_Span(S16(std::min(a, b)), S16(std::max(a, b) + 1), S16(row));
    };
    S32 x = x1, y = y1, steps = 0;
    if (adx < 32768) {
        S32 err = dy < adx ? 2 * dy - adx : 2 * adx - dy;
        for (; y < y2 && steps <= adx; ++y) {
            const S32 entry = x;
            if (dy >= adx) {  // y-major
                if (err >= 0) {
                    err += 2 * (adx - dy);
                    x += step, ++steps;
                } else {
                    err += 2 * adx;
                }
            } else {  // x-major
                x += step, ++steps;
                while (err < 0 && steps < adx) {
                    err += 2 * dy;
                    x += step, ++steps;
                }
                err += 2 * (dy - adx);
            }
            span(entry, x, y);
        }
    }
    span(x, x2, y2);
}

void sort_DotPCLUser(S32 x, S32 y) {
    if (McVar.pixelPlacement != 0) return;
    x = S32((S64(x) + 0x8000) >> 16), y = S32((S64(y) + 0x8000) >> 16);
    const TY_HPGL_DB& db = HpglDb;
    if (x < db.db_win_Ixmin || x > LastWindowColumn() || y < db.db_win_Iymin || y > LastWindowRow()) return;
    sl_Span(S16(x), S16(x + 1), S16(y));
}

// ---- Packing --------------------------------------------------------------------------------------

void BeginPackFill() {}

void EndPackFill() {
    if (ObjectList()) flush_scan_run_rgb_objectlist();
    CloseCurQpSLT();
}

void BeginPackStroke() {
    TY_STROKE_PACKER& p = SlOutput.stStrokePacker;
    FreePacker();
    p.lowest = 0xFFFF;
    p.highest = 0;
    void* table = mm_ReqBlk(kRowTableUnits);
    if (!table) return;  // no row table: the stroke is drawn unpacked
    p.rowTable = ar_Addr(table);
    std::memset(table, 0, kRowTableUnits * 64);
    p.span = pack_scanline_to;
}

// Appends the span to its row in O(1): a span that overlaps or touches the row's last entry
// widens that entry to their union (what drawing them in arrival order would merge anyway), so
// a row holds one entry per run of overlapping spans and a wide pen passing a row many times
// keeps it short; any other span becomes the row's new last entry.
void pack_scanline_to(S16 x1, S16 x2, S16 y) {
    TY_STROKE_PACKER& p = SlOutput.stStrokePacker;
    if (y < 0 || y >= kSlPageRows || !p.rowTable) return;
    U32* const rows = RowTable();  // the row's first entry at y, its last at kSlPageRows + y
    if (const U32 last = rows[kSlPageRows + y]) {
        U8* e = ar_Ptr<U8>(last, kEntryBytes);
        const S16 a1 = S16(Get_U16(e + 4)), a2 = S16(Get_U16(e + 6));
        if (a2 >= x1 && a1 <= x2) {
            Put_U16(e + 4, U16(std::min(a1, x1)));
            Put_U16(e + 6, U16(std::max(a2, x2)));
            return;
        }
    }
    if (p.count % kPoolEntries == 0) {  // the next pool
        void* pool = mm_ReqBlk(kPoolUnits);
        if (!pool) {
            draw_scanline_to(x1, x2, y);  // no pool: this span goes out unmerged
            return;
        }
        std::memset(pool, 0, kPoolHeader);
        Put_U32(static_cast<U8*>(pool) + 4, kPoolUnits * 64);
        const U32 address = ar_Addr(pool);
        if (p.firstPool == 0)
            p.firstPool = address;
        else
            Put_U32(ar_Ptr<U8>(p.lastPool, 4), address);
        p.lastPool = address;
    }
    const U32 entry = p.lastPool + kPoolHeader + (p.count % kPoolEntries) * kEntryBytes;
    U8* e = ar_Ptr<U8>(entry, kEntryBytes);
    Put_U32(e, 0);
    Put_U16(e + 4, U16(x1));
    Put_U16(e + 6, U16(x2));
    if (const U32 last = rows[kSlPageRows + y])
        Put_U32(ar_Ptr<U8>(last, 4), entry);
    else
        rows[y] = entry;
    rows[kSlPageRows + y] = entry;
    p.lowest = std::min<U16>(p.lowest, U16(y));
    p.highest = std::max<U16>(p.highest, U16(y));
    ++p.count;
}

void EndPackStroke() {
    SlOutput.stStrokePacker.span = draw_scanline_to;
    put_packed_stroke();
    FreePacker();
    if (ObjectList()) flush_scan_run_rgb_objectlist();
}

namespace {

// The only kBeforeBand hook: the open scanline order is closed before its band runs.
constexpr S32 kRankCloseBuffer = 100;

}  // namespace

// kPageRender ranks: the collected runs are stored before the page is drawn.
constexpr S32 kRankCollectedRuns = 100;

// kPageClose rank: the open scanline orders are closed (its only hook). kPageLists ranks: the next
// page's tables start first, before the page end and graphics forget their lists; the fill
// source's resident tile is noted before the print model starts the next page's tiles, and
// renewed after.
constexpr S32 kRankEndPage = 100;
constexpr S32 kRankBeginPage = 100;
constexpr S32 kRankNoteResidentFill = 150;
constexpr S32 kRankRenewResidentFill = 500;

// Power-up: the span output begins the first page after the band store's thresholds, before the
// page eject's last paper.
constexpr S32 kRankPowerUp = 4200;

const ModuleHooks kHooks("sl_output",
                         {
                             FRESH_HOOK(SlOutput),
                             HOOK(kPageClose, kRankEndPage, SL_EndPage),
                             HOOK(kPageLists, kRankBeginPage, SL_BeginPage),
                             HOOK(kPageLists, kRankNoteResidentFill, NoteResidentFill),
                             HOOK(kPageLists, kRankRenewResidentFill, RenewResidentFill),
                             {HookEvent::kBeforeBand, kRankCloseBuffer, "CloseBuffer",
                              [](const HookArgs& args) { CloseBuffer(args.band); }},
                             HOOK(kPageRender, kRankCollectedRuns, flush_scan_run_rgb_objectlist),
                             HOOK(kPowerUp, kRankPowerUp, SL_BeginPage),
                         });

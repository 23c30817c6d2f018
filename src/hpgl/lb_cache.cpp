#include "hpgl/lb_cache.hpp"

#include <stdint.h>
#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "base/hooks.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "base/rq_alloc.hpp"
#include "base/types.hpp"
#include "base/uev.hpp"
#include "fonts/ptx_text.hpp"
#include "hpgl/cpi_pens.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/gx_output.hpp"
#include "hpgl/gx_stroke.hpp"
#include "hpgl/lb_glyphs.hpp"
#include "hpgl/lib_fixed.hpp"
#include "hpgl/sl_output.hpp"
#include "hpgl/sort_text.hpp"

namespace {

constexpr U8 kPlainRop = 252;          // the default ROP: the fill where the glyph's bits are set
constexpr U32 kBudget = 16u << 20;     // bytes of kept bitmaps; idle entries go when it is reached
constexpr U32 kSolidTileBits = 4096;   // a larger pattern tile is not looked at
constexpr S32 kMargin = 4;             // pixels around the points and the pen's reach
constexpr U32 kHeaderWords = 12;       // the key's words before its points
constexpr U32 kMaxPoints = (sizeof(LbCache.key) / 4 - kHeaderWords) / 3;

// An entry: header, then the key's words, then the bitmap's rows (16-bit padded, first bit of a
// row the most significant of its first byte).
struct Entry {
    U32 next;        // arena address of the bucket's next entry, 0 none
    U16 stamp;       // the page that last painted it (the page stamp)
    U16 width, height;
    U16 unused;
    S32 left, top;   // of the bitmap, page pixels from the whole pixel of the first point
    U32 hash, keyWords;
    U32 bytes;       // of the whole entry
};
static_assert(sizeof(Entry) == 32);

U32 RowBytes(U32 width) { return (width + 15) / 16 * 2; }
U32* KeyOf(Entry* e) { return reinterpret_cast<U32*>(e + 1); }
U8* BitsOf(Entry* e) { return reinterpret_cast<U8*>(KeyOf(e) + e->keyWords); }
Entry* At(U32 address) { return address ? ar_Ptr<Entry>(address, sizeof(Entry)) : nullptr; }

// Forgets every entry and every shape met: a job starts keeping shapes the first time it meets them.
void ForgetShapes() {
    std::fill(std::begin(LbCache.buckets), std::end(LbCache.buckets), 0u);
    std::fill(std::begin(LbCache.seen), std::end(LbCache.seen), 0u);
    LbCache.keepFirst = true;
    LbCache.windowMisses = LbCache.windowPainted = LbCache.windowAgain = 0;
}

// The entries are in the arena of the job that made them.
void ForgetStale() {
    if (LbCache.generation == ar_Generation()) return;
    ForgetShapes();
    LbCache.bytes = 0;
    LbCache.full = false;
    LbCache.generation = ar_Generation();
}

// A bitmap still waits for the page it was painted on: its stamp is ahead of the printed count.
bool Pending(const Entry& e) {
    return S16(U16(e.stamp - U16(KcCall(KcMiscel::GetCompleteCount)))) > 0;
}

// Frees the entries no pending page names (all of them with `all`).
void Evict(bool all) {
    for (U32& head : LbCache.buckets) {
        U32* link = &head;
        while (Entry* e = At(*link)) {
            if (!all && Pending(*e)) {
                link = &e->next;
                continue;
            }
            *link = e->next;
            LbCache.bytes -= e->bytes;
            MFree(e);
        }
    }
}

// The fill is solid black: every bit of the span output's tile is set.
bool SolidFill() {
    const TY_PATTERN_HEADER* p = SlOutput.pstFillSource;
    if (!p || p->bits == 0 || p->width == 0 || p->height == 0) return false;
    const U32 bits = U32(p->width) * p->height;
    if (bits > kSolidTileBits) return false;
    const U8* tile = ar_Ptr<const U8>(p->bits, (bits + 7) / 8);
    for (U32 i = 0; i < bits / 8; ++i)
        if (tile[i] != 0xFF) return false;
    const U32 rest = bits % 8;
    return rest == 0 || (tile[bits / 8] & U8(0xFF00 >> rest)) == U8(0xFF00 >> rest);
}

// Painting the bitmap once is painting the strokes: the plain ROP, a solid fill, a display-list
// page, a solid line with round ends and joins, and no path open or packed.
bool Plain() {
    const TY_HPGL_DB& db = HpglDb;
    const TY_LINE_STATE& line = CpiPens.cpi_Line;
    return LbCache.enabled && !Uev_ObjectList() && McVar.rop3 == kPlainRop &&
           McHpgl16(kMcTransparencyMode) == 1 && db.db_IW_flag != 0 && db.db_closePath == 0 &&
           db.db_LT_reinit == 0 && db.db_LT_noType != 0 && line.db_endType == 4 && line.db_joinType == 4 &&
           SlOutput.spanTap == nullptr &&
           (SlOutput.stStrokePacker.span == nullptr || SlOutput.stStrokePacker.span == draw_scanline_to) &&
           SolidFill();
}

U32 FloatBits(float v) {
    U32 u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// The whole pixels the character may touch.
struct Box {
    S32 x0, y0, x1, y1;
};

// Builds the key of the character into LbCache.key; false when it is not drawn from the cache
// (a point outside the stroke window, a reach outside the page's window, too many points).
bool MakeKey(const LbStrokePoint* points, U32 count, Box* box) {
    if (count == 0 || count > kMaxPoints) return false;
    const TY_HPGL_DB& db = HpglDb;
    U32* k = LbCache.key;
    U32 n = 0;
    k[n++] = U32(db.db_pen_fixwidth);
    k[n++] = FloatBits(db.db_pen_width);
    k[n++] = db.db_LA_typeTag;
    k[n++] = db.db_ROwithOrient;
    k[n++] = McVar.pixelPlacement;
    k[n++] = db.db_RoundJoinTag;
    k[n++] = db.db_FP_closeTag;
    k[n++] = db.db_LT_noType;
    k[n++] = U32(CpiPens.cpi_Line.db_LT_type);
    k[n++] = count;
    k[n++] = 0;
    k[n++] = 0;
    S64 minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    S32 originX = 0, originY = 0;
    for (U32 i = 0; i < count; ++i) {
        // As the stroke engine takes the point: a frame float, then 16.16, then onto the page.
        const float fx = float(points[i].x) / 12.0f, fy = float(points[i].y) / 12.0f;
        if (calcClipCode(fx, fy) != 0) return false;
        const FixPt page = gx_ToPage({lib_ToS32(double(fx) * 65536.0), lib_ToS32(double(fy) * 65536.0)});
        if (i == 0) originX = page.x >> 16, originY = page.y >> 16;
        const S32 rx = page.x - S32(U32(originX) << 16), ry = page.y - S32(U32(originY) << 16);
        k[n++] = points[i].up ? 1u : 0u;
        k[n++] = U32(rx);
        k[n++] = U32(ry);
        minX = std::min<S64>(minX, page.x), maxX = std::max<S64>(maxX, page.x);
        minY = std::min<S64>(minY, page.y), maxY = std::max<S64>(maxY, page.y);
    }
    LbCache.keyWords = n;
    LbCache.originX = originX, LbCache.originY = originY;
    const S32 reach = (db.db_pen_fixwidth >> 16) + 1 + kMargin;
    *box = {S32(minX >> 16) - reach, S32(minY >> 16) - reach, S32(maxX >> 16) + reach, S32(maxY >> 16) + reach};
    const S32 lastX = std::min<S32>(LastWindowColumn(), S32(SbBandstore.uwBandWidth) - 1);
    const S32 lastY = std::min<S32>(LastWindowRow(), S32(McVar.printableHeight) - 1);
    if (box->x0 < db.db_win_Ixmin || box->y0 < db.db_win_Iymin || box->x1 > lastX || box->y1 > lastY) return false;
    U32 h = 2166136261u;
    for (U32 i = 0; i < n; ++i) h = (h ^ k[i]) * 16777619u;
    LbCache.hash = h;
    return true;
}

Entry* Find() {
    for (Entry* e = At(LbCache.buckets[LbCache.hash % kLbCacheBuckets]); e; e = At(e->next))
        if (e->hash == LbCache.hash && e->keyWords == LbCache.keyWords &&
            std::memcmp(KeyOf(e), LbCache.key, LbCache.keyWords * 4) == 0)
            return e;
    return nullptr;
}

// The bitmap through the label sorter at the character's whole pixel, as a pen-end disc is
// painted: at its own size, its page stamp set.
void Paint(Entry* e) {
    PtxText.ptxILPCh = BitsOf(e);
    PtxText.ptxChWidth = e->width;
    PtxText.ptxChHeight = e->height;
    PtxText.ptxChLeft = S16(e->left);
    PtxText.ptxChTop = S16(-e->top);
    PtxText.ptxByteOrWord = kRows16;
    SortText.cpf_ptx_strx = LbCache.originX;
    SortText.cpf_ptx_stry = LbCache.originY;
    PtxText.ptx_CharPagePtr = reinterpret_cast<U8*>(&e->stamp);
    SortText.sort_RoundTag = 1;
    ptx_HPGLPrintChar();
    SortText.sort_RoundTag = 0;
    PtxText.ptx_CharPagePtr = PtxText.g_dummyStamp;
}

// Whether a shape not found is kept now. Keeping costs a capture and a store, which only a later
// character of the same shape pays back; where shapes seldom repeat (text whose advance is not a
// whole pixel meets each phase about once) a shape is kept only the second time it is met. The
// hashes of the shapes met are held either way: when a window of shapes not found saw few
// characters painted and few shapes met again, keeping waits for the second meeting; when it saw
// many, shapes are kept at once.
bool KeepNow() {
    U32& slot = LbCache.seen[LbCache.hash % kLbSeenSlots];
    const bool again = slot == LbCache.hash;
    slot = LbCache.hash;
    LbCache.windowAgain += again ? 1 : 0;
    if (++LbCache.windowMisses == kLbWindow) {
        LbCache.keepFirst = (LbCache.windowPainted + LbCache.windowAgain) * 32 >= kLbWindow;
        LbCache.windowMisses = LbCache.windowPainted = LbCache.windowAgain = 0;
    }
    return LbCache.keepFirst || again;
}

// ---- Capture ---------------------------------------------------------------------------------

void SetRun(S32 x1, S32 x2, S32 y) {  // x2 exclusive, page pixels
    const S32 cx1 = x1 - LbCache.canvasX, cx2 = x2 - LbCache.canvasX, cy = y - LbCache.canvasY;
    if (cx1 < 0 || cx2 > S32(LbCache.canvasRowBytes * 8) || cy < 0 || cy >= S32(LbCache.canvasRows)) {
        LbCache.spoiled = true;
        return;
    }
    if (cx2 <= cx1) return;
    U8* row = LbCache.canvas + U32(cy) * kLbCanvasRowBytes;
    const U32 first = U32(cx1) / 8, last = U32(cx2 - 1) / 8;
    const U8 head = U8(0xFF >> (cx1 % 8)), tail = U8(0xFF00 >> ((cx2 - 1) % 8 + 1));
    if (first == last) {
        row[first] |= head & tail;
        return;
    }
    row[first] |= head;
    std::memset(row + first + 1, 0xFF, last - first - 1);
    row[last] |= tail;
}

void CaptureSpan(S16 x1, S16 x2, S16 y) { SetRun(x1, x2, y); }

// Keeps the captured canvas's set pixels as the character's entry.
void Keep() {
    // The ink's box, found by bytes over the part of the canvas the character may reach.
    U32 x0 = kLbCanvasSide, y0 = kLbCanvasSide, x1 = 0, y1 = 0;
    for (U32 y = 0; y < LbCache.canvasRows; ++y) {
        const U8* row = LbCache.canvas + y * kLbCanvasRowBytes;
        for (U32 b = 0; b < LbCache.canvasRowBytes; ++b) {
            if (!row[b]) continue;
            const U32 first = b * 8 + U32(std::countl_zero(row[b])), last = b * 8 + 8 - U32(std::countr_zero(row[b]));
            x0 = std::min(x0, first), x1 = std::max(x1, last), y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
        }
    }
    const U32 width = x1 > x0 ? x1 - x0 : 0, height = y1 > y0 ? y1 - y0 : 0;
    const U32 bytes = U32(sizeof(Entry)) + LbCache.keyWords * 4 + RowBytes(width) * height;
    if (LbCache.bytes + bytes > kBudget) Evict(false);
    if (LbCache.bytes + bytes > kBudget) {
        // Every bitmap waits for a page: nothing more is kept until a page has printed.
        LbCache.full = true;
        LbCache.fullAt = U16(KcCall(KcMiscel::GetCompleteCount));
        return;
    }
    auto* e = static_cast<Entry*>(MAlloc(bytes));
    if (!e) return;
    *e = {};
    e->stamp = U16(KcCall(KcMiscel::GetCompleteCount));
    e->width = U16(width), e->height = U16(height);
    e->left = S32(x0) + LbCache.canvasX - LbCache.originX;
    e->top = S32(y0) + LbCache.canvasY - LbCache.originY;
    e->hash = LbCache.hash, e->keyWords = LbCache.keyWords;
    e->bytes = bytes;
    std::memcpy(KeyOf(e), LbCache.key, LbCache.keyWords * 4);
    // Rows shifted left by x0's bits within its byte; the bits past the width are clear.
    U8* bits = BitsOf(e);
    std::memset(bits, 0, RowBytes(width) * height);
    const U32 shift = x0 % 8, bytes0 = x0 / 8, rowBytes = (width + 7) / 8;
    for (U32 y = 0; y < height; ++y) {
        const U8* from = LbCache.canvas + (y0 + y) * kLbCanvasRowBytes + bytes0;
        U8* to = bits + y * RowBytes(width);
        for (U32 b = 0; b < rowBytes; ++b) {
            const U32 next = bytes0 + b + 1 < LbCache.canvasRowBytes ? from[b + 1] : 0;
            to[b] = U8(((U32(from[b]) << 8 | next) << shift) >> 8);
        }
        if (width % 8) to[rowBytes - 1] &= U8(0xFF00 >> (width % 8));
    }
    U32& head = LbCache.buckets[LbCache.hash % kLbCacheBuckets];
    e->next = head;
    head = ar_Addr(e);
    LbCache.bytes += bytes;
    ++LbCache.kept;
}

}  // namespace

bool lb_CachePaint(const LbStrokePoint* points, U32 count) {
    if (!Plain()) return false;
    ForgetStale();
    Box box{};
    if (!MakeKey(points, count, &box)) return false;
    if (Entry* e = Find()) {
        Paint(e);
        ++LbCache.painted;
        ++LbCache.windowPainted;
        return true;
    }
    if (box.x1 - box.x0 >= S32(kLbCanvasSide) || box.y1 - box.y0 >= S32(kLbCanvasSide)) return false;
    if (LbCache.full && LbCache.fullAt == U16(KcCall(KcMiscel::GetCompleteCount))) return false;
    if (!KeepNow()) return false;
    LbCache.full = false;
    LbCache.canvasX = box.x0, LbCache.canvasY = box.y0;
    LbCache.canvasRows = U32(box.y1 - box.y0 + 1);
    LbCache.canvasRowBytes = U32(box.x1 - box.x0 + 1 + 7) / 8;
    for (U32 y = 0; y < LbCache.canvasRows; ++y)
        std::memset(LbCache.canvas + y * kLbCanvasRowBytes, 0, LbCache.canvasRowBytes);
    LbCache.capturing = true;
    LbCache.spoiled = false;
    SlOutput.spanTap = CaptureSpan;
    return false;
}

void lb_CacheStroked() {
    if (!LbCache.capturing) return;
    LbCache.capturing = false;
    SlOutput.spanTap = nullptr;
    if (!LbCache.spoiled) Keep();
}

void lb_CacheDisc() {
    if (!LbCache.capturing) return;
    const U32 stride = PtxText.ptxByteOrWord == kRows16 ? RowBytes(PtxText.ptxChWidth) : (PtxText.ptxChWidth + 7u) / 8;
    const S32 left = SortText.cpf_ptx_strx + PtxText.ptxChLeft, top = SortText.cpf_ptx_stry - PtxText.ptxChTop;
    if (SortText.sort_RoundTag != 1 || PtxText.ptxILPCh == nullptr) {
        LbCache.spoiled = true;
        return;
    }
    for (U32 y = 0; y < PtxText.ptxChHeight; ++y) {
        const U8* row = PtxText.ptxILPCh + y * stride;
        for (U32 x = 0; x < PtxText.ptxChWidth; ++x)
            if (row[x / 8] & (0x80 >> (x % 8))) SetRun(left + S32(x), left + S32(x) + 1, top + S32(y));
    }
}

void lb_CacheRelease() {
    if (LbCache.generation == ar_Generation()) Evict(true);
    ForgetShapes();
    LbCache.bytes = 0;
    LbCache.capturing = LbCache.full = false;
    SlOutput.spanTap = nullptr;
}

namespace {

// The job's end releases the kept bitmaps with the rest of its memory: after the font cache's
// release, before the seed row's.
constexpr S32 kRankJobEnd = 550;

}  // namespace

const ModuleHooks kHooks("lb_cache", {
    FRESH_HOOK(LbCache),
    HOOK(kJobEnd, kRankJobEnd, lb_CacheRelease),
});

// The stroked-glyph cache of stick and arc labels: a stroke character is stroked once per shape
// and kept as a bitmap, which later characters of the same shape paint through the label sorter
// like any bitmap glyph.
//
// A shape is named by what its pixels depend on: the character's points as the stroke engine sees
// them (16.16 page pixels from the whole pixel of its first point, so size, slant, direction,
// ratios and the sub-pixel phase are all in it), the pen (width, thin or wide, line type, round
// joins), the page's turn and the pixel placement. A character is drawn from the cache only where
// painting its bitmap once is the same as painting its strokes: a solid black fill with the default
// ROP and transparency, well inside the stroke and page windows, on a display-list page, with no
// open or packed path. Everything else is stroked as before.
#pragma once
#include "base/types.hpp"

// A point of a stroke character: twelfths of a frame pixel, reached with the pen up or down.
struct LbStrokePoint {
    S32 x, y;
    bool up;
};

inline constexpr U32 kLbCacheBuckets = 16384;
inline constexpr U32 kLbSeenSlots = 4096;  // shapes met, by key hash
inline constexpr U32 kLbWindow = 256;      // shapes not found between choices of when to keep
inline constexpr U32 kLbCanvasSide = 384;  // pixels; a larger character is not kept
inline constexpr U32 kLbCanvasRowBytes = kLbCanvasSide / 8;

struct LbCacheState {
    // Off: every stroke character is stroked (tests compare the two).
    bool enabled = true;
    // Characters painted from the cache, and stroked and kept.
    U32 painted = 0, kept = 0;

    // Module-private
    U32 buckets[kLbCacheBuckets] = {};  // arena addresses of the first entries, 0 none
    // Whether a shape is kept the first time it is met; otherwise the second, found by the hashes of
    // the shapes met. Each `kLbWindow` shapes met and not found, the choice is made again from the
    // characters painted and the shapes met again meanwhile.
    bool keepFirst = true;
    U32 seen[kLbSeenSlots] = {};
    U32 windowMisses = 0, windowPainted = 0, windowAgain = 0;
    U32 bytes = 0;                      // held by entries
    U32 generation = 0;                 // the arena the entries are in
    bool full = false;                  // the budget is taken by pending bitmaps ...
    U16 fullAt = 0;                     // ... since this printed-page count
    // The character being stroked and kept: its key, the canvas its spans and discs are painted
    // into (page pixel canvasX, canvasY at its first bit), and whether one fell outside it.
    bool capturing = false, spoiled = false;
    S32 canvasX = 0, canvasY = 0, originX = 0, originY = 0;
    U32 canvasRows = 0, canvasRowBytes = 0;  // the part cleared: the character's reach
    U32 hash = 0, keyWords = 0;
    U32 key[4 * 1024] = {};
    U8 canvas[kLbCanvasSide * kLbCanvasRowBytes] = {};
};
inline constinit LbCacheState LbCache;

// Paints the stroke character of `count` points from the cache; false when it must be stroked. A
// character that could be kept is then watched while it is stroked (in a job whose kept shapes are
// seldom painted again, only one met before): lb_CacheStroked keeps it.
bool lb_CachePaint(const LbStrokePoint* points, U32 count);
void lb_CacheStroked();
// A round pen end is painted (its disc is the label sorter's current glyph).
void lb_CacheDisc();
// Frees every entry.
void lb_CacheRelease();

// The glyph cache: rendered scalable glyphs kept per font, size, orientation and form, so that a
// character is rasterised once and served again; a cached bitmap may be turned into the glyph of
// another orientation instead of being rendered anew. Display lists of pages not yet printed point
// into cached bitmaps, so an entry carries the number of the last page that used it and is freed
// only after the platform reports that page as handed over: when a font goes, and whenever block
// memory runs short (before a page is ejected for its memory).
#pragma once
#include "base/types.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/rq_callbacks.hpp"

// The physical face table: one record per resident face, made when the scalable faces are opened;
// the font ROM scan fills in each face's font entry.
struct ResPhyFont {
    U32 font;  // the face's FontTabEntry (arena address)
    U16 reserved;
    U16 chars;      // characters of the face
    U32 cacheDesc;  // the face's cache index, made on first use
};
static_assert(sizeof(ResPhyFont) == 12);

// The cache index of one font (CacheDesc): u16 count of physical indexes, u16 spare, u32 code
// table, u32 chain of extra blocks, then one u32 list head per physical index.
inline constexpr U32 kCacheDescHead = 12;

// Key bits of a cached glyph.
inline constexpr U32 kKeyOutline = 0x4000, kKeyRotated = 0x80000000;
inline constexpr U32 kMaxRotatedPixels = 80000;

// Cache counters (for benchmarks and tests): glyphs served, rendered and inserted, turned, freed.
struct CacheCounters {
    U32 hits, inserts, rotations, freed;
};
inline constexpr U32 kCacheMaxFaces = 256;  // faces whose glyphs the cache confirms

struct CacheGlyphsState {
    // Set at the end of the job: glyph memory still waiting for its page is freed at once.
    U8 ub_do_force_prerend = 0;
    U32 resPhyFontTab = 0;  // arena address of the first record, 0 none
    U16 resPhyFontCount = 0;

    // Search state.
    FontTabEntry* cache_FontTab = nullptr;   // the font that holds the current character
    CachedChar* cache_CharCached = nullptr;  // the entry found or inserted
    U32 cache_HqData = 0;                    // a downloaded character's data + 2
    U32 ssp_PrintedPageCount = 0;            // the platform's count of pages handed over
    CacheCounters cache_Counters = {};

    // Module-private
    U32 cacheCacheDesc = 0;  // the cache index of cache_FontTab (arena address), 0 none
    U32 cache_DelList = 0;   // entries a waiting page may still use
    U16 pluginIndex = 0;
    // Glyph codes the rasteriser has confirmed in a face, one bit each (arena address per face, made
    // on first use): the next request of the code skips asking the rasteriser again.
    U32 g_present[kCacheMaxFaces] = {};
};
inline constinit CacheGlyphsState CacheGlyphs;

// Results of the cache (all short).
enum CacheResult : S16 {
    kCacheFound = 2,
    kCacheInserted = 1,
    kCacheMiss = 0,
    kCacheNoFont = -1,
    kCacheAbsent = -100,
    kCacheNoSource = -101,
    kCacheNoMemory = -102,
    kCacheNotScalable = -103,
    kCacheBadMode = -104,
    kCacheBadOrientation = -106,
    kCacheDeleted = -107,
    kCacheSourceNotResident = -108,
    kCacheNoTableMemory = -109,
    kCacheResidentData = -110,
    kCacheNoGlyph = -111,
    kCacheOtherKind = -113,
};

// Finds (op 0) or inserts the record in rq_Buf (op 1) for a code (less the font's first code) of
// the current font in mode 2 (bitmap) or 3 (outline); op 2 gives a downloaded character's data.
S16 cache_GetPutChar(U16 code, U16 mode, U16 op);
// Builds the physical face table for the opened resident faces: 1, or -109.
S16 cache_Init(U32 fit);
// Gives a font its cache index: 1, -102 or -103.
S16 cache_InitFont(FontTabEntry* font);
// Drops the cached glyphs of one physical index, or of a whole font.
void cache_DelChar(FontTabEntry* font, U16 index);
void cache_DelFont(FontTabEntry* font);
// Frees every list and index that no waiting page uses.
void cache_FreeCache();
// Memory ran short: frees every entry that no page still to be printed uses, the glyph being
// placed (the one found or inserted last) kept for the page being built. True when anything went.
bool cache_ReleaseUnused();
// Drops every font's cache and frees what may go.
void cache_Close();
// The job's end: every cache index (the current font's too), the faces' present bits and the
// resident face table go; cache_Init makes them again.
void cache_Release();

// The object builders.
#include "objectlist/rgbr_builders.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/arena.hpp"
#include "base/hooks.hpp"
#include "base/mcvar.hpp"
#include "base/uev.hpp"
#include "contone/object_record.hpp"
#include "contone/rgb_rop3.hpp"
#include "objectlist/rgbr_store.hpp"
#include "pcl/crp_page.hpp"

namespace {

U16 BandHeight() { return CrpPage.puwBandHeight ? *CrpPage.puwBandHeight : 0; }
U16 BandWidth() { return CrpPage.puwBandWidth ? *CrpPage.puwBandWidth : 0; }

// What every record shares: the tag, the code, the band geometry and the fill.
ObjectRecord BaseRecord(U8 tag, U32 rop, U32 colour, U32 tileWidth, U32 tileHeight) {
    ObjectRecord r = {};
    r.tag = tag;
    r.rop = U8(rop);
    r.destinationBytesPerRow = U16(BandWidth() * 2);
    r.bandHeight = BandHeight();
    if (tileWidth == 1 && tileHeight == 1) {
        r.solid = ObjectSolidWord(U8(colour));
    } else {
        r.tile = colour;
    }
    r.tileWidth = U16(tileWidth);
    r.tileHeight = U16(tileHeight);
    return r;
}

// Band of a page row: the row taken as a signed 16-bit number, the quotient truncated toward 0.
S32 BandOf(S32 row, U16 bandHeight) { return S32(S16(row)) / S32(bandHeight); }

// A patterned fill needs a tile: a fill with tile size 0 or no tile is not recorded.
bool FillUsable(U32 colour, U32 tileWidth, U32 tileHeight) {
    if (tileWidth == 1 && tileHeight == 1) return true;
    return tileWidth != 0 && tileHeight != 0 && colour != 0 && tileWidth <= 0xFFFF && tileHeight <= 0xFFFF;
}

// Stores the record and lists it in every band from its first row to its last. An object
// reaching above the page starts in band 0; one wholly above it is listed nowhere.
void Record(const ObjectRecord& r, U32 freeBlock, U32 freeBytes) {
    const U16 h = r.bandHeight;
    if (h == 0) return;
    const S32 lastRow = S32(r.y) + S32(r.height) - 1;
    if (lastRow < 0) {
        RGBR_RecordObject(r, kObjectRecordBytes, 0, -1, freeBlock, freeBytes);
        return;
    }
    const S32 first = r.y < 0 ? 0 : BandOf(r.y, h);
    RGBR_RecordObject(r, kObjectRecordBytes, first, lastRow / h, freeBlock, freeBytes);
}

}  // namespace

U32 RGBR_ObjectCaller_Font_objectlist(U32 rowBits, S32 x, S32 y, U32 width, U32 height, U32 bitmap, U32 rop,
                                      U32 tagRows, U32 colour, U32 tileWidth, U32 tileHeight, U32 phaseX,
                                      U32 phaseY, U32 byteOffset, U32 freeFlag, U32, U32 firstBit) {
    if (!FillUsable(colour, tileWidth, tileHeight)) {
        if (freeFlag == 1) RGBR_MFree(bitmap);  // the bitmap was handed over with the glyph
        return 1;
    }
    const bool solid = tileWidth == 1 && tileHeight == 1;
    ObjectRecord r = BaseRecord(tagRows < kTallGlyphRows ? kTagGlyph : kTagTallGlyph, rop, colour, tileWidth,
                                tileHeight);
    r.type = solid ? kObjectGlyph : kObjectGlyphPattern;
    r.source = bitmap + byteOffset;
    r.inkColour = 0;
    r.paperColour = 0xFFFFFFFFu;
    r.paintMode = kPaintBoth;
    r.sourceBytesPerRow = U16((rowBits + 7) / 8);
    r.width = U16(width);
    r.height = U16(height);
    r.phaseX = U16(phaseX);
    r.phaseY = U16(phaseY);
    r.x = S16(x);
    r.y = S16(y);
    r.currentRow = r.y;
    r.firstBit = U16(firstBit & 7);
    const U32 bitmapBytes = U32(r.sourceBytesPerRow) * height;
    Record(r, freeFlag == 1 ? bitmap : 0, bitmapBytes);
    return 1;
}

void RGBR_ObjectCaller_Rectangle_objectlist(S32 x, S32 y, S32 width, S32 height, U32 rop, U32 colour,
                                            U32 tileWidth, U32 tileHeight, U32 phaseX, U32 phaseY, U32) {
    // The rectangle is a solid black source through which the pattern shows.
    const U32 code = GetROP_SourceDummy(rop & 0xFF);
    if (!FillUsable(colour, tileWidth, tileHeight)) return;
    const S32 pageWidth = McVar.printableWidth, pageLength = McVar.printableHeight;
    if (width == 0 || height == 0 || x > pageWidth || y > pageLength || y + height < 0) return;
    if (y + height > pageLength) height = pageLength - y;
    if (x + width > pageWidth) width = pageWidth - x;
    if (height <= 0 || width <= 0) return;
    const bool solid = tileWidth == 1 && tileHeight == 1;
    ObjectRecord r = BaseRecord(kTagFill, code, colour, tileWidth, tileHeight);
    r.type = solid ? kObjectRect : kObjectRectPattern;
    r.phaseX = U16(phaseX);
    r.phaseY = U16(phaseY);
    r.width = U16(std::min<S32>(width, 0xFFFF));
    r.height = U16(std::min<S32>(height, 0xFFFF));
    r.x = S16(x);
    r.y = S16(y);
    r.currentRow = r.y;
    Record(r, 0, 0);
}

// ---- Scan runs ----

namespace {

constexpr S32 kNoRun = S32(0x80000000u);
constexpr U8 kRunX0 = 0x80, kRunX0Next = 0x40, kRunX1 = 0x20, kRunX1Next = 0x10, kRunY = 0x08, kRunYNext = 0x04;
constexpr U8 kRunFirst = kRunX0 | kRunX1 | kRunY;

void PutValue(U16 value) {
    Put_U16(RgbrBuilders.stRunPool.stream + RgbrBuilders.stRunPool.streamLength, value);
    RgbrBuilders.stRunPool.streamLength = U16(RgbrBuilders.stRunPool.streamLength + 2);
}

// The flag bits of one value against the previous one.
U8 Code(S32 value, S32 previous, U8 next, U8 given) {
    if (value == previous) return 0;
    return value == previous + 1 ? next : given;
}

}  // namespace

void RGBR_EmptyRunPool() {
    RgbrBuilders.stRunPool.lowestY = 0xFFFF;
    RgbrBuilders.stRunPool.highestY = 0;
    RgbrBuilders.stRunPool.lastY = RgbrBuilders.stRunPool.lastX0 = RgbrBuilders.stRunPool.lastX1 =
        RgbrBuilders.stRunPool.band = kNoRun;
    RgbrBuilders.stRunPool.streamLength = 0;
}

void RGBR_PutRun(S32 x0, S32 x1, S32 y, S32 windowMin, S32 windowMax, const RunFill& fill) {
    const U16 h = BandHeight();
    x1 = std::clamp<S32>(x1, -32768, 32767);
    if (windowMin > x1 || h == 0) return;
    // Columns left of the page cannot be drawn, rows above it neither: such a run is dropped alone.
    const S32 from = std::max({windowMin, std::min<S32>(x0, 32767), 0}), to = std::min(x1, windowMax);
    if (to - from <= 0 || y < 0 || y > 0xFFFF) return;
    const S32 band = y / S32(h);
    if (band != RgbrBuilders.stRunPool.band) {
        RGBR_FlushRuns(fill);
        RgbrBuilders.stRunPool.stream[0] = kRunFirst;
        RgbrBuilders.stRunPool.streamLength = 1;
        PutValue(U16(from));
        PutValue(U16(to));
        PutValue(U16(y));
    } else {
        const U32 flagAt = RgbrBuilders.stRunPool.streamLength++;
        const U8 flag = U8(Code(from, RgbrBuilders.stRunPool.lastX0, kRunX0Next, kRunX0) |
                           Code(to, RgbrBuilders.stRunPool.lastX1, kRunX1Next, kRunX1) |
                           Code(y, RgbrBuilders.stRunPool.lastY, kRunYNext, kRunY));
        RgbrBuilders.stRunPool.stream[flagAt] = flag;
        if (flag & kRunX0) PutValue(U16(from));
        if (flag & kRunX1) PutValue(U16(to));
        if (flag & kRunY) PutValue(U16(y));
    }
    RgbrBuilders.stRunPool.band = band;
    RgbrBuilders.stRunPool.lastY = y;
    RgbrBuilders.stRunPool.lastX0 = from;
    RgbrBuilders.stRunPool.lastX1 = to;
    RgbrBuilders.stRunPool.lowestY = U16(std::min<S32>(y, RgbrBuilders.stRunPool.lowestY));
    RgbrBuilders.stRunPool.highestY = U16(std::max<S32>(y, RgbrBuilders.stRunPool.highestY));
    if (U32(RgbrBuilders.stRunPool.streamLength) + 7 >= kRunStreamFlushAt) RGBR_FlushRuns(fill);
}

void RGBR_FlushRuns(const RunFill& fill) {
    if (RgbrBuilders.stRunPool.streamLength == 0) return;
    // The stream is copied into the object; the collector is empty before anything can eject.
    RunPoolRecord runs = RgbrBuilders.stRunPool;
    RGBR_EmptyRunPool();
    RgbrBuilders.stRunPool.lowestY = runs.lowestY;
    RgbrBuilders.stRunPool.highestY = runs.highestY;
    DrawScanLine_rgb_objectlist(runs.stream, runs.streamLength, fill);
    RGBR_EmptyRunPool();
}

void DrawScanLine_rgb_objectlist(const U8* stream, U32 length, const RunFill& fill) {
    RGBR_ObjectCaller_Scanline_objectlist(stream, length, RgbrBuilders.stRunPool.lowestY,
                                          RgbrBuilders.stRunPool.highestY, fill.rop, fill.colour, fill.tileWidth,
                                          fill.tileHeight, fill.phaseX, fill.phaseY, fill.colourFlag);
}

void RGBR_ObjectCaller_Scanline_objectlist(const U8* stream, U32 length, U32 lowestY, U32 highestY, U32 rop,
                                           U32 colour, U32 tileWidth, U32 tileHeight, U32 phaseX, U32 phaseY,
                                           U32) {
    const U16 h = BandHeight();
    if (h == 0 || length == 0 || length > 0xFFFF || !FillUsable(colour, tileWidth, tileHeight)) return;
    const U32 first = (lowestY & 0xFFFF) / h, last = (highestY & 0xFFFF) / h;
    if (first >= kObjectListBands || last >= kObjectListBands) return;
    const bool solid = tileWidth == 1 && tileHeight == 1;
    ObjectRecord r = BaseRecord(kTagFill, GetROP_SourceDummy(rop & 0xFF), colour, tileWidth, tileHeight);
    r.type = solid ? kObjectRuns : kObjectRunsPattern;
    if (!solid) {
        r.phaseX = U16(phaseX);
        r.phaseY = U16(phaseY);
    }
    r.firstBit = U16(length);  // the stream's length
    r.clearValue = 0xFF;
    // The object's own copy of the stream goes after its band (registered after it is listed, so
    // that a page ejected meanwhile cannot free it under the next page).
    const U32 copy = RGBR_MAlloc(length);
    if (!copy) {
        std::fputs("PCL5e : no memory for a run stream: a mark is dropped\n", stderr);
        return;
    }
    std::memcpy(ar_Ptr(copy, length), stream, length);
    r.source = copy;
    RGBR_RecordObject(r, kRunObjectRecordBytes, S32(first), S32(last), copy, length);
}

namespace {

// Power-up: on the object-list path, the run pool starts with no run, last of all.
void PowerUpRunPool() {
    if (!Uev_ObjectList()) return;
    RgbrBuilders.stRunPool.lowestY = 0xFFFF;
    RgbrBuilders.stRunPool.highestY = 0;
    RgbrBuilders.stRunPool.lastY = RgbrBuilders.stRunPool.lastX0 = RgbrBuilders.stRunPool.lastX1 =
        RgbrBuilders.stRunPool.band = INT32_MIN;
    RgbrBuilders.stRunPool.streamLength = 0;
}
constexpr S32 kRankPowerUp = 4500;

}  // namespace

const ModuleHooks kHooks("rgbr_builders", {
    FRESH_HOOK(RgbrBuilders),
    HOOK(kPowerUp, kRankPowerUp, PowerUpRunPool),
});

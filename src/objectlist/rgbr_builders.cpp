// The object builders.
#include "objectlist/rgbr_builders.hpp"

#include <algorithm>

#include "base/mcvar.hpp"
#include "contone/object_record.hpp"
#include "contone/rgb_rop3.hpp"
#include "objectlist/rgbr_store.hpp"
#include "pcl/crp_page.hpp"

namespace {

U16 BandHeight() { return puwBandHeight ? *puwBandHeight : 0; }
U16 BandWidth() { return puwBandWidth ? *puwBandWidth : 0; }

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
                                      U32 phaseY, U32 byteOffset, U32 freeFlag, U32) {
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
    const U32 bitmapBytes = U32(r.sourceBytesPerRow) * height;
    Record(r, freeFlag == 1 ? bitmap : 0, bitmapBytes);
    return 1;
}

void RGBR_ObjectCaller_Rectangle_objectlist(S32 x, S32 y, S32 width, S32 height, U32 rop, U32 colour,
                                            U32 tileWidth, U32 tileHeight, U32 phaseX, U32 phaseY, U32) {
    // The rectangle is a solid black source through which the pattern shows.
    const U32 code = GetROP_SourceDummy(rop & 0xFF);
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

// The object record of object-list pages: one mark, 72 bytes (68 for scan-run objects), written
// by the builders and read by position by the band render loop and the kernels. Records lie in
// the job arena at addresses that are multiples of 4, so the fields are naturally aligned.
#pragma once
#include <cstddef>

#include "base/types.hpp"

struct ObjectRecord {
    U8 type;            // kObject... (bit 7 colour form, bit 6 descriptor chain, bit 5 one band)
    U8 tag;             // ObjectTag written into every pixel the object draws
    U8 destinationMask; // 0; only colour kernels look at it
    U8 rop;             // ROP3, folded with the transparency modes (or a black source) already
    U32 clipSpans;      // 0: no clipping
    U32 clipRows;       // 0
    U32 source;         // glyph bitmap or image rows (at the first row drawn), or the run stream
    U32 solid;          // solid grey g in bytes 1, 2 and 3; 0 when patterned
    U32 tile;           // pattern tile, tileWidth x tileHeight grey bytes; 0 when solid
    U32 inkColour;      // grey of source 1-bits in the low byte
    U32 paperColour;    // grey of source 0-bits in the low byte
    U32 descriptors;    // image descriptor chain: 0
    S16 currentRow;     // first row still to draw; moved to the next band after each band
    U16 sourceBytesPerRow;
    U16 width;          // pixels
    U16 height;         // rows (inside the band while the object is cut to it)
    U16 tileWidth;      // 1 for a solid object
    U16 tileHeight;
    U16 phaseX;         // tile column of the object's left pixel
    U16 phaseY;         // tile row of the object's first row
    U16 destinationBytesPerRow;  // band width x 2
    U16 bandHeight;
    S16 x;              // page column of the left pixel
    S16 y;              // page row of the first row
    U16 firstBit;       // first bit of each source row; on scan-run objects the stream length
    U8 clearBand;       // 0
    U8 clearValue;      // 0xFF on scan-run objects
    U8 paintMode;       // 1-bit sources: 0 the 0-bits, 1 the 1-bits, 2 both
    U8 runClip;         // 0
    U8 reserved66[2];
    U32 reserved68;     // absent from scan-run objects
};
static_assert(sizeof(ObjectRecord) == 72);
static_assert(offsetof(ObjectRecord, source) == 12 && offsetof(ObjectRecord, descriptors) == 32);
static_assert(offsetof(ObjectRecord, currentRow) == 36 && offsetof(ObjectRecord, destinationBytesPerRow) == 52);
static_assert(offsetof(ObjectRecord, x) == 56 && offsetof(ObjectRecord, firstBit) == 60);
static_assert(offsetof(ObjectRecord, paintMode) == 64 && offsetof(ObjectRecord, reserved68) == 68);

inline constexpr U32 kObjectRecordBytes = 72;
inline constexpr U32 kRunObjectRecordBytes = 68;

// Object types made on grey pages.
inline constexpr U8 kObjectGlyph = 0x00;
inline constexpr U8 kObjectRaster1 = 0x01;
inline constexpr U8 kObjectRaster1Pattern = 0x02;
inline constexpr U8 kObjectRect = 0x05;
inline constexpr U8 kObjectRectPattern = 0x06;
inline constexpr U8 kObjectGlyphPattern = 0x09;
inline constexpr U8 kObjectRaster8 = 0x10;
inline constexpr U8 kObjectRuns = 0x22;
inline constexpr U8 kObjectRunsPattern = 0x23;
inline constexpr U8 kObjectTypeColour = 0x80;
inline constexpr U8 kObjectTypeDescriptors = 0x40;
inline constexpr U8 kObjectTypeOneBand = 0x20;

// ObjectTag: the kind of object that last drew a pixel (the low byte of an aK16 pixel).
inline constexpr U8 kTagGlyph = 0xF7;      // glyphs of fewer than 80 rows
inline constexpr U8 kTagTallGlyph = 0xFD;  // glyphs of 80 rows or more
inline constexpr U8 kTagFill = 0xFB;       // rectangles, area fills, HP-GL/2 runs
inline constexpr U8 kTagRaster = 0xFE;     // raster images
inline constexpr U8 kTagNone = 0xFF;       // untouched
inline constexpr U32 kTallGlyphRows = 80;

// Paint modes of 1-bit sources.
inline constexpr U8 kPaintZeros = 0;
inline constexpr U8 kPaintOnes = 1;
inline constexpr U8 kPaintBoth = 2;

// The grey of a record's solid colour word (its byte 1).
inline U8 ObjectSolidGrey(const ObjectRecord& r) { return U8(r.solid >> 8); }
// The colour word of a solid grey g: g in bytes 1, 2 and 3.
inline U32 ObjectSolidWord(U8 grey) { return U32(grey) * 0x01010100u; }

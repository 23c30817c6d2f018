#pragma once
// Layout of the font ROM file ("-font"): the block chain and the fixed offsets the interpreter
// reads, and the face bundle inside the scalable block. Shared by the ROM builder, romdump and
// the chart tool; docs/fontrom.md describes the same layout for the interpreter's readers.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fontrom {

// Block chain: {u32 tag, u32 length (whole block)} + data; next block at the 4-aligned end.
inline constexpr uint32_t kTagBitmapFont = 0xFF000001;
inline constexpr uint32_t kTagEnd = 0xFF000004;
inline constexpr uint32_t kTagDirectory = 0xFF000005;
inline constexpr uint32_t kTagScalable = 0xFF000009;
// Our own tags: passed over by the interpreter's scan.
inline constexpr uint32_t kTagFiller = 0xFF00000F;
inline constexpr uint32_t kTagFontVersion = 0xFF000010;
inline constexpr uint32_t kTagHpglFonts = 0xFF000012;
inline constexpr uint32_t kTagBitmapTail = 0xFF000014;
inline constexpr uint32_t kBlockHeader = 8;

// Resident bitmap area: the interpreter copies ROM[0, 30932) and ROM[0x28FF00, +52) into one
// 30984-byte block; every resident bitmap glyph offset points into that copy.
inline constexpr uint32_t kBitmapAreaHead = 30932;
inline constexpr uint32_t kBitmapAreaTailRom = 0x28FF00;
inline constexpr uint32_t kBitmapAreaTail = 52;
inline constexpr uint32_t kBitmapArea = kBitmapAreaHead + kBitmapAreaTail;
inline constexpr uint32_t kBitmapDescriptor = 8;   // PCL bitmap header, little-endian
inline constexpr uint32_t kBitmapGlyphTable = 76;  // u32 offsets, one per code from first
inline constexpr uint32_t kBitmapGlyphHeader = 8;  // i16 left, i16 top, u16 w, u16 h

// Fixed offsets from the ROM's first byte.
inline constexpr uint32_t kFontVersionOffset = 0xEC500;
inline constexpr uint32_t kArcFontOffset = 0x252544;  // 32-bit word 760 marks the arc font
inline constexpr uint32_t kStickFontOffset = kArcFontOffset + 0x6000;
inline constexpr uint32_t kDiscOffset = kArcFontOffset + 0x8000;
inline constexpr uint32_t kArcMarker = 760;  // 190 u32 offsets
inline constexpr uint32_t kStrokeGlyphCount = 190;
inline constexpr uint32_t kDiscDataSize = 12962;  // diameters 0 to 64
inline constexpr uint32_t kDiscBlockSize = 4 + kDiscDataSize;
inline constexpr uint32_t kMaxDisc = 64;
// Places probed for optional script and Euro fonts. Our ROM holds the Arabic block (tag, length,
// 16 FIT records, then its face bundle ending with the block, its 24-bit length 8 bytes before
// the end) and none of the other tags.
inline constexpr uint32_t kEuroProbe1 = 0xF2E00, kEuroProbe2 = 0xC75200, kEuroTag = 0xFF000009;
inline constexpr uint32_t kHebrewProbe = 0x25E544, kHebrewTag = 0x090000FF;
inline constexpr uint32_t kArabicProbe = 0x26B298, kArabicTag = 0xFF000011;
// The main FIT's faces: the script blocks' faces are numbered from here on.
inline constexpr uint32_t kMainFaces = 98;
inline constexpr uint32_t kArabicFaces = 16;
// The complement of the Arabic faces: they serve the Arabic symbol sets alone.
inline constexpr uint32_t kArabicComplement[2] = {0xFFFFFFFF, 0x86FFBFFE};

// FIT record: one per logical scalable face, from byte 8 of the scalable block.
inline constexpr uint32_t kFitSize = 152;
namespace fit {
inline constexpr uint32_t kName = 0, kNameSize = 40;
inline constexpr uint32_t kDescriptor = 40;  // the font table entry's descriptor
inline constexpr uint32_t kFaceIndex = 40;   // u16 our logical face index
inline constexpr uint32_t kHeader = 48;      // scalable header image, 104 bytes
inline constexpr uint32_t kStyleHigh = 52, kOrientation = 60, kSpacing = 61, kSymbolSet = 62;
inline constexpr uint32_t kPitch = 64, kStyleLow = 71, kStrokeWeight = 72, kTypefaceLow = 73;
inline constexpr uint32_t kTypefaceHigh = 74, kHeight = 90, kPluginId = 92;
inline constexpr uint32_t kUnitsPerEm = 112, kUnderline = 114, kUnderlineThickness = 116;
inline constexpr uint32_t kUnderlineRead = 118;
inline constexpr uint32_t kComplement = 128, kLinkWord = 148;
}  // namespace fit
inline constexpr uint32_t kLinkEnd = 0x100, kLinkAbsolute = 0x200, kLinkRelative = 0x400;

// Face bundle (the player's data): directory, the font files whole, an 8-byte trailer whose
// first three bytes give the bundle's length big-endian. The scalable block ends with 8 more
// bytes: u32 FIT count, u32 CRC-32 of the bundle. So with E the block's end the bundle starts
// at E - 8 - L, L being the 24-bit value at E - 16.
inline constexpr char kBundleMagic[4] = {'P', '5', 'F', 'B'};
inline constexpr uint32_t kBundleHeader = 32;
inline constexpr uint32_t kBundleFace = 48;
inline constexpr uint32_t kBundleFile = 16;
inline constexpr uint32_t kBundleTrailer = 8;
inline constexpr uint32_t kScalableTail = 8;
// Face extensions (bundle header byte 20: u32 offset of the table, 0 none): one 16-byte record
// per face, in face order: u32 offset and u16 count of the face's glyph metrics, u16 count of
// supplement files, u16 file index x 4 (searched in order for characters the face's own file
// lacks). Glyph metrics: 8 bytes {u16 character ID, u16 advance (metrics units, before the face
// matrix), i16 x offset (outline units), u16 x scale (1/4096)} by ascending ID; the outline is
// drawn with x' = x * scale + offset before the face matrix.
inline constexpr uint32_t kBundleExtensionTable = 20;
inline constexpr uint32_t kBundleExtension = 16;
inline constexpr uint32_t kMaxSupplements = 4;
inline constexpr uint32_t kGlyphMetric = 8;
inline constexpr uint32_t kScaleOne = 4096;
enum BundleFileFormat : uint8_t { kFileTrueType = 1, kFileOpenTypeCff = 2 };
enum StyleMode : uint8_t { kStylePlain = 0, kStyleStroked = 1, kStyleEmboldened = 2 };

inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24;
}
inline void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
    PutLe16(p, v);
    PutLe16(p + 2, v >> 16);
}
inline uint32_t Be24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }

inline uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// Bundle records, decoded.
struct BundleFace {
    uint16_t file, flags, outlineResolution, metricsResolution;
    int32_t matrix[4];  // xx, yx, xy, yy in 16.16
    uint8_t styleMode;
    uint16_t thickness;     // outline units
    int16_t bbox[4];        // xmin, ymin, xmax, ymax in outline units
    uint16_t fixedAdvance;  // outline units, 0 proportional
    uint16_t fitIndex;
    uint32_t remapOffset;  // symbol-encoded faces: {u16 character ID, u16 font code} pairs
    uint16_t remapCount;   // by ascending character ID; 0: look up by Unicode
};
inline constexpr uint16_t kFaceFixedPitch = 1, kFaceSymbolEncoded = 2;
struct BundleFile {
    uint32_t offset, length;
    uint8_t format;
    uint32_t crc;
};

inline BundleFace DecodeBundleFace(const uint8_t* p) {
    BundleFace f{};
    f.file = Le16(p);
    f.flags = Le16(p + 2);
    f.outlineResolution = Le16(p + 4);
    f.metricsResolution = Le16(p + 6);
    for (int i = 0; i < 4; ++i) f.matrix[i] = int32_t(Le32(p + 8 + 4 * i));
    f.styleMode = p[24];
    f.thickness = Le16(p + 26);
    for (int i = 0; i < 4; ++i) f.bbox[i] = int16_t(Le16(p + 28 + 2 * i));
    f.fixedAdvance = Le16(p + 36);
    f.fitIndex = Le16(p + 38);
    f.remapOffset = Le32(p + 40);
    f.remapCount = Le16(p + 44);
    return f;
}
inline BundleFile DecodeBundleFile(const uint8_t* p) {
    return BundleFile{Le32(p), Le32(p + 4), p[8], Le32(p + 12)};
}

}  // namespace fontrom

// The formats of soft-font downloads, apart from reading the job: byte order of font headers
// and global Intellifont data, the entry values a bitmap header gives, the segment walks of
// TrueType and universal headers, the class-2 (compressed) bitmap decoder with its continuation
// state, the code lists of unbound and TrueType fonts, and the dummy symbol set of a font whose
// symbol set is unknown. Every walk stays inside the bytes it is given.
#pragma once
#include "base/types.hpp"
#include "base/font_selection.hpp"

inline constexpr U16 kFailNone = 0xFFFF, kFailHeaderStart = 0xFFFD, kFailCharStart = 0xFFFE;

// Big-endian 16-bit words as received.
inline U16 flBe16(const U8* p) { return U16(p[0] << 8 | p[1]); }
inline U32 flBe32(const U8* p) { return U32(p[0]) << 24 | U32(p[1]) << 16 | U32(p[2]) << 8 | p[3]; }

// Exchanges the two bytes of every 16-bit word over n bytes; of one word.
void swabxx(U8* p, U32 n);
void swapx(U8* p);
// The header fields that are 16-bit words, brought to host order: bytes 0 to 67 (bitmap), the
// format 10 header (80 bytes), the format 11 header (88 bytes), formats 15 and 16 (72 bytes).
void swapBitmapFontHead(U8* header);
void swapScalableFontHead(U8* header);
void swapUBScalableFontHead(U8* header);
void swapTrueTypeFontHead(U8* header);
// The global Intellifont data of `size` bytes (nothing when size is 2 or less).
void swapGlobalIntellifontData(U8* data, U32 size);

// Header byte offsets (host order once converted).
namespace fh {
inline constexpr U32 kDescSize = 0, kFormat = 2, kFontType = 3, kStyleHigh = 4, kBaseline = 6;
inline constexpr U32 kOrientation = 12, kSpacing = 13, kSymbolSet = 14, kPitch = 16, kHeight = 18;
inline constexpr U32 kStyleLow = 23, kStrokeWeight = 24, kTypefaceLow = 25, kTypefaceHigh = 26;
inline constexpr U32 kUnderline = 30, kFirstCode = 36, kLastCode = 38, kPitchExtended = 40;
inline constexpr U32 kHeightExtended = 41, kCapHeight = 42, kXResolution = 64, kYResolution = 66;
inline constexpr U32 kBitmapHeader = 68;
// Scalable FontDescs: the header of formats 10 (its padded global data size at 78), 11 (at 86,
// its character complement at 78)
// and 15/16 (character complement at 72, segment data length at 80, the data from 84).
inline constexpr U32 kIfHeader = 80, kUbHeader = 88, kIfGlobalSize = 78, kUbGlobalSize = 86, kUbComplement = 78;
inline constexpr U32 kTtHeader = 72, kTtComplement = 72, kTtLength = 80, kTtData = 84;
}  // namespace fh

// The selection values of a bitmap font from its converted header: k = 2 for 300-dpi headers
// of formats 0 and 20 (their quarter dots are 300-dpi dots), 1 otherwise. Flags, font ID,
// descriptor and unique id are the caller's.
void flBitmapSelection(FontSelection* sel, const U8* header, U8 k);

// Segment walks over the segment data of a TrueType (4-byte segment headers: 2-byte id, 16-bit
// length) or universal font (6-byte headers, 32-bit length). The complement walks copy the first
// 8 data bytes of "CC" (all zero without one); tt_getcomplement fails (0) when a segment runs
// past the data.
U8 tt_getcomplement(const U8* data, U32 length, U8 complement[8]);
void universal_getcomplement(const U8* data, U32 length, U8 complement[8]);
// The "GT" data and its length, or nullptr.
const U8* tt_getGTptr(const U8* data, U32 length, U32* gtLength);
const U8* universal_getGTptr(const U8* data, U32 length, U32* gtLength);
// The place 8 bytes after the first "OS/2" anywhere in the data (4 bytes must follow), or nullptr.
const U8* universal_getOSptr(const U8* data, U32 length);
// The data of the first "BR" (its X and Y resolution, 4 bytes), or nullptr.
const U8* universal_getBRptr(const U8* data, U32 length);

// A bitmap character waiting for continuation blocks.
struct FlConB {
    U8* glyph;      // the character record (CharDesc), nullptr when none is pending
    U16 code;
    U8 cls;         // 1 or 2
    U16 width;      // pixels
    U32 raster;     // R: raster bytes, height x (width + 7) / 8
    U32 done;       // raster bytes complete
    U32 received;   // compressed bytes received (class 2)
    U16 repeat;     // class 2: repeat count of the current row, kRowStart before its repeat byte
    U16 bit;        // class 2: pixel position in the current row
    U8 black;       // class 2: colour of the next run
    U32 slot;       // arena address of the font's slot holding the record
    U8 turn;        // quarter turns to the font's orientation once complete (0 none)
};
inline constexpr U16 kRowStart = 0xFFFF;
inline constexpr U32 kCharHeader = 14;  // bytes of a bitmap CharDesc before its raster

// Starts the class-2 decoder on the pending character's raster.
void flClass2Start();
// Decodes n compressed bytes into the pending raster from where the last block stopped; true
// once the raster is full (later bytes are ignored).
bool flClass2Decode(const U8* data, U32 n);

// Code lists of unbound Intellifont (MSL2Index) and TrueType (UNI2Index) fonts: u16 codes, 0 a
// free slot. The slot of the code; else the first free slot with the new-slot mark; else none.
inline constexpr U32 kMslNewSlot = 0x8000, kMslNone = 0xFFFF;
inline constexpr U32 kUniNewSlot = 0x80000, kUniNone = 0xFFFFF;
U32 MSL2Index(U16 code, const U8* list, U32 count);
U32 UNI2Index(U16 code, const U8* list, U32 count);
// The code text looks a TrueType font's code list up by, for a character code: under a downloaded
// symbol set (not a dummy) the code the set maps it to; for an unbound font (whose list holds
// Unicode values) the Unicode value of the character the current symbol set gives it. 0xFFFF,
// which no slot holds, when the set maps nothing there.
U16 UNI2TextCode(U16 code, bool unbound);
// Whether a scalable soft font (or a copy of one) is unbound: its header names symbol set 56.
bool flUnbound(const U8* header);

struct FlFormatsState {
    // The download error register: the number of the last failed check; 65535 after power-up,
    // 65533 at the start of a font header, 65534 at the start of a character or symbol set.
    U16 flFailId = 0xFFFF;
    FlConB fl_ConB{};

    // The dummy symbol set request: type, symbol set and code range of a new font.
    U8 defType = 0;
    U16 defSymbolSet = 0, defFirst = 0, defLast = 0;
};
inline constinit FlFormatsState FlFormats;

inline void flFail(U16 number) { FlFormats.flFailId = number; }

// Appends a soft symbol set of defSymbolSet that maps defFirst .. defLast one to one (type 0 and
// 1 fonts from 32 to at most 255); no memory: error 6 and no set.
void fl_MakeDummySymbolSet();

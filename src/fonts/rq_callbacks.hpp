// The rasteriser callbacks: the output modules deliver a rendered glyph here, as runs of a
// bitmap or as contours, and the callbacks build the `CachedChar` record of the glyph request
// layer in `rq_Buf`. Also the engines' error report and typeface selection.
#pragma once
#include "base/types.hpp"

// A rendered glyph (one rq_MAlloc allocation, also the glyph-cache entry): this 28-byte header,
// then the body. Bitmap body: `height` rows of ((width + 15) >> 4) x 2 bytes, most significant
// bit first, top row first, and one spare zero byte. Outline body: see the outline callbacks.
struct CachedChar {
    U32 next;          // next entry of the same cache list (arena address), 0 at the end
    U32 key;           // cache key
    U16 stamp;         // page-use stamp
    U16 reserved0;
    S16 left;          // x of the left column from the reference point, 600-dpi pixels
    S16 top;           // y of the top row from the baseline, pixels, positive upwards
    U16 width;         // bitmap width in pixels; outline record: its byte length less 32
    U16 height;        // bitmap rows
    U16 escapement;    // quarter pixels (bitmaps)
    U16 reserved1;
    U32 escapement16;  // sixteenths of a pixel
};
static_assert(sizeof(CachedChar) == 28);
inline constexpr U32 kCachedCharHeader = 28;
inline constexpr U32 kBitmapSlack = 33;  // header and spare bytes allocated beyond the rows
// The largest glyph bitmap, rows only: 64 MB, about 23,000 pixels square, nearly three ems of the
// largest type at 600 dpi. A font whose points lie far outside its em could otherwise ask for
// bitmaps of up to 65535 pixels square, whose scan conversion takes many seconds.
inline constexpr U32 kMaxBitmapBytes = 64u << 20;

inline constexpr S16 kRqNoBitmapMemory = -16, kRqNoOutlineMemory = -17;

// Outline collection limits and state.
inline constexpr U32 kOutlinePoints = 5000, kOutlineSegments = 5000, kOutlineContours = 100;
inline constexpr U32 kContourRecord = 14;
inline constexpr U32 kOutlineMetricWords = 13;

// Bitmap callbacks: origins in 16.16 pixels, sizes in pixels; rows counted from the top, pixels
// x1 .. x2 - 1 from the left column.
void sp_open_bitmap(S32 xSetWidth, S32 ySetWidth, S32 xOrigin, S32 yOrigin, S32 xSize, S32 ySize);
void sp_set_bitmap_bits(S32 y, S32 x1, S32 x2);
void sp_close_bitmap();

// Outline callbacks: 16.16 pixel coordinates.
void sp_open_outline(S32 xEscapement, S32 yEscapement, S32 xMin, S32 xMax, S32 yMin, S32 yMax);
void sp_start_new_char();
void sp_start_contour(S32 x, S32 y, U8 outside);
void sp_line_to(S32 x, S32 y);
void sp_curve_to(S32 x1, S32 y1, S32 x2, S32 y2, S32 x3, S32 y3);
void sp_close_contour();
void sp_close_outline();

// An engine's failure: rqError = -10000 - code.
void sp_report_error(S16 code);
// Installs the callbacks of this header (and the symbol sets' code map and translation) as the
// scalable-font engines' operations (ScalableFrontend.sp_callbacks).
void rq_InstallEngineCallbacks();
// Selects a logical resident face in the player: rq_Font_Index = index; returns 1.
U8 rf_select_typeface(U16 index);

// The label metrics of the current font, sixteenths of a pixel.
struct LabelFontInfo {
    S32 width, height, capHeight, spaceWidth, lineSpacing;
};
// The glyph of a label code: mode 2 a bitmap (into `ptx_Ch` for scalable fonts), 3 an outline.
// 1, or a negative code.
S16 rq_HPGLGetChar(U16 mode, U16 code);
void transformCharDesc(S32 left, S32 top, S32 width, S32 height, S32 escapement, U16 orientation);
// 1 with `info` filled, or -8 for a font it cannot measure (`info` unchanged).
S16 rq_GetFontInfo(LabelFontInfo* info);
// Size the active label font: by height in points, or (fixed pitch) by pitch in characters per inch.
S32 rq_SetHeight(float points);
void rq_SetWidth(float pitch);
void rq_OpenOutline();
void rq_CloseOutline();
// ---- Character data of downloaded scalable fonts ----

struct RqCallbacksState {
    // The record being built (nullptr when none was made) and the last error of the callbacks and
    // requests. Errors that an engine reports arrive as -10000 - code.
    CachedChar* rq_Buf = nullptr;
    S16 rqError = 0;
    // Set when a record could not be allocated: the request layer may eject the page, now that no
    // rasteriser is running, and render the character once more.
    U8 rq_EjectWanted = 0;

    // Bitmap build state.
    U16 scanWidth = 0;        // bytes per row of the record being built
    U16 rq_Font_Index = 0;

    // HP-GL/2 label glyphs. A label request takes the label's orientation and sizes (quarter turns,
    // quarter points) instead of the PCL cursor's; its glyph box comes back in sixteenths of a
    // 600-dpi pixel, unturned to the label's frame.
    S16 cpf_orient = 0;
    S32 cpf_pointsize = 0, cpf_setsize = 0;
    S32 cpf_charWidth = 0, cpf_charHeight = 0, cpf_leftOffset = 0, cpf_topOffset = 0, cpf_deltaX = 0;
    U32 lb_outline = 0;  // outline glyph: arena address of its 13 metric words

    // Set by the request layer before it renders a downloaded character: the next character-data
    // callback answers with the record the glyph cache found (`cache_HqData`) and clears the flag.
    U8 eoHqDataFlag = 0;
    // The character slots of the selected TrueType or Intellifont font (set when it is selected).
    U32 curcodeMap = 0;     // the slot table (arena address), 0 none
    U32 curcodeSlots = 0;   // its slots
    U32 curcodeList = 0;    // the code list after the slots (arena address), 0 none
    U16 curUNInum = 0;      // code-list entries a TrueType lookup searches
    U16 curMSLnum = 0;      // the last code of an Intellifont font
    U8 curcodeUnbound = 0;  // the font is unbound (symbol set 56): text codes go through the set

    // Module-private
    U8* fillBuf = nullptr;  // the first row of the bitmap record being built
    S16 outlineMetr[kOutlineMetricWords] = {};
    U16 totalPoints = 0, totalSegments = 0, numContrs = 0, numPoints = 0, numSegments = 0;
    U16 shiftCount = 12;
    S32 roundOffset = 2048;
    U8 outlineOverflow = 0;  // the glyph passed a collection limit: no record is made

    // Outline collection buffers.
    S16 pointBuf[kOutlinePoints * 2] = {};
    U8 segmentBuf[kOutlineSegments] = {};
    U8 contrBuf[kOutlineContours * kContourRecord] = {};
    U32 pointList = 0, segmentList = 0, contrList = 0;  // write positions (points, codes, records)
};
inline constinit RqCallbacksState RqCallbacks;

// The TrueType scaler's callbacks. The fragment: `length` bytes from `offset` of the sfnt data
// ("GT" segment) of the font whose entry is client[0], or nullptr when the segment does not hold
// them. The glyph index of a character code, or -1. The glyph program of a glyph index: its
// bytes and their true length; records still being received or refused are passed over.
const U8* tt_get_font_fragment(const U32* client, U32 offset, U32 length);
void tt_release_font_fragment(const U32* client, const U8* fragment);
S32 tt_UnicodeToIndex(U16 unicode);
const U8* tt_get_char_addr(U16 glyph, U32* length);
// The Intellifont processor's callback: the character record of a code (bit 15: a glyph
// index, for the components of compound characters) and the bytes the record holds; nullptr
// when the font has no such character.
const U8* eo_get_char_addr(U32 font, U16 code, U32* length);

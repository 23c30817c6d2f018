/*
 * Turns what the font engines render into CachedChar records and hands them the character data of
 * downloaded fonts. A bitmap gets its record when it is opened, and runs are ORed straight into
 * it; an outline is first gathered in the fixed buffers of RqCallbacks, and its record is sized
 * and filled at the close. Failures travel through rqError and a null rq_Buf, since the drawing
 * callbacks return nothing. The label functions measure glyphs and fonts in sixteenths of a pixel
 * and set the size of the active label font. For downloaded characters, eoHqDataFlag makes one
 * lookup answer from the record the cache already found.
 */
#include "fonts/rq_callbacks.hpp"

#include <algorithm>
#include <cstring>

#include "base/arena.hpp"
#include "base/font_selection.hpp"
#include "base/fontrom_layout.hpp"
#include "base/hooks.hpp"
#include "base/job_control.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "base/rq_alloc.hpp"
#include "fonts/cache_glyphs.hpp"
#include "fonts/engine/scalable_frontend.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fl_formats.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/fm_select.hpp"
#include "fonts/ptx_text.hpp"
#include "fonts/rq_request.hpp"
#include "fonts/ss_mapping.hpp"
#include "pcl/hc_input.hpp"
#include "platform/csp_player.hpp"

namespace {

// A pixel taken to the nearest whole pixel, halves away from zero (16.16 in).
S32 RoundPixel(S32 v) {
    // The 64-bit copy keeps the added half and the negation from overflowing. Negative values are
    // rounded by magnitude: 1.5 gives 2 and -1.5 gives -2, where a plain shift would give -1.
    const S64 w = v;
    return S32(w >= 0 ? (w + 0x8000) >> 16 : -((-w + 0x8000) >> 16));
}

// Starting values for the running least and greatest x, so that the first point replaces both.
constexpr S16 kNoLeast = 32000, kNoGreatest = -32000;
// Word 7 holds the running least x while points arrive; sp_close_outline copies it to word 2.
constexpr U32 kMetricLeastX = 2, kMetricLeastXSeen = 7, kMetricGreatestX = 9;  // word indexes
constexpr U8 kSegStart = 0, kSegLine = 1, kSegCurve = 3;
constexpr U16 kOutsideMark = 3;

// The record's memory. It never ejects the page: a rasteriser is running (an eject plays the
// overlay, which may print text through the front end); the request layer ejects afterwards.
CachedChar* AllocRecord(U32 bytes) {
    auto* record = static_cast<CachedChar*>(rq_TryMAlloc(S32(bytes)));
    if (record == nullptr) RqCallbacks.rq_EjectWanted = 1;
    return record;
}

// Takes 16.16 pixels to the outline's units, sixteenths (shift 12) or quarters (shift 14) of a
// pixel, halves upwards. With shift 12, 1.5 pixels is (98304 + 2048) >> 12 = 24.
S16 Convert(S32 v) { return S16((S64(v) + RqCallbacks.roundOffset) >> RqCallbacks.shiftCount); }

// Room for `points` more points and `segments` more codes in the open contour.
bool Room(U32 points, U32 segments) {
    // An overflow sticks until sp_open_outline clears it, so a glyph that lost one piece cannot go
    // on collecting and end up as a damaged record.
    if (RqCallbacks.outlineOverflow) return false;
    if (RqCallbacks.pointList + points > kOutlinePoints ||
        RqCallbacks.segmentList + segments > kOutlineSegments) {
        RqCallbacks.outlineOverflow = 1;
        return false;
    }
    return true;
}

// The caller must have passed Room first; nothing is checked here. Only x is tracked, because the
// y limits come ready-made from sp_open_outline. Control points of curves count towards the x
// limits too.
void AddPoint(S32 x, S32 y) {
    const S16 cx = Convert(x), cy = Convert(y);
    RqCallbacks.pointBuf[2 * RqCallbacks.pointList] = cx;
    RqCallbacks.pointBuf[2 * RqCallbacks.pointList + 1] = cy;
    ++RqCallbacks.pointList;
    ++RqCallbacks.numPoints;
    RqCallbacks.outlineMetr[kMetricLeastXSeen] =
        std::min(RqCallbacks.outlineMetr[kMetricLeastXSeen], cx);  // CheckPointX
    RqCallbacks.outlineMetr[kMetricGreatestX] = std::max(RqCallbacks.outlineMetr[kMetricGreatestX], cx);
}

// segmentList runs on over the whole outline, while numSegments starts again with each contour.
void AddSegment(U8 code) {
    RqCallbacks.segmentBuf[RqCallbacks.segmentList++] = code;
    ++RqCallbacks.numSegments;
}

}  // namespace

// ---- Bitmaps ----

void sp_open_bitmap(S32, S32, S32 xOrigin, S32 yOrigin, S32 xSize, S32 ySize) {
    ScalableFrontend.spOpenBitmapFail = 0;
    // The record keeps both sizes in 16 bits. The clamp also keeps the byte count below within 32
    // bits: at most 65535 rows of 8192 bytes.
    xSize = std::clamp<S32>(xSize, 0, 0xFFFF);
    ySize = std::clamp<S32>(ySize, 0, 0xFFFF);
    // Rows are padded to 16 bits: 17 pixels take ((17 + 15) >> 4) * 2 = 4 bytes.
    RqCallbacks.scanWidth = U16(((xSize + 15) >> 4) * 2);
    const U32 rowsBytes = U32(ySize) * RqCallbacks.scanWidth;
    // A bitmap over the largest fails as one without memory does, without asking for an eject
    // that could not help.
    RqCallbacks.rq_Buf = rowsBytes <= kMaxBitmapBytes ? AllocRecord(rowsBytes + kBitmapSlack) : nullptr;
    // The fail flag makes sp_set_bitmap_bits ignore the runs that still arrive for this glyph.
    if (RqCallbacks.rq_Buf == nullptr) {
        ScalableFrontend.spOpenBitmapFail = 1;
        RqCallbacks.rqError = kRqNoBitmapMemory;
        return;
    }
    RqCallbacks.rq_Buf->left = S16(RoundPixel(xOrigin));
    // yOrigin is the bottom row, while the record wants the top one: 10 rows from -2 upwards give
    // 10 - 1 - 2 = 7.
    RqCallbacks.rq_Buf->top = S16(ySize - 1 + RoundPixel(yOrigin));
    RqCallbacks.rq_Buf->width = U16(xSize);
    RqCallbacks.rq_Buf->height = U16(ySize);
    RqCallbacks.fillBuf = reinterpret_cast<U8*>(RqCallbacks.rq_Buf) + kCachedCharHeader;
    // Runs are only ever ORed in, so the rows must start at zero. The extra byte is the spare one
    // behind the last row.
    std::memset(RqCallbacks.fillBuf, 0, rowsBytes + 1);
}

void sp_set_bitmap_bits(S32 y, S32 x1, S32 x2) {
    if (ScalableFrontend.spOpenBitmapFail || RqCallbacks.rq_Buf == nullptr || y < 0 ||
        y >= RqCallbacks.rq_Buf->height)
        return;
    // Runs are clipped to the record's width, and one that is empty after clipping is dropped;
    // this keeps the writes below inside the row.
    x1 = std::max<S32>(x1, 0);
    x2 = std::min<S32>(x2, RqCallbacks.rq_Buf->width);
    if (x1 >= x2) return;
    U8* row = RqCallbacks.fillBuf + U32(y) * RqCallbacks.scanWidth;
    const S32 first = x1 >> 3, last = (x2 - 1) >> 3;
    // Masks for the partly covered end bytes. For pixels 3 to 12 (x1 = 3, x2 = 13), head is 0x1F
    // in byte 0 and tail is 0xF8 in byte 1.
    const U8 head = U8(0xFF >> (x1 & 7)), tail = U8(0xFF << (7 - ((x2 - 1) & 7)));
    // Within a single byte both masks apply at once: x1 = 2, x2 = 5 gives 0x3F & 0xF8 = 0x38.
    if (first == last) {
        row[first] |= head & tail;
        return;
    }
    row[first] |= head;
    // The length is zero when the end bytes are neighbours.
    std::memset(row + first + 1, 0xFF, size_t(last - first - 1));
    row[last] |= tail;
}

void sp_close_bitmap() {}

// ---- Outlines ----

void sp_open_outline(S32 xEscapement, S32 yEscapement, S32, S32, S32 yMin, S32 yMax) {
    // Escapements below 1024 pixels (2^26 in 16.16) are kept in sixteenths, at most 16384, which
    // fits a signed 16-bit word. Larger ones use quarters, which leave four times the range.
    constexpr S32 kFine = (1 << 26) - 1;
    const bool fine = xEscapement >= -kFine && xEscapement <= kFine && yEscapement >= -kFine && yEscapement <= kFine;
    // Convert reads the shift and the rounding offset, so both must be set before the metric words
    // are built.
    RqCallbacks.shiftCount = fine ? 12 : 14;
    RqCallbacks.roundOffset = fine ? 2048 : 8192;
    const S16 unitsPerPixel = fine ? 16 : 4;
    // The least and greatest x start at their sentinels and are filled in by AddPoint. Words 10
    // and 11 tell the reader of the record which unit was chosen.
    const S16 words[kOutlineMetricWords] = {0,          0,          kNoLeast,     0,           Convert(xEscapement),
                                            Convert(yEscapement), Convert(yMax), kNoLeast, Convert(yMin), kNoGreatest,
                                            unitsPerPixel, unitsPerPixel, 3};
    std::copy(words, words + kOutlineMetricWords, RqCallbacks.outlineMetr);
    RqCallbacks.pointList = RqCallbacks.segmentList = RqCallbacks.contrList = 0;
    RqCallbacks.totalPoints = RqCallbacks.totalSegments = RqCallbacks.numContrs = RqCallbacks.numPoints =
        RqCallbacks.numSegments = 0;
    RqCallbacks.outlineOverflow = 0;
}

void sp_start_new_char() {}

void sp_start_contour(S32 x, S32 y, U8 outside) {
    RqCallbacks.numPoints = RqCallbacks.numSegments = 0;
    if (RqCallbacks.outlineOverflow) return;
    // Room marks its own overflow; the assignment below is needed for the contour limit. The limit
    // is tested before the record is addressed, so contrBuf is never overrun.
    if (RqCallbacks.numContrs >= kOutlineContours || !Room(1, 1)) {
        RqCallbacks.outlineOverflow = 1;
        return;
    }
    // The record is written at contrList, which moves on only in sp_close_contour. Bytes 0 and 2
    // get the counts there, and bytes 8 and 10 get offsets once the final layout is known.
    U8* record = RqCallbacks.contrBuf + RqCallbacks.contrList * kContourRecord;
    std::memset(record, 0, kContourRecord);
    Put_U16(record + 6, outside ? kOutsideMark : 0);
    AddSegment(kSegStart);
    AddPoint(x, y);
}

void sp_line_to(S32 x, S32 y) {
    if (!Room(1, 1)) return;
    AddSegment(kSegLine);
    AddPoint(x, y);
}

void sp_curve_to(S32 x1, S32 y1, S32 x2, S32 y2, S32 x3, S32 y3) {
    // A curve is one code with three points, and room is asked for all of it at once, so it is
    // never stored in part.
    if (!Room(3, 1)) return;
    AddSegment(kSegCurve);
    AddPoint(x1, y1);
    AddPoint(x2, y2);
    AddPoint(x3, y3);
}

void sp_close_contour() {
    if (RqCallbacks.outlineOverflow) return;
    U8* record = RqCallbacks.contrBuf + RqCallbacks.contrList * kContourRecord;
    Put_U16(record, RqCallbacks.numSegments);
    Put_U16(record + 2, RqCallbacks.numPoints);
    // An odd count is rounded up, 5 codes counting as 6, to match the zero byte that
    // sp_close_outline writes after them.
    RqCallbacks.totalSegments =
        U16(RqCallbacks.totalSegments + RqCallbacks.numSegments + (RqCallbacks.numSegments & 1));
    RqCallbacks.totalPoints = U16(RqCallbacks.totalPoints + RqCallbacks.numPoints);
    ++RqCallbacks.contrList;
    ++RqCallbacks.numContrs;
}

void sp_close_outline() {
    RqCallbacks.rq_Buf = nullptr;
    if (RqCallbacks.outlineOverflow) {  // the glyph is larger than the collection buffers: no record
        RqCallbacks.rqError = kRqNoOutlineMemory;
        return;
    }
    RqCallbacks.outlineMetr[kMetricLeastX] = RqCallbacks.outlineMetr[kMetricLeastXSeen];
    // The fixed part is 4 * 19 - 14 = 62 bytes: the 28-byte header, 26 of metrics, 4 for the count
    // and 4 spare. One contour of 4 points and 5 codes (padded to 6) takes 62 + 14 + 16 + 6 = 98.
    const U32 size = U32(RqCallbacks.totalSegments) + 4 * (U32(RqCallbacks.totalPoints) + 19) +
                     kContourRecord * U32(RqCallbacks.numContrs) - kContourRecord;
    RqCallbacks.rq_Buf = AllocRecord(size);
    if (RqCallbacks.rq_Buf == nullptr) {
        RqCallbacks.rqError = kRqNoOutlineMemory;
        return;
    }
    U8* record = reinterpret_cast<U8*>(RqCallbacks.rq_Buf);
    std::memset(record, 0, kCachedCharHeader);
    // Less the header and the 4 spare bytes, this is the length of the body: 98 - 32 = 66 in the
    // example above.
    RqCallbacks.rq_Buf->width = U16(size - 32);
    constexpr U32 kMetrics = kCachedCharHeader, kCount = kMetrics + 2 * kOutlineMetricWords;  // 28, 54
    constexpr U32 kContours = kCount + 4;                                                     // 58
    for (U32 i = 0; i < kOutlineMetricWords; ++i)
        Put_U16(record + kMetrics + 2 * i, U16(RqCallbacks.outlineMetr[i]));
    Put_U16(record + kCount, RqCallbacks.numContrs);
    U32 at = kContours + kContourRecord * RqCallbacks.numContrs;
    U32 point = 0, segment = 0;
    for (U32 c = 0; c < RqCallbacks.numContrs; ++c) {
        U8* contour = record + kContours + kContourRecord * c;
        std::memcpy(contour, RqCallbacks.contrBuf + kContourRecord * c, kContourRecord);
        const U16 segments = Get_U16(contour), points = Get_U16(contour + 2);
        // Offsets are counted from the contour count at byte 54, not from the start of the record.
        // With one contour its points begin at byte 72, stored as 18.
        Put_U16(contour + 10, U16(at - kCount));
        for (U32 k = 0; k < points; ++k, ++point) {
            Put_U16(record + at, U16(RqCallbacks.pointBuf[2 * point]));
            Put_U16(record + at + 2, U16(RqCallbacks.pointBuf[2 * point + 1]));
            at += 4;
        }
        // The codes follow the contour's points directly: four points from byte 72 put them at 88,
        // stored as 34.
        Put_U16(contour + 8, U16(at - kCount));
        std::memcpy(record + at, RqCallbacks.segmentBuf + segment, segments);
        // The collection buffer holds the codes without padding, so its position advances by the
        // true count. Only the record's position takes the pad byte, which keeps the next
        // contour's points on an even offset.
        segment += segments;
        at += segments;
        if (segments & 1) record[at++] = 0;
    }
}

// ---- Others ----

void sp_report_error(S16 code) { RqCallbacks.rqError = S16(-10000 - code); }

U8 rf_select_typeface(U16 index) {
    RqCallbacks.rq_Font_Index = index;
    CspSetFont(index);
    return 1;
}

namespace {

bool IsBitmapLabelFont() { return (FmCurrent.fm_Type & kFontScalable) == 0; }
bool Is600DpiBitmap() { return (FmCurrent.fm_Type & kFontBitmapRes) && FmCurrent.fm_Res == 600; }
// The header of a font's descriptor: resident fonts carry theirs 8 bytes in.
const U8* HeaderOf(const FontTabEntry* font, U32 bytes) {
    if (!font || !font->descriptor) return nullptr;
    return ar_Ptr(font->descriptor + (fi_Has(font, kFontResident) ? kRomBitmapHeader : 0), bytes);
}

constexpr S16 kRqNoGlyph = -9, kRqUnmeasured = -8;
constexpr U32 kNoGlyph = 0xFFFFFFFF;

// A resident bitmap font's glyph of a code.
S16 ResidentBitmapGlyph(const FontTabEntry* font, U16 code) {
    const U8* h = HeaderOf(font, bitmap_header::kSize);
    // Signed arithmetic makes a code below the first one negative, so it is refused and does not
    // wrap to a large index.
    const S32 index = S32(code) - Get_U16(h + bitmap_header::kFirstCode);
    if (index < 0 || index > S32(Get_U16(h + bitmap_header::kLastCode)) - Get_U16(h + bitmap_header::kFirstCode))
        return kRqNoGlyph;
    const U32 at = font->descriptor + fontrom::kBitmapGlyphTable + 4 * U32(index);
    // The table entry's address is checked against the font ROM before it is read.
    if (!hc_InFontRom(at, 4)) return kRqNoGlyph;
    const U8* g = GetBitmapPointer(Get_U32(ar_Ptr(at, 4)));
    // A glyph of zero height counts as missing.
    if (!g || Get_U16(g + 6) == 0) return kRqNoGlyph;
    transformCharDesc(S16(Get_U16(g)), S16(Get_U16(g + 2)), Get_U16(g + 4), Get_U16(g + 6),
                      4 * S32(Get_U16(h + bitmap_header::kPitch)), h[bitmap_header::kOrientation]);
    return 1;
}

S16 BitmapGlyph(U16 code) {
    // A rotated font has its glyphs looked up in its parent.
    const FontTabEntry* font =
        (FmCurrent.fm_Type & kFontRotated) ? FmCurrent.fm_ParentPtr : FmCurrent.fm_Fptr;
    // The depth limit ends the walk even if copies refer to each other in a circle; the result is
    // then kRqNoFont.
    for (int depth = 0; depth < 4 && font; ++depth) {
        if (fi_Has(font, kFontResident)) return ResidentBitmapGlyph(font, code);
        if (!fi_Has(font, kFontDownOrCopy)) return kRqUnmeasured;
        const U8* h = HeaderOf(font, bitmap_header::kSize);
        const U16 first = Get_U16(h + bitmap_header::kFirstCode), last = Get_U16(h + bitmap_header::kLastCode);
        if (code < first || code > last) return kRqNoGlyph;
        // The slot table follows the header directly, one 4-byte entry for each code from the
        // first.
        const U32 slot = Get_U32(ar_Ptr(font->descriptor + bitmap_header::kSize + 4 * U32(code - first), 4));
        // The two special values differ: kNoGlyph ends the search at once, while 0 in a copied
        // font sends it on to the base font.
        if (slot == kNoGlyph) return kRqNoGlyph;
        if (slot != 0) {
            const U8* r = ar_Ptr(slot, 14);
            // With spacing 0 the font's pitch serves every character; otherwise the glyph's own
            // escapement is used. Both are quarter pixels, hence the factor 4 to reach sixteenths.
            const S32 escapement = h[bitmap_header::kSpacing] == 0 ? Get_U16(h + bitmap_header::kPitch) : Get_U16(r + 12);
            transformCharDesc(S16(Get_U16(r + 4)), S16(Get_U16(r + 6)), Get_U16(r + 8), Get_U16(r + 10), 4 * escapement,
                              h[bitmap_header::kOrientation]);
            return 1;
        }
        if (!fi_Has(font, kFontCopy)) return kRqNoGlyph;
        font = font->base ? fi_Entry(font->base) : nullptr;
    }
    return kRqNoFont;
}

}  // namespace

// Turns the glyph box by quarter turns about the reference point. The ones added and taken away
// arise because left and top name pixels, not edges. For left 2, top 9, width 5, height 10,
// orientation 1 gives width 10, height 5, left 0, top -2.
void transformCharDesc(S32 left, S32 top, S32 width, S32 height, S32 escapement, U16 orientation) {
    S32 l = left, t = top, w = width, h = height;
    switch (orientation) {
        case 1: w = height, h = width, l = top + 1 - height, t = -left; break;
        case 2: l = 1 - left - width, t = height - top - 1; break;
        case 3: w = height, h = width, l = -top, t = left - 1 + width; break;
        default: break;
    }
    // Bitmap fonts other than 600-dpi ones are doubled to reach 600-dpi pixels. The escapement
    // arrives in sixteenths already, so it takes only this factor and not the 16.
    const S32 k = IsBitmapLabelFont() && !Is600DpiBitmap() ? 2 : 1;
    RqCallbacks.cpf_charWidth = 16 * w * k;
    RqCallbacks.cpf_charHeight = 16 * h * k;
    RqCallbacks.cpf_leftOffset = 16 * l * k;
    RqCallbacks.cpf_topOffset = 16 * t * k;
    RqCallbacks.cpf_deltaX = escapement * k;
}

S16 rq_HPGLGetChar(U16 mode, U16 code) {
    if (FmCurrent.fm_Iso) {
        // ptxIsoCh takes its code from pi_Ch, so the code is stored there first; pi_Ch keeps it
        // afterwards.
        PaValue.pi_Ch = code;
        code = ptxIsoCh(FmCurrent.fm_Iso);
    }
    RqRequest.charIndex = code;
    // For a bitmap font only the glyph box is worked out; rq_GetChar is not called.
    if (IsBitmapLabelFont()) {
        if (!FmCurrent.fm_Fptr) return kRqNoFont;
        return BitmapGlyph(code);
    }
    // rqCode is an index from the font's first code. For the types tested here, a font that is not
    // resident gives that code in its own header, which then overrides the current font's value.
    U16 first = FmCurrent.fm_ChFirst;
    if (FmCurrent.fm_Fptr && (FmCurrent.fm_Type & 0x120) && !fi_Has(FmCurrent.fm_Fptr, kFontResident))
        if (const U8* h = HeaderOf(FmCurrent.fm_Fptr, bitmap_header::kSize))
            first = Get_U16(h + bitmap_header::kFirstCode);
    RqRequest.rqCode = U16(code - first);
    // Both flags are up only during rq_GetChar and must be lowered again, or later requests would
    // still be marked as coming from a label.
    RqRequest.rqEntry = RqRequest.rqCaller_GL = 1;
    const S16 r = rq_GetChar(mode);
    RqRequest.rqEntry = RqRequest.rqCaller_GL = 0;
    RqCallbacks.rqError = r;
    return r > 0 ? 1 : r;
}

S16 rq_GetFontInfo(LabelFontInfo* info) {
    if (!FmCurrent.fm_Fptr) return kRqUnmeasured;
    const bool known = fi_Has(FmCurrent.fm_Fptr, kFontResident | kFontDownOrCopy | kFontRotated);
    if (!known) return kRqUnmeasured;
    if (!IsBitmapLabelFont()) {
        const S32 hmi = McVar.hmi;
        // 4/3 of the HMI, rounded away from zero: 720 gives (5760 + 3) / 6 = 960 sixteenths, or 60
        // pixels.
        const S32 w = (8 * hmi + (hmi < 0 ? -3 : 3)) / 6;
        // fm_Height is in quarter points, and h / 288 is pixels at 600 dpi. For 12 points, h is 48
        // * 600 = 28800 and the height comes to 1600 sixteenths, or 100 pixels.
        const S32 h = S32(FmCurrent.fm_Height) * 600;
        info->width = w;
        info->height = (h + 9) * 16 / 288;
        info->capHeight = (S32(FmCurrent.fm_Height) * 4200 + 1440) / 2880 * 16;
        info->lineSpacing = (h + 120) / 240 * 16;
        info->spaceWidth = FmCurrent.fm_Spacing == 0 ? w : (h + 288) / 576 * 16;
        return 1;
    }
    const U8* hd = HeaderOf(FmCurrent.fm_Fptr, bitmap_header::kSize);
    if (!hd) return kRqUnmeasured;
    // Quarter pixels to sixteenths is a factor of 4, doubled for fonts that are not 600 dpi.
    const S32 k = Is600DpiBitmap() ? 4 : 8;
    const S32 w = k * Get_U16(hd + bitmap_header::kPitch), h = k * Get_U16(hd + bitmap_header::kHeight);
    info->width = w;
    info->height = h;
    info->capHeight = (7 * h + 80) / 160 * 16;
    info->spaceWidth = hd[bitmap_header::kSpacing] != 0 ? h / 2 : w;
    info->lineSpacing = (12 * h + 80) / 160 * 16;
    return 1;
}

S32 rq_SetHeight(float points) {
    // The comparison is false for a NaN as well, so that becomes 0 like a negative height.
    points = points >= 0.0f ? std::min(points, 999.75f) : 0.0f;
    // Rounds to quarter points: 12 gives (480 + 5) / 10 = 48.
    FmCurrent.fm_Height = U16((S32(points * 40.0f) + 5) / 10);
    const S32 h = S32(points * 100000.0f);
    // An active slot outside the table falls back to the standard HP-GL/2 slot, so the write stays
    // within fontSel.
    McVar.fontSel[McVar.activeSlot < kFontSlots ? McVar.activeSlot : U16(kSlotHpglStandard)].height100k = U32(h);
    return h;
}

void rq_SetWidth(float pitch) {
    // The upper limit keeps the pitch times 100000 below at 2,000,000,000, within a signed 32-bit
    // integer.
    pitch = pitch >= 0.0f ? std::min(pitch, 20000.0f) : 0.0f;
    float size = 0.0f;
    if (FmCurrent.fm_Fptr && !IsBitmapLabelFont() &&
        fi_Has(FmCurrent.fm_Fptr, kFontResident | kFontDownOrCopy)) {
        const U8* h = HeaderOf(FmCurrent.fm_Fptr, 68);
        const float divisor = float(Get_U16(h + 16)) * pitch;
        // A header without a pitch or an em, or a zero pitch, leaves the size as it was.
        if (!(divisor > 0.0f) || Get_U16(h + 64) == 0) return;
        // The size at which the font's own pitch gives the wanted one: an em of 1000 units, a
        // pitch of 600 and 10 characters per inch give 1000 * 72 / 6000 = 12 points.
        size = std::min(float(Get_U16(h + 64)) * 72.0f / divisor, 999.75f);
    }
    FmCurrent.fm_Height = U16((S32(size * 40.0f) + 5) / 10);
    // This one value changes the height but leaves the slot's stored pitch alone.
    if (pitch != 9.0553f) {
        const U16 slot = McVar.activeSlot < kFontSlots ? McVar.activeSlot : U16(kSlotHpglStandard);
        const U32 cpi = U32(S32(pitch * 100000.0f));
        McVar.fontSel[slot].cpi = cpi;
        // The selection's copy holds the same pitch negated, so the two must be changed together.
        FmSelect.fm_CpiM[slot] = -S32(cpi);
    }
}

void rq_OpenOutline() {}
void rq_CloseOutline() {}
// ---- Character data of downloaded scalable fonts ----

namespace {

constexpr U8 kClassContour = 3, kClassCompound = 4, kClassTrueType = 15;
constexpr U32 kSlotEmpty = 0, kSlotDeleted = 0xFFFFFFFF;
constexpr U16 kGlyphIndexGiven = 0x8000;  // a code that is a glyph index (compound components)
constexpr U32 kTtDescriptor = 84, kTtLengthWord = 80, kRecordHead = 8;

// The record the cache found for the character being rendered, or nullptr.
U8* HqRecord() {
    // cache_HqData points 2 bytes into the record. Values below 2 would wrap in the subtraction,
    // so they are refused before the address is used.
    const U32 at = CacheGlyphs.cache_HqData - 2;
    if (CacheGlyphs.cache_HqData < 2 || at == 0 || at == kSlotDeleted) return nullptr;
    return ar_Ptr(at, kRecordHead);
}

// The glyph program of a complete TrueType record (its glyph data after the 8-byte head).
const U8* TrueTypeData(const U8* record, U32* length) {
    if (record[3] != kClassTrueType) return nullptr;
    // The data is 4 bytes shorter than the stored size: 104 means 100 bytes of glyph program. A
    // size under 4 gives length 0 instead of wrapping.
    const U16 size = Get_U16(record + 4);  // glyph index and data
    *length = size >= 4 ? size - 4u : 0u;
    return record + kRecordHead;
}

U32 SlotAt(U32 i) { return Get_U32(ar_Ptr(RqCallbacks.curcodeMap + 4 * i, 4)); }

}  // namespace

const U8* tt_get_font_fragment(const U32* client, U32 offset, U32 length) {
    if (client[0] == 0) return nullptr;
    const auto* font = ar_Ptr<FontTabEntry>(client[0]);
    if (font->descriptor == 0) return nullptr;
    const U8* d = ar_Ptr(font->descriptor, kTtDescriptor);
    const U32 data = Get_U32(d + kTtLengthWord);
    const U8* segments = ar_Ptr(font->descriptor + kTtDescriptor, data);
    U32 gtLength = 0;
    // The descriptor's byte 2 decides which segment layout is searched for the GT segment.
    const U8* gt = d[2] == 16 ? universal_getGTptr(segments, data, &gtLength) : tt_getGTptr(segments, data, &gtLength);
    // Testing the offset first keeps the subtraction from wrapping, and comparing with the
    // remainder avoids an overflowing sum. With 1000 bytes, offset 900 and length 200, only 100
    // remain and the answer is nullptr.
    if (gt == nullptr || offset > gtLength || length > gtLength - offset) return nullptr;
    return gt + offset;
}

// Fragments are pointers into the font's own data, not copies, so there is nothing to free.
void tt_release_font_fragment(const U32*, const U8*) {}

S32 tt_UnicodeToIndex(U16 unicode) {
    if (RqCallbacks.curcodeList == 0 || RqCallbacks.curUNInum == 0) return -1;
    const U16 code = UNI2TextCode(unicode, RqCallbacks.curcodeUnbound && !JpcControl.ubTextParsingMethod);
    const U32 slot =
        UNI2Index(code, ar_Ptr(RqCallbacks.curcodeList, 2u * RqCallbacks.curUNInum), RqCallbacks.curUNInum);
    // A result marked as a new slot, or one beyond the table, stands for no stored character.
    if (slot & kUniNewSlot || slot >= RqCallbacks.curcodeSlots) return -1;
    const U32 record = SlotAt(slot);
    if (record == kSlotEmpty || record == kSlotDeleted) return -1;
    const U8* r = ar_Ptr(record, kRecordHead);
    return r[3] == kClassTrueType ? Get_U16(r + 6) : -1;
}

const U8* tt_get_char_addr(U16 glyph, U32* length) {
    *length = 0;
    // The flag serves one call only: the first answer is the record already found, whatever glyph
    // is asked for. Later calls, such as those for components, search the slots by glyph index.
    if (RqCallbacks.eoHqDataFlag) {
        RqCallbacks.eoHqDataFlag = 0;
        const U8* r = HqRecord();
        return r ? TrueTypeData(r, length) : nullptr;
    }
    for (U32 i = 0; RqCallbacks.curcodeMap && i < RqCallbacks.curcodeSlots; ++i) {
        const U32 record = SlotAt(i);
        // An empty slot ends the search, while a deleted one is only skipped, as characters may
        // follow it.
        if (record == kSlotEmpty) break;
        if (record == kSlotDeleted) continue;
        const U8* r = ar_Ptr(record, kRecordHead);
        if (r[3] == kClassTrueType && Get_U16(r + 6) == glyph) return TrueTypeData(r, length);
    }
    return nullptr;
}

const U8* eo_get_char_addr(U32, U16 code, U32* length) {
    *length = 0;
    const U8* r = nullptr;
    if (RqCallbacks.eoHqDataFlag) {
        RqCallbacks.eoHqDataFlag = 0;
        r = HqRecord();
    } else {
        // A component: the character being rendered keeps its record for its width.
        const U32 rendering = CacheGlyphs.cache_HqData;
        // Bit 15 is set whether or not the caller gave it, so the cache takes the code as a glyph
        // index.
        const S16 found = cache_GetPutChar(U16((code & 0x7FFF) | kGlyphIndexGiven), 0, 2);
        RqCallbacks.rqError = found;
        // The component's record must be fetched before cache_HqData is put back, because HqRecord
        // reads it from there.
        if (found >= 1) r = HqRecord();
        CacheGlyphs.cache_HqData = rendering;
    }
    if (r == nullptr) return nullptr;
    // The contour length word leaves out the 4 bytes before it: 200 means 204 bytes. A compound
    // record is its 8-byte head and 6 bytes per component, so three take 26. Any other class
    // returns its record with length 0.
    if (r[3] == kClassContour)
        *length = kRecordHead - 4 + (U32(r[4]) << 8 | r[5]);
    else if (r[3] == kClassCompound)
        *length = kRecordHead + 6u * r[6];
    return r;
}

void rq_InstallEngineCallbacks() {
    // The entries are matched by position, so their order must follow the members of sp_callbacks.
    // The code map is fetched anew at each lookup and not kept from the time of installation.
    ScalableFrontend.sp_callbacks = {
        sp_report_error,
        sp_open_bitmap,
        sp_set_bitmap_bits,
        sp_close_bitmap,
        sp_open_outline,
        sp_start_new_char,
        sp_start_contour,
        sp_line_to,
        sp_curve_to,
        sp_close_contour,
        sp_close_outline,
        eo_get_char_addr,
        tt_get_font_fragment,
        tt_release_font_fragment,
        tt_UnicodeToIndex,
        tt_get_char_addr,
        [](U16 code) { return fi_CodeMap()[code]; },
        fi_CharCodeXLate,
    };
}

// kFresh rank: the engines' state is restored (to no callbacks) before this puts them back.
const ModuleHooks kHooks("rq_callbacks", {
    FRESH_HOOK(RqCallbacks),
    HOOK(kFresh, kFreshSetUp, rq_InstallEngineCallbacks),
});

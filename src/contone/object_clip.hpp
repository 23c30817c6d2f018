// Clipping of object-list objects. An object may carry, in its clip fields (record bytes 4-11),
//  - a span form: bytes 8-11 a clip row table (per page row a u16 index of its first span and a u16
//    span count), bytes 4-7 the span list (s16 x0, s16 x1 each, sorted by x; x0 <= X < x1);
//  - a rectangle form: bytes 8-11 (xmin << 16) | ymin, bytes 4-7 (xmax << 16) | ymax;
//  - a frame form: the same two words name a hole in the outer rectangle (0, 0) to (outer width,
//    outer height), the printable page.
// The Q3V kernels use the span form whenever bytes 8-11 are set; run objects choose by their clip
// selector (record byte 65): bit 7 spans, else bit 3 frame, else rectangle.
#pragma once
#include <algorithm>

#include "base/arena.hpp"
#include "base/types.hpp"
#include "contone/object_record.hpp"

struct ClipWindow {
    enum Kind : U8 { kNone, kSpans, kRectangle, kFrame } kind = kNone;
    U32 rowTable = 0, spanList = 0;
    S32 xmin = 0, ymin = 0, xmax = 0, ymax = 0;  // the rectangle, or the frame's hole
    S32 outerWidth = 0, outerHeight = 0;
};

inline constexpr U8 kClipSelectSpans = 0x80;
inline constexpr U8 kClipSelectFrame = 0x08;

// The clip of a Q3V kernel's object: spans when a row table is given, else none.
inline ClipWindow Q3vClipOf(const ObjectRecord& o) {
    ClipWindow clip;
    if (o.clipRows == 0) return clip;
    clip.kind = ClipWindow::kSpans;
    clip.rowTable = o.clipRows;
    clip.spanList = o.clipSpans;
    return clip;
}

// The clip of a run object (or of a clipped image, by its selector): none when the clip fields and
// the selector are all 0.
inline ClipWindow SelectedClipOf(const ObjectRecord& o, U8 selector, S32 outerWidth, S32 outerHeight) {
    ClipWindow clip;
    if (o.clipRows == 0 && o.clipSpans == 0 && selector == 0) return clip;
    if (selector & kClipSelectSpans) {
        clip.kind = ClipWindow::kSpans;  // without a row table no row is visible
        clip.rowTable = o.clipRows;
        clip.spanList = o.clipSpans;
        return clip;
    }
    clip.kind = selector & kClipSelectFrame ? ClipWindow::kFrame : ClipWindow::kRectangle;
    clip.xmin = S32(o.clipRows >> 16);
    clip.ymin = S32(o.clipRows & 0xFFFF);
    clip.xmax = S32(o.clipSpans >> 16);
    clip.ymax = S32(o.clipSpans & 0xFFFF);
    clip.outerWidth = outerWidth;
    clip.outerHeight = outerHeight;
    return clip;
}

// Calls visible(from, to) for each part [from, to) of the columns [x0, x1) of page row y that the
// clip lets through, left to right.
template <class Visible>
void ForEachVisible(const ClipWindow& clip, S32 y, S32 x0, S32 x1, Visible visible) {
    auto part = [&](S32 from, S32 to) {
        from = std::max(from, x0);
        to = std::min(to, x1);
        if (from < to) visible(from, to);
    };
    switch (clip.kind) {
        case ClipWindow::kNone: return part(x0, x1);
        case ClipWindow::kRectangle:
            if (y >= clip.ymin && y < clip.ymax) part(clip.xmin, clip.xmax);
            return;
        case ClipWindow::kFrame:
            if (y < 0 || y >= clip.outerHeight) return;
            if (y >= clip.ymin && y < clip.ymax) {
                part(0, clip.xmin);
                part(clip.xmax, clip.outerWidth);
            } else {
                part(0, clip.outerWidth);
            }
            return;
        case ClipWindow::kSpans: {
            if (y < 0 || clip.rowTable == 0) return;
            const U8* entry = ar_Ptr(clip.rowTable + U32(y) * 4, 4);
            const U32 first = Get_U16(entry), count = Get_U16(entry + 2);
            if (count == 0) return;
            const U8* spans = ar_Ptr(clip.spanList + first * 4, size_t(count) * 4);
            for (U32 k = 0; k < count; ++k) {
                const S32 from = S16(Get_U16(spans + 4 * k)), to = S16(Get_U16(spans + 4 * k + 2));
                if (x1 < from) break;  // sorted: the rest lie beyond the object
                if (to >= x0) part(from, to);
            }
            return;
        }
    }
}

// Does the clip let page pixel (x, y) through? Decided pixel by pixel, without the walk above, as
// the plain form that the walks are checked against.
inline bool ClipVisible(const ClipWindow& clip, S32 x, S32 y) {
    switch (clip.kind) {
        case ClipWindow::kNone: return true;
        case ClipWindow::kRectangle: return x >= clip.xmin && x < clip.xmax && y >= clip.ymin && y < clip.ymax;
        case ClipWindow::kFrame: {
            const bool inHole = x >= clip.xmin && x < clip.xmax && y >= clip.ymin && y < clip.ymax;
            return x >= 0 && x < clip.outerWidth && y >= 0 && y < clip.outerHeight && !inHole;
        }
        case ClipWindow::kSpans: {
            if (y < 0 || clip.rowTable == 0) return false;
            const U8* entry = ar_Ptr(clip.rowTable + U32(y) * 4, 4);
            const U32 first = Get_U16(entry), count = Get_U16(entry + 2);
            for (U32 k = 0; k < count; ++k) {
                const U8* span = ar_Ptr(clip.spanList + (first + k) * 4, 4);
                if (x >= S16(Get_U16(span)) && x < S16(Get_U16(span + 2))) return true;
            }
            return false;
        }
    }
    return false;
}

// The band cleared first when the record asks for it (byte 62 set: 0x00 bytes, or 0xFF bytes when
// byte 63 is not 0).
void ClearBandIfAsked(const ObjectRecord& o, U8* band);

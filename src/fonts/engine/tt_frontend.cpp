/*
 * Renders characters of one loaded TrueType font by driving the scaler and feeding its outlines to
 * an output module. The calls build on each other: tt_reset opens the scaler, a load reads the
 * table directory and units per em, tt_set_specs derives the matrix and the fixed-point scale, and
 * then characters can be made. Making one scales its outline, walks it contour by contour and
 * converts each 26.6 segment into output points for the module. The steps share the single
 * TtFrontend record and the globals of ScalableFrontend, so one font, one specs and one walk are
 * current at a time.
 */
#include "fonts/engine/tt_frontend.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/arena.hpp"
#include "base/hooks.hpp"
#include "base/rq_alloc.hpp"
#include "fonts/engine/cspg_glue.hpp"
#include "fonts/engine/glyph_output.hpp"
#include "platform/csp_player.hpp"

namespace {

// At 72 dots per inch a point is one pixel, so the point size set in tt_set_specs is also the
// number of pixels per em.
constexpr S16 kResolution = 72;
constexpr S32 kPixelDiameter = 92682;  // the square root of 2, 16.16
constexpr S32 kOne30 = 1 << 30;
// Bounds the repeated walks in tt_make_char_idx, so a module whose end_char keeps returning 0
// cannot loop forever.
constexpr U32 kMaxBandPasses = 1u << 16;

// The walker's state.
struct Walker {
    // Nonzero makes the next step take up a new contour before it looks at points.
    U16 newContour;
    // Counts the contours taken up, skipped ones included, and so is also the index of the next
    // one.
    U16 contoursDone;
    // first and last are inclusive point indices; current is not wrapped and runs up to last + 2,
    // which marks the contour as closed.
    S16 first, last, current;
    // The caller's buffer of six values; it must outlive the walk, since each step writes through
    // this pointer.
    S32* segment;
    const S32* x;
    const S32* y;
};

// Everything that outlives a call. The scaler's input holds arena addresses of the areas below, so
// an area and its address there must be set and cleared together.
struct TtFrontendState {
    TtState tt_state{};

    // Work areas, per-font areas and the directory: arena memory the front end owns.
    void* workArea[3] = {};
    // Sized by the scaler for each font; they go with its memory sizes and bases 3 and 4, the work
    // areas with 0 to 2.
    void* fontArea[2] = {};
    SfntDirectory* directory = nullptr;
    void* directoryTables = nullptr;
    U32 areaGeneration = 0;  // the arena the memory above came from
    Walker walker{};
};
constinit TtFrontendState TtFrontend;

// Returns 0 so that a caller can report and fail in one statement; in the width functions the same
// 0 becomes an absent width.
U8 Report(S32 code) {
    ScalableFrontend.sp_callbacks.sp_report_error(S16(code));
    return 0;
}

// A load failure: reported, and nothing stays loaded.
U8 tt_error(S32 code) {
    Report(code);
    tt_release_font();
    return 0;
}

// Assembles big-endian bytes one at a time, so the result depends neither on host byte order nor
// on alignment. The casts to U32 keep a high first byte from being shifted into the sign bit of an
// int.
U32 Be32(const U8* p) { return U32(p[0]) << 24 | U32(p[1]) << 16 | U32(p[2]) << 8 | p[3]; }
U16 Be16(const U8* p) { return U16(p[0] << 8 | p[1]); }

// Takes the pointer by reference and clears it, so a second release finds null and does nothing.
void FreeArea(void*& area) {
    if (area) rq_MFree(area);
    area = nullptr;
}

// A walker or box coordinate (26.6 pixels) as an output point coordinate.
S16 ToPoint(S32 v) {
    // The shift is pixel_shift - 6. With pixel_shift 3 it is -3 and the rounding term 4: 100, or
    // 1.5625 pixels, becomes (100 + 4) >> 3 = 13 eighths of a pixel. With pixel_shift 8 the value
    // is multiplied by 4 and needs no rounding.
    const S16 shift = TtFrontend.tt_state.tt_point_shift;
    if (shift >= 0) return S16(v * (1 << shift));
    return S16((v + TtFrontend.tt_state.tt_point_round) >> -shift);
}

// A 16.16 pixel value as an output point coordinate, rounded.
S16 FixToPoint(S32 v) {
    // pixel_shift is 0 to 8, so s is 8 to 16 and the rounding shift s - 1 is never negative. The
    // sum is done in 64 bits so that adding the half cannot overflow.
    const U16 s = U16(16 - ScalableFrontend.sp_globals.pixel_shift);
    return S16((S64(v) + (S64(1) << (s - 1))) >> s);
}

// Chooses the fixed-point formats for the specs: as many fraction bits per pixel, up to 8, as the
// transformed font box allows in 16-bit output coordinates. Returns 0 if the box is too large even
// with none.
U8 tt_setup_consts(S16 xmin, S16 xmax, S16 ymin, S16 ymax) {
    const S64 r = ScalableFrontend.sp_globals.outline_resolution;
    if (r <= 0) return 0;
    const SpSpecs& sp = ScalableFrontend.sp_globals.specs;
    const S32 xx = sp.xx >> 16, xy = sp.xy >> 16, yx = sp.yx >> 16, yy = sp.yy >> 16;
    // Each halving of the largest coefficient costs one bit of multiplier precision. With 2048
    // units per em, a coefficient of 100 keeps shift 14, while 3000 gives m = 3001, halved once to
    // 1500, and shift 13.
    S64 m = std::max({std::abs(S64(xx)), std::abs(S64(xy)), std::abs(S64(yx)), std::abs(S64(yy))}) + 1;
    S16 multShift = 14;
    while (r <= m && multShift > 0) m >>= 1, --multShift;
    ScalableFrontend.sp_globals.mult_shift = U16(multShift);
    ScalableFrontend.sp_globals.mult_round = (U32(1) << multShift) >> 1;

    // The coefficients are halved, so the sums below count half pixels times units per em; 64 bits
    // hold the products.
    const auto half = [](S32 v) { return S64((S64(v) + 1) >> 1); };
    const S64 rows[2][3] = {{half(xx), half(xy), half(sp.x_offset >> 16)}, {half(yx), half(yy), half(sp.y_offset >> 16)}};
    const S16 corners[4][2] = {{xmax, ymax}, {xmax, ymin}, {xmin, ymax}, {xmin, ymin}};
    S64 best = -1, bx = 0, by = 0;
    for (const auto& row : rows)
        for (const auto& c : corners) {
            // The offset is multiplied by r to bring it to the same scale as the font-unit
            // products. Testing every corner on both axes finds the extreme even under rotation or
            // mirroring.
            const S64 t = std::abs(row[0] * c[0] + row[1] * c[1] + r * row[2]);
            if (t > best) best = t, bx = c[0], by = c[1];
        }
    // The margin adds five half pixels plus one unit of coefficient error on each axis, since the
    // coefficients were cut to whole numbers. The limit is 16384 half pixels, or 32768 pixels.
    const S64 e = best + 5 * r + std::abs(by) + std::abs(bx), limit = r << 14;
    if (e > limit) return 0;
    // If e is 100 * r, about 200 pixels, the loop stops at 7: 200 * 128 = 25600 still fits a
    // signed 16-bit value, while 200 * 256 = 51200 would not.
    U16 pixelShift = 0;
    while (pixelShift < 8 && (e << (pixelShift + 1)) <= limit) ++pixelShift;
    ScalableFrontend.sp_globals.pixel_shift = pixelShift;
    ScalableFrontend.sp_globals.pos_shift = U16(16 - pixelShift);
    ScalableFrontend.sp_globals.one_pixel = U16(1 << pixelShift);
    ScalableFrontend.sp_globals.half_pixel = U16(ScalableFrontend.sp_globals.one_pixel >> 1);
    ScalableFrontend.sp_globals.pixel_mask = U16(0xFFFF << pixelShift);
    const S16 multPixelShift = S16(multShift - S16(pixelShift));
    if (multPixelShift < 0) return 0;
    ScalableFrontend.sp_globals.mult_pixel_shift = U16(multPixelShift);
    ScalableFrontend.sp_globals.mult_pixel_round = (U32(1) << multPixelShift) >> 1;
    return 1;
}

// Installs the specs in the shared globals. It needs a loaded font, because the scale comes from
// its box and units per em.
U8 tt_set_spglob(const SpSpecs* specs) {
    ScalableFrontend.sp_globals.specs = *specs;
    // Points at the copy just made, so the caller's record need not stay alive.
    ScalableFrontend.sp_globals.specs_ptr = &ScalableFrontend.sp_globals.specs;
    ScalableFrontend.sp_globals.outline_resolution = TtFrontend.tt_state.tt_upem;
    const S16* b = TtFrontend.tt_state.tt_bbox;
    if (!tt_setup_consts(b[0], b[1], b[2], b[3])) return Report(kTtErrScale);
    SpTcb tcb{};
    cspg_setup_tcb(&tcb, specs);
    cspg_type_tcb(&tcb);
    ScalableFrontend.sp_globals.bbox_exact = 0;
    tcb.mirror = S16(-tcb.mirror);
    const U16 mode = U16(specs->flags & kSpecsModeMask);
    const SpOutputOps* module = sp_OutputModule(mode);
    if (module == nullptr) return Report(kErrBadOutputMode);
    // The mode, matrix records and operations are stored only after the module accepts, so a
    // refusal leaves the former ones in place. The scale constants have changed by then, but
    // tt_set_specs keeps specs_valid at 0.
    if (!module->init(ScalableFrontend.sp_globals.specs_ptr)) return Report(kErrModuleRefused);
    ScalableFrontend.sp_globals.base_tcb = tcb;
    ScalableFrontend.sp_globals.cur_tcb = tcb;
    ScalableFrontend.sp_globals.output_mode = mode;
    ScalableFrontend.sp_globals.curves_out = (specs->flags & kSpecsCurves) ? 1 : 0;
    ScalableFrontend.sp_globals.output_ops = *module;
    return 1;
}

// A quadratic split into 2^k lines.
void split_Qbez(S32 x0, S32 y0, S32 x1, S32 y1, S32 x2, S32 y2, U16 k) {
    // Halves the curve by repeated midpoints: m lies on the curve, and a and b are the control
    // points of the two halves. Lines come out in order from the start, and only end points are
    // sent because the module already stands at x0, y0.
    const S32 ax = (x0 + x1) >> 1, ay = (y0 + y1) >> 1, bx = (x1 + x2) >> 1, by = (y1 + y2) >> 1;
    const S32 mx = (ax + bx) >> 1, my = (ay + by) >> 1;
    if (k <= 1) {
        ScalableFrontend.sp_globals.output_ops.line(CspPack(S16(mx), S16(my)));
        ScalableFrontend.sp_globals.output_ops.line(CspPack(S16(x2), S16(y2)));
        return;
    }
    split_Qbez(x0, y0, ax, ay, mx, my, U16(k - 1));
    split_Qbez(mx, my, bx, by, x2, y2, U16(k - 1));
}

// Divides by three, rounding to the nearest on both sides of zero: 5 gives 2, 4 gives 1 and -5
// gives -2.
S32 ThirdTowardSign(S32 v) { return (v + (v >= 0 ? 1 : -1)) / 3; }

// One pass of the outline through the output module; the module's end_char result.
U8 WalkOutline() {
    S32 seg[6] = {};
    // Restarts the walker at the first contour and hands it seg, so each pass sees the whole glyph
    // again.
    ns_ProcOutlSetUp(&TtFrontend.tt_state.output, seg);
    const auto point = [&](int i) { return CspPack(ToPoint(seg[2 * i]), ToPoint(seg[2 * i + 1])); };
    for (;;) {
        switch (ns_ProcOutl(&TtFrontend.tt_state.output)) {
            case kNsStart: ScalableFrontend.sp_globals.output_ops.begin_contour(point(0), 1); break;
            case kNsLine: ScalableFrontend.sp_globals.output_ops.line(point(0)); break;
            case kNsCurve: {
                const S32 x0 = ToPoint(seg[0]), y0 = ToPoint(seg[1]), x1 = ToPoint(seg[2]), y1 = ToPoint(seg[3]);
                const S32 x2 = ToPoint(seg[4]), y2 = ToPoint(seg[5]);
                if (!ScalableFrontend.sp_globals.curves_out) {
                    tt_rendercurve(x0, y0, x1, y1, x2, y2);
                } else {
                    // The same curve as a cubic: each control point lies two thirds of the way
                    // from an end point to the quadratic's control point.
                    const CspPoint c1 = CspPack(S16(ThirdTowardSign(x0 + 2 * x1)), S16(ThirdTowardSign(y0 + 2 * y1)));
                    const CspPoint c2 = CspPack(S16(ThirdTowardSign(x2 + 2 * x1)), S16(ThirdTowardSign(y2 + 2 * y1)));
                    ScalableFrontend.sp_globals.output_ops.curve(c1, c2, CspPack(S16(x2), S16(y2)), 0);
                }
                break;
            }
            case kNsEndContour: ScalableFrontend.sp_globals.output_ops.end_contour(); break;
            default: return ScalableFrontend.sp_globals.output_ops.end_char();
        }
    }
}

}  // namespace

// Must run before the first ns_ProcOutl of each walk; the coordinate arrays are referenced, not
// copied.
void ns_ProcOutlSetUp(const FsOutput* output, S32* segment) {
    TtFrontend.walker = Walker{};
    TtFrontend.walker.newContour = 1;
    TtFrontend.walker.segment = segment;
    TtFrontend.walker.x = output->xPtr;
    TtFrontend.walker.y = output->yPtr;
}

// Takes a contour's points in turn, from first round to first again, and classes each by whether
// it and its neighbours are on the curve. A step may pass over points that draw nothing.
U8 ns_ProcOutl(const FsOutput* output) {
    S32* seg = TtFrontend.walker.segment;
    bool firstStep = false;
    if (TtFrontend.walker.newContour) {
        for (;;) {
            if (TtFrontend.walker.contoursDone >= output->numberOfContours) return kNsEndGlyph;
            TtFrontend.walker.first = output->startPtr[TtFrontend.walker.contoursDone];
            TtFrontend.walker.last = output->endPtr[TtFrontend.walker.contoursDone];
            ++TtFrontend.walker.contoursDone;
            // Contours of a single point are passed over without a start or an end.
            if (TtFrontend.walker.first != TtFrontend.walker.last) break;
        }
        TtFrontend.walker.current = TtFrontend.walker.first;
        TtFrontend.walker.newContour = 0;
        firstStep = true;
    }
    // Makes the contour circular: one past last becomes first, and one before first becomes last.
    const auto wrap = [](S32 n) {
        return n > TtFrontend.walker.last    ? n - (TtFrontend.walker.last - TtFrontend.walker.first + 1)
               : n < TtFrontend.walker.first ? TtFrontend.walker.last
                                             : n;
    };
    for (;;) {
        // A contour of points 0 to 3 takes steps at 0, 1, 2, 3 and 4, the last wrapping to 0 to
        // close the shape; 5 ends it.
        if (TtFrontend.walker.current == TtFrontend.walker.last + 2) {
            TtFrontend.walker.newContour = 1;
            return kNsEndContour;
        }
        const S32 cur = wrap(TtFrontend.walker.current), prev = wrap(cur - 1), next = wrap(cur + 1);
        ++TtFrontend.walker.current;
        const U8* on = output->onCurve;
        const int bits = (on[prev] ? 4 : 0) | (on[cur] ? 2 : 0) | (on[next] ? 1 : 0);
        const auto mid = [](S32 a, S32 b) { return (a + b) >> 1; };
        const S32* x = TtFrontend.walker.x;
        const S32* y = TtFrontend.walker.y;
        U8 code = 0;
        switch (bits) {
            // The current point is off the curve and so is a control point. Where a neighbour is
            // also off, the curve begins or ends at the midpoint between them, the on-curve point
            // that TrueType leaves implied.
            case 0:
            case 1:
            case 4:
            case 5:
                seg[0] = (bits & 4) ? x[prev] : mid(x[prev], x[cur]);
                seg[1] = (bits & 4) ? y[prev] : mid(y[prev], y[cur]);
                seg[2] = x[cur], seg[3] = y[cur];
                seg[4] = (bits & 1) ? x[next] : mid(x[cur], x[next]);
                seg[5] = (bits & 1) ? y[next] : mid(y[cur], y[next]);
                code = kNsCurve;
                break;
            // An on-curve point after an off-curve one was already reached as the end of that
            // curve, so the code stays 0 and the loop moves on.
            case 2:
            case 3: seg[0] = x[cur], seg[1] = y[cur]; break;
            default:
                seg[0] = x[cur], seg[1] = y[cur];
                code = kNsLine;
        }
        // The first step only gives the starting position. If the first point is off the curve,
        // that is the end of its curve; the curve itself is drawn by the wrapped last step.
        if (firstStep) {
            if (code == kNsCurve) seg[0] = seg[4], seg[1] = seg[5];
            return kNsStart;
        }
        if (code) return code;
    }
}

void tt_rendercurve(S32 x0, S32 y0, S32 x1, S32 y1, S32 x2, S32 y2) {
    const S16 dx = S16(x2 - x0), dy = S16(y2 - y0);
    const S32 adx = std::abs(S32(dx)), ady = std::abs(S32(dy));
    // Approximates the chord length without a square root: 30 by 40 gives 40 + 10 = 50.
    const S32 l = std::max(adx, ady) + std::min(adx, ady) / 3;
    if (l != 0) {
        const S64 cross = S64(S16(x1 - x0)) * dy - S64(S16(y1 - y0)) * dx;
        // The cross product over the chord length is the control point's distance from the chord;
        // the l != 0 test keeps the divisor from being zero.
        const S64 d = std::abs(cross) / l;
        if (d > ScalableFrontend.sp_globals.half_pixel) {
            // Each split quarters the distance. With half_pixel 4 and d = 100 it falls to 25, 6
            // and then 1, so k is 3 and the curve becomes 8 lines.
            U16 k = 1;
            while (k < 16 && (d >> (2 * k)) > ScalableFrontend.sp_globals.half_pixel) ++k;
            split_Qbez(x0, y0, x1, y1, x2, y2, k);
            return;
        }
    }
    ScalableFrontend.sp_globals.output_ops.line(CspPack(S16(x2), S16(y2)));
}

// Can be called again within a job: the work areas are allocated once per arena generation, while
// callbacks and scaler setup are renewed on each call.
U8 tt_reset() {
    if (TtFrontend.areaGeneration != ar_Generation()) {
        // A new job's arena: what the last one held is gone with it.
        fs_CloseSfnt();
        TtFrontend.tt_state = TtState{};
        // The pointers are dropped, not freed, since the arena they came from no longer exists.
        TtFrontend.workArea[0] = TtFrontend.workArea[1] = TtFrontend.workArea[2] = TtFrontend.fontArea[0] =
            TtFrontend.fontArea[1] = TtFrontend.directoryTables = nullptr;
        TtFrontend.directory = nullptr;
        TtFrontend.areaGeneration = ar_Generation();
    }
    FsInput& in = TtFrontend.tt_state.input;
    in.getFontFragment = ScalableFrontend.sp_callbacks.tt_get_font_fragment;
    in.releaseFontFragment = ScalableFrontend.sp_callbacks.tt_release_font_fragment;
    in.codeToIndex = ScalableFrontend.sp_callbacks.tt_UnicodeToIndex;
    in.getGlyphData = ScalableFrontend.sp_callbacks.tt_get_char_addr;
    in.characterCode = 0;
    // Comes before the allocations because it reports the sizes of the work areas.
    if (const S32 e = fs_OpenFonts(&in, &TtFrontend.tt_state.output)) return Report(e);
    if (!TtFrontend.workArea[0]) {
        for (int i = 0; i < 3; ++i) {
            TtFrontend.workArea[i] =
                rq_MAlloc(S32(std::max<U32>(TtFrontend.tt_state.output.memorySizes[i], 4)));
            if (!TtFrontend.workArea[i]) return Report(kTtErrMemory);
            in.memoryBase[i] = ar_Addr(TtFrontend.workArea[i]);
        }
    }
    if (const S32 e = fs_Initialize(&in, &TtFrontend.tt_state.output)) return Report(e);
    in.sfntDirectory = 0;
    return 1;
}

U8 tt_load_font(const U32* client) { return tt_load_font_params(client, 0xFFFF, 0); }

// Reads the 12-byte sfnt header and its 16-byte table entries, then lets the scaler open the font.
// The previous font is released first, so a failed load does not bring it back.
U8 tt_load_font_params(const U32* client, U16 platform, U16 specific) {
    tt_release_font();
    FsInput& in = TtFrontend.tt_state.input;
    in.clientID[0] = client[0], in.clientID[1] = client[1];
    in.platformID = platform, in.specificID = specific;
    TtFrontend.directory = static_cast<SfntDirectory*>(rq_MAlloc(sizeof(SfntDirectory)));
    if (!TtFrontend.directory) return tt_error(kTtErrMemory);
    std::memset(TtFrontend.directory, 0, sizeof(SfntDirectory));
    in.sfntDirectory = ar_Addr(TtFrontend.directory);

    const U8* head = ScalableFrontend.sp_callbacks.tt_get_font_fragment(in.clientID, 0, 12);
    if (!head) return tt_error(kFsBadFont);
    TtFrontend.directory->version = Be32(head);
    TtFrontend.directory->numTables = Be16(head + 4), TtFrontend.directory->searchRange = Be16(head + 6);
    TtFrontend.directory->entrySelector = Be16(head + 8), TtFrontend.directory->rangeShift = Be16(head + 10);
    const U32 n = TtFrontend.directory->numTables;
    // Checked before the entries are fetched, which bounds the copy at 16 * 256 = 4096 bytes.
    if (n > kSfntMaxTables) return tt_error(kTtErrMemory);
    const U8* entries = ScalableFrontend.sp_callbacks.tt_get_font_fragment(in.clientID, 12, 16 * n);
    if (!entries) return tt_error(kFsBadFont);
    TtFrontend.directoryTables = rq_MAlloc(S32(std::max<U32>(16 * n, 4)));
    if (!TtFrontend.directoryTables) return tt_error(kTtErrMemory);
    auto* table = static_cast<U8*>(TtFrontend.directoryTables);
    // Each entry is four 32-bit words, so 4 * n words are turned from big-endian to host order,
    // the tag included.
    for (U32 i = 0; i < 4 * n; ++i) Put_U32(table + 4 * i, Be32(entries + 4 * i));
    TtFrontend.directory->tables = ar_Addr(TtFrontend.directoryTables);
    ScalableFrontend.sp_callbacks.tt_release_font_fragment(in.clientID, entries);

    if (const S32 e = fs_NewSfnt(&in, &TtFrontend.tt_state.output)) return tt_error(e);
    // The sizes of the per-font areas are read only after fs_NewSfnt has accepted the font. The
    // areas start out zeroed.
    for (int i = 0; i < 2; ++i) {
        const U32 bytes = std::max<U32>(TtFrontend.tt_state.output.memorySizes[3 + i], 4);
        TtFrontend.fontArea[i] = rq_MAlloc(S32(bytes));
        if (!TtFrontend.fontArea[i]) return tt_error(kTtErrMemory);
        std::memset(TtFrontend.fontArea[i], 0, bytes);
        in.memoryBase[3 + i] = ar_Addr(TtFrontend.fontArea[i]);
    }
    S16* b = TtFrontend.tt_state.tt_bbox;
    U16 upem = 0;
    // The box is kept as x minimum, x maximum, y minimum, y maximum, hence the crossed indices in
    // this call.
    if (const S32 e = fs_sfntBBox(&in, &b[0], &b[2], &b[1], &b[3], &upem)) return tt_error(e);
    if (upem == 0) return tt_error(kFsNoUnitsPerEm);
    // Set last: a nonzero value tells the other functions that a load has completed.
    TtFrontend.tt_state.tt_upem = upem;
    TtFrontend.tt_state.tt_half_upem = U16(upem >> 1);
    return 1;
}

// Works from any stage of a load, since areas not yet allocated are null.
U8 tt_release_font() {
    FsInput& in = TtFrontend.tt_state.input;
    in.clientID[0] = in.clientID[1] = 0;
    FreeArea(TtFrontend.fontArea[0]);
    FreeArea(TtFrontend.fontArea[1]);
    in.memoryBase[3] = in.memoryBase[4] = 0;
    FreeArea(TtFrontend.directoryTables);
    // Freed by hand because a typed pointer does not bind to FreeArea's void*&.
    if (TtFrontend.directory) rq_MFree(TtFrontend.directory);
    TtFrontend.directory = nullptr;
    in.sfntDirectory = 0;
    fs_CloseSfnt();
    TtFrontend.tt_state.tt_upem = TtFrontend.tt_state.tt_half_upem = 0;
    return 0;
}

U8 tt_set_specs(const SpSpecs* specs) {
    // Cleared first and set only at the end, so after a refusal tt_make_char_idx draws nothing.
    ScalableFrontend.sp_globals.specs_valid = 0;
    if (TtFrontend.tt_state.tt_upem == 0) return Report(kFsNotReady);
    const auto magnitude = [](S32 v) { return std::abs(S64(v)); };
    // The largest coefficient becomes the point size and the matrix keeps only the ratios, within
    // plus and minus one. Magnitudes are 64-bit because the most negative S32 has no positive
    // counterpart; the range test then refuses it.
    const S64 p = std::max({magnitude(specs->xx), magnitude(specs->xy), magnitude(specs->yx), magnitude(specs->yy)});
    if (p == 0 || p > 0x7FFFFFFF) return Report(kTtErrScale);
    FsInput& in = TtFrontend.tt_state.input;
    in.pointSize = S32(p);
    in.xResolution = in.yResolution = kResolution;
    in.pixelDiameter = kPixelDiameter;
    in.traceFunc = nullptr;
    // Gives e / p in 16.16. If xx is 6.0 and yy is 12.0, p is 12.0 and the elements are 32768 and
    // 65536.
    const auto element = [p](S32 e) { return S32(double(e) * 65536.0 / double(p)); };
    FsMatrix& m = TtFrontend.tt_state.tt_matrix;
    // xy and yx change places, because the scaler's matrix is applied to row vectors and has the
    // offsets in its third row.
    m.m[0][0] = element(specs->xx), m.m[0][1] = element(specs->yx), m.m[0][2] = 0;
    m.m[1][0] = element(specs->xy), m.m[1][1] = element(specs->yy), m.m[1][2] = 0;
    m.m[2][0] = element(specs->x_offset), m.m[2][1] = element(specs->y_offset), m.m[2][2] = kOne30;
    in.transformMatrix = &m;
    if (const S32 e = fs_NewTransformation(&in, &TtFrontend.tt_state.output)) return Report(e);
    if (!tt_set_spglob(specs)) return 0;
    // Needs the pixel_shift that tt_set_spglob has just chosen.
    TtFrontend.tt_state.tt_point_shift = S16(ScalableFrontend.sp_globals.pixel_shift - 6);
    TtFrontend.tt_state.tt_point_round =
        TtFrontend.tt_state.tt_point_shift < 0 ? S16(1 << (-TtFrontend.tt_state.tt_point_shift - 1)) : 0;
    ScalableFrontend.sp_globals.specs_valid = 1;
    return 1;
}

U16 tt_UnitsPerEm() { return TtFrontend.tt_state.tt_upem; }

// Selects the glyph by character only to learn its index; tt_make_char_idx then selects it again
// by that index.
U8 tt_make_char(U16 unicode) {
    FsInput& in = TtFrontend.tt_state.input;
    in.characterCode = unicode;
    if (const S32 e = fs_NewGlyph(&in, &TtFrontend.tt_state.output)) return Report(e);
    return tt_make_char_idx(TtFrontend.tt_state.output.glyphIndex);
}

U8 tt_make_char_idx(U16 glyph) {
    if (!ScalableFrontend.sp_globals.specs_valid) return 0;
    FsInput& in = TtFrontend.tt_state.input;
    FsOutput& out = TtFrontend.tt_state.output;
    in.characterCode = kFsSelectByIndex;
    in.glyphIndex = glyph;
    if (const S32 e = fs_NewGlyph(&in, &out)) return Report(e);
    const bool linear = (ScalableFrontend.sp_globals.specs.flags & kSpecsLinear) != 0;
    if (const S32 e = linear ? fs_ContourNoGridFit(&in, &out) : fs_ContourGridFit(&in, &out)) return Report(e);
    if (const S32 e = fs_GetAdvanceWidth(&in, &out)) return Report(e);

    // The box passed to begin_char is that of the whole font, not of this glyph.
    const S16* b = TtFrontend.tt_state.tt_bbox;
    S32 corners[4][2] = {};
    S32 count = 2;
    S32 e = fs_TransformPoint(&in, b[0], b[2], &corners[0][0], &corners[0][1]);
    if (!e) e = fs_TransformPoint(&in, b[1], b[3], &corners[1][0], &corners[1][1]);
    U8 identity = 0;
    if (!e) e = fs_IdentityTransform(&in, &identity);
    // Under an identity transform two opposite corners bound the box; otherwise any of the four
    // may be the extreme.
    if (!e && !identity) {
        e = fs_TransformPoint(&in, b[0], b[3], &corners[2][0], &corners[2][1]);
        if (!e) e = fs_TransformPoint(&in, b[1], b[2], &corners[3][0], &corners[3][1]);
        count = 4;
    }
    if (e) return Report(e);
    S32 lo[2] = {corners[0][0], corners[0][1]}, hi[2] = {lo[0], lo[1]};
    for (S32 i = 1; i < count; ++i)
        for (int a = 0; a < 2; ++a) lo[a] = std::min(lo[a], corners[i][a]), hi[a] = std::max(hi[a], corners[i][a]);
    const CspPoint setWidth = CspPack(FixToPoint(out.advanceX), FixToPoint(out.advanceY));
    const CspPoint min = CspPack(FixToPoint(lo[0]), FixToPoint(lo[1]));
    const CspPoint max = CspPack(FixToPoint(hi[0]), FixToPoint(hi[1]));
    if (!ScalableFrontend.sp_globals.output_ops.begin_char(setWidth, min, max)) return 0;
    // An end_char result of 0 asks for the same outline again, so the walk repeats until the
    // module is done.
    for (U32 pass = 0; pass < kMaxBandPasses; ++pass)
        if (WalkOutline()) return 1;
    return 0;
}

S32 tt_get_char_width(U16 unicode) {
    FsInput& in = TtFrontend.tt_state.input;
    in.characterCode = unicode;
    if (const S32 e = fs_NewGlyph(&in, &TtFrontend.tt_state.output)) return Report(e);
    return tt_get_char_width_idx(TtFrontend.tt_state.output.glyphIndex);
}

S32 tt_get_char_width_idx(U16 glyph) {
    if (TtFrontend.tt_state.tt_upem == 0) return 0;
    U16 w = 0;
    if (const S32 e = fs_GetCharWidth(&TtFrontend.tt_state.input, glyph, &w)) return Report(e);
    // Adding half the divisor rounds to nearest: 667 of 1000 units gives 43713. Even the widest
    // value, 65535 << 16 plus 32767, fits in 32 bits.
    return S32(((U32(w) << 16) + TtFrontend.tt_state.tt_half_upem) / TtFrontend.tt_state.tt_upem);
}

const ModuleHooks kHooks("tt_frontend", {
    FRESH_HOOK(TtFrontend),
});

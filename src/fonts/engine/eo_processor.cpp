/*
 * Turns character records into operations of the installed output module, flattening arcs to lines
 * on the way. eo_set_specs has to succeed first: it derives the shifts, multipliers and flatness
 * limits in eo_state and sp_globals that the drawing code reads. eo_make_char then fetches the
 * record, announces its width and box, and sends the contours through eo_proc_outl_data, repeating
 * the outline until the module's end_char accepts it. Points pass through eo_do_trans, and arcs
 * are halved by split_arc until they are flat enough. The fixed-point helpers at the end serve
 * mainly that arc work.
 */
#include "fonts/engine/eo_processor.hpp"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "base/hooks.hpp"
#include "fonts/engine/glyph_output.hpp"
#include "platform/csp_player.hpp"

namespace {

constexpr U8 kClassContour = 3, kClassCompound = 4;
constexpr U16 kNoOutline = 0xFFFF;
constexpr U16 kFormStraight = 3;
// Equals 0x3FFF, the largest coordinate left by the mask in Contour.
constexpr S32 kDesignMax = 16383;
// Bounds the repeated outline passes, so a module whose end_char keeps returning 0 cannot hold the
// loop forever.
constexpr U32 kMaxBandPasses = 1u << 16;
constexpr int kMaxArcDepth = 24;

// Indexed by n - 2 in eo_set_specs, where n runs from 2 to 14; the first row serves rs 28, the
// second anything larger.
constexpr U8 eo_orush_arr[2][13] = {{4, 4, 4, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2}, {4, 4, 4, 3, 3, 3, 2, 2, 2, 1, 1, 1, 1}};
// gg interpolates between neighbouring entries, one for every 4096 of its argument, and halves the
// result.
constexpr U16 ggivalue[18] = {0,     4092,  8160,  12182, 16136, 20003, 23768, 27417, 30942,
                              34334, 37591, 40710, 43691, 46536, 49248, 51832, 54292, 62996};
constexpr U16 sqrt_table[17] = {0,     4034,  7951,  11760, 15471, 19090, 22624, 26078, 29458,
                                32768, 36013, 39196, 42320, 45389, 48406, 51373, 54292};

U8 Report(S16 code) {
    ScalableFrontend.sp_callbacks.sp_report_error(code);
    return 0;
}

// A character record and the bytes it holds: every read is checked against them.
struct Record {
    const U8* p = nullptr;
    U32 length = 0;
    // The sum is taken in 64 bits so that a large offset cannot wrap around. I16 and W16 do no
    // test of their own: their callers ask Has first or rely on the minimum length set by Fetch.
    bool Has(U64 at, U64 bytes) const { return at + bytes <= length; }
    S16 I16(U32 at) const { return S16(U16(p[at] << 8 | p[at + 1])); }
    U16 W16(U32 at) const { return U16(p[at] << 8 | p[at + 1]); }
};

Record Fetch(U16 code) {
    Record r;
    r.p = ScalableFrontend.sp_callbacks.eo_get_char_addr(EoProcessor.eo_state.eo_font_rec.fontRef, code, &r.length);
    // A record shorter than 8 bytes is treated as absent, so bytes 0 to 7 of a fetched record can
    // be read once p is known to be non-null.
    if (r.p == nullptr || r.length < 8) r = Record{};
    return r;
}

bool IsContour(const Record& r) { return r.p && r.p[3] == kClassContour; }
// A compound character: its descriptor size 2 and at least one component.
bool IsCompound(const Record& r) { return r.p && r.p[3] == kClassCompound && r.p[2] == 2 && r.p[6] > 0; }

// The metric block of a class 3 character, or false when its offset leaves the record.
bool Metrics(const Record& r, U32* at) {
    // This offset counts from the start of the record, unlike the outline offsets, which count
    // from byte 4. The 18 bytes cover the box words at 4 to 10 and the width words at 12 and 16.
    const S16 offset = r.I16(6);
    if (offset < 0 || !r.Has(U32(offset), 18)) return false;
    *at = U32(offset);
    return true;
}

// ---- Transformation ----

S32 eo_setup_mult(S32 m, S32 r) {
    // One outline unit becomes m / r pixels with mult_shift fraction bits. For m = 12.0, r = 1000
    // and mult_shift 14, d is 4000 and (786432 + 2000) / 4000 gives 197. Negative elements are
    // rounded on their magnitude.
    const S64 d = S64(r) << (16 - ScalableFrontend.sp_globals.mult_shift);
    const S64 half = d / 2;
    return S32(m >= 0 ? (S64(m) + half) / d : -((-S64(m) + half) / d));
}

S32 eo_setup_offset(S32 o) {
    const U16 s = U16(15 - ScalableFrontend.sp_globals.mult_shift);
    // No pixel rounding is added here, because eo_do_trans adds mult_pixel_round for each point.
    return S32(((S64(o) >> 1) + ((S64(1) << s) >> 1)) >> s);
}

U8 eo_init_trans(const SpSpecs* specs) {
    EoState& e = EoProcessor.eo_state;
    const S32 r = EoProcessor.eo_resolution;
    e.eo_no_hints = (specs->flags & kSpecsLinear) ? 1 : 0;
    // Point coordinates are stored unsigned, so eo_do_trans subtracts these two shifts to reach
    // positions left of and below the origin. They scale with the resolution: at r = 1000 they are
    // 612 and 339.
    e.eo_shift_y = S16(S32(r) * 5380 / 8782);
    e.eo_shift_x = S16(S32(r) * 2980 / 8782);
    // Each time the scale still reaches the resolution, one fraction bit is given up so that the
    // multipliers stay small. With r = 1000 and a largest element of 4000, m goes 4001, 2000,
    // 1000, 500 and the shift ends at 11.
    S64 m = std::max({std::abs(S64(specs->xx >> 16)), std::abs(S64(specs->xy >> 16)), std::abs(S64(specs->yx >> 16)),
                      std::abs(S64(specs->yy >> 16))}) + 1;
    S16 shift = 14;
    while (r <= m && shift > 0) m >>= 1, --shift;
    ScalableFrontend.sp_globals.mult_shift = U16(shift);
    ScalableFrontend.sp_globals.mult_round = (U32(1) << shift) >> 1;
    const S16 multPixel = S16(shift - S16(ScalableFrontend.sp_globals.pixel_shift));
    // The multipliers need at least as many fraction bits as the pixels; a negative value could
    // not serve as a shift count, and eo_set_specs reports the refusal.
    if (multPixel < 0) return 0;
    ScalableFrontend.sp_globals.mult_pixel_shift = U16(multPixel);
    ScalableFrontend.sp_globals.mult_pixel_round = (U32(1) << multPixel) >> 1;
    e.eo_mult[0] = eo_setup_mult(specs->xx, r);
    e.eo_mult[1] = eo_setup_mult(specs->yx, r);
    e.eo_mult[2] = eo_setup_mult(specs->xy, r);
    e.eo_mult[3] = eo_setup_mult(specs->yy, r);
    e.eo_mult[4] = eo_setup_offset(specs->x_offset);
    e.eo_mult[5] = eo_setup_offset(specs->y_offset);
    return 1;
}

void eo_set_trans(S16 originX, S16 originY) {
    EoProcessor.eo_state.eo_origin_x = originX;
    EoProcessor.eo_state.eo_origin_y = originY;
}

// A set width (escapement << 16) as a 16.16 pixel vector.
void do_trans_width(S32 w, S32* x, S32* y) {
    const EoState& e = EoProcessor.eo_state;
    // The escapement loses low bits before the product and the rest after it, which keeps
    // precision within range. Continuing the example in eo_set_specs (12 pixels, r = 1000), a
    // width of 500 gives v = 8000, times 3146 is 25168000, and the last shift by 6 gives 393250,
    // about 6.0 in 16.16.
    const S64 v = (S64(w) + e.eo_width_pre_round) >> e.eo_width_pre_shift;
    S64 vx = S64(e.eo_width_mult[0]) * v, vy = S64(e.eo_width_mult[1]) * v;
    if (e.eo_width_post_shift <= 0) {
        vx *= S64(1) << -e.eo_width_post_shift, vy *= S64(1) << -e.eo_width_post_shift;
    } else {
        vx = (vx + e.eo_width_post_round) >> e.eo_width_post_shift;
        vy = (vy + e.eo_width_post_round) >> e.eo_width_post_shift;
    }
    *x = S32(vx), *y = S32(vy);
}

CspPoint WidthPoint(S32 escapement) {
    S32 x = 0, y = 0;
    do_trans_width(escapement * 65536, &x, &y);
    const U16 s = U16(16 - ScalableFrontend.sp_globals.pixel_shift);
    // Reduces 16.16 to pixel_shift fraction bits with rounding: 393250 at pixel_shift 7 becomes
    // 768, which is 6 pixels.
    return CspPack(S16((S64(x) + (S64(1) << (s - 1))) >> s), S16((S64(y) + (S64(1) << (s - 1))) >> s));
}

// The box of the four corners through the transformation.
void BoxPoints(const S32 box[4], CspPoint* min, CspPoint* max) {
    // All four corners are needed, since a rotation or slant can make any of them the extreme one.
    const S32 corners[4][2] = {{box[0], box[1]}, {box[2], box[1]}, {box[0], box[3]}, {box[2], box[3]}};
    S16 lo[2] = {32767, 32767}, hi[2] = {-32768, -32768};
    for (const auto& c : corners) {
        const CspPoint p = eo_do_trans(c[0], c[1]);
        lo[0] = std::min(lo[0], CspX(p)), lo[1] = std::min(lo[1], CspY(p));
        hi[0] = std::max(hi[0], CspX(p)), hi[1] = std::max(hi[1], CspY(p));
    }
    *min = CspPack(lo[0], lo[1]), *max = CspPack(hi[0], hi[1]);
}

// ---- Characters ----

// The box of a character (xmin, ymin, xmax, ymax); a compound's widens over its components.
void eo_get_bbox(const Record& r, S32 box[4]) {
    U32 at = 0;
    if (IsContour(r)) {
        if (!Metrics(r, &at)) {  // no box to be read: the whole design space
            box[0] = box[1] = -kDesignMax, box[2] = box[3] = kDesignMax;
            return;
        }
        box[0] = r.I16(at + 4), box[1] = r.I16(at + 6), box[2] = r.I16(at + 8), box[3] = r.I16(at + 10);
        return;
    }
    // Starts inside out, so the first component replaces all four sides.
    box[0] = box[1] = kDesignMax, box[2] = box[3] = -kDesignMax;
    const U32 n = IsCompound(r) ? r.p[6] : 0;
    for (U32 i = 0; i < n; ++i) {
        const U32 c = 8 + 6 * i;
        const Record part = r.Has(c, 6) ? Fetch(r.W16(c)) : Record{};
        U32 m = 0;
        // One component that cannot be measured makes the whole box the design space, so the
        // announced box is not too small for it.
        if (!IsContour(part) || !Metrics(part, &m)) {
            box[0] = box[1] = -kDesignMax, box[2] = box[3] = kDesignMax;
            return;
        }
        // The component offsets are already in this box, which is why MakeCompoundChar announces
        // it with the origin at zero.
        const S32 dx = r.I16(c + 2), dy = r.I16(c + 4);
        box[0] = std::min(box[0], part.I16(m + 4) + dx), box[1] = std::min(box[1], part.I16(m + 6) + dy);
        box[2] = std::max(box[2], part.I16(m + 8) + dx), box[3] = std::max(box[3], part.I16(m + 10) + dy);
    }
}

S32 eo_get_swidth(const Record& r) {
    U32 at = 0;
    if (IsContour(r)) return Metrics(r, &at) ? S32(r.I16(at + 16)) - r.I16(at + 12) : 0;
    return r.I16(4);
}

U8 eo_begin_char(const Record& r) {
    S32 box[4] = {};
    eo_get_bbox(r, box);
    CspPoint min = 0, max = 0;
    BoxPoints(box, &min, &max);
    return ScalableFrontend.sp_globals.output_ops.begin_char(WidthPoint(eo_get_swidth(r)), min, max);
}

U8 MakeContourChar(const Record& r) {
    // The origin must be set before eo_begin_char, because the box corners pass through
    // eo_do_trans as well.
    eo_set_trans(0, 0);
    eo_begin_char(r);
    for (U32 pass = 0; pass < kMaxBandPasses; ++pass) {
        if (!eo_proc_outl_data(r.p, r.length)) return 0;
        // A 0 from end_char asks for the same outline again.
        if (ScalableFrontend.sp_globals.output_ops.end_char()) return 1;
    }
    return 0;
}

U8 MakeCompoundChar(const Record& r) {
    eo_set_trans(0, 0);
    eo_begin_char(r);
    const U32 n = r.p[6];
    for (U32 pass = 0; pass < kMaxBandPasses; ++pass) {
        for (U32 i = 0; i < n; ++i) {
            const U32 c = 8 + 6 * i;
            if (!r.Has(c, 6)) return 0;
            const Record part = Fetch(r.W16(c));
            if (!IsContour(part)) return 0;
            // Shifts both the box and the outline of the component, as eo_do_trans adds the origin
            // to each point. The box read below is therefore the component's own, without the
            // offset.
            eo_set_trans(r.I16(c + 2), r.I16(c + 4));
            S32 box[4] = {};
            eo_get_bbox(part, box);
            CspPoint min = 0, max = 0;
            BoxPoints(box, &min, &max);
            ScalableFrontend.sp_globals.output_ops.begin_sub_char(WidthPoint(eo_get_swidth(part)), min, max);
            if (!eo_proc_outl_data(part.p, part.length)) return 0;
            ScalableFrontend.sp_globals.output_ops.end_sub_char();
        }
        // Keeps the last component's offset from remaining in the shared state.
        eo_set_trans(0, 0);
        if (ScalableFrontend.sp_globals.output_ops.end_char()) return 1;
    }
    return 0;
}

// ---- Arcs ----

S64 Abs(S64 v) { return v < 0 ? -v : v; }

void Line(S32 x, S32 y) { ScalableFrontend.sp_globals.output_ops.line(eo_do_trans(x, y)); }

// The bulge of the half arc from Q to the midpoint M (doubled coordinates XQ, YQ, XM, YM); false
// when it cannot be found (a zero divisor).
bool HalfBulge(S32 xq, S32 yq, S32 x0, S32 y0, S32 x1, S32 y1, S16 xm2, S16 ym2, S16 xq2, S16 yq2, S32 mx16, S32 my16,
               S32 sign, S16* bulge) {
    // The doubled coordinates make (ax, ay) twice Q - M, so q is half the squared length of the
    // half chord, rounded.
    const S64 ax = S64(xq2) - xm2, ay = S64(yq2) - ym2;
    const S64 q = (ax * ax + ay * ay + 4) >> 3;
    const S64 dx = S64(x1) - x0, dy = S64(y1) - y0;
    S64 px = 0, py = 0;
    S32 kx = 0, ky = 0;
    // Above this range the product could pass 31 bits, so low bits of q are dropped first; kx and
    // ky record how many, and component puts them back through its shift.
    if (q >= -131071 && q <= 131071) {
        px = dx * q, py = dy * q;
    } else {
        kx = std::max(0, bit_count(S32(q)) + bit_count(S32(dx)) - 31);
        ky = std::max(0, bit_count(S32(q)) + bit_count(S32(dy)) - 31);
        px = dx * (q >> kx), py = dy * (q >> ky);
    }
    const S64 t = dx * ax + dy * ay;
    U32 tn = 0;
    const S32 st = shift_16(S32(std::clamp<S64>(t, -0x7FFFFFFF, 0x7FFFFFFF)), &tn);
    if (tn == 0) return false;
    // Returns p / t in units of 1/131072, with the sign worked out separately. The vector (tx, ty)
    // then runs along the chord P0-P1 and its projection on Q - M is exactly half of Q - M, up to
    // rounding.
    const auto component = [&](S64 p, S32 k) -> S32 {
        U32 pn = 0;
        const S32 sp = shift_left_32(S32(std::clamp<S64>(p, -0x7FFFFFFF, 0x7FFFFFFF)), &pn);
        const S32 shift = 17 - st - (sp - k);
        S64 v = (shift < 0 || shift > 31) ? 0 : S64(U64(pn / tn) << shift);
        if ((t < 0) != (p < 0)) v = -v;
        return S32(v);
    };
    const S32 tx = component(px, kx), ty = component(py, ky);
    const S32 hx = S32(mx16 - ((S64(mx16) + S64(xq) * 65536) >> 1));
    const S32 hy = S32(my16 - ((S64(my16) + S64(yq) * 65536) >> 1));
    // Adding half of M - Q leaves only the part at right angles to the half chord. Its length over
    // that of (hx, hy) is the tangent of the angle between chord and half chord.
    const S32 r = dist(S32(S64(tx) + hx), S32(S64(ty) + hy));
    S64 h = dist(hx, hy);
    U32 rn = 0;
    const S32 sr = shift_left_32(r, &rn);
    const S32 j = 16 - sr;
    // Moves h by the remaining part of 16 bits, so that rn / h is the ratio in 16.16 even though r
    // was shifted by sr alone.
    h = j > 0 ? (h + (S64(1) << (j - 1))) >> j : h << -j;
    if (h <= 0) return false;
    const U32 ratio = U32(std::min<U64>(U64(rn) / U64(h), 0xFFFFFFFFu));
    *bulge = S16(gg(S32(std::min<U32>(ratio, 0x7FFFFFFF))) * sign);
    return true;
}

void split_arc(S64 ax, S64 ay, S64 bx, S64 by, S32 bulge, int depth) {
    // The point on the curve is the chord's midpoint plus half the chord turned a quarter left and
    // multiplied by the bulge. A bulge is thus the height of the arc over half its chord, in
    // 16.16, and a negative one lies on the right.
    const S64 cx = ((ax + bx) - mult_122(bulge, S32(std::clamp<S64>(by - ay, -0x7FFFFFFF, 0x7FFFFFFF)))) >> 1;
    const S64 cy = (mult_122(bulge, S32(std::clamp<S64>(bx - ax, -0x7FFFFFFF, 0x7FFFFFFF))) + (ay + by)) >> 1;
    const S64 ex = cx - ((ax + bx) >> 1), ey = cy - ((ay + by) >> 1);
    // Draws only to the end point, since the pen already stands at the start. The depth bound ends
    // the recursion even when the limit is too small to be met.
    if (depth >= kMaxArcDepth ||
        dist(S32(std::clamp<S64>(ex, -0x7FFFFFFF, 0x7FFFFFFF)), S32(std::clamp<S64>(ey, -0x7FFFFFFF, 0x7FFFFFFF))) <
            EoProcessor.eo_state.eo_flat_limit) {
        Line(S32((bx + 0x8000) >> 16), S32((by + 0x8000) >> 16));
        return;
    }
    // Each half gets the bulge c/2 - c^3/8 + c^5/16 - 5c^7/128, computed on the magnitude; the
    // last two terms are added only once c is large enough to need them. For c = 27146 the value
    // goes 12991, 13041, 13036.
    const S64 c = Abs(S16(bulge));
    const S64 c2 = (c * c + 0x8000) >> 16, c3 = (c * c2 + 0x8000) >> 16;
    S16 b = S16((c >> 1) - ((c3 + 4) >> 3));
    if (c >= 0x2000) b = S16(b + ((((c2 * c3 + 0x8000) >> 16) + 8) >> 4));
    if (c >= 0x4000) {
        const S64 c4 = (c2 * c2 + 0x8000) >> 16;
        b = S16(b - ((((5 * c4 * c3 + 0x8000) >> 16) + 0x40) >> 7));
    }
    if (S16(bulge) < 0) b = S16(-b);
    split_arc(ax, ay, cx, cy, b, depth + 1);
    split_arc(cx, cy, bx, by, b, depth + 1);
}

// An arc from P0 to P1 whose midpoint lies (a, b) from the chord's.
void Arc(S32 x0, S32 y0, S32 x1, S32 y1, S32 a, S32 b) {
    const S32 limit = EoProcessor.eo_state.eo_bulge_limit;
    // A midpoint this close to the chord's, about a quarter pixel on both axes, is drawn as one
    // line.
    if (a >= -limit && a <= limit && b >= -limit && b <= limit) return Line(x1, y1);
    const S32 mx = a + ((x0 + x1) >> 1), my = b + ((y0 + y1) >> 1);
    const S32 mx16 = mx * 65536, my16 = my * 65536;
    const S64 ex = Abs(S64(mx16) - S64(x0 + x1) * 32768), ey = Abs(S64(my16) - S64(y0 + y1) * 32768);
    // Estimates the length as the larger part plus half the smaller, which avoids a root.
    const S64 e = std::max(ex, ey) + std::min(ex, ey) / 2;
    if ((e >> 1) < EoProcessor.eo_state.eo_flat_limit) {
        Line(mx, my);
        return Line(x1, y1);
    }
    const S16 x02 = S16(2 * x0), y02 = S16(2 * y0), x12 = S16(2 * x1), y12 = S16(2 * y1);
    const S16 xm2 = S16(2 * mx), ym2 = S16(2 * my);
    const S64 cross = (S64(xm2) - x02) * (S64(y12) - ym2) - (S64(x12) - xm2) * (S64(ym2) - y02);
    if (cross == 0) return Line(x1, y1);
    // A right turn at the midpoint means the curve lies left of the chord, where split_arc puts a
    // positive bulge.
    const S32 sign = cross <= 0 ? 1 : -1;
    S16 b0 = 0, b1 = 0;
    if (!HalfBulge(x0, y0, x0, y0, x1, y1, xm2, ym2, x02, y02, mx16, my16, sign, &b0) ||
        !HalfBulge(x1, y1, x0, y0, x1, y1, xm2, ym2, x12, y12, mx16, my16, sign, &b1)) {
        Line(mx, my);  // no bulge to be found: the two chords through the midpoint
        return Line(x1, y1);
    }
    split_arc(S64(x0) * 65536, S64(y0) * 65536, mx16, my16, b0, 0);
    split_arc(mx16, my16, S64(x1) * 65536, S64(y1) * 65536, b1, 0);
}

// One contour of the point data at `at`; false when its data are refused.
bool Contour(const Record& r, U32 at, bool straight, bool forward) {
    // Two layouts share the loop below. The straight form has no arc bytes; the other has k points
    // followed by m signed x offsets and then m signed y offsets.
    U32 k = 0, m = 0, xs = 0, ys = 0, arcs = 0;
    if (straight) {
        if (!r.Has(at, 6)) return false;
        const U32 n = r.W16(at);
        xs = at + 6, ys = xs + 2 * n;
        if (!r.Has(xs, 4ull * n)) return false;
        // Among the n x words, the first word j that equals n - 1 - j ends the points: with n = 10
        // and word 6 holding 3, k is 6. Without such a word, or when the remainder exceeds k, the
        // contour is refused. The y words still start after all n x words.
        k = n <= 1 ? 1 : n;
        for (U32 j = 1; n > 1 && j < n; ++j)
            if (S64(r.W16(xs + 2 * j)) == S64(n) - 1 - j) {
                k = j;
                break;
            }
        if (n == 0 || S64(n) - 1 - k < 0 || S64(n) - 1 - k > k) return false;
    } else {
        if (!r.Has(at, 4)) return false;
        const U16 count = r.W16(at);
        if (count & 0x8000) {
            ScalableFrontend.sp_globals.output_ops.end_contour();
            return true;
        }
        k = count;
        const S16 pairs = r.I16(at + 2);
        m = pairs > 0 ? U32(pairs) : 0;
        xs = at + 4, ys = xs + 2 * k, arcs = ys + 2 * k;
        if (!r.Has(xs, 4ull * k + 2ull * m)) return false;
    }
    if (k == 0) return true;
    const auto px = [&](U32 i) { return S32(r.W16(xs + 2 * i) & 0x3FFF); };
    const auto py = [&](U32 i) { return S32(r.W16(ys + 2 * i) & 0x3FFF); };
    // The mark sits on the point a segment arrives at, so each direction has its own bit; px and
    // py mask both off.
    const U16 marker = forward ? 0x8000 : 0x4000;
    ScalableFrontend.sp_globals.output_ops.begin_contour(eo_do_trans(px(0), py(0)), forward ? 1 : 0);
    // The reverse walk also takes the arcs from the last to the first.
    S32 arc = forward ? 0 : S32(m) - 1;
    U32 prev = 0;
    for (U32 step = 1; step <= k; ++step) {
        // The walk starts and ends at point 0: with k = 4 it visits 1, 2, 3, 0 forward and 3, 2,
        // 1, 0 in reverse.
        const U32 cur = step == k ? 0 : forward ? step : k - step;
        const S32 x0 = px(prev), y0 = py(prev), x1 = px(cur), y1 = py(cur);
        const bool lineMark = straight || (r.W16(xs + 2 * cur) & marker) != 0;
        const bool haveArc = arc >= 0 && arc < S32(m);
        if (x0 == x1 && y0 == y1) {
            // A segment of no length still uses up its arc, or the arcs after it would go to the
            // wrong segments.
            if (!lineMark) arc += forward ? 1 : -1;
        } else if (lineMark || !haveArc) {
            Line(x1, y1);
        } else {
            Arc(x0, y0, x1, y1, S8(r.p[arcs + U32(arc)]), S8(r.p[arcs + m + U32(arc)]));
            arc += forward ? 1 : -1;
        }
        prev = cur;
    }
    ScalableFrontend.sp_globals.output_ops.end_contour();
    return true;
}

}  // namespace

U32 eo_do_trans(S32 x, S32 y) {
    const EoState& e = EoProcessor.eo_state;
    // Origin and shift apply in design units, before the matrix.
    const S64 xp = S64(x) + e.eo_origin_x - e.eo_shift_x, yp = S64(y) + e.eo_origin_y - e.eo_shift_y;
    const U16 s = ScalableFrontend.sp_globals.mult_pixel_shift;
    const S64 round = ScalableFrontend.sp_globals.mult_pixel_round;
    const S64 X = (e.eo_mult[0] * xp + e.eo_mult[2] * yp + round + e.eo_mult[4]) >> s;
    const S64 Y = (e.eo_mult[1] * xp + e.eo_mult[3] * yp + round + e.eo_mult[5]) >> s;
    return CspPack(S16(X), S16(Y));
}

U8 eo_proc_outl_data(const U8* character, U32 length) {
    const Record r{character, length};
    if (!r.Has(0, 12)) return 0;
    const U16 tree = r.W16(10);
    // A character without an outline, such as a blank, is a success with nothing drawn.
    if (tree == kNoOutline) return 1;
    // Outline offsets count from byte 4 of the record.
    const U32 base = 4 + U32(tree);
    if (!r.Has(base, 4)) return 0;
    const S16 contours = r.I16(base);
    const bool straight = r.W16(base + 2) == kFormStraight;
    for (S32 c = 0; c < contours; ++c) {
        const U32 rec = base + 4 + 8 * U32(c);
        if (!r.Has(rec, 8)) return 0;
        if (!Contour(r, 4 + U32(r.W16(rec)), straight, r.p[rec + 3] != 0)) return 0;
    }
    return 1;
}

U8 eo_set_specs(const SpSpecs* specs) {
    EoState& e = EoProcessor.eo_state;
    ScalableFrontend.sp_globals.specs_valid = 0;
    // Works on a copy, so a new eo_pfont takes effect only with the next eo_set_specs.
    e.eo_font_rec = EoProcessor.eo_pfont;
    EoProcessor.eo_resolution = e.eo_font_rec.resolution;
    const S32 words[8] = {specs->xx, specs->xy, specs->x_offset, specs->yx, specs->yy, specs->y_offset, S32(specs->flags),
                          S32(specs->reserved)};
    std::copy(words, words + 8, e.eo_specs);
    ScalableFrontend.sp_globals.specs.flags = specs->flags;
    ScalableFrontend.sp_globals.specs_ptr = &ScalableFrontend.sp_globals.specs;
    e.eo_half_res = S16(EoProcessor.eo_resolution >> 1);
    const S64 sum = Abs(specs->xx) + Abs(specs->xy) + Abs(specs->yx) + Abs(specs->yy);
    // Half the sum of the matrix magnitudes in whole pixels, plus one, so it is never zero as a
    // divisor. At 12.0 on both diagonals it is 13.
    e.eo_scale_sum = U16(std::min<S64>((sum >> 17) + 1, 0xFFFF));
    const S64 r = S16(EoProcessor.eo_resolution);
    // Both limits are shares of a pixel in design units: about r / (4 * eo_scale_sum) in whole
    // units here, and r / (2 * eo_scale_sum) in 16.16 below. With r = 1000 and a sum of 13 they
    // are 19 and about 38.5.
    e.eo_bulge_limit = S16(((r << 6) / e.eo_scale_sum) >> 8);
    e.eo_flat_limit = S32((((r << 16) / e.eo_scale_sum) / 256) << 7);
    const S64 det = S64(specs->xx >> 16) * (specs->yy >> 16) - S64(specs->xy >> 16) * (specs->yx >> 16);
    ScalableFrontend.sp_globals.base_tcb.mirror = ScalableFrontend.sp_globals.cur_tcb.mirror = det < 0 ? -1 : 1;
    ScalableFrontend.sp_globals.cur_tcb.xpos_type = ScalableFrontend.sp_globals.cur_tcb.ypos_type = kTcbGeneral;
    ScalableFrontend.sp_globals.bbox_exact = 0;
    // The divisions by r further down depend on this test.
    if (r <= 0) return Report(kEoErrPrecision);
    ScalableFrontend.sp_globals.outline_resolution = U16(r);

    // Pixel precision: the largest coordinate the design space reaches, in whole pixels.
    const auto px = [](S32 v) { return S64((S64(v) + 0x8000) >> 16); };
    const S64 xx = px(specs->xx), xy = px(specs->xy), xo = px(specs->x_offset);
    const S64 yx = px(specs->yx), yy = px(specs->yy), yo = px(specs->y_offset);
    S64 most = 0;
    for (S64 v : {-S64(kDesignMax), S64(kDesignMax)}) {
        const S64 values[4] = {xo + (xx * v - kDesignMax * xy) / r, yo + (yx * v - kDesignMax * yy) / r,
                               xo + (xx * v + kDesignMax * xy) / r, yo + (yx * v + kDesignMax * yy) / r};
        for (S64 value : values) most = std::max<S64>(most, Abs(S16(value)) + 1);
    }
    // Takes as many fraction bits, up to 8, as leave the largest coordinate within 16 bits. For
    // most = 197, 16384 >> 6 is 256 and still suffices but 16384 >> 7 is 128, so the shift is 7.
    U16 shift = 0;
    while (shift < 8 && (16384 >> shift) >= most) ++shift;
    ScalableFrontend.sp_globals.pixel_shift = shift;
    ScalableFrontend.sp_globals.pos_shift = U16(16 - shift);
    ScalableFrontend.sp_globals.one_pixel = U16(1 << shift);
    ScalableFrontend.sp_globals.half_pixel = U16(ScalableFrontend.sp_globals.one_pixel >> 1);
    ScalableFrontend.sp_globals.pixel_mask = U16(-S32(ScalableFrontend.sp_globals.one_pixel));

    // Width precision.
    U16 n = 2;
    if (e.eo_scale_sum > 8) {
        n = 3;
        while (n < 14 && e.eo_scale_sum > (1u << (n + 1))) ++n;
    }
    // rs is 16 plus the position of r's highest bit, so r = 1000 gives 25.
    S16 rs = 30;
    if (r < 16384) {
        S64 v = 16384;
        while (v > r) v >>= 1, --rs;
    }
    const S16 post = S16(rs - 16 - n);
    e.eo_width_post_shift = post;
    e.eo_width_post_round = post > 0 ? S16(1 << (post - 1)) : 0;
    U16 t = 4;
    if (rs == 26) t = n <= 8 ? 4 : 3;
    else if (rs == 27) t = n <= 5 ? 4 : 3;
    else if (rs == 28) t = eo_orush_arr[0][n - 2];
    else if (rs > 28) t = eo_orush_arr[1][n - 2];
    e.eo_width_pre_shift = U16(16 - t);
    e.eo_width_pre_round = U16(1 << (15 - t));
    // The multiplier carries post - t extra bits, which the two shifts in do_trans_width take out
    // again. With post = 6 and t = 4, 12.0 becomes (500 + 786432 * 4) / 1000 = 3146.
    const S32 d = post - S32(t);
    const auto widthMult = [&](S32 m) {
        const S64 scaled = d >= 0 ? S64(m) * (S64(1) << d) : (S64(m) + (S64(1) << (-d - 1))) >> -d;
        return S32((e.eo_half_res + scaled) / r);
    };
    e.eo_width_mult[0] = widthMult(specs->xx);
    e.eo_width_mult[1] = widthMult(specs->yx);

    const U16 mode = U16(specs->flags & kSpecsModeMask);
    const SpOutputOps* module = sp_OutputModule(mode);
    if (module == nullptr) return Report(kErrBadOutputMode);
    // The module is installed only after init accepts, so a refusal leaves the former operations
    // in place.
    if (!module->init(ScalableFrontend.sp_globals.specs_ptr)) return Report(kErrModuleRefused);
    ScalableFrontend.sp_globals.output_ops = *module;
    ScalableFrontend.sp_globals.output_mode = mode;
    ScalableFrontend.sp_globals.curves_out = 0;
    if (specs->flags & 0xFF00) return Report(kEoErrFlags);
    if (!eo_init_trans(specs)) return Report(kEoErrPrecision);
    ScalableFrontend.sp_globals.specs_valid = 1;
    return 1;
}

U8 eo_make_char(U16 code) {
    if (!ScalableFrontend.sp_globals.specs_valid) return 0;
    const Record r = Fetch(code);
    if (IsContour(r)) return MakeContourChar(r);
    if (IsCompound(r)) return MakeCompoundChar(r);
    return 0;
}

S32 eo_get_char_width_orus(U16 code, U16* resolution) {
    *resolution = EoProcessor.eo_resolution;
    const Record r = Fetch(code);
    if (!r.p) return 0;
    // An absent character has already returned 0 without a report; only missing specs or a bad
    // resolution are reported.
    if (!ScalableFrontend.sp_globals.specs_valid || S16(EoProcessor.eo_resolution) <= 0)
        return Report(kEoErrNoSpecs);
    return eo_get_swidth(r);
}

S32 eo_get_char_width(U16 code) {
    U16 resolution = 0;
    const S32 w = eo_get_char_width_orus(code, &resolution);
    // The call above stores the resolution before any of its early returns, so this test is valid
    // and prevents a division by zero.
    if (resolution == 0) return 0;
    return S32(((U32(w) << 16) + U32(EoProcessor.eo_state.eo_half_res)) / resolution);
}

// ---- Fixed-point helpers ----

S32 mult_122(S32 b, S32 v) {
    // Multiplying magnitudes makes the result truncate toward zero for both signs: b = 16384 and v
    // = 100 give 25, b = -16384 gives -25.
    const S64 p = Abs(S16(b)) * Abs(v) / 65536;
    return S32((S16(b) < 0) != (v < 0) ? -p : p);
}

// Brings the magnitude below 65536 and returns the number of bits dropped, so the value is about
// *out << n. The last bit dropped rounds the result: 131075 gives 32769 and 2.
S16 shift_16(S32 v, U32* out) {
    U32 a = U32(Abs(v));
    if (a < 65536) {
        *out = a;
        return 0;
    }
    S16 n = 0;
    U32 last = 0;
    while (a >= 65536) last = a & 1, a >>= 1, ++n;
    // 0xFFFF is not rounded up, as it would no longer fit 16 bits.
    if (a != 0xFFFF) a += last;
    *out = a;
    return n;
}

S16 shift_left_32(S32 v, U32* out) {
    U32 a = U32(Abs(v));
    // Zero has no top bit to bring up, and the loop below would never end.
    if (a == 0) {
        *out = 0;
        return 0;
    }
    S16 n = 0;
    while (!(a & 0x80000000u)) a <<= 1, ++n;
    *out = a;
    return n;
}

S16 bit_count(S32 v) {
    U32 a = U32(Abs(v));
    S16 n = 0;
    while (a) a >>= 1, ++n;
    return n;
}

S32 gg(S32 v) {
    S32 g = 0;
    if (v < 0) return 0;
    if (v < 65536) {
        // For v = 32768, i is 8 and f is 0, so the entry 30942 is halved to 15471. From 65536 to
        // 131072 a straight line continues from the last entry used, 54292; outside the range the
        // result is 0.
        const S32 i = v >> 12, f = v & 0xFFF;
        g = ggivalue[i] + (((S32(ggivalue[i + 1]) - ggivalue[i]) * f + 2048) >> 12);
    } else if (v <= 131072) {
        g = S32(((S64(v) - 65536) * 8704 + 8192) >> 14) + 54292;
    }
    return g >> 1;
}

// Computes the larger part times the root of 1 + (smaller / larger)^2, with the root interpolated
// from sqrt_table. For 30000 and 40000, f is 36864 and the entry 32768 turns t into 40960, which
// is 1.25 with 15 fraction bits; 40000 * 40960 >> 15 is 50000.
S32 dist(S32 a, S32 b) {
    const U64 x = U64(Abs(a)), y = U64(Abs(b));
    const U64 mx = std::max(x, y), mn = std::min(x, y);
    if (mx == 0) return 0;
    U32 mx16 = 0;
    const S16 s2 = shift_16(S32(std::min<U64>(mx, 0x7FFFFFFF)), &mx16);
    // The 128-bit step keeps the squares from overflowing when they are shifted up by 16.
    const U64 f = U64((static_cast<unsigned __int128>(mn * mn) << 16) / (mx * mx));
    U32 t = 0;
    if (f >= 65536) {
        t = sqrt_table[16];
    } else {
        const U32 i = U32(f >> 12);
        t = U32(sqrt_table[i] + ((U32(sqrt_table[i + 1]) - sqrt_table[i]) * (f & 0xFFF) + 2048) / 4096);
    }
    t = (t + 1) >> 1;
    t = (t + 65536) >> 1;
    const U64 p = U64(mx16) * t;
    const S32 shift = 15 - s2;
    // s2 restores the bits that shift_16 took from the larger part, and the result is capped at
    // the S32 maximum.
    return S32(std::min<U64>(shift >= 0 ? p >> shift : p << -shift, 0x7FFFFFFF));
}

const ModuleHooks kHooks("eo_processor", {
    FRESH_HOOK(EoProcessor),
});

// The shape of a round end's disc, shared by the interpreter (discs wider than the font ROM's,
// computed on first use) and the font ROM builder (the ROM's discs of diameter 0 to 64), so that a
// disc looks the same whichever of them drew it. Depends on nothing of the interpreter.
#pragma once
#include <cmath>
#include <cstdint>
#include <numbers>

// The angle step, in half degrees, at which the boundary of a disc of diameter d is sampled:
// coarser for smaller discs, which have fewer rows to place.
constexpr int rj_DiscStep(int d) {
    const int s = 180 / d;
    if (s <= 1) return 1;
    if (s <= 6) return s;
    if (s <= 8) return 6;
    if (s <= 11) return 9;
    if (s <= 14) return 12;
    if (s <= 17) return 15;
    if (s <= 29) return 18;
    if (s <= 44) return 30;
    return 45;
}

// Walks the disc of diameter d (1 or more): row(k, x1, x2) for each row k of the disc and its
// inclusive span of pixels x1 to x2. Positions are in half pixels, so that the radius is d and row
// k's centre lies d - 1 - 2k half pixels from the disc's centre; the boundary is sampled at
// rj_DiscStep(d) half-degree steps from the top down and interpolated linearly between samples.
// Each upper row gives its mirrored lower row too; a row left over in the middle spans the disc.
template <class Row>
void rj_WalkDisc(int d, Row row) {
    const int step = rj_DiscStep(d);
    const int first = step == 1 ? 179 : 180 - step;
    constexpr double kHalfDegree = std::numbers::pi / 360.0;
    // Heights and horizontal parts in 64 bits: d x 65536 passes 32 bits above d = 32767.
    int64_t prevH = int64_t(d) * 65536, prevC = 0;
    int k = 0;
    for (int a = first; a >= 0; a -= step) {
        const int64_t h = int64_t(d) * int64_t(std::floor(std::sin(a * kHalfDegree) * 65536.0));
        const int64_t c = int64_t(std::floor(std::sin((180 - a) * kHalfDegree) * 65536.0));
        while (2 * k <= d - 1) {
            const int64_t yk = int64_t(d - 1 - 2 * k) * 65536;
            if (yk < h) break;
            const int64_t part = prevH == h ? c : prevC + (c - prevC) * (prevH - yk) / (prevH - h);
            const int x = int((int64_t(d - 1) * 65536 + int64_t(d) * part) >> 17);
            if (x >= d - 1 - x) {
                row(k, d - 1 - x, x);
                if (yk != 0) row(d - 1 - k, d - 1 - x, x);
            }
            ++k;
        }
        prevH = h;
        prevC = c;
    }
    if (2 * k <= d - 1) row(d / 2, 0, d - 1);
}

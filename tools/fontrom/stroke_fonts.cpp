/*
 * Turns Hershey stroke glyphs into two byte-encoded font tables and, separately, packs a block of
 * bitmap discs. Glyph data goes from ReadHershey, which parses the text file, to StrokeRepertoire,
 * which derives accented letters and symbols from the first 95 glyphs, and its result suits
 * BuildStickFont and BuildArcFont. Those two differ in grid mapping and byte format but share
 * Quantise and BuildTable, which repeats the encoding with coarser simplification until the table
 * fits its limit. The disc code uses none of the glyph data, and no state is kept between calls.
 */
#include "stroke_fonts.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <type_traits>

#include "base/fontrom_layout.hpp"
#include "hpgl/rj_disc.hpp"
#include "rom_image.hpp"

namespace fontrom {
namespace {

using Stroke = std::vector<std::pair<double, double>>;

// Hershey units: y grows downwards, the baseline is at 9, capitals reach -12, x-height -5.
constexpr double kBaseline = 9, kCapTop = -12;

// Scales about the origin first, then shifts. Only the strokes change: left and right are copied
// as they were, so a caller that needs a different advance width must set them itself, as fraction
// and ligature do.
HersheyGlyph Transform(const HersheyGlyph& g, double sx, double sy, double dx, double dy) {
    HersheyGlyph out = g;
    for (auto& s : out.strokes)
        for (auto& p : s) p = {p.first * sx + dx, p.second * sy + dy};
    return out;
}

// Overlays two glyphs without moving either; the bounds become the union of both, so shift the
// parts with Transform beforehand.
HersheyGlyph Combine(HersheyGlyph a, const HersheyGlyph& b) {
    a.strokes.insert(a.strokes.end(), b.strokes.begin(), b.strokes.end());
    a.left = std::min(a.left, b.left);
    a.right = std::max(a.right, b.right);
    return a;
}

HersheyGlyph Strokes(int left, int right, std::vector<Stroke> strokes) {
    HersheyGlyph g;
    g.left = left;
    g.right = right;
    g.strokes = std::move(strokes);
    return g;
}

// A closed polygon of n sides: i runs to n inclusive, so the last point returns to the first (up
// to rounding) and the outline has no gap. With n = 4 it is a small diamond, enough for a dot.
Stroke Circle(double cx, double cy, double r, int n = 8) {
    Stroke s;
    for (int i = 0; i <= n; ++i) {
        const double a = 2 * M_PI * i / n;
        s.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return s;
}

// Gives 1e9 for a glyph without strokes, so use it on letters that have some.
double MinX(const HersheyGlyph& g) {
    double m = 1e9;
    for (auto& s : g.strokes)
        for (auto& p : s) m = std::min(m, p.first);
    return m;
}
double MinY(const HersheyGlyph& g) {
    double m = 1e9;
    for (auto& s : g.strokes)
        for (auto& p : s) m = std::min(m, p.second);
    return m;
}

// Accent marks drawn above a letter whose top is `top` (Hershey y).
enum Accent { kAcute, kGrave, kCircumflex, kDiaeresis, kTilde, kRing, kCaron };
// Marks are centred near x = 0, the middle of a Hershey glyph, and are added to letters without a
// sideways shift. For a capital, top is -12, so an acute runs from y = -14 up to -17.
std::vector<Stroke> AccentStrokes(Accent a, double top) {
    const double y = top - 2;  // the accent's lowest point
    switch (a) {
        case kAcute: return {{{-1, y}, {2, y - 3}}};
        case kGrave: return {{{1, y}, {-2, y - 3}}};
        case kCircumflex: return {{{-3, y}, {0, y - 3}, {3, y}}};
        case kCaron: return {{{-3, y - 3}, {0, y}, {3, y - 3}}};
        case kDiaeresis: return {Circle(-2.5, y - 1, 0.7, 4), Circle(2.5, y - 1, 0.7, 4)};
        case kTilde:
            return {{{-4, y - 1}, {-3, y - 2.5}, {-1.5, y - 2.5}, {1.5, y - 0.5}, {3, y - 0.5}, {4, y - 2}}};
        case kRing: return {Circle(0, y - 1.8, 1.8)};
    }
    return {};
}

}  // namespace

// Each record is a 5-character number, a 3-character pair count and that many character pairs.
// Coordinates are stored as an offset from 'R': in a record starting "MWRF", MW gives left -5 and
// right 5, and RF is the point (0, -12).
std::vector<HersheyGlyph> ReadHershey(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BuildError("cannot read " + path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string s;
    // Line breaks are removed first because long records may wrap; afterwards records can be found
    // purely by their counts.
    for (char c : text)
        if (c != '\n' && c != '\r') s += c;
    std::vector<HersheyGlyph> glyphs;
    size_t i = 0;
    while (i + 8 <= s.size()) {
        const int count = std::stoi(s.substr(i + 5, 3));
        i += 8;
        // The count includes the bounds pair, so it is at least 1. Checking the whole record here
        // keeps the indexing below inside s.
        if (count < 1 || i + 2 * size_t(count) > s.size()) throw BuildError("bad Hershey data in " + path);
        HersheyGlyph g;
        g.left = s[i] - 'R';
        g.right = s[i + 1] - 'R';
        Stroke cur;
        for (int k = 1; k < count; ++k) {
            const char a = s[i + 2 * k], b = s[i + 2 * k + 1];
            // The pair " R" lifts the pen: it ends the current stroke and adds no point. Empty
            // strokes are not stored, which Quantise depends on.
            if (a == ' ' && b == 'R') {
                if (!cur.empty()) g.strokes.push_back(cur);
                cur.clear();
            } else {
                cur.push_back({double(a - 'R'), double(b - 'R')});
            }
        }
        if (!cur.empty()) g.strokes.push_back(cur);
        glyphs.push_back(g);
        i += 2 * size_t(count);
    }
    return glyphs;
}

// The result is indexed by position, not by code: 0 to 94 are codes 32 to 126, 95 is the blank,
// and a code from 0xA1 to 0xFE sits at code - 65. So 0xA1 is at 96 and 0xFE at 189.
std::vector<HersheyGlyph> StrokeRepertoire(const std::vector<HersheyGlyph>& ascii) {
    if (ascii.size() < 95) throw BuildError("the Hershey font has fewer than 95 glyphs");
    // Returns a copy, so the helpers below can add or remove strokes without altering the source
    // font.
    auto G = [&](char c) { return ascii[size_t(c - 32)]; };
    auto accented = [&](char base, Accent a) {
        HersheyGlyph g = G(base);
        if (base == 'i') {  // dotless i: drop the dot
            // A stroke goes only if it lies wholly above y = -6; the stem, starting at the
            // x-height of -5, stays.
            std::erase_if(g.strokes, [](const Stroke& s) {
                return std::all_of(s.begin(), s.end(), [](auto& p) { return p.second < -6; });
            });
        }
        const bool upper = base >= 'A' && base <= 'Z';
        // Capitals share one accent height, while small letters use their own highest point. For i
        // the x-height is given directly.
        const double top = upper ? kCapTop : (base == 'i' ? -5 : MinY(g));
        for (auto& s : AccentStrokes(a, top)) g.strokes.push_back(s);
        return g;
    };
    // A free-standing accent is placed as if over a small letter, so its reference point is y =
    // -7.
    auto spacing = [&](Accent a) {
        HersheyGlyph g = Strokes(-5, 5, AccentStrokes(a, -5));
        return g;
    };
    auto cedilla = [&](char base) {
        HersheyGlyph g = G(base);
        g.strokes.push_back({{0.5, kBaseline}, {0.5, 11}, {2.5, 12}, {1, 14}, {-1.5, 14}});
        return g;
    };
    auto slashed = [&](char base) {
        HersheyGlyph g = G(base);
        const bool upper = base >= 'A' && base <= 'Z';
        g.strokes.push_back(upper ? Stroke{{-8, 10}, {8, -13}} : Stroke{{-6, 10}, {6, -6}});
        return g;
    };
    // A half turn within the capital's height: y becomes -3 - y, so the baseline 9 goes to -12 and
    // -12 goes to 9.
    auto rotated = [&](char c) { return Transform(G(c), -1, -1, 0, kCapTop + kBaseline); };
    auto small = [&](char c, double dx, double dy) { return Transform(G(c), 0.45, 0.45, dx, dy); };
    // At scale 0.45 the first digit spans about y = -12.4 to -3 and the second about -1.4 to 8,
    // leaving room between them for the diagonal. The bounds are set by hand because Combine only
    // sees those of the full-size digits.
    auto fraction = [&](char a, char b) {
        HersheyGlyph g = Combine(small(a, -5, -7), small(b, 5, 4));
        g.strokes.push_back({{5, -12}, {-5, 9}});
        g.left = -11;
        g.right = 11;
        return g;
    };
    // Squeezes both letters to 0.65 of their width at full height and moves their centres to x =
    // -4.5 and 4.5, so they meet near the middle.
    auto ligature = [&](char a, char b) {
        HersheyGlyph g = Combine(Transform(G(a), 0.65, 1, -4.5, 0), Transform(G(b), 0.65, 1, 4.5, 0));
        g.left = -13;
        g.right = 13;
        return g;
    };
    auto bars = [&](HersheyGlyph g, std::vector<Stroke> extra) {
        for (auto& s : extra) g.strokes.push_back(s);
        return g;
    };

    std::vector<HersheyGlyph> out(ascii.begin(), ascii.begin() + 95);
    out.push_back(Strokes(-8, 8, {}));  // index 95: DEL / 0xA0, a blank
    std::map<int, HersheyGlyph> hi;     // Roman-8 upper half
    hi[0xA1] = accented('A', kGrave);
    hi[0xA2] = accented('A', kCircumflex);
    hi[0xA3] = accented('E', kGrave);
    hi[0xA4] = accented('E', kCircumflex);
    hi[0xA5] = accented('E', kDiaeresis);
    hi[0xA6] = accented('I', kCircumflex);
    hi[0xA7] = accented('I', kDiaeresis);
    hi[0xA8] = spacing(kAcute);
    hi[0xA9] = spacing(kGrave);
    hi[0xAA] = spacing(kCircumflex);
    hi[0xAB] = spacing(kDiaeresis);
    hi[0xAC] = spacing(kTilde);
    hi[0xAD] = accented('U', kGrave);
    hi[0xAE] = accented('U', kCircumflex);
    hi[0xAF] = bars(G('L'), {{{-6, -3}, {3, -3}}, {{-6, 1}, {3, 1}}});
    hi[0xB0] = Strokes(-7, 7, {{{-6, -15}, {6, -15}}});
    hi[0xB1] = accented('Y', kAcute);
    hi[0xB2] = accented('y', kAcute);
    hi[0xB3] = Strokes(-5, 5, {Circle(0, -10, 2.5)});
    hi[0xB4] = cedilla('C');
    hi[0xB5] = cedilla('c');
    hi[0xB6] = accented('N', kTilde);
    hi[0xB7] = accented('n', kTilde);
    hi[0xB8] = rotated('!');
    hi[0xB9] = rotated('?');
    hi[0xBA] = Strokes(-7, 7,
                       {Circle(0, -2, 3.5),
                        {{-5, -7}, {-2.5, -4.5}},
                        {{5, -7}, {2.5, -4.5}},
                        {{-5, 3}, {-2.5, 0.5}},
                        {{5, 3}, {2.5, 0.5}}});
    hi[0xBB] = Strokes(-8, 8,
                       {{{5, -10}, {4, -12}, {1, -12}, {-1, -10}, {-1, 6}, {-3, 9}},
                        {{-5, -2}, {3, -2}},
                        {{-5, 9}, {6, 9}}});
    hi[0xBC] = bars(G('Y'), {{{-5, -1}, {5, -1}}, {{-5, 2}, {5, 2}}});
    // Two half-height copies stacked: the upper spans y = -13 to -2.5, the lower -2 to 8.5, for a
    // letter reaching from -12 to 9.
    hi[0xBD] = Combine(Transform(G('S'), 0.6, 0.5, 0, -7), Transform(G('S'), 0.6, 0.5, 0, 4));
    hi[0xBE] =
        Strokes(-7, 7, {{{4, -12}, {2, -12}, {0, -10}, {0, 12}, {-2, 14}, {-4, 14}}, {{-3, -5}, {3, -5}}});
    hi[0xBF] = bars(G('c'), {{{0.5, -8}, {0.5, 12}}});
    // Holds capitals as well as small letters; the entries differ only in base and accent, so one
    // loop builds them.
    const std::pair<int, std::pair<char, Accent>> lower[] = {
        {0xC0, {'a', kCircumflex}}, {0xC1, {'e', kCircumflex}}, {0xC2, {'o', kCircumflex}},
        {0xC3, {'u', kCircumflex}}, {0xC4, {'a', kAcute}},      {0xC5, {'e', kAcute}},
        {0xC6, {'o', kAcute}},      {0xC7, {'u', kAcute}},      {0xC8, {'a', kGrave}},
        {0xC9, {'e', kGrave}},      {0xCA, {'o', kGrave}},      {0xCB, {'u', kGrave}},
        {0xCC, {'a', kDiaeresis}},  {0xCD, {'e', kDiaeresis}},  {0xCE, {'o', kDiaeresis}},
        {0xCF, {'u', kDiaeresis}},  {0xD0, {'A', kRing}},       {0xD1, {'i', kCircumflex}},
        {0xD4, {'a', kRing}},       {0xD5, {'i', kAcute}},      {0xD8, {'A', kDiaeresis}},
        {0xD9, {'i', kGrave}},      {0xDA, {'O', kDiaeresis}},  {0xDB, {'U', kDiaeresis}},
        {0xDC, {'E', kAcute}},      {0xDD, {'i', kDiaeresis}},  {0xDF, {'O', kCircumflex}},
        {0xE0, {'A', kAcute}},      {0xE1, {'A', kTilde}},      {0xE2, {'a', kTilde}},
        {0xE5, {'I', kAcute}},      {0xE6, {'I', kGrave}},      {0xE7, {'O', kAcute}},
        {0xE8, {'O', kGrave}},      {0xE9, {'O', kTilde}},      {0xEA, {'o', kTilde}},
        {0xEB, {'S', kCaron}},      {0xEC, {'s', kCaron}},      {0xED, {'U', kAcute}},
        {0xEE, {'Y', kDiaeresis}},  {0xEF, {'y', kDiaeresis}},
    };
    for (auto& [code, letter] : lower) hi[code] = accented(letter.first, letter.second);
    hi[0xD2] = slashed('O');
    hi[0xD3] = ligature('A', 'E');
    hi[0xD6] = slashed('o');
    hi[0xD7] = ligature('a', 'e');
    hi[0xDE] =
        Strokes(-7, 7,
                {{{-4, 9}, {-4, -7}, {-3, -10}, {-1, -12}, {1, -12}, {3, -10}, {3, -7}, {1, -5}, {-1, -4}},
                 {{-1, -4}, {2, -3}, {4, -1}, {4, 5}, {2, 8}, {0, 9}, {-2, 9}}});
    // The bar is placed relative to the letter's leftmost point, so it crosses the stem wherever
    // the font file puts it.
    hi[0xE3] = bars(G('D'), {{{MinX(G('D')) - 2, -2}, {MinX(G('D')) + 4, -2}}});
    hi[0xE4] = bars(G('o'), {{{-1, -12}, {4, -5}}, {{-1, -8}, {4, -10}}});
    hi[0xF0] = Strokes(
        -8, 8,
        {{{-5, -12}, {-5, 9}}, {{-5, -7}, {2, -7}, {4, -6}, {5, -4}, {5, -2}, {4, 0}, {2, 1}, {-5, 1}}});
    hi[0xF1] = bars(G('p'), {{{MinX(G('p')), -12}, {MinX(G('p')), -5}}});
    hi[0xF2] = Strokes(-4, 4, {Circle(0, -2, 1, 4)});
    hi[0xF3] = bars(G('u'), {{{MinX(G('u')), -5}, {MinX(G('u')), 16}}});
    hi[0xF4] = Strokes(-7, 7,
                       {{{1, -12}, {1, 9}},
                        {{4, -12}, {4, 9}},
                        {{4, -12}, {-1, -12}, {-3, -11}, {-4, -9}, {-4, -7}, {-3, -5}, {-1, -4}, {1, -4}}});
    hi[0xF5] = fraction('3', '4');
    hi[0xF6] = Strokes(-12, 12, {{{-11, -2}, {11, -2}}});
    hi[0xF7] = fraction('1', '4');
    hi[0xF8] = fraction('1', '2');
    // At scale 0.55 and shift -8 the baseline lands at about y = -3, which leaves the bar at -1
    // just below the letter.
    hi[0xF9] = bars(Transform(G('a'), 0.55, 0.55, 0, -8), {{{-3, -1}, {3, -1}}});
    hi[0xFA] = bars(Transform(G('o'), 0.55, 0.55, 0, -8), {{{-3, -1}, {3, -1}}});
    hi[0xFB] = Strokes(-6, 6, {{{-1, -6}, {-5, -2}, {-1, 2}}, {{4, -6}, {0, -2}, {4, 2}}});
    std::vector<Stroke> square;
    // Nine lines one unit apart stand in for a filled square, since a stroke font has no fill.
    for (double y = -6; y <= 2; y += 1) square.push_back({{-4, y}, {4, y}});
    hi[0xFC] = Strokes(-6, 6, square);
    hi[0xFD] = Strokes(-6, 6, {{{-4, -6}, {0, -2}, {-4, 2}}, {{1, -6}, {5, -2}, {1, 2}}});
    hi[0xFE] = Strokes(-7, 7, {{{0, -9}, {0, 1}}, {{-5, -4}, {5, -4}}, {{-5, 6}, {5, 6}}});
    // at() throws if a code in the range was left undefined, so a gap cannot silently shift the
    // glyphs after it.
    for (int code = 0xA1; code <= 0xFE; ++code) out.push_back(hi.at(code));
    return out;  // 190 glyphs
}

namespace {

// Distance to the segment, not to the infinite line: t is clamped to the ends. When a and b
// coincide, as in a closed outline, t is 0 and the distance to that point is used, so a loop is
// split at its farthest point instead of vanishing.
double SegDist(std::pair<double, double> p, std::pair<double, double> a, std::pair<double, double> b) {
    const double dx = b.first - a.first, dy = b.second - a.second;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.first - a.first) * dx + (p.second - a.second) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.first - a.first - t * dx, p.second - a.second - t * dy);
}

// Douglas-Peucker simplification of one stroke.
void Simplify(const Stroke& s, size_t i, size_t j, double tol, std::vector<bool>& keep) {
    // The ends i and j are already marked by the caller, so a span with nothing between them is
    // finished.
    if (j <= i + 1) return;
    double worst = -1;
    size_t at = i;
    for (size_t k = i + 1; k < j; ++k) {
        const double d = SegDist(s[k], s[i], s[j]);
        if (d > worst) worst = d, at = k;
    }
    // The comparison is strict, so even at tol 0 a point lying exactly on the segment is dropped.
    if (worst > tol) {
        keep[at] = true;
        Simplify(s, i, at, tol, keep);
        Simplify(s, at, j, tol, keep);
    }
}

// Maps a glyph into integer points of the output grid, simplified with `tol`.
using IStroke = std::vector<std::pair<int, int>>;
// Maps first, then simplifies, then rounds, so tol is measured in output grid units. lo and hi
// bound both coordinates.
template <class Map>
std::vector<IStroke> Quantise(const HersheyGlyph& g, Map map, double tol, int lo, int hi) {
    std::vector<IStroke> out;
    for (const auto& s : g.strokes) {
        Stroke m;
        for (auto& p : s) m.push_back(map(p));
        std::vector<bool> keep(m.size(), false);
        // Needs at least one point per stroke: an empty one has no front, and m.size() - 1 below
        // would wrap around.
        keep.front() = keep.back() = true;
        Simplify(m, 0, m.size() - 1, tol, keep);
        IStroke is;
        for (size_t k = 0; k < m.size(); ++k) {
            if (!keep[k]) continue;
            std::pair<int, int> q{std::clamp(int(std::lround(m[k].first)), lo, hi),
                                  std::clamp(int(std::lround(m[k].second)), lo, hi)};
            // Rounding can put neighbouring points on the same grid position; repeats are skipped.
            if (is.empty() || is.back() != q) is.push_back(q);
        }
        if (is.size() == 1) is.push_back({is[0].first + 1, is[0].second});  // a dot
        if (!is.empty()) out.push_back(is);
    }
    return out;
}

// Layout: one little-endian 32-bit offset per glyph, counted from the start of the table, then the
// glyph data in order. With 190 glyphs the first offset is 760. encode must give the same glyph
// for the same arguments, as it is called anew for each tolerance.
template <class Encode>
std::vector<uint8_t> BuildTable(size_t count, uint32_t limit, Encode encode) {
    // Starts with full detail and coarsens by 0.25 up to 3.75, so the first table that fits is the
    // most detailed of those tried.
    for (double tol = 0.0; tol < 4.0; tol += 0.25) {
        std::vector<uint8_t> data(count * 4);
        for (size_t i = 0; i < count; ++i) {
            // The current size is where the next glyph will begin. data.data() is fetched again
            // each time because the insert below can move the buffer.
            PutLe32(data.data() + 4 * i, uint32_t(data.size()));
            std::vector<uint8_t> g = encode(i, tol);
            data.insert(data.end(), g.begin(), g.end());
        }
        if (data.size() <= limit) return data;
    }
    throw BuildError("stroke font does not fit its space");
}

}  // namespace

// Centres each glyph on x = 112, the middle of its 32-unit cell, by its drawn extent instead of
// its left and right. Baseline lands at y = 24 and capital tops at 88.
std::vector<uint8_t> BuildStickFont(const std::vector<HersheyGlyph>& glyphs, uint32_t limit) {
    // Stick grid: origin (96, 24), 32 x units the character width, 64 y units its height.
    const double sy = 64.0 / (kBaseline - kCapTop);
    return BuildTable(glyphs.size(), limit, [&](size_t i, double tol) {
        const HersheyGlyph& g = glyphs[i];
        double minx = 1e9, maxx = -1e9;
        for (auto& s : g.strokes)
            for (auto& p : s) minx = std::min(minx, p.first), maxx = std::max(maxx, p.first);
        const double centre = (minx + maxx) / 2;
        double sx = 2.1;
        // Narrows wide glyphs to 44 units: a width of 22 would give 46.2, so sx becomes 2. A glyph
        // without strokes has a negative width here and passes unchanged.
        if ((maxx - minx) * sx > 44) sx = 44 / (maxx - minx);
        auto map = [&](std::pair<double, double> p) {
            return std::pair<double, double>{112 + (p.first - centre) * sx, 24 + (kBaseline - p.second) * sy};
        };
        std::vector<uint8_t> out;
        // The ceiling of 253 keeps coordinates clear of 0xFE and 0xFF, which serve as markers in
        // the same byte stream.
        for (const auto& s : Quantise(g, map, tol, 0, 253)) {
            out.insert(out.end(), {0xFF, 0x00, uint8_t(s[0].first), uint8_t(s[0].second)});
            for (size_t k = 1; k < s.size(); ++k)
                out.insert(out.end(), {uint8_t(s[k].first), uint8_t(s[k].second)});
        }
        // A blank glyph consists of this end marker alone.
        out.insert(out.end(), {0xFE, 0xFE});
        return out;
    });
}

// Unlike the stick font, this one is proportional: x is measured from the glyph's left bound and
// the advance width is stored. Baseline is y = 0 and capital tops are 64.
std::vector<uint8_t> BuildArcFont(const std::vector<HersheyGlyph>& glyphs, uint32_t limit) {
    // Arc units: 64 y units the character height; x units of the same size (3/128 of the
    // character width, which is the height / 1.4398).
    const double sy = 64.0 / (kBaseline - kCapTop);
    // Works out to about 2.93 against 3.05 for sy, so the blank glyph, 16 Hershey units wide, gets
    // an advance of 47.
    const double sx = sy / (64.0 / (128.0 / 3.0 * 1.4398));
    return BuildTable(glyphs.size(), limit, [&](size_t i, double tol) {
        const HersheyGlyph& g = glyphs[i];
        auto map = [&](std::pair<double, double> p) {
            return std::pair<double, double>{(p.first - g.left) * sx, (kBaseline - p.second) * sy};
        };
        const auto strokes = Quantise(g, map, tol, -200, 253);
        int minx = 0, maxx = 0, miny = 0, maxy = 0;
        // Lets the first point set the extents instead of the initial zeros; a glyph without
        // strokes keeps zeros.
        bool any = false;
        for (auto& s : strokes)
            for (auto& p : s) {
                minx = any ? std::min(minx, p.first) : p.first;
                maxx = any ? std::max(maxx, p.first) : p.first;
                miny = any ? std::min(miny, p.second) : p.second;
                maxy = any ? std::max(maxy, p.second) : p.second;
                any = true;
            }
        std::vector<uint8_t> out;
        // Low byte first; negative values come out in two's complement, so -1 is FF FF and stays
        // distinct from the word 0x00FF.
        auto word = [&](int v) {
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(uint32_t(v) >> 8));
        };
        word(int(std::lround((g.right - g.left) * sx)));
        // The vertical middle goes in the high byte: extents 0 to 64 give 32, stored as 00 20.
        word(std::clamp((miny + maxy) / 2, 0, 255) << 8);
        word(minx);
        word(maxx);
        for (const auto& s : strokes) {
            word(0x00FF);
            word(0);
            for (const auto& p : s) {  // the first point is the pen-up move's target
                // Stored x values are raised to 0, while minx in the header is taken before this
                // and may be negative.
                word(std::max(p.first, 0));
                word(p.second);
            }
        }
        word(0x00FE);
        return out;
    });
}

// One bit per pixel, leftmost pixel in the top bit, rows padded to whole 16-bit words. d = 17
// takes 2 words per row, 68 bytes in total; d below 1 gives a single zero word.
std::vector<uint8_t> MakeDisc(int d) {
    const int w = (d + 15) / 16;
    if (d < 1) return std::vector<uint8_t>(2, 0);
    std::vector<uint8_t> bits(size_t(d) * size_t(w) * 2, 0);
    // x2 is inclusive. Nothing here checks the range, so the walker must stay within d rows of 16
    // * w pixels.
    rj_WalkDisc(d, [&](int row, int x1, int x2) {
        uint8_t* r = bits.data() + size_t(row) * size_t(w) * 2;
        for (int x = x1; x <= x2; ++x) r[x / 8] |= uint8_t(0x80 >> (x % 8));
    });
    return bits;
}

// The discs follow the 4-byte header back to back with no index, so a position is found by adding
// up the earlier sizes: disc 0 is at 4, disc 1 at 6, disc 2 at 8.
std::vector<uint8_t> BuildDiscBlock() {
    std::vector<uint8_t> out(4);
    PutLe32(out.data(), 4);
    for (int d = 0; d <= int(kMaxDisc); ++d) {
        const auto disc = MakeDisc(d);
        out.insert(out.end(), disc.begin(), disc.end());
    }
    // Ties kMaxDisc, the row padding and kDiscBlockSize together: changing one without the others
    // stops the build.
    if (out.size() != kDiscBlockSize) throw BuildError("disc block has the wrong size");
    return out;
}

}  // namespace fontrom

/*
 * Plays characters of scalable fonts as contour callbacks in device pixels. CspOpenAlt1 checks the
 * face bundles in the arena and lists their faces; FreeType opens a font file when a character
 * first needs it. A caller then picks a face, may change its matrix and boldness, and must set the
 * output before CspDoChar, which loads the outline, transforms it into steps and walks those steps
 * into the callbacks. The calls share CspPlayer, whose bundles hold the FreeType handles and
 * pointers into the arena, so the arena bytes must stay in place until ClearFonts has run.
 */
#include "platform/csp_player.hpp"

#include <ft2build.h>

#include FT_FREETYPE_H  // IWYU pragma: keep
#include FT_OUTLINE_H  // IWYU pragma: keep

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <cstdlib>
#include <memory>
#include <utility>

#include "base/arena.hpp"
#include "base/hooks.hpp"
#include "platform/ft_library.hpp"

namespace {

// ---- The face bundle: header, face records, file records, trailer ----

constexpr U32 kBundleHeader = 32, kFaceRecord = 48, kFileRecord = 16, kTrailer = 8;
// Face extensions: header byte 20 gives the table (0: none), one record per face.
constexpr U32 kExtensionTable = 20, kExtensionRecord = 16, kMaxSupplements = 4, kGlyphMetric = 8;
constexpr double kScaleOne = 4096;
constexpr U16 kFaceSymbolEncoded = 2;
constexpr U32 kWorkMinimum = 4096, kWorkWanted = 16384;
constexpr U32 kMaxPasses = 65536;  // end_char may ask for the outline again this many times

U16 Le16(const U8* p) { return U16(p[0] | p[1] << 8); }
// The top byte is widened to unsigned before its shift; as a promoted int, a byte of 128 or more
// would be shifted into the sign bit.
U32 Le32(const U8* p) { return U32(p[0] | p[1] << 8 | p[2] << 16) | U32(p[3]) << 24; }

struct Face {
    U32 bundle;  // index into gBundles
    U16 file;
    U16 flags;
    // Units per em of two scales: bounding box, fixed advance, x offsets and thickness use the
    // first, raw widths the second. Both serve as divisors, so ReadFaces refuses a zero.
    U16 outlineResolution, metricsResolution;
    CspFontSpecs specs;  // as the bundle gives them
    S16 bbox[4];
    // When not zero it overrides both the metrics table and the font file's own advance.
    U16 fixedAdvance;
    const U8* remap;  // {u16 ID, u16 font code} by ascending ID
    U16 remapCount;
    const U8* metrics;  // {u16 ID, u16 advance, i16 x offset, u16 x scale} by ascending ID
    U16 metricsCount;
    U16 supplementCount;
    U16 supplements[kMaxSupplements];  // files searched after `file`
};

// A face's glyph: the file it comes from and its index there.
struct FoundGlyph {
    // May be a supplement instead of the face's own file, so the glyph index has meaning only
    // together with this number.
    U16 file;
    FT_UInt index;
};

struct Bundle {
    const U8* base;
    U32 length;
    U16 charCount;
    // This vector and the three after it run in parallel, indexed by file number. The data
    // pointers refer to the arena and own nothing.
    std::vector<const U8*> fileData;
    std::vector<U32> fileLength;
    std::vector<FT_Face> faces;  // opened on first use
    // Set when a file could not be opened, so that later characters do not try it again.
    std::vector<U8> failed;
};

struct CspPlayerState {
    std::vector<Bundle> gBundles = {};
    std::vector<Face> gFonts = {};
    std::vector<CspCharName> gNames = {};  // sorted by ID, table order kept within an ID
    U16 gCurrent = 0;
    CspFontSpecs gSpecs{};  // the current font's specs as last set
    // CspDoChar refuses to run until this is set. New font specs clear it, because the fraction
    // bits in gScaling were chosen for the earlier matrix and thickness.
    bool gOutputSet = false;
    CspOutputSpecs gOutput{};
    CspScaling gScaling{};
};
constinit CspPlayerState CspPlayer;

// Bytes [offset, offset + n) of a bundle, or nullptr when they do not lie inside it.
const U8* Inside(const Bundle& b, U64 offset, U64 n) {
    // The sum is taken in 64 bits, so an offset close to the 32-bit limit cannot wrap round and
    // appear to lie inside the bundle.
    return offset + n <= b.length ? b.base + offset : nullptr;
}

// Reads one bundle at an arena address; its length comes from the file table and must agree
// with the trailer's.
bool ReadBundle(U32 address, Bundle& out) {
    if (address == 0 || !ar_Contains(ar_Ptr(address, 0))) return false;
    const U8* base = ar_BytePtr(address, kBundleHeader);
    if (std::memcmp(base, "P5FB", 4) != 0 || Le16(base + 6) != kBundleHeader) return false;
    const U16 faces = Le16(base + 8), files = Le16(base + 10);
    const U32 faceTable = Le32(base + 12), fileTable = Le32(base + 16);
    // The tables are measured first because the file records that give the bundle's length must
    // themselves be readable. The 16 MB ceiling matches the trailer, whose length field has three
    // bytes.
    const U64 tablesEnd = std::max(U64(faceTable) + U64(faces) * kFaceRecord,
                                   U64(fileTable) + U64(files) * kFileRecord);
    if (files == 0 || tablesEnd > (U64(1) << 24)) return false;
    ar_BytePtr(address, U32(tablesEnd));  // the tables lie in the arena
    U64 end = tablesEnd;
    for (U16 k = 0; k < files; ++k) {
        const U8* e = base + fileTable + U32(k) * kFileRecord;
        // Each file's end is rounded up to a multiple of four, and the trailer follows the
        // furthest one. A file at offset 100 with 50 bytes ends at 150, which becomes 152.
        end = std::max(end, (U64(Le32(e)) + Le32(e + 4) + 3) & ~U64(3));
    }
    if (end + kTrailer > (U64(1) << 24) || !ar_Contains(base + end + kTrailer - 1)) return false;
    const U8* trailer = base + end;
    const U32 length = U32(end + kTrailer);
    // Unlike the little-endian fields read before, the trailer's length is stored high byte first,
    // and it counts the trailer itself.
    if ((U32(trailer[0]) << 16 | U32(trailer[1]) << 8 | trailer[2]) != length ||
        std::memcmp(trailer + 3, "P5FB", 4) != 0)
        return false;
    out = Bundle{base, length, Le16(base + 24), {}, {}, {}, {}};
    for (U16 k = 0; k < files; ++k) {
        const U8* e = base + fileTable + U32(k) * kFileRecord;
        out.fileData.push_back(base + Le32(e));
        out.fileLength.push_back(Le32(e + 4));
    }
    out.faces.assign(files, nullptr);
    out.failed.assign(files, 0);
    return true;
}

// Appends the bundle's faces to fonts. On false, some may already have been appended, so the
// caller must discard the whole list, as CspOpenAlt1 does.
bool ReadFaces(U32 bundleIndex, std::vector<Face>& fonts) {
    const Bundle& b = CspPlayer.gBundles[bundleIndex];
    const U16 count = Le16(b.base + 8);
    const U32 table = Le32(b.base + 12);
    for (U16 i = 0; i < count; ++i) {
        const U8* r = b.base + table + U32(i) * kFaceRecord;
        Face f{};
        f.bundle = bundleIndex;
        f.file = Le16(r);
        f.flags = Le16(r + 2);
        f.outlineResolution = Le16(r + 4);
        f.metricsResolution = Le16(r + 6);
        for (int k = 0; k < 4; ++k) f.specs.matrix[k] = S32(Le32(r + 8 + 4 * k));
        f.specs.styleMode = r[24];
        f.specs.thickness = Le16(r + 26);
        for (int k = 0; k < 4; ++k) f.bbox[k] = S16(Le16(r + 28 + 2 * k));
        f.fixedAdvance = Le16(r + 36);
        f.remapCount = Le16(r + 44);
        f.remap = f.remapCount ? Inside(b, Le32(r + 40), U64(f.remapCount) * 4) : nullptr;
        // OpenFile indexes its vectors without a check, so a file number out of range has to be
        // refused here; the supplement numbers below are tested for the same reason.
        if (f.file >= b.fileData.size() || f.outlineResolution == 0 || f.metricsResolution == 0 ||
            (f.remapCount && !f.remap))
            return false;
        if (const U32 extensions = Le32(b.base + kExtensionTable); extensions != 0) {
            // An extension record holds the metrics offset, the metrics count, the supplement
            // count and room for four file numbers, 16 bytes in all. Without an extension table
            // both counts stay zero from the initialisation of f.
            const U8* x = Inside(b, U64(extensions) + U64(i) * kExtensionRecord, kExtensionRecord);
            if (!x) return false;
            f.metricsCount = Le16(x + 4);
            f.metrics = f.metricsCount ? Inside(b, Le32(x), U64(f.metricsCount) * kGlyphMetric) : nullptr;
            f.supplementCount = Le16(x + 6);
            if ((f.metricsCount && !f.metrics) || f.supplementCount > kMaxSupplements) return false;
            for (U16 k = 0; k < f.supplementCount; ++k) {
                f.supplements[k] = Le16(x + 8 + 2 * k);
                if (f.supplements[k] >= b.fileData.size()) return false;
            }
        }
        fonts.push_back(f);
    }
    return true;
}

FT_Face OpenFile(U32 bundle, U16 file) {
    Bundle& b = CspPlayer.gBundles[bundle];
    if (b.faces[file] || b.failed[file]) return b.faces[file];
    FT_Library library = pf_FreeType();
    FT_Face face = nullptr;
    // FreeType reads the file in place and does not copy it. A face with no em size is refused
    // because the em size is a divisor later, and one that is not scalable because it offers no
    // outlines.
    if (!library || FT_New_Memory_Face(library, b.fileData[file], FT_Long(b.fileLength[file]), 0, &face) ||
        face->units_per_EM == 0 || !FT_IS_SCALABLE(face)) {
        if (face) FT_Done_Face(face);
        b.failed[file] = 1;
        return nullptr;
    }
    b.faces[file] = face;
    return face;
}

FT_Face OpenFace(const Face& f) { return OpenFile(f.bundle, f.file); }

// Binary search of a table of records whose first u16 is an ascending character ID.
const U8* FindById(const U8* table, U16 count, U32 recordSize, U16 id) {
    // The ID searched for, if present, lies in [lo, hi). An empty table gives nullptr at once, and
    // with duplicate IDs it is not defined which record is found.
    U32 lo = 0, hi = count;
    while (lo < hi) {
        const U32 mid = (lo + hi) / 2;
        const U16 at = Le16(table + recordSize * mid);
        if (at == id) return table + recordSize * mid;
        if (at < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

// The face's glyph for a character ID (index 0 when it has none): symbol-encoded faces through
// their remap table; the others by the ID's Unicode values, in the face's own file first and
// then in its supplement files.
FoundGlyph GlyphOf(const Face& f, U16 id) {
    if (f.flags & kFaceSymbolEncoded) {
        FT_Face face = OpenFace(f);
        const U8* r = face ? FindById(f.remap, f.remapCount, 4, id) : nullptr;
        return {f.file, r ? FT_Get_Char_Index(face, Le16(r + 2)) : 0};
    }
    // Several rows may share an ID; their Unicode values are tried in table order, and 0xFFFF
    // marks a row without one. The search needs gNames sorted, which CspSetCharNames ensures.
    const auto first = std::lower_bound(CspPlayer.gNames.begin(), CspPlayer.gNames.end(), id,
                                        [](const CspCharName& n, U16 v) { return n.id < v; });
    // One file is tried with all the ID's values before the next file is opened, so a later value
    // found in the face's own file wins over an earlier value found in a supplement.
    for (U16 k = 0; k <= f.supplementCount; ++k) {
        const U16 file = k == 0 ? f.file : f.supplements[k - 1];
        FT_Face face = OpenFile(f.bundle, file);
        if (!face) continue;
        for (auto it = first; it != CspPlayer.gNames.end() && it->id == id; ++it)
            if (it->unicode != 0xFFFF)
                if (FT_UInt g = FT_Get_Char_Index(face, it->unicode)) return {file, g};
    }
    return {f.file, 0};
}

// The glyph's entry of the face's metrics table, or nullptr.
const U8* MetricOf(const Face& f, U16 id) {
    return f.metricsCount ? FindById(f.metrics, f.metricsCount, kGlyphMetric, id) : nullptr;
}

// The character's outline in font units, placed in its advance and emboldened as the font specs
// ask; nullptr when absent.
S16 LoadOutline(U16 code, FT_Face& faceOut, FT_Outline*& outline, const Face*& fontOut) {
    if (CspPlayer.gFonts.empty()) return kCspNotOpen;
    const Face& f = CspPlayer.gFonts[CspPlayer.gCurrent];
    // The face's own file must open even when a supplement would supply the glyph; otherwise the
    // result is bad data and not an absent character.
    if (!OpenFace(f)) return kCspBadData;
    const FoundGlyph found = GlyphOf(f, code);
    if (found.index == 0) return kCspAbsent;
    FT_Face face = OpenFile(f.bundle, found.file);
    if (FT_Load_Glyph(face, found.index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return kCspBadData;
    // The outline belongs to FreeType's glyph slot and is changed in place below. It is valid
    // until the next glyph is loaded from the same file, and that load also undoes the changes.
    outline = &face->glyph->outline;
    if (const U8* m = MetricOf(f, code)) {
        // x' = x * scale + offset, the offset given in outline units.
        const double scale = Le16(m + 6) / kScaleOne;
        // A scale of 4096 means 1. With scale 2048, offset 50, an outline resolution of 1000 and
        // an em of 2048, the offset becomes 102.4 and x = 1000 moves to 500 + 102.4, rounded to
        // 602.
        const double offset = double(S16(Le16(m + 4))) * face->units_per_EM / f.outlineResolution;
        for (short k = 0; k < outline->n_points; ++k)
            outline->points[k].x = FT_Pos(std::lround(double(outline->points[k].x) * scale + offset));
    }
    // Thickness is turned from outline units into the file's font units: 20 at a resolution of
    // 1000 and an em of 2048 gives 40 in whole numbers. This comes after the x scaling, so the
    // added weight is not scaled with it.
    if (CspPlayer.gSpecs.styleMode != kCspStylePlain && CspPlayer.gSpecs.thickness != 0 && outline->n_points > 0)
        FT_Outline_Embolden(outline, FT_Pos(CspPlayer.gSpecs.thickness) * face->units_per_EM / f.outlineResolution);
    faceOut = face;
    fontOut = &f;
    return kCspOk;
}

// The raw advance in metrics units, after the font matrix (a fixed advance is given after it,
// an advance of the metrics table before it).
void RawWidth(FT_Face face, const Face& f, U16 code, S16* x, S16* y) {
    // The result has to fit the caller's 16-bit widths, so larger values are held at the limits
    // instead of wrapping.
    auto units = [](double v) { return S16(std::clamp(std::lround(v), -32768L, 32767L)); };
    if (f.fixedAdvance) {
        *x = units(double(f.fixedAdvance) * f.metricsResolution / f.outlineResolution);
        *y = 0;
        return;
    }
    // Without a metrics entry the advance is read from the glyph slot, so the glyph must have been
    // loaded just before. An advance of 1024 in an em of 2048 at a metrics resolution of 300 gives
    // 150.
    const U8* m = MetricOf(f, code);
    const double em = m ? double(Le16(m + 2))
                        : double(face->glyph->metrics.horiAdvance) * f.metricsResolution / face->units_per_EM;
    *x = units(em * CspPlayer.gSpecs.matrix[0] / 65536.0);
    *y = units(em * CspPlayer.gSpecs.matrix[1] / 65536.0);
}

// ---- The walk ----

struct Pt {
    double x, y;
};

// Font matrix then output matrix: font units to device pixels.
struct Transform {
    double a, b, c, d;  // x' = a x + c y, y' = b x + d y
    Pt Apply(double x, double y) const { return {a * x + c * y, b * x + d * y}; }
};

Transform DeviceTransform(double unitsPerEm) {
    // The matrices hold 16.16 numbers, 65536 being 1. Dividing by the em size lets points in font
    // units go in directly: with an identity font matrix, an output scale of 50 and an em of 2048,
    // x = 1024 lands at pixel 25. An em of 1 makes the transform take lengths given in ems.
    const double fa = CspPlayer.gSpecs.matrix[0] / 65536.0, fb = CspPlayer.gSpecs.matrix[1] / 65536.0;
    const double fc = CspPlayer.gSpecs.matrix[2] / 65536.0, fd = CspPlayer.gSpecs.matrix[3] / 65536.0;
    const double oa = CspPlayer.gOutput.matrix[0] / 65536.0, ob = CspPlayer.gOutput.matrix[1] / 65536.0;
    const double oc = CspPlayer.gOutput.matrix[2] / 65536.0, od = CspPlayer.gOutput.matrix[3] / 65536.0;
    return {(oa * fa + oc * fb) / unitsPerEm, (ob * fa + od * fb) / unitsPerEm,
            (oa * fc + oc * fd) / unitsPerEm, (ob * fc + od * fd) / unitsPerEm};
}

CspPoint Pack(Pt p) {
    // Gives fixed-point pixels with pixel_shift fraction bits, so 1.5 pixels at shift 8 become
    // 384. CspSetOutputSpecs must have chosen the shift before.
    const double scale = double(1 << CspPlayer.gScaling.pixel_shift);
    auto fix = [scale](double v) { return S16(std::clamp(std::lround(v * scale), -32767L, 32767L)); };
    return CspPack(fix(p.x), fix(p.y));
}

enum class Seg : U8 { Move, Line, Cubic };
// Moves and lines use p[0] alone; a cubic has its controls in p[0] and p[1] and its end in p[2].
// The outside flag is set by MarkOutside on moves and stays false on the other steps.
struct Step {
    Seg kind;
    bool outside;
    Pt p[3];
};

// Collects the outline as moves, lines and cubic curves in device pixels.
struct Collector {
    const Transform* t = nullptr;
    std::vector<Step> steps;
    // The previous end point, kept in font units because OnConic needs it before the transform is
    // applied.
    FT_Vector last{};
    Pt P(const FT_Vector* v) const { return t->Apply(double(v->x), double(v->y)); }
};

int OnMove(const FT_Vector* to, void* user) {
    // Here and in the other three callbacks, returning 0 tells FreeType to go on; another value
    // would abort the decomposition.
    auto* c = static_cast<Collector*>(user);
    c->steps.push_back({Seg::Move, false, {c->P(to)}});
    c->last = *to;
    return 0;
}
int OnLine(const FT_Vector* to, void* user) {
    auto* c = static_cast<Collector*>(user);
    c->steps.push_back({Seg::Line, false, {c->P(to)}});
    c->last = *to;
    return 0;
}
int OnConic(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* c = static_cast<Collector*>(user);
    const double x0 = double(c->last.x), y0 = double(c->last.y);
    const double qx = double(control->x), qy = double(control->y);
    const double x3 = double(to->x), y3 = double(to->y);
    // A quadratic curve is raised to an equal cubic by placing each control two thirds of the way
    // from an end point to the single control. From 0 through 30 to 60 the new controls are 20 and
    // 40. Walk therefore has one kind of curve to handle.
    const Pt p1 = c->t->Apply(x0 + 2.0 / 3 * (qx - x0), y0 + 2.0 / 3 * (qy - y0));
    const Pt p2 = c->t->Apply(x3 + 2.0 / 3 * (qx - x3), y3 + 2.0 / 3 * (qy - y3));
    c->steps.push_back({Seg::Cubic, false, {p1, p2, c->P(to)}});
    c->last = *to;
    return 0;
}
int OnCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* c = static_cast<Collector*>(user);
    c->steps.push_back({Seg::Cubic, false, {c->P(c1), c->P(c2), c->P(to)}});
    c->last = *to;
    return 0;
}

// Marks each contour's move as outside when it turns the way the outline's outer contours do.
void MarkOutside(std::vector<Step>& steps, const FT_Outline& outline, bool mirrored) {
    // PostScript orientation means that outer contours run counter-clockwise; TrueType outlines
    // run the other way.
    const bool postScript = FT_Outline_Get_Orientation(const_cast<FT_Outline*>(&outline)) ==
                            FT_ORIENTATION_POSTSCRIPT;
    for (size_t i = 0; i < steps.size();) {
        size_t end = i + 1;
        // Sums twice the signed area of the polygon through the end points, leaving out the curve
        // controls; just the sign is used. With y upwards, a counter-clockwise square of side 10
        // gives +200. The line after the loop adds the edge back to the start.
        double area = 0;
        Pt prev = steps[i].p[0];
        for (; end < steps.size() && steps[end].kind != Seg::Move; ++end) {
            const Pt& q = steps[end].kind == Seg::Cubic ? steps[end].p[2] : steps[end].p[0];
            area += prev.x * q.y - q.x * prev.y;
            prev = q;
        }
        area += prev.x * steps[i].p[0].y - steps[i].p[0].x * prev.y;
        // Device space turns the other way under a mirroring transform.
        const bool counterClockwise = (area > 0) != mirrored;
        steps[i].outside = counterClockwise == postScript;
        i = end;
    }
}

// Subdivisions (as a power of two) that keep a cubic's lines within 1/8 pixel of it.
S16 CurveDepth(Pt p0, Pt p1, Pt p2, Pt p3) {
    const double dx = std::max(std::abs(p0.x - 2 * p1.x + p2.x), std::abs(p1.x - 2 * p2.x + p3.x));
    const double dy = std::max(std::abs(p0.y - 2 * p1.y + p2.y), std::abs(p1.y - 2 * p2.y + p3.y));
    // With n at least the square root of 6 d, the error bound falls to 1/8 pixel. A second
    // difference of 3 pixels gives n2 = 18, which 4^3 = 64 is the first power to reach, so the
    // depth is 3 and the curve has 8 lines. The depth stops at 8, or 256 lines, even if the bound
    // is not met by then.
    const double n2 = 6.0 * std::max(dx, dy);  // error <= 3/4 d / n^2
    S16 depth = 0;
    while (depth < 8 && double(1 << (2 * depth)) < n2) ++depth;
    return depth;
}

void Flatten(const CspOutputOps& ops, Pt p0, Pt p1, Pt p2, Pt p3, S16 depth, CspPoint& at) {
    if (depth == 0) {
        // A piece whose end rounds to the current packed point sends no line, which keeps
        // zero-length lines from the callbacks.
        const CspPoint q = Pack(p3);
        if (q != at) ops.line(q);
        at = q;
        return;
    }
    // Splits the curve at its middle by repeated halving, m being the point both halves share. The
    // left half goes first so that points come out in drawing order, with `at` carrying the last
    // packed point across.
    const Pt a{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2}, b{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
    const Pt c{(p2.x + p3.x) / 2, (p2.y + p3.y) / 2};
    const Pt ab{(a.x + b.x) / 2, (a.y + b.y) / 2}, bc{(b.x + c.x) / 2, (b.y + c.y) / 2};
    const Pt m{(ab.x + bc.x) / 2, (ab.y + bc.y) / 2};
    Flatten(ops, p0, a, ab, m, S16(depth - 1), at);
    Flatten(ops, m, bc, c, p3, S16(depth - 1), at);
}

// One walk of the outline into the output operations (contours closed by a line to the start).
void Walk(const std::vector<Step>& steps) {
    const CspOutputOps& ops = CspPlayer.gOutput.ops;
    bool open = false;
    // Two positions are tracked: cur is exact and feeds the curve arithmetic, so rounding does not
    // build up, while `at` is the packed point last reached and serves to skip empty lines.
    Pt start{}, cur{};
    CspPoint at = 0, startPacked = 0;
    auto close = [&] {
        if (!open) return;
        if (at != startPacked) ops.line(startPacked);
        ops.end_contour();
        open = false;
    };
    for (const Step& s : steps) {
        switch (s.kind) {
            case Seg::Move:
                close();
                start = cur = s.p[0];
                at = startPacked = Pack(start);
                ops.begin_contour(startPacked, s.outside ? 1 : 0);
                open = true;
                break;
            case Seg::Line: {
                const CspPoint q = Pack(s.p[0]);
                if (q != at) ops.line(q);
                at = q;
                cur = s.p[0];
                break;
            }
            case Seg::Cubic: {
                const S16 depth = CurveDepth(cur, s.p[0], s.p[1], s.p[2]);
                // The curve callback is optional. It receives the controls and the suggested depth
                // and divides the curve itself; without it the curve is sent as lines.
                if (ops.curve) {
                    ops.curve(Pack(s.p[0]), Pack(s.p[1]), Pack(s.p[2]), depth);
                    at = Pack(s.p[2]);
                } else {
                    Flatten(ops, cur, s.p[0], s.p[1], s.p[2], depth, at);
                }
                cur = s.p[2];
                break;
            }
        }
    }
    close();
}

void ClearFonts() {
    // The bundles hold plain handles, so the faces must be released before the vectors go. The
    // character names are kept, and a later open can use them without being given them again.
    for (Bundle& b : CspPlayer.gBundles)
        for (FT_Face& face : b.faces)
            if (face) FT_Done_Face(face), face = nullptr;
    CspPlayer.gBundles.clear();
    CspPlayer.gFonts.clear();
    CspPlayer.gCurrent = 0;
    CspPlayer.gOutputSet = false;
}

// The largest |coordinate| in pixels an outline of the current font can reach.
double Reach(const Face& f) {
    // The box's largest coordinate in ems, with a floor of one unit so that an empty box does not
    // give zero.
    const double em = std::max({1.0, std::abs(double(f.bbox[0])), std::abs(double(f.bbox[1])),
                                std::abs(double(f.bbox[2])), std::abs(double(f.bbox[3]))}) /
                      f.outlineResolution;
    const Transform t = DeviceTransform(1.0);
    const double grow = 1.25 * em + double(CspPlayer.gSpecs.thickness) / f.outlineResolution;
    // Adding the absolute matrix entries bounds a coordinate wherever the point lies in the box. A
    // box reaching one em at 200 pixels an em, with no thickness, gives 1.25 * 200 + 2 = 252.
    return grow * std::max(std::abs(t.a) + std::abs(t.c), std::abs(t.b) + std::abs(t.d)) + 2;
}

}  // namespace

void CspSetCharNames(const CspCharName* rows, U32 count) {
    // Replaces the earlier names. Order among rows with the same ID matters, as GlyphOf tries them
    // in turn, hence the stable sort below.
    CspPlayer.gNames.assign(rows, rows + count);
    const auto byId = [](const CspCharName& a, const CspCharName& b) { return a.id < b.id; };
    // Rows given in order (as every power-up gives them) are taken as they are.
    if (!std::is_sorted(CspPlayer.gNames.begin(), CspPlayer.gNames.end(), byId))
        std::stable_sort(CspPlayer.gNames.begin(), CspPlayer.gNames.end(), byId);
}

S16 CspOpenAlt1(U16 resolution, U16 count, const CspFontEntry* entries, CspAllocFn alloc) {
    // The earlier fonts are closed before the arguments are checked, so a failed open leaves
    // nothing open.
    ClearFonts();
    if (resolution == 0 || count == 0 || count > 8 || entries == nullptr) return kCspBadData;
    U32 granted = 0;
    // The allocator must grant at least the minimum for the open to go on; the block's address is
    // tested for null and not kept.
    if (alloc == nullptr || alloc(kWorkMinimum, kWorkWanted, 0, &granted) == nullptr || granted < kWorkMinimum)
        return kCspNoMemory;
    std::vector<Face> fonts;
    // Faces are numbered through all bundles in entry order: if the first bundle has 3 faces, the
    // second begins at index 3. They are gathered in a local list, so gFonts stays empty until the
    // last bundle has been accepted.
    for (U16 i = 0; i < count; ++i) {
        Bundle b;
        if (entries[i].kind != kCspKindMemory || !ReadBundle(entries[i].address, b)) {
            ClearFonts();
            return kCspBadData;
        }
        CspPlayer.gBundles.push_back(std::move(b));
        if (!ReadFaces(U32(CspPlayer.gBundles.size() - 1), fonts)) {
            ClearFonts();
            return kCspBadData;
        }
    }
    if (fonts.empty() || fonts.size() > 0xFFFF) {
        ClearFonts();
        return kCspBadData;
    }
    CspPlayer.gFonts = std::move(fonts);
    CspPlayer.gSpecs = CspPlayer.gFonts[0].specs;
    return kCspOk;
}

void CspClose() { ClearFonts(); }

U16 CspGetFontCount() { return U16(CspPlayer.gFonts.size()); }

S16 CspSetFont(U16 index) {
    if (CspPlayer.gFonts.empty()) return kCspNotOpen;
    if (index >= CspPlayer.gFonts.size()) return kCspBadFont;
    CspPlayer.gCurrent = index;
    // Choosing a font, even the current one again, drops specs set by CspSetFontSpecs and returns
    // to those of the bundle.
    CspPlayer.gSpecs = CspPlayer.gFonts[index].specs;
    return kCspOk;
}

U16 CspGetLogicalFontIndex() { return CspPlayer.gCurrent; }

S16 CspGetFontSpecs(U32* fontRef, CspFontInfo* info, CspFontSpecs* specs) {
    if (CspPlayer.gFonts.empty()) return kCspNotOpen;
    const Face& f = CspPlayer.gFonts[CspPlayer.gCurrent];
    if (fontRef) *fontRef = CspPlayer.gCurrent;
    if (info) {
        info->outlineResolution = f.outlineResolution;
        info->metricsResolution = f.metricsResolution;
        std::copy(f.bbox, f.bbox + 4, info->bbox);
        info->charCount = CspPlayer.gBundles[f.bundle].charCount;
    }
    // These are the specs now in force, which may differ from the ones the bundle gave.
    if (specs) *specs = CspPlayer.gSpecs;
    return kCspOk;
}

S16 CspSetFontSpecs(const CspFontSpecs* specs) {
    if (CspPlayer.gFonts.empty()) return kCspNotOpen;
    if (specs->styleMode > kCspStyleEmboldened) return kCspBadStyle;
    // The products of 16.16 entries need 64 bits: 1 times 1 is already 2^32. A zero determinant
    // would flatten glyphs to a line or a point.
    const S64 det = S64(specs->matrix[0]) * specs->matrix[3] - S64(specs->matrix[1]) * specs->matrix[2];
    if (specs->thickness > CspPlayer.gFonts[CspPlayer.gCurrent].outlineResolution || det == 0) return kCspBadStroke;
    CspPlayer.gSpecs = *specs;
    CspPlayer.gOutputSet = false;
    return kCspOk;
}

S16 CspSetOutputSpecs(const CspOutputSpecs* specs) {
    if (CspPlayer.gFonts.empty()) return kCspNotOpen;
    if (specs->kind != kCspOutputWalk) return kCspBadOutput;
    const CspOutputOps& o = specs->ops;
    if (!o.begin_char || !o.begin_sub_char || !o.begin_contour || !o.line || !o.end_contour ||
        !o.end_sub_char || !o.end_char)
        return kCspBadOutput;
    const S64 det = S64(specs->matrix[0]) * specs->matrix[3] - S64(specs->matrix[1]) * specs->matrix[2];
    if (det == 0) return kCspBadOutput;
    // Reach works from gOutput, so the new specs are installed first and the old ones restored if
    // the font would not fit 16 bits even without fraction bits.
    const CspOutputSpecs previous = CspPlayer.gOutput;
    CspPlayer.gOutput = *specs;
    const double reach = Reach(CspPlayer.gFonts[CspPlayer.gCurrent]);
    if (reach > 32000) {
        CspPlayer.gOutput = previous;
        return kCspBadOutput;
    }
    // As many fraction bits (up to 8) as keep every point of the font inside 16 bits.
    U16 shift = 8;
    while (shift > 0 && reach * double(1 << shift) > 32000) --shift;
    // The remaining values follow from the shift. For a reach of 252 pixels, shifts 8 and 7 give
    // 64512 and 32256, both over 32000, so shift is 6: one_pixel 64, half_pixel 32, pixel_mask
    // 0xFFC0, pos_shift 10 and mult_pixel_shift 8.
    CspScaling& s = CspPlayer.gScaling;
    s.mult_shift = 14;
    s.pixel_shift = shift;
    s.pos_shift = U16(16 - shift);
    s.mult_pixel_shift = U16(s.mult_shift - shift);
    s.mult_round = U32(1) << (s.mult_shift - 1);
    s.pixel_mask = U16(0xFFFFu << shift);
    s.half_pixel = U16((1u << shift) >> 1);
    s.mult_pixel_round = (U32(1) << s.mult_pixel_shift) >> 1;
    s.one_pixel = U16(1u << shift);
    CspPlayer.gOutputSet = true;
    return kCspOk;
}

const CspScaling& CspGetScaling() { return CspPlayer.gScaling; }

S16 CspGetRawCharWidth(U16 code, S16* xWidth, S16* yWidth) {
    if (CspPlayer.gFonts.empty()) return kCspNotOpen;
    const Face& f = CspPlayer.gFonts[CspPlayer.gCurrent];
    if (!OpenFace(f)) return kCspBadData;
    const FoundGlyph found = GlyphOf(f, code);
    if (found.index == 0) return kCspAbsent;
    FT_Face face = OpenFile(f.bundle, found.file);
    // The load is what fills the slot that RawWidth may take the advance from.
    if (FT_Load_Glyph(face, found.index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP)) return kCspBadData;
    RawWidth(face, f, code, xWidth, yWidth);
    return kCspOk;
}

S16 CspDoChar(U16 code, const S32* x, const S32* y) {
    if (CspPlayer.gFonts.empty()) return kCspNotOpen;
    if (!CspPlayer.gOutputSet) return kCspBadOutput;
    FT_Face face = nullptr;
    FT_Outline* outline = nullptr;
    const Face* f = nullptr;
    if (const S16 loaded = LoadOutline(code, face, outline, f); loaded != kCspOk) return loaded;

    const Transform t = DeviceTransform(double(face->units_per_EM));
    static Collector collector;  // its steps keep their memory from one character to the next
    // The collector outlives the call but t does not, so the pointer must be set anew before each
    // decomposition.
    collector.t = &t;
    collector.steps.clear();
    const FT_Outline_Funcs funcs{OnMove, OnLine, OnConic, OnCubic, 0, 0};
    if (FT_Outline_Decompose(outline, &funcs, &collector)) return kCspBadData;
    // The origin is in 16.16 pixels, so 98304 moves the character by 1.5; a null pointer counts as
    // 0. It is added after the transform and is therefore not scaled.
    const Pt origin{(x ? *x : 0) / 65536.0, (y ? *y : 0) / 65536.0};
    for (Step& s : collector.steps)
        for (Pt& p : s.p) p = {p.x + origin.x, p.y + origin.y};
    MarkOutside(collector.steps, *outline, t.a * t.d - t.b * t.c < 0);

    // Set width (from the raw width, as the caller's width query sees it) and the control box.
    S16 rawX = 0, rawY = 0;
    RawWidth(face, *f, code, &rawX, &rawY);
    const Transform unit = DeviceTransform(1.0);
    const double wx = double(rawX) / f->metricsResolution, wy = double(rawY) / f->metricsResolution;
    const CspPoint setWidth = Pack(unit.Apply(wx, wy));
    Pt lo{0, 0}, hi{0, 0};
    // The first point starts the box, so the box does not stretch to (0, 0). A character without
    // contours, such as a space, keeps a zero box and still reaches begin_char and end_char.
    bool any = false;
    for (const Step& s : collector.steps)
        for (int k = 0; k < (s.kind == Seg::Cubic ? 3 : 1); ++k) {
            // Curve controls are included; a cubic lies within the hull of its four points, so the
            // box encloses it but may be larger than the curve.
            const Pt& p = s.p[k];
            lo = any ? Pt{std::min(lo.x, p.x), std::min(lo.y, p.y)} : p;
            hi = any ? Pt{std::max(hi.x, p.x), std::max(hi.y, p.y)} : p;
            any = true;
        }
    const CspOutputOps& ops = CspPlayer.gOutput.ops;
    if (!ops.begin_char(setWidth, Pack(lo), Pack(hi))) return kCspRefused;
    // A zero from end_char asks for the same outline again; the steps are not changed by a walk,
    // so each pass sends identical calls. The limit keeps a callback that never accepts from
    // looping forever.
    for (U32 pass = 0; pass < kMaxPasses; ++pass) {
        Walk(collector.steps);
        if (ops.end_char()) return kCspOk;
    }
    return kCspRefused;
}

struct CspOpened {
    CspPlayerState player;
};

std::shared_ptr<const CspOpened> CspKeepOpened() {
    auto opened = std::make_shared<CspOpened>();
    opened->player = CspPlayer;
    // The copy must not share FreeType handles with the live player, or both would release them.
    // Cleared entries make the files open again on first use after the state is put back.
    for (Bundle& b : opened->player.gBundles) {
        b.faces.assign(b.faces.size(), nullptr);
        b.failed.assign(b.failed.size(), 0);
    }
    return opened;
}

void CspPutBackOpened(const CspOpened& opened) {
    // Releases the live faces first, since the assignment would overwrite their handles. The kept
    // state still points into the arena, so the same bundle bytes must be there; it is copied and
    // can be put back more than once.
    ClearFonts();
    CspPlayer = opened.player;
}

const ModuleHooks kHooks("csp_player", {
    // The open faces read the ROM image in the arena.
    HOOK(kFresh, kFreshRelease, CspClose),
    FRESH_HOOK(CspPlayer),
});

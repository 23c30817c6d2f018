#include "platform/fs_scaler.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H      // IWYU pragma: keep
#include FT_INCREMENTAL_H   // IWYU pragma: keep
#include FT_ADVANCES_H      // IWYU pragma: keep
#include FT_TRUETYPE_TABLES_H  // IWYU pragma: keep

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/ft_library.hpp"

// FreeType leaves the incremental object to its client: ours holds the glyph-data callback.
struct FT_IncrementalRec_ {
    FsGlyphDataFn getGlyphData;
};

namespace {

constexpr U32 kWorkAreaBytes = 16, kFontAreaBytes = 16;
constexpr U32 kMaxTables = 256, kMaxSfntBytes = 64u << 20;
constexpr double kOne16 = 65536.0;

struct Scaler {
    bool initialised = false;
    FT_Face face = nullptr;
    std::vector<U8> sfnt;  // the font's tables, as FreeType reads them
    FT_IncrementalRec_ incremental{};
    FT_Incremental_FuncsRec funcs{};
    FT_Incremental_InterfaceRec interface{};
    U16 unitsPerEm = 0;
    S16 bbox[4] = {};  // xmin, ymin, xmax, ymax
    U32 maxPoints = 0, maxContours = 0;
    // The transformation: device pixels per font unit and the offsets in pixels.
    bool transformed = false;
    double xx = 0, xy = 0, yx = 0, yy = 0, xOffset = 0, yOffset = 0;
    // The glyph selected and its scaled outline.
    bool glyphSelected = false, glyphLoaded = false;
    U16 glyph = 0;
    S32 advance[2] = {};  // 16.16 pixels
    std::vector<S16> starts, ends;
    std::vector<S32> x, y;
    std::vector<U8> on;
};
Scaler g;

FT_Error GetGlyphData(FT_Incremental inc, FT_UInt glyph, FT_Data* data) {
    U32 length = 0;
    const U8* p = inc->getGlyphData && glyph <= 0xFFFF ? inc->getGlyphData(U16(glyph), &length) : nullptr;
    if (p == nullptr || length > 0x7FFFFFFF) return FT_Err_Invalid_Glyph_Index;
    data->pointer = p;
    data->length = FT_Int(length);
    return FT_Err_Ok;
}
void FreeGlyphData(FT_Incremental, FT_Data*) {}

U32 Be32(const U8* p) { return U32(p[0]) << 24 | U32(p[1]) << 16 | U32(p[2]) << 8 | p[3]; }
U16 Be16(const U8* p) { return U16(p[0] << 8 | p[1]); }

// The bytes the sfnt data must hold: up to the end of its furthest table; 0 when unreadable.
U32 SfntExtent(const FsInput* in) {
    const U8* head = in->getFontFragment(in->clientID, 0, 12);
    if (!head) return 0;
    const U32 tables = Be16(head + 4);
    if (tables == 0 || tables > kMaxTables) return 0;
    const U32 dirBytes = 12 + 16 * tables;
    const U8* dir = in->getFontFragment(in->clientID, 12, 16 * tables);
    if (!dir) return 0;
    U64 end = dirBytes;
    for (U32 i = 0; i < tables; ++i) {
        const U8* e = dir + 16 * i;
        end = std::max<U64>(end, U64(Be32(e + 8)) + Be32(e + 12));
    }
    if (in->releaseFontFragment) in->releaseFontFragment(in->clientID, dir);
    return end > kMaxSfntBytes ? 0 : U32(end);
}

void DropGlyph() {
    g.glyphLoaded = false;
    g.starts.clear(), g.ends.clear(), g.x.clear(), g.y.clear(), g.on.clear();
}

S32 Round26_6(double v) { return S32(std::llround(v * 64.0)); }

// Loads the selected glyph's outline (font units) and scales it into the output.
S32 LoadOutline(FsInput* in, FsOutput* out, bool gridFit) {
    if (!g.face) return kFsNotReady;
    if (!g.glyphSelected) return kFsNoGlyphLoaded;
    DropGlyph();
    g.incremental.getGlyphData = in->getGlyphData;
    const bool hinted = gridFit && g.xy == 0 && g.yx == 0 && g.xx != 0 && g.yy != 0;
    FT_Int32 flags = FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM;
    double sx = 1, sy = 1;  // what remains of the transformation after FreeType's scaling
    if (hinted) {
        const double px = std::fabs(g.xx) * g.unitsPerEm, py = std::fabs(g.yy) * g.unitsPerEm;
        if (FT_Set_Char_Size(g.face, FT_F26Dot6(std::lround(px * 64)), FT_F26Dot6(std::lround(py * 64)), 72, 72))
            return kFsBadTransform;
        flags |= FT_LOAD_TARGET_MONO;
        sx = g.xx < 0 ? -1 : 1, sy = g.yy < 0 ? -1 : 1;
    } else {
        flags |= FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING;
    }
    if (FT_Load_Glyph(g.face, g.glyph, flags)) return kFsBadGlyph;
    const FT_GlyphSlot slot = g.face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return kFsBadGlyph;
    const FT_Outline& o = slot->outline;
    const U32 points = U32(std::max<int>(o.n_points, 0)), contours = U32(std::max<int>(o.n_contours, 0));
    if (points > g.maxPoints || contours > g.maxContours) return kFsTooLarge;
    if (hinted) {
        g.advance[0] = S32(sx * double(slot->advance.x) * 1024.0), g.advance[1] = 0;
    } else {
        const double a = double(slot->advance.x);
        g.advance[0] = S32(std::llround(a * g.xx * kOne16)), g.advance[1] = S32(std::llround(a * g.yx * kOne16));
    }
    g.x.resize(points), g.y.resize(points), g.on.resize(points);
    for (U32 i = 0; i < points; ++i) {
        const double fx = double(o.points[i].x), fy = double(o.points[i].y);
        if (hinted) {
            g.x[i] = S32(sx * fx) + Round26_6(g.xOffset), g.y[i] = S32(sy * fy) + Round26_6(g.yOffset);
        } else {
            g.x[i] = Round26_6(fx * g.xx + fy * g.xy + g.xOffset);
            g.y[i] = Round26_6(fx * g.yx + fy * g.yy + g.yOffset);
        }
        g.on[i] = FT_CURVE_TAG(o.tags[i]) == FT_CURVE_TAG_ON ? 1 : 0;
    }
    g.starts.resize(contours), g.ends.resize(contours);
    S32 first = 0;
    for (U32 c = 0; c < contours; ++c) {
        const S32 last = o.contours[c];
        if (last < first || U32(last) >= points) return DropGlyph(), kFsBadGlyph;
        g.starts[c] = S16(first), g.ends[c] = S16(last);
        first = last + 1;
    }
    g.glyphLoaded = true;
    out->numberOfContours = U16(contours);
    out->startPtr = g.starts.data(), out->endPtr = g.ends.data();
    out->xPtr = g.x.data(), out->yPtr = g.y.data(), out->onCurve = g.on.data();
    return kFsOk;
}

}  // namespace

S32 fs_OpenFonts(FsInput*, FsOutput* out) {
    for (int i = 0; i < 3; ++i) out->memorySizes[i] = kWorkAreaBytes;
    return kFsOk;
}

S32 fs_Initialize(FsInput*, FsOutput*) {
    if (!pf_FreeType()) return kFsNotReady;
    g.initialised = true;
    return kFsOk;
}

void fs_CloseSfnt() {
    if (g.face) FT_Done_Face(g.face);
    g.face = nullptr;
    g.sfnt.clear();
    g.unitsPerEm = 0;
    g.transformed = g.glyphSelected = false;
    DropGlyph();
}

S32 fs_NewSfnt(FsInput* in, FsOutput* out) {
    fs_CloseSfnt();
    if (!g.initialised) return kFsNotReady;
    if (!in->getFontFragment) return kFsBadFont;
    const U32 extent = SfntExtent(in);
    const U8* data = extent ? in->getFontFragment(in->clientID, 0, extent) : nullptr;
    if (!data) return kFsBadFont;
    g.sfnt.assign(data, data + extent);
    if (in->releaseFontFragment) in->releaseFontFragment(in->clientID, data);

    g.incremental.getGlyphData = in->getGlyphData;
    g.funcs = {GetGlyphData, FreeGlyphData, nullptr};
    g.interface = {&g.funcs, &g.incremental};
    FT_Parameter parameter{FT_PARAM_TAG_INCREMENTAL, &g.interface};
    FT_Open_Args args{};
    args.flags = FT_OPEN_MEMORY | FT_OPEN_PARAMS;
    args.memory_base = g.sfnt.data();
    args.memory_size = FT_Long(g.sfnt.size());
    args.num_params = 1;
    args.params = &parameter;
    if (FT_Open_Face(pf_FreeType(), &args, 0, &g.face) || !FT_IS_SFNT(g.face)) {
        fs_CloseSfnt();
        return kFsBadFont;
    }
    if (g.face->units_per_EM == 0) {
        fs_CloseSfnt();
        return kFsNoUnitsPerEm;
    }
    g.unitsPerEm = g.face->units_per_EM;
    g.bbox[0] = S16(g.face->bbox.xMin), g.bbox[1] = S16(g.face->bbox.yMin);
    g.bbox[2] = S16(g.face->bbox.xMax), g.bbox[3] = S16(g.face->bbox.yMax);
    const auto* maxp = static_cast<const TT_MaxProfile*>(FT_Get_Sfnt_Table(g.face, FT_SFNT_MAXP));
    g.maxPoints = maxp ? std::max<U32>(maxp->maxPoints, maxp->maxCompositePoints) : 0;
    g.maxContours = maxp ? std::max<U32>(maxp->maxContours, maxp->maxCompositeContours) : 0;
    g.maxPoints = std::min(g.maxPoints, kFsMaxPoints), g.maxContours = std::min(g.maxContours, kFsMaxContours);
    out->memorySizes[3] = kFontAreaBytes, out->memorySizes[4] = kFontAreaBytes;
    return kFsOk;
}

S32 fs_sfntBBox(FsInput*, S16* xMin, S16* yMin, S16* xMax, S16* yMax, U16* unitsPerEm) {
    if (!g.face) return kFsNotReady;
    *xMin = g.bbox[0], *yMin = g.bbox[1], *xMax = g.bbox[2], *yMax = g.bbox[3];
    *unitsPerEm = g.unitsPerEm;
    return kFsOk;
}

S32 fs_NewTransformation(FsInput* in, FsOutput*) {
    if (!g.face) return kFsNotReady;
    const FsMatrix* m = in->transformMatrix;
    if (!m || in->pointSize <= 0) return kFsBadTransform;
    // Matrix elements are fractions of the point size: pixels per em = element x size.
    const double size = in->pointSize / kOne16, perUnit = size / g.unitsPerEm;
    g.xx = m->m[0][0] / kOne16 * perUnit, g.yx = m->m[0][1] / kOne16 * perUnit;
    g.xy = m->m[1][0] / kOne16 * perUnit, g.yy = m->m[1][1] / kOne16 * perUnit;
    g.xOffset = m->m[2][0] / kOne16 * size, g.yOffset = m->m[2][1] / kOne16 * size;
    g.transformed = true;
    DropGlyph();
    return kFsOk;
}

S32 fs_NewGlyph(FsInput* in, FsOutput* out) {
    if (!g.face) return kFsNotReady;
    DropGlyph();
    g.glyphSelected = false;
    U16 glyph = in->glyphIndex;
    if (in->characterCode != kFsSelectByIndex) {
        const S32 index = in->codeToIndex ? in->codeToIndex(in->characterCode) : -1;
        if (index < 0 || index > 0xFFFF) return kFsNoGlyph;
        glyph = U16(index);
    }
    if (glyph >= g.face->num_glyphs) return kFsNoGlyph;
    g.glyph = glyph;
    g.glyphSelected = true;
    out->glyphIndex = glyph;
    return kFsOk;
}

S32 fs_ContourNoGridFit(FsInput* in, FsOutput* out) {
    if (!g.transformed) return kFsNotReady;
    return LoadOutline(in, out, false);
}

S32 fs_ContourGridFit(FsInput* in, FsOutput* out) {
    if (!g.transformed) return kFsNotReady;
    return LoadOutline(in, out, true);
}

S32 fs_GetAdvanceWidth(FsInput*, FsOutput* out) {
    if (!g.glyphLoaded) return kFsNoGlyphLoaded;
    out->advanceX = g.advance[0], out->advanceY = g.advance[1];
    return kFsOk;
}

S32 fs_GetCharWidth(FsInput*, U16 glyph, U16* width) {
    if (!g.face) return kFsNotReady;
    FT_Fixed advance = 0;
    if (glyph >= g.face->num_glyphs || FT_Get_Advance(g.face, glyph, FT_LOAD_NO_SCALE, &advance)) return kFsNoGlyph;
    *width = U16(std::clamp<FT_Fixed>(advance, 0, 0xFFFF));
    return kFsOk;
}

S32 fs_IdentityTransform(FsInput*, U8* identity) {
    if (!g.transformed) return kFsNotReady;
    *identity = g.xy == 0 && g.yx == 0 ? 1 : 0;
    return kFsOk;
}

S32 fs_TransformPoint(FsInput*, S32 x, S32 y, S32* X, S32* Y) {
    if (!g.transformed) return kFsNotReady;
    *X = S32(std::llround((x * g.xx + y * g.xy + g.xOffset) * kOne16));
    *Y = S32(std::llround((x * g.yx + y * g.yy + g.yOffset) * kOne16));
    return kFsOk;
}

/*
 * Scales the glyph outlines of one sfnt font at a time with FreeType, reading the font and its
 * glyph data through the caller's callbacks. The calls run in order: initialise, open the font,
 * then set a transformation and select a glyph (in either order), then ask for the contours and
 * last for the advance. All of them share the single FsScaler state, and each checks that the
 * earlier step it needs has been done. The contour pointers given to the caller refer to vectors
 * in that state, so they hold only until the next call that drops the glyph.
 */
#include "platform/fs_scaler.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H      // IWYU pragma: keep
#include FT_INCREMENTAL_H   // IWYU pragma: keep
#include FT_ADVANCES_H      // IWYU pragma: keep
#include FT_TRUETYPE_TABLES_H  // IWYU pragma: keep

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/hooks.hpp"
#include "platform/ft_library.hpp"

// FreeType leaves the incremental object to its client: ours holds the glyph-data callback.
struct FT_IncrementalRec_ {
    // Read on each glyph request, so replacing it changes the source of glyph data without opening
    // the face again.
    FsGlyphDataFn getGlyphData;
};

namespace {

constexpr U32 kWorkAreaBytes = 16, kFontAreaBytes = 16;
constexpr U32 kMaxTables = 256, kMaxSfntBytes = 64u << 20;
constexpr double kOne16 = 65536.0;

struct Scaler {
    bool initialised = false;
    FT_Face face = nullptr;
    // FreeType reads this memory in place, so it must stay unchanged for as long as the face is
    // open.
    std::vector<U8> sfnt;  // the font's tables, as FreeType reads them
    FT_IncrementalRec_ incremental{};
    FT_Incremental_FuncsRec funcs{};
    FT_Incremental_InterfaceRec interface{};
    U16 unitsPerEm = 0;
    S16 bbox[4] = {};  // xmin, ymin, xmax, ymax
    // Limits from the font's maxp table, capped by the interface's own maxima; a larger outline is
    // refused.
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
struct FsScalerState {
    Scaler g = {};
};
constinit FsScalerState FsScaler;

// Called by FreeType when it needs a glyph's bytes. The range check comes before the cast, so that
// a large index cannot turn into another glyph's, and the length check is there because FT_Data
// holds a signed int.
FT_Error GetGlyphData(FT_Incremental inc, FT_UInt glyph, FT_Data* data) {
    U32 length = 0;
    const U8* p = inc->getGlyphData && glyph <= 0xFFFF ? inc->getGlyphData(U16(glyph), &length) : nullptr;
    if (p == nullptr || length > 0x7FFFFFFF) return FT_Err_Invalid_Glyph_Index;
    data->pointer = p;
    data->length = FT_Int(length);
    return FT_Err_Ok;
}
// Empty because GetGlyphData allocates nothing: it passes on the callback's own pointer.
void FreeGlyphData(FT_Incremental, FT_Data*) {}

U32 Be32(const U8* p) { return U32(p[0]) << 24 | U32(p[1]) << 16 | U32(p[2]) << 8 | p[3]; }
U16 Be16(const U8* p) { return U16(p[0] << 8 | p[1]); }

// The bytes the sfnt data must hold: up to the end of its furthest table; 0 when unreadable.
U32 SfntExtent(const FsInput* in) {
    const U8* head = in->getFontFragment(in->clientID, 0, 12);
    if (!head) return 0;
    // The sfnt header is 12 bytes with the table count at offset 4, followed by 16-byte directory
    // entries. Ten tables make a directory that ends at byte 172.
    const U32 tables = Be16(head + 4);
    if (tables == 0 || tables > kMaxTables) return 0;
    const U32 dirBytes = 12 + 16 * tables;
    const U8* dir = in->getFontFragment(in->clientID, 12, 16 * tables);
    if (!dir) return 0;
    U64 end = dirBytes;
    for (U32 i = 0; i < tables; ++i) {
        const U8* e = dir + 16 * i;
        // Offset and length are added in 64 bits, as their sum may exceed 32; the size limit is
        // applied before the result is narrowed.
        end = std::max<U64>(end, U64(Be32(e + 8)) + Be32(e + 12));
    }
    if (in->releaseFontFragment) in->releaseFontFragment(in->clientID, dir);
    return end > kMaxSfntBytes ? 0 : U32(end);
}

// Forgets the scaled outline but keeps the glyph selected, so a new transformation can be followed
// by another contour call without selecting again.
void DropGlyph() {
    FsScaler.g.glyphLoaded = false;
    FsScaler.g.starts.clear(), FsScaler.g.ends.clear(), FsScaler.g.x.clear(), FsScaler.g.y.clear(),
        FsScaler.g.on.clear();
}

// Pixels to 26.6 fixed point, to the nearest 1/64: 1.5 becomes 96.
S32 Round26_6(double v) { return S32(std::llround(v * 64.0)); }

// Loads the selected glyph's outline (font units) and scales it into the output.
S32 LoadOutline(FsInput* in, FsOutput* out, bool gridFit) {
    if (!FsScaler.g.face) return kFsNotReady;
    if (!FsScaler.g.glyphSelected) return kFsNoGlyphLoaded;
    DropGlyph();
    FsScaler.g.incremental.getGlyphData = in->getGlyphData;
    // Grid fitting applies only to scaling along the axes, mirrored or not. With rotation or skew,
    // or a zero scale, a grid-fit request gets the unhinted outline instead.
    const bool hinted =
        gridFit && FsScaler.g.xy == 0 && FsScaler.g.yx == 0 && FsScaler.g.xx != 0 && FsScaler.g.yy != 0;
    FT_Int32 flags = FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM;
    double sx = 1, sy = 1;  // what remains of the transformation after FreeType's scaling
    if (hinted) {
        // At 72 dpi a point equals a pixel, so pixels per em can be passed as the character size.
        // A scale of 12/2048 in a 2048-unit font gives 12 pixels, passed as 768 in 26.6.
        const double px = std::fabs(FsScaler.g.xx) * FsScaler.g.unitsPerEm,
                     py = std::fabs(FsScaler.g.yy) * FsScaler.g.unitsPerEm;
        if (FT_Set_Char_Size(FsScaler.g.face, FT_F26Dot6(std::lround(px * 64)),
                             FT_F26Dot6(std::lround(py * 64)), 72, 72))
            return kFsBadTransform;
        flags |= FT_LOAD_TARGET_MONO;
        // The size given to FreeType is positive, so any mirroring is applied afterwards through
        // these signs.
        sx = FsScaler.g.xx < 0 ? -1 : 1, sy = FsScaler.g.yy < 0 ? -1 : 1;
    } else {
        flags |= FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING;
    }
    if (FT_Load_Glyph(FsScaler.g.face, FsScaler.g.glyph, flags)) return kFsBadGlyph;
    const FT_GlyphSlot slot = FsScaler.g.face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return kFsBadGlyph;
    const FT_Outline& o = slot->outline;
    const U32 points = U32(std::max<int>(o.n_points, 0)), contours = U32(std::max<int>(o.n_contours, 0));
    // Nothing has been written to the output yet, and the old outline was dropped above, so a
    // refusal here leaves no glyph loaded.
    if (points > FsScaler.g.maxPoints || contours > FsScaler.g.maxContours) return kFsTooLarge;
    if (hinted) {
        // The hinted advance is in 26.6 pixels, and 1024 takes it to 16.16: 7 pixels are 448,
        // which becomes 458752. The unhinted advance below is in font units and goes through the
        // matrix without the offsets, since it is a distance and not a position.
        FsScaler.g.advance[0] = S32(sx * double(slot->advance.x) * 1024.0), FsScaler.g.advance[1] = 0;
    } else {
        const double a = double(slot->advance.x);
        FsScaler.g.advance[0] = S32(std::llround(a * FsScaler.g.xx * kOne16)),
        FsScaler.g.advance[1] = S32(std::llround(a * FsScaler.g.yx * kOne16));
    }
    FsScaler.g.x.resize(points), FsScaler.g.y.resize(points), FsScaler.g.on.resize(points);
    for (U32 i = 0; i < points; ++i) {
        const double fx = double(o.points[i].x), fy = double(o.points[i].y);
        if (hinted) {
            // Hinted coordinates are already 26.6 pixels, so only the sign and the offset remain
            // to be applied; the unhinted ones are font units and take the whole transformation.
            FsScaler.g.x[i] = S32(sx * fx) + Round26_6(FsScaler.g.xOffset),
            FsScaler.g.y[i] = S32(sy * fy) + Round26_6(FsScaler.g.yOffset);
        } else {
            FsScaler.g.x[i] = Round26_6(fx * FsScaler.g.xx + fy * FsScaler.g.xy + FsScaler.g.xOffset);
            FsScaler.g.y[i] = Round26_6(fx * FsScaler.g.yx + fy * FsScaler.g.yy + FsScaler.g.yOffset);
        }
        // Both kinds of FreeType control point become 0.
        FsScaler.g.on[i] = FT_CURVE_TAG(o.tags[i]) == FT_CURVE_TAG_ON ? 1 : 0;
    }
    FsScaler.g.starts.resize(contours), FsScaler.g.ends.resize(contours);
    S32 first = 0;
    for (U32 c = 0; c < contours; ++c) {
        const S32 last = o.contours[c];
        // FreeType gives only the last point of each contour, and the start follows from the one
        // before: ends 3 and 7 give starts 0 and 4. An empty or backward contour, or one past the
        // last point, rejects the glyph.
        if (last < first || U32(last) >= points) return DropGlyph(), kFsBadGlyph;
        FsScaler.g.starts[c] = S16(first), FsScaler.g.ends[c] = S16(last);
        first = last + 1;
    }
    FsScaler.g.glyphLoaded = true;
    out->numberOfContours = U16(contours);
    out->startPtr = FsScaler.g.starts.data(), out->endPtr = FsScaler.g.ends.data();
    out->xPtr = FsScaler.g.x.data(), out->yPtr = FsScaler.g.y.data(), out->onCurve = FsScaler.g.on.data();
    return kFsOk;
}

}  // namespace

// Reports fixed sizes whatever the input; the scaler's data lives in FsScaler and not in these
// areas.
S32 fs_OpenFonts(FsInput*, FsOutput* out) {
    for (int i = 0; i < 3; ++i) out->memorySizes[i] = kWorkAreaBytes;
    return kFsOk;
}

// The flag outlasts fs_CloseSfnt, so one call serves any number of fonts opened later.
S32 fs_Initialize(FsInput*, FsOutput*) {
    if (!pf_FreeType()) return kFsNotReady;
    FsScaler.g.initialised = true;
    return kFsOk;
}

// The face goes first because it still refers to the sfnt bytes. Safe to repeat, as the pointer is
// cleared, and fs_NewSfnt uses it both to start and to undo a failed opening.
void fs_CloseSfnt() {
    if (FsScaler.g.face) FT_Done_Face(FsScaler.g.face);
    FsScaler.g.face = nullptr;
    FsScaler.g.sfnt.clear();
    FsScaler.g.unitsPerEm = 0;
    FsScaler.g.transformed = FsScaler.g.glyphSelected = false;
    DropGlyph();
}

// The previous font is closed before any check, so a failure leaves none open. The tables are
// copied in full, after which the caller's fragment can be released.
S32 fs_NewSfnt(FsInput* in, FsOutput* out) {
    fs_CloseSfnt();
    if (!FsScaler.g.initialised) return kFsNotReady;
    if (!in->getFontFragment) return kFsBadFont;
    const U32 extent = SfntExtent(in);
    const U8* data = extent ? in->getFontFragment(in->clientID, 0, extent) : nullptr;
    if (!data) return kFsBadFont;
    FsScaler.g.sfnt.assign(data, data + extent);
    if (in->releaseFontFragment) in->releaseFontFragment(in->clientID, data);

    FsScaler.g.incremental.getGlyphData = in->getGlyphData;
    FsScaler.g.funcs = {GetGlyphData, FreeGlyphData, nullptr};
    // FreeType keeps pointers to these records, so they sit in the lasting state, unlike the
    // parameter and arguments below, which matter only during the call.
    FsScaler.g.interface = {&FsScaler.g.funcs, &FsScaler.g.incremental};
    FT_Parameter parameter{FT_PARAM_TAG_INCREMENTAL, &FsScaler.g.interface};
    FT_Open_Args args{};
    args.flags = FT_OPEN_MEMORY | FT_OPEN_PARAMS;
    args.memory_base = FsScaler.g.sfnt.data();
    args.memory_size = FT_Long(FsScaler.g.sfnt.size());
    args.num_params = 1;
    args.params = &parameter;
    if (FT_Open_Face(pf_FreeType(), &args, 0, &FsScaler.g.face) || !FT_IS_SFNT(FsScaler.g.face)) {
        fs_CloseSfnt();
        return kFsBadFont;
    }
    // Every scale is divided by this value, so a font without it cannot be used.
    if (FsScaler.g.face->units_per_EM == 0) {
        fs_CloseSfnt();
        return kFsNoUnitsPerEm;
    }
    FsScaler.g.unitsPerEm = FsScaler.g.face->units_per_EM;
    FsScaler.g.bbox[0] = S16(FsScaler.g.face->bbox.xMin),
    FsScaler.g.bbox[1] = S16(FsScaler.g.face->bbox.yMin);
    FsScaler.g.bbox[2] = S16(FsScaler.g.face->bbox.xMax),
    FsScaler.g.bbox[3] = S16(FsScaler.g.face->bbox.yMax);
    const auto* maxp = static_cast<const TT_MaxProfile*>(FT_Get_Sfnt_Table(FsScaler.g.face, FT_SFNT_MAXP));
    // Composite glyphs have limits of their own, so the larger of the two counts. Without the
    // table both limits are 0 and only empty outlines pass.
    FsScaler.g.maxPoints = maxp ? std::max<U32>(maxp->maxPoints, maxp->maxCompositePoints) : 0;
    FsScaler.g.maxContours = maxp ? std::max<U32>(maxp->maxContours, maxp->maxCompositeContours) : 0;
    FsScaler.g.maxPoints = std::min(FsScaler.g.maxPoints, kFsMaxPoints),
    FsScaler.g.maxContours = std::min(FsScaler.g.maxContours, kFsMaxContours);
    out->memorySizes[3] = kFontAreaBytes, out->memorySizes[4] = kFontAreaBytes;
    return kFsOk;
}

S32 fs_sfntBBox(FsInput*, S16* xMin, S16* yMin, S16* xMax, S16* yMax, U16* unitsPerEm) {
    if (!FsScaler.g.face) return kFsNotReady;
    *xMin = FsScaler.g.bbox[0], *yMin = FsScaler.g.bbox[1], *xMax = FsScaler.g.bbox[2],
    *yMax = FsScaler.g.bbox[3];
    *unitsPerEm = FsScaler.g.unitsPerEm;
    return kFsOk;
}

// Rows 0 and 1 of the matrix hold what x and y contribute, and row 2 the offset. With size 12.0,
// an element of 1.0 and 2048 units per em, the scale is 12/2048 and 1024 units come to 6 pixels.
// Offsets are fractions of the size, not of a unit, so they skip the division. A refused call
// leaves the earlier transformation in force.
S32 fs_NewTransformation(FsInput* in, FsOutput*) {
    if (!FsScaler.g.face) return kFsNotReady;
    const FsMatrix* m = in->transformMatrix;
    if (!m || in->pointSize <= 0) return kFsBadTransform;
    // Matrix elements are fractions of the point size: pixels per em = element x size.
    const double size = in->pointSize / kOne16, perUnit = size / FsScaler.g.unitsPerEm;
    FsScaler.g.xx = m->m[0][0] / kOne16 * perUnit, FsScaler.g.yx = m->m[0][1] / kOne16 * perUnit;
    FsScaler.g.xy = m->m[1][0] / kOne16 * perUnit, FsScaler.g.yy = m->m[1][1] / kOne16 * perUnit;
    FsScaler.g.xOffset = m->m[2][0] / kOne16 * size, FsScaler.g.yOffset = m->m[2][1] / kOne16 * size;
    FsScaler.g.transformed = true;
    DropGlyph();
    return kFsOk;
}

// The old selection is cleared first, so after a failure the contour calls report no glyph rather
// than reuse the last one.
S32 fs_NewGlyph(FsInput* in, FsOutput* out) {
    if (!FsScaler.g.face) return kFsNotReady;
    DropGlyph();
    FsScaler.g.glyphSelected = false;
    U16 glyph = in->glyphIndex;
    if (in->characterCode != kFsSelectByIndex) {
        // A missing callback counts as an unknown character. The range check keeps the cast to 16
        // bits from changing the index.
        const S32 index = in->codeToIndex ? in->codeToIndex(in->characterCode) : -1;
        if (index < 0 || index > 0xFFFF) return kFsNoGlyph;
        glyph = U16(index);
    }
    if (glyph >= FsScaler.g.face->num_glyphs) return kFsNoGlyph;
    FsScaler.g.glyph = glyph;
    FsScaler.g.glyphSelected = true;
    out->glyphIndex = glyph;
    return kFsOk;
}

S32 fs_ContourNoGridFit(FsInput* in, FsOutput* out) {
    if (!FsScaler.g.transformed) return kFsNotReady;
    return LoadOutline(in, out, false);
}

S32 fs_ContourGridFit(FsInput* in, FsOutput* out) {
    if (!FsScaler.g.transformed) return kFsNotReady;
    return LoadOutline(in, out, true);
}

// The advance is worked out along with the outline, so a contour call must have succeeded since
// the last glyph or transformation change.
S32 fs_GetAdvanceWidth(FsInput*, FsOutput* out) {
    if (!FsScaler.g.glyphLoaded) return kFsNoGlyphLoaded;
    out->advanceX = FsScaler.g.advance[0], out->advanceY = FsScaler.g.advance[1];
    return kFsOk;
}

// Needs only an open font and leaves the selected glyph and its outline alone. The width is in
// font units, untransformed, and held to 0 to 65535.
S32 fs_GetCharWidth(FsInput*, U16 glyph, U16* width) {
    if (!FsScaler.g.face) return kFsNotReady;
    FT_Fixed advance = 0;
    if (glyph >= FsScaler.g.face->num_glyphs ||
        FT_Get_Advance(FsScaler.g.face, glyph, FT_LOAD_NO_SCALE, &advance))
        return kFsNoGlyph;
    *width = U16(std::clamp<FT_Fixed>(advance, 0, 0xFFFF));
    return kFsOk;
}

// Tests only the cross terms, so pure scaling, mirroring and offsets also report 1.
S32 fs_IdentityTransform(FsInput*, U8* identity) {
    if (!FsScaler.g.transformed) return kFsNotReady;
    *identity = FsScaler.g.xy == 0 && FsScaler.g.yx == 0 ? 1 : 0;
    return kFsOk;
}

// Takes font units and returns 16.16 pixels, offset included. At 12 pixels per em, 2048 units and
// no offset, x = 2048 gives 786432, which is 12.0.
S32 fs_TransformPoint(FsInput*, S32 x, S32 y, S32* X, S32* Y) {
    if (!FsScaler.g.transformed) return kFsNotReady;
    *X = S32(std::llround((x * FsScaler.g.xx + y * FsScaler.g.xy + FsScaler.g.xOffset) * kOne16));
    *Y = S32(std::llround((x * FsScaler.g.yx + y * FsScaler.g.yy + FsScaler.g.yOffset) * kOne16));
    return kFsOk;
}

// The face is a raw FreeType handle that no destructor frees, so the closing function is
// registered as well as the state.
const ModuleHooks kHooks("fs_scaler", {
    HOOK(kFresh, kFreshRelease, fs_CloseSfnt),
    FRESH_HOOK(FsScaler),
});

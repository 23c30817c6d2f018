#include "platform/mono_raster.hpp"

#include <ft2build.h>

#include FT_FREETYPE_H  // IWYU pragma: keep
#include FT_IMAGE_H  // IWYU pragma: keep
#include FT_OUTLINE_H  // IWYU pragma: keep

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "base/hooks.hpp"
#include "platform/ft_library.hpp"

namespace {

struct MonoRasterState {
    std::vector<FT_Vector> gPoints = {};
    std::vector<short> gEnds = {};      // last point of each contour
    std::vector<FT_Vector> gBand = {};  // the points moved for one band
    std::vector<unsigned char> gBits = {};
    std::vector<char> gTags = {};
    size_t gContourStart = 0;  // first point of the open contour
};
constinit MonoRasterState MonoRaster;

void EndContour() {
    if (MonoRaster.gPoints.size() <= MonoRaster.gContourStart) return;
    MonoRaster.gEnds.push_back(short(MonoRaster.gPoints.size() - 1));
    MonoRaster.gContourStart = MonoRaster.gPoints.size();
}

int OutlineFlags(MrDropouts dropouts) {
    switch (dropouts) {
        case MrDropouts::None: return FT_OUTLINE_IGNORE_DROPOUTS;
        case MrDropouts::Simple: return FT_OUTLINE_NONE;
        case MrDropouts::Smart: return FT_OUTLINE_SMART_DROPOUTS;
        case MrDropouts::SmartStubs: return FT_OUTLINE_SMART_DROPOUTS | FT_OUTLINE_INCLUDE_STUBS;
    }
    return FT_OUTLINE_NONE;
}

}  // namespace

void mr_RowRuns(const unsigned char* row, U32 width, U32 y, S32 left, MrRunFn runs, void* context) {
    const U32 bytes = (width + 7) / 8;
    S32 start = -1;
    for (U32 i = 0; i < bytes; ++i) {
        const unsigned b = row[i];
        if ((b == 0 && start < 0) || (b == 0xFF && start >= 0)) {
            // What goes on as it is (clear outside a run, set inside one) is passed over eight
            // bytes at a time.
            const U64 same = start < 0 ? 0 : ~U64(0);
            for (U64 word; i + 9 <= bytes; i += 8) {
                std::memcpy(&word, row + i + 1, sizeof word);
                if (word != same) break;
            }
            continue;
        }
        for (unsigned bit = 0; bit < 8;) {
            // The rest of the byte with the bits sought (set, or clear inside a run) as ones.
            const auto rest = static_cast<unsigned char>(((start < 0 ? b : ~b) << bit) & 0xFF);
            if (rest == 0) break;
            bit += unsigned(std::countl_zero(rest));
            const S32 x = S32(i * 8 + bit);
            if (start < 0) {
                start = x;
            } else {
                runs(context, y, left + start, left + x);
                start = -1;
            }
        }
    }
    if (start >= 0) runs(context, y, left + start, left + S32(bytes * 8));
}

void mr_Reset() {
    MonoRaster.gPoints.clear();
    MonoRaster.gEnds.clear();
    MonoRaster.gContourStart = 0;
}

void mr_MoveTo(S32 x, S32 y) {
    EndContour();
    if (MonoRaster.gPoints.size() >= size_t(std::numeric_limits<short>::max())) return;
    MonoRaster.gPoints.push_back({x, y});
}

void mr_LineTo(S32 x, S32 y) {
    if (MonoRaster.gPoints.empty()) return;
    if (MonoRaster.gPoints.size() >= size_t(std::numeric_limits<short>::max())) return;
    MonoRaster.gPoints.push_back({x, y});
}

bool mr_Bounds(S32* xMin, S32* yMin, S32* xMax, S32* yMax) {
    if (MonoRaster.gPoints.empty()) return false;
    FT_Pos x0 = MonoRaster.gPoints[0].x, y0 = MonoRaster.gPoints[0].y, x1 = x0, y1 = y0;
    for (const FT_Vector& p : MonoRaster.gPoints) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    *xMin = S32(x0), *yMin = S32(y0), *xMax = S32(x1), *yMax = S32(y1);
    return true;
}

namespace {

// FreeType's monochrome rasteriser keeps row numbers in 16 bits: given a bitmap of 32,768 rows or
// more it never returns. Taller bands are rendered in slices of at most this many rows.
constexpr U32 kSliceRows = 32767;

// Rows top .. top - rows + 1 of the outline (rows <= kSliceRows), their runs reported as rows
// `first` onward of the band.
bool RenderSlice(S32 left, FT_Pos top, U32 width, U32 rows, U32 first, int flags, MrRunFn runs,
                 void* context) {
    // The slice's bottom-left corner becomes the origin of the bitmap.
    const FT_Pos dx = FT_Pos(left) * 64, dy = (top - FT_Pos(rows) + 1) * 64;
    for (size_t i = 0; i < MonoRaster.gPoints.size(); ++i)
        MonoRaster.gBand[i] = {MonoRaster.gPoints[i].x - dx, MonoRaster.gPoints[i].y - dy};
    FT_Outline outline{};
    outline.n_contours = short(MonoRaster.gEnds.size());
    outline.n_points = short(MonoRaster.gPoints.size());
    outline.points = MonoRaster.gBand.data();
    outline.tags = MonoRaster.gTags.data();
    outline.contours = MonoRaster.gEnds.data();
    outline.flags = flags;
    const U32 pitch = (width + 7) / 8;
    MonoRaster.gBits.assign(size_t(pitch) * rows, 0);
    FT_Bitmap bitmap{};
    bitmap.rows = rows;
    bitmap.width = width;
    bitmap.pitch = int(pitch);
    bitmap.buffer = MonoRaster.gBits.data();
    bitmap.num_grays = 2;
    bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
    if (FT_Outline_Get_Bitmap(pf_FreeType(), &outline, &bitmap)) return false;
    // The bitmap's bytes beyond the width are not black.
    const unsigned char tailMask = width % 8 ? (unsigned char)(0xFF00 >> (width % 8)) : 0xFF;
    for (U32 r = 0; r < rows; ++r) {
        unsigned char* row = MonoRaster.gBits.data() + size_t(r) * pitch;
        row[pitch - 1] &= tailMask;
        mr_RowRuns(row, width, first + r, left, runs, context);
    }
    return true;
}

}  // namespace

bool mr_Render(S32 left, S32 top, U32 width, U32 rows, MrDropouts dropouts, MrRunFn runs, void* context) {
    EndContour();
    if (MonoRaster.gEnds.empty() || width == 0 || rows == 0) return true;
    if (!pf_FreeType() || width > 0x7FFFFFF8u || rows > 0x7FFFFFFFu) return false;
    MonoRaster.gBand.resize(MonoRaster.gPoints.size());
    MonoRaster.gTags.assign(MonoRaster.gPoints.size(), FT_CURVE_TAG_ON);
    const int flags = OutlineFlags(dropouts) | FT_OUTLINE_HIGH_PRECISION;
    for (U32 first = 0; first < rows;) {
        const U32 slice = std::min(kSliceRows, rows - first);
        if (!RenderSlice(left, FT_Pos(top) - first, width, slice, first, flags, runs, context)) return false;
        first += slice;
    }
    return true;
}

const ModuleHooks kHooks("mono_raster", {
    FRESH_HOOK(MonoRaster),
});

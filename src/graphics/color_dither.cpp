/*
 * Turns colour components into red, green and blue bytes, and grey levels into one-bit tiles. For
 * tiles, SetDitherMethod has to run first: it leaves the arena addresses of a transfer table and a
 * threshold matrix in ColorDither, and ExpandGrayToDither sends a grey through the first and
 * compares the result with the second. ConvertColor needs none of that and works from the colour
 * space, references and gamma in ColorCommands. The hooks at the end choose the dither method at
 * power-up, on the display-list path only.
 */
#include "graphics/color_dither.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "base/arena.hpp"
#include "base/hooks.hpp"
#include "base/kcall.hpp"
#include "base/mm_memory.hpp"
#include "base/trace.hpp"
#include "base/uev.hpp"
#include "graphics/color_commands.hpp"
#include "host/ct_tables.hpp"

namespace {

// The bit loop in BuiltInTables runs over four coordinate bits and yields eight-bit values, so it
// fits a side of 16 only.
constexpr U32 kBuiltInSide = 16;
constexpr U32 kTableEntry = 4;  // the fifth gamma table and dither matrix: grey
constexpr U32 kResolution600 = 20;

// The built-in tables: the identity transfer and a 16 x 16 dispersed matrix of thresholds 1-255.
U32 BuiltInTables() {
    // An address from an earlier arena generation is not reused; the tables are built again.
    if (ColorDither.address && ColorDither.generation == ar_Generation()) return ColorDither.address;
    // The size is counted in units of 64 bytes, rounded up: 512 bytes of tables take 8.
    void* block = mm_TryReqBlk((256 + kBuiltInSide * kBuiltInSide + 63) / 64);
    if (!block) return 0;
    U8* p = static_cast<U8*>(block);
    for (U32 g = 0; g < 256; ++g) p[g] = U8(g);
    for (U32 y = 0; y < kBuiltInSide; ++y)
        for (U32 x = 0; x < kBuiltInSide; ++x) {
            // The low bits of x and y go to the high bits of v, which puts neighbouring dots far
            // apart in the order: (0,0) gives 0, (1,0) gives 128 and (1,1) gives 64.
            U32 v = 0;
            for (U32 bit = 0; bit < 4; ++bit) {
                const U32 xb = (x >> bit) & 1, yb = (y >> bit) & 1;
                v |= ((xb ^ yb) << (2 * (3 - bit) + 1)) | (yb << (2 * (3 - bit)));
            }
            // Scaling 0-255 to 1-255 keeps both ends solid under the test level < threshold: level
            // 0 sets every dot and level 255 none. The 128 at (1,0) stays 128, and the 64 at (1,1)
            // stays 64.
            p[256 + y * kBuiltInSide + x] = U8(1 + v * 254 / 255);
        }
    ColorDither.address = ar_Addr(block);
    ColorDither.generation = ar_Generation();
    return ColorDither.address;
}

// A side that is a multiple of the matrix side lets the tile repeat without a seam, and a multiple
// of 32 fills whole 32-bit words: 16 gives 32, 24 gives 96. Zero, for no matrix, gives 32.
U32 LeastMultipleOf32(U32 n) { return n ? std::lcm(n, 32u) : 32; }

U8 ToByte(float v) {
    if (!(v > 0)) return 0;  // negative values and NaN give 0
    // The constant rounds to 2^32 as a float, so whatever gets past the test fits U32; the
    // conversion is undefined beyond that. The fraction is cut off, so callers add 0.5 where they
    // want rounding.
    return v >= 4294967295.0f ? U8(0xFF) : U8(U32(v));
}

// Rounds to nearest, so 0.5 gives 128. NaN passes through both min and max, which is why callers
// test isfinite first.
U8 Clamp255(double v) { return U8(std::trunc(std::min(std::max(255 * v, 0.0), 255.0) + 0.5)); }

}  // namespace

void HighAdd_Mask_Initialize() {}

void SetPatternDimension(U32 matrixWidth, U32 matrixHeight, HatchPtnInfo* record) {
    record->width = LeastMultipleOf32(matrixWidth);
    record->height = LeastMultipleOf32(matrixHeight);
}

void SetDitherMethod() {
    LutRequest request{};
    request.resolution = kResolution600;
    request.pageInfo = Uev_Byte(kUevPageInfoByte);
    request.one = 1;
    request.screen = Uev_Byte(kUevScreenMatching);
    const U32* gamma = reinterpret_cast<const U32*>(KcCall(KcLUT::GetGammaCorrectionTable, &request));
    const HalftoneEntry* halftone =
        reinterpret_cast<const HalftoneEntry*>(KcCall(KcLUT::GetHalftoneTable, &request));
    ColorDither.DitherMethodObj = {};
    ColorDither.DitherMethodObj.one = 1;
    U32 transfer = gamma ? gamma[kTableEntry] : 0;
    HalftoneEntry matrix = halftone ? halftone[kTableEntry] : HalftoneEntry{0, 0, 0};
    // A matrix lacking an address or a side counts as none, so that the later code finds all three
    // set or all three zero.
    if (!matrix.address || !matrix.width || !matrix.height) matrix = {0, 0, 0};
    if (!transfer || !matrix.address) {  // the platform gave nothing usable: the built-in tables
        const U32 builtIn = BuiltInTables();
        // The two fallbacks are independent: a platform matrix can be paired with the built-in
        // transfer table, and the reverse.
        if (!transfer) transfer = builtIn;
        // The thresholds follow the 256 transfer bytes in the same block. Without memory for it
        // the matrix stays zero, and ExpandGrayToDither then draws nothing.
        if (!matrix.address && builtIn) matrix = {U16(kBuiltInSide), U16(kBuiltInSide), builtIn + 256};
    }
    ColorDither.DitherMethodObj.width = matrix.width;
    ColorDither.DitherMethodObj.height = matrix.height;
    ColorDither.DitherMethodObj.thresholds = matrix.address;
    ColorDither.DitherMethodObj.transfer = transfer;
    ColorDither.DitherMethodObj.size = U32(matrix.width) * matrix.height;
    SetPatternDimension(matrix.width, matrix.height, &ColorCommands.CurPtnInfo);
}

namespace {

// The last grey tile made and what it was made from (the matrix's bytes, the level, the size): the
// ESC E reset and the power-up make the same tile for every job, so it is copied when all of these
// match. Its arrays bound the tiles kept; larger ones are made every time.
struct GreyTileMemo {
    static constexpr size_t kMatrixBytes = 4096, kTileBytes = 16384;
    bool valid = false;
    U8 level = 0;
    U32 matrixWidth = 0, matrixHeight = 0, width = 0, height = 0;
    // The bytes are kept, not the address, because a matrix at the same address may have other
    // contents.
    U8 matrix[kMatrixBytes] = {};
    U8 tile[kTileBytes] = {};
};

void DitherGrey(U8 level, const U8* m, U32 mw, U32 mh, U32 width, U32 height, U8* out) {
    // Rows are padded to whole 32-bit words: a width of 33 takes 64 bits, or 8 bytes.
    const U32 rowBits = (width + 31) / 32 * 32;
    // The loop only sets bits, so the tile must start cleared.
    std::memset(out, 0, size_t(rowBits) / 8 * height);
    for (U32 y = 0; y < height; ++y) {
        // The matrix repeats from the tile's top left corner, in both directions.
        const U8* t = m + size_t(y % mh) * mw;
        U8* row = out + size_t(y) * rowBits / 8;
        for (U32 x = 0; x < width; ++x)
            if (level < t[x % mw]) row[x >> 3] = U8(row[x >> 3] | (0x80u >> (x & 7)));
    }
}

}  // namespace

void ExpandGrayToDither(U8 grey, U32 tile, U32, U32, U32 width, U32 height) {
    const U32 mw = ColorDither.DitherMethodObj.width, mh = ColorDither.DitherMethodObj.height;
    // With no tile or no usable dither method the tile memory is left as it was.
    if (!tile || !mw || !mh || !ColorDither.DitherMethodObj.thresholds ||
        !ColorDither.DitherMethodObj.transfer)
        return;
    const U8 level = ar_Ptr(ColorDither.DitherMethodObj.transfer, 256)[grey];
    const size_t matrixBytes = size_t(mw) * mh;
    const U8* m = ar_Ptr(ColorDither.DitherMethodObj.thresholds, matrixBytes);
    const size_t tileBytes = size_t((width + 31) / 32 * 32) / 8 * height;
    U8* out = ar_Ptr(tile, tileBytes);
    // One memo serves all calls, so calls must not overlap.
    static GreyTileMemo memo;
    // This test has to come before the memo is used: it keeps the comparison and the copies below
    // within its arrays.
    if (matrixBytes > GreyTileMemo::kMatrixBytes || tileBytes > GreyTileMemo::kTileBytes)
        return DitherGrey(level, m, mw, mh, width, height, out);
    // The sides are compared before the bytes, so memcmp runs only when the stored matrix has the
    // same shape.
    if (!memo.valid || memo.level != level || memo.matrixWidth != mw || memo.matrixHeight != mh ||
        memo.width != width || memo.height != height || std::memcmp(memo.matrix, m, matrixBytes) != 0) {
        DitherGrey(level, m, mw, mh, width, height, memo.tile);
        std::memcpy(memo.matrix, m, matrixBytes);
        memo.valid = true;
        memo.level = level;
        memo.matrixWidth = mw, memo.matrixHeight = mh, memo.width = width, memo.height = height;
    }
    std::memcpy(out, memo.tile, tileBytes);
}

// ---- Colour conversion ------------------------------------------------------------------------

bool UseExtendedData() {
    return (ColorCommands.ColorInfo.paletteMode == 2 && ColorCommands.ColorInfo.longForm) ||
           (ColorCommands.ColorInfo.paletteMode == 3 && ColorCommands.ColorInfo.colorRangeSet);
}

S16 GetWhiteRef(U32 i) {
    // The references are stored unsigned but read as signed 16-bit values: 0xFFFF becomes -1.
    if (ColorCommands.ColorInfo.paletteMode == 2 && ColorCommands.ColorInfo.longForm)
        return S16(ColorCommands.CidData.refs.white[i]);
    // Each component has a pair, black then white: component 1 has black in colorRange[2] and
    // white in colorRange[3].
    if (ColorCommands.ColorInfo.paletteMode == 3 && ColorCommands.ColorInfo.colorRangeSet)
        return S16(ColorCommands.ColorInfo.colorRange[2 * i + 1]);
    return 255;
}

S16 GetBlackRef(U32 i) {
    if (ColorCommands.ColorInfo.paletteMode == 2 && ColorCommands.ColorInfo.longForm)
        return S16(ColorCommands.CidData.refs.black[i]);
    if (ColorCommands.ColorInfo.paletteMode == 3 && ColorCommands.ColorInfo.colorRangeSet)
        return S16(ColorCommands.ColorInfo.colorRange[2 * i]);
    return 0;
}

void ApplyGamma(U8 rgb[3]) {
    const float g = ColorCommands.ColorInfo.gamma;
    // A gamma of 0, as in the initial state, or of 1 changes nothing; the test also keeps 1 / g
    // from dividing by zero.
    if (std::fabs(g) <= 0.0001f || std::fabs(g - 1) <= 0.0001f) return;
    // With gamma 2 a byte of 64 becomes 127. Zero is skipped, as a negative exponent would make it
    // infinite.
    for (int k = 0; k < 3; ++k)
        if (rgb[k]) rgb[k] = U8(U32(std::pow(float(rgb[k]) / 255.0f, 1.0f / g) * 255));
}

void ConvertColor(U8 rgb[3], const float c[3]) {
    switch (ColorCommands.ColorInfo.colorSpace) {
        case 0:
        case 1: {
            const bool extended = UseExtendedData();
            for (U32 i = 0; i < 3; ++i) {
                float v = c[i];
                if (extended) {
                    const float w = GetWhiteRef(i), b = GetBlackRef(i);
                    // White may lie below black, so the bounds are sorted first.
                    v = std::clamp(v, std::min(w, b), std::max(w, b));
                    // Black maps to 0 and white to 255. With white 0 and black 255 the slope is
                    // negative, and 64 gives 191; the inversion thus comes from the references,
                    // and colour space 1 is not inverted again. Equal references give 0 instead of
                    // a division by zero.
                    v = w == b ? 0.0f : (v - b) * (255.0f / (w - b)) + 0.5f;
                } else if (ColorCommands.ColorInfo.colorSpace == 1) {
                    v = 255 - v;
                }
                rgb[i] = ToByte(v);
            }
            // Gamma is applied to colour spaces 0 and 1 only; the other cases return without it.
            ApplyGamma(rgb);
            return;
        }
        case 3: {
            const bool extended = UseExtendedData();
            const double minL = extended ? ColorCommands.CidData.lab[0] : 0,
                         maxL = extended ? ColorCommands.CidData.lab[1] : 100;
            const double mina = extended ? ColorCommands.CidData.lab[2] : -100,
                         maxa = extended ? ColorCommands.CidData.lab[3] : 100;
            const double minb = extended ? ColorCommands.CidData.lab[4] : -100,
                         maxb = extended ? ColorCommands.CidData.lab[5] : 100;
            auto range = [](double v, double lo, double hi) {
                return std::clamp(v, std::min(lo, hi), std::max(lo, hi));
            };
            // Component 0 gives the minimum and 255 the maximum. In the default range of -100 to
            // 100, a component of 128 gives about 0.39, not exactly neutral.
            const double L = range((maxL - minL) * c[0] / 255 + minL, minL, maxL);
            const double a = range((maxa - mina) * c[1] / 255 + mina, mina, maxa);
            const double b = range((maxb - minb) * c[2] / 255 + minb, minb, maxb);
            const double fy = (L + 16) / 116, fx = a / 500 + fy, fz = fy - b / 200;
            auto f = [](double t) { return t * t * t > 0.008856 ? t * t * t : (t - 16.0 / 116) / 7.787; };
            const double X = 95.047 * f(fx) / 100, Y = 100 * f(fy) / 100, Z = 108.883 * f(fz) / 100;
            const double lin[3] = {3.241 * X - 1.5374 * Y - 0.4986 * Z, -0.9692 * X + 1.876 * Y + 0.0416 * Z,
                                   0.0556 * X - 0.204 * Y + 1.057 * Z};
            for (int k = 0; k < 3; ++k) {
                // Colours outside the device's range can make lin negative; they take the linear
                // branch, since pow would give NaN, and Clamp255 then brings them to 0.
                const double v =
                    lin[k] <= 0.00304 ? 12.92 * lin[k] : 1.055 * std::pow(lin[k], 1 / 2.4) - 0.055;
                rgb[k] = std::isfinite(v) ? Clamp255(v) : 0;
            }
            return;
        }
        case 4: {
            const float Y = std::clamp(c[0] / 255.0f, 0.0f, 1.0f);
            // The middle of the byte range, 127.5, is zero colour difference, so components 128,
            // 127.5, 127.5 give a grey of 128.
            const float Cb = std::clamp(c[1] * 1.78f / 255.0f - 0.89f, -0.89f, 0.89f);
            const float Cr = std::clamp(c[2] * 1.4f / 255.0f - 0.7f, -0.7f, 0.7f);
            const float v[3] = {Y + 1.403f * Cr, Y - 0.344f * Cb - 0.714f * Cr, Y + 1.773f * Cb};
            for (int k = 0; k < 3; ++k) rgb[k] = std::isfinite(v[k]) ? Clamp255(v[k]) : 0;
            return;
        }
        default:
            for (int k = 0; k < 3; ++k) rgb[k] = ToByte(c[k]);
            return;
    }
}

// ESC E rebuilds the dither masks last of the modules.
constexpr S32 kRankReset = 1300;

namespace {

// Power-up: the dither method of the display-list path (the object list dithers elsewhere), after
// the print model; then the high-address masks, before raster blocks.
void PowerUpDither() {
    if (!Uev_ObjectList()) TRACE_CALL(SetDitherMethod());
}
constexpr S32 kRankPowerUpDither = 1800;
constexpr S32 kRankPowerUpMasks = 1900;

}  // namespace

// ESC E runs only the mask step here, so the dither method chosen at power-up stays in force
// across that reset.
const ModuleHooks kHooks("color_dither", {
    FRESH_HOOK(ColorDither),
    HOOK(kReset, kRankReset, HighAdd_Mask_Initialize),
    HOOK(kPowerUp, kRankPowerUpDither, PowerUpDither),
    HOOK(kPowerUp, kRankPowerUpMasks, HighAdd_Mask_Initialize),
});

#include "graphics/prs_scale.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/arena.hpp"
#include "base/geometry.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "base/rq_alloc.hpp"
#include "base/uev.hpp"
#include "graphics/color_commands.hpp"
#include "graphics/color_dither.hpp"
#include "graphics/pm_printmodel.hpp"
#include "graphics/prb_blocks.hpp"
#include "graphics/prc_decode.hpp"
#include "graphics/prc_raster.hpp"
#include "graphics/rgbr_raster.hpp"
#include "graphics/xl_image_scale.hpp"

namespace {

constexpr U32 kMaxField = 0xFFFF;

U16 Field(double v) { return U16(std::clamp(v, 0.0, double(kMaxField))); }

}  // namespace

void CalFracValue(U32, U32 height, U32 destHeight, U32 rows, U16* phaseX, U16* phaseY) {
    *phaseX = 0;
    const U32 done = PrcRaster.stRasterInfo.rowsDone;
    const bool backwards = PrcRaster.prb_PaintDir >= 2;
    const U64 n = backwards ? (height > done + rows ? height - done - rows : 0) : done;
    *phaseY = height ? U16((U64(destHeight) * n) % height) : 0;
}

void CalculateRshParam(RSHParam* p, U32 a, U32 b, U32 stride, U32 rows) {
    std::memset(p, 0, sizeof *p);
    const U32 dir = PrcRaster.prb_PaintDir;
    const S32 x = PrcRaster.RasterDestCoord.x, y = PrcRaster.RasterDestCoord.y;
    const S32 pw = McVar.printableWidth, ph = McVar.printableHeight;
    switch (dir) {
        case 1: p->destX = U32(y), p->destY = U32(x); break;
        case 3: p->destX = U32(y), p->destY = U32(std::max(0, pw - x)); break;
        default: p->destX = U32(x), p->destY = U32(y); break;
    }
    const bool turned = dir & 1;
    const U32 extent = U32(std::max(0, turned ? ph : pw));
    const U32 room = U32(std::max(0, turned ? pw - x : ph - y));
    const U32 srcWidth = turned ? b : a;
    const U32 srcHeight =
        PrcRaster.stRasterInfo.srcHeight ? PrcRaster.stRasterInfo.srcHeight : (turned ? a : b);
    U32 dw = srcWidth, dh = srcHeight;
    bool scaled = false;
    if (PrcRaster.stRasterInfo.scaleMode) {
        U32 w = PrcRaster.stRasterInfo.destWidth, h = PrcRaster.stRasterInfo.destHeight;
        float f = 0;
        if (w && srcWidth)
            f = float(w) / float(srcWidth);
        else if (h && srcHeight)
            f = float(h) / float(srcHeight);
        else if (srcWidth)
            f = float(extent) / float(srcWidth);
        else if (srcHeight)
            f = float(room) / float(srcHeight);
        if (f != 0) {
            if (!h)
                h = PrcRaster.stRasterInfo.srcWidth ? U32(float(PrcRaster.stRasterInfo.srcHeight) * f) : room;
            if (!w)
                w = PrcRaster.stRasterInfo.srcHeight ? U32(float(PrcRaster.stRasterInfo.srcWidth) * f)
                                                     : extent;
            dw = w, dh = h;
            scaled = true;
        }
    }
    if (!scaled && !PrcRaster.stRasterInfo.scaleMode && prc_Scale() != 1) {
        dw *= prc_Scale();
        dh *= prc_Scale();
    }
    // A size of 0 or past 16 bits never reaches the scaler: it would stop on a zero scale.
    p->srcScaleX = Field(std::max<U32>(srcWidth, 1));
    p->srcScaleY = Field(std::max<U32>(srcHeight, 1));
    p->dstScaleX = Field(std::max<U32>(dw, 1));
    p->dstScaleY = Field(std::max<U32>(dh, 1));
    CalFracValue(p->srcScaleX, p->srcScaleY, p->dstScaleY, rows, &p->accX, &p->accY);
    p->srcPixels = Field(srcWidth);
    p->srcRows = Field(rows);
    p->dstPixels = Field((double(p->accX) + double(p->srcPixels) * p->dstScaleX) / p->srcScaleX);
    p->dstRows = Field((double(p->accY) + double(p->srcRows) * p->dstScaleY) / p->srcScaleY);
    if (ColorDither.DitherMethodObj.width && ColorDither.DitherMethodObj.height) {
        p->ditherPhaseX = U16(p->destX % ColorDither.DitherMethodObj.width);
        p->ditherPhaseY = U16(p->destY % ColorDither.DitherMethodObj.height);
    }
    p->srcStride = stride;
    p->dstBytesPerRow = 4 * ((U32(p->dstPixels) + 31) / 32);
    p->rop = pm_DisplayListRop(McVar.ptnTransparency);
    p->polarity = 1;
    PrcRaster.stRasterInfo.rowsDone += rows;
}

void prs_HalftoneUpright(U32 grey, U32 width, U32 height, U32 stride, U32 destWidth, U32 destHeight, void* out) {
    PrcRaster.stRasterInfo.srcWidth = width;
    PrcRaster.stRasterInfo.srcHeight = height;
    PrcRaster.stRasterInfo.destWidth = destWidth;
    PrcRaster.stRasterInfo.destHeight = destHeight;
    PrcRaster.stRasterInfo.startAtCap = 1;
    PrcRaster.stRasterInfo.scaleMode = 1;
    const U32 savedDir = PrcRaster.prb_PaintDir;
    const RasterDestination savedDest = PrcRaster.RasterDestCoord;
    PrcRaster.prb_PaintDir = 0;
    PrcRaster.RasterDestCoord = {0, 0, 0};
    RSHParam p;
    CalculateRshParam(&p, width, height, stride, height);
    PrcRaster.prb_PaintDir = savedDir;
    PrcRaster.RasterDestCoord = savedDest;
    p.srcAddress = grey;
    p.dstRows = U16(std::min<U32>(p.dstRows, destHeight));
    p.dstPixels = U16(std::min<U32>(p.dstPixels, destWidth));
    KcCall(KcImT::RunRSH, KcArg(kRshSetDither), &ColorDither.DitherMethodObj, 0);
    KcCall(KcImT::RunRSH, KcArg(kRshHalftone), &p, out);
}

// ---- Colour raster mode -----------------------------------------------------------------------

namespace {

U8* PlaneBytes(U32 plane) {
    if (plane == 0) prc_SettleSeedRow();
    return plane < kSeedPlanes && PrcDecode.prcSeedRowPlane[plane]
               ? ar_Ptr(PrcDecode.prcSeedRowPlane[plane], kSeedRowBytes)
               : nullptr;
}

U8 EntryGrey(U32 index) {
    if (!ColorCommands.pActivePalData || !ColorCommands.pActivePalData->count) return 255;
    return ColorCommands.pActivePalData
        ->entries[index % ColorCommands.pActivePalData->count % kPaletteEntries][3];
}

// Grey bytes of a row of the current encoding.
void GreyRow(U8* out, U32 pixels) {
    const U32 encoding = GetPixelEncoding();
    const U8* p0 = PlaneBytes(0);
    if (!p0) return;
    switch (encoding) {
        case 1: {  // indexed by pixel
            const U32 b = std::clamp<U32>(
                ColorCommands.pActivePalData ? ColorCommands.pActivePalData->bitsPerIndex : 8, 1, 8);
            const U32 perByte = 8 / b;
            for (U32 x = 0; x < pixels; ++x)
                out[x] = EntryGrey(GetBits(p0[x / perByte], b, b * (x % perByte)));
            return;
        }
        case 3: {  // direct by pixel: three bytes
            const bool extended = UseExtendedData();
            const U8 space = ColorCommands.ColorInfo.colorSpace;
            for (U32 x = 0; x < pixels; ++x) {
                const U8* c = p0 + 3 * x;
                if (!extended && (space == 0 || space == 2)) {
                    out[x] = ConvertRGB2Gray(c);
                } else if (!extended && space == 1) {
                    out[x] = U8((25500 - 30 * U32(c[0]) - 59 * U32(c[1]) - 11 * U32(c[2])) / 100);
                } else {
                    const float in[3] = {float(c[0]), float(c[1]), float(c[2])};
                    U8 rgb[3];
                    ConvertColor(rgb, in);
                    out[x] = ConvertRGB2Gray(rgb);
                }
            }
            return;
        }
        case 2:  // direct by plane: a bit of each of three planes picks entry 1 or 0
            for (U32 x = 0; x < pixels; ++x) {
                U8 rgb[3];
                for (U32 k = 0; k < 3; ++k) {
                    const U8* pk = PlaneBytes(k);
                    rgb[k] = EntryGrey(pk && ((pk[x >> 3] >> (7 - (x & 7))) & 1) ? 1 : 0);
                }
                const U8 g = ConvertRGB2Gray(rgb);
                out[x] = ColorCommands.ColorInfo.colorSpace == 1 ? g : U8(255 - g);
            }
            return;
        default: {  // indexed by plane: plane 1 the least significant bit
            const U32 planes =
                std::clamp<U32>(ColorCommands.pActivePalData ? ColorCommands.pActivePalData->bitsPerIndex : 1,
                                1, kSeedPlanes);
            for (U32 x = 0; x < pixels; ++x) {
                U32 index = 0;
                for (U32 k = 0; k < planes; ++k) {
                    const U8* pk = PlaneBytes(k);
                    if (pk && ((pk[x >> 3] >> (7 - (x & 7))) & 1)) index |= 1u << k;
                }
                out[x] = EntryGrey(index);
            }
            return;
        }
    }
}

U32 Stride(U32 pixels) { return (pixels + 3) & ~3u; }

S32 Saturate(int64_t v) { return S32(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A new block of grey rows of `pixels` pixels at the row position; false without memory.
bool StartGreyBlock(U32 pixels) {
    if (!prb_EnsureRows()) return false;
    PrbBlocks.raster_sx = PrcRaster.prcCurPaX;
    PrbBlocks.raster_sy = PrcRaster.prcCurPaY;
    PrbBlocks.raster_orgwidth = U16(pixels);
    PrbBlocks.raster_rowcnt = 0;
    PrbBlocks.buf_index = 0;
    PrbBlocks.raster_exist = 1;
    return true;
}

// Where a scaled piece goes, turned for the paint direction: its corner in page dots, the stride
// of its rows, the rows to pass over at its start, and its size in dots and rows.
struct PiecePlace {
    S32 x, y;
    U32 stride;
    U32 skip;
    U16 width, rows;
};

// Turns a 1-bit image of w pixels by h rows (rows stride bytes apart) by an angle: 90 turns whole
// rows (the filler pixels at their ends become the first rows), 180 and 270 the w pixels; any
// other angle copies the rows.
void RotateData(U8* dst, const U8* src, U32 w, U32 h, U32 stride, U32 angle) {
    switch (angle) {
        case 90: rotate_090img(src, dst, stride * 8, h, stride, 0); break;
        case 180: rotate_180(src, dst, w, h, stride, 0); break;
        case 270: rotate_270(src, dst, w, h, stride, 0); break;
        default: std::memcpy(dst, src, size_t(h) * stride); break;
    }
}

// The placement of the piece just scaled (and turned by the angle); the raster destination moves
// past it.
void ReCalDestPos(const RSHParam& piece, U32 angle, PiecePlace* place) {
    const S32 w = piece.dstPixels, h = piece.dstRows;
    const U32 outStride = 4 * ((U32(w) + 31) / 32), turnedStride = (U32(h) + 7) / 8;
    *place = {PrcRaster.RasterDestCoord.x, PrcRaster.RasterDestCoord.y, outStride, 0, U16(w), U16(h)};
    switch (angle) {
        case 0: PrcRaster.RasterDestCoord.y += h; break;
        case 90:  // turned a quarter counter-clockwise; the filler columns come first
            *place = {PrcRaster.RasterDestCoord.x,
                      PrcRaster.RasterDestCoord.y,
                      turnedStride,
                      outStride * 8 - U32(w),
                      U16(h),
                      U16(w)};
            PrcRaster.RasterDestCoord.x += h;
            break;
        case 180:
            PrcRaster.RasterDestCoord.y -= h;
            place->y = PrcRaster.RasterDestCoord.y;
            break;
        default:
            PrcRaster.RasterDestCoord.x -= h;
            *place = {
                PrcRaster.RasterDestCoord.x, PrcRaster.RasterDestCoord.y, turnedStride, 0, U16(h), U16(w)};
            break;
    }
}

// Stores a placed piece band by band.
void SendDataToGEU(const PiecePlace& place, const U8* data) {
    S32 x = place.x, y = place.y, w = place.width, h = place.rows;
    const U32 stride = place.stride;
    data += size_t(place.skip) * stride;
    U32 bitOffset = 0;
    if (x < 0) {
        bitOffset = U32(-x);
        w += x;
        x = 0;
    }
    if (y < 0) {
        data += size_t(-y) * stride;
        h += y;
        y = 0;
    }
    w = std::min<S32>(w, McVar.printableWidth - x);
    h = std::min<S32>(h, McVar.printableHeight - y);
    if (w <= 0 || h <= 0) return;
    for (S32 top = y; top < y + h;) {
        const S32 bottom = std::min<S32>(y + h, (top / S32(kBandLines) + 1) * S32(kBandLines));
        compress_buffer(x, top, U32(top) / kBandLines, U32(bottom - top) * stride, w, bottom - top,
                        stride * 8, data + size_t(top - y) * stride, bitOffset);
        top = bottom;
    }
}

// A piece's rows: it runs to the first row of the next band (included), so a piece that starts on
// a band's first row holds one row more than a band.
constexpr U32 kPieceRows = kBandLines + 1;

// The piece loop over a strip of rows described by p: each piece ends where the destination rows
// reach the next band; it is scaled and halftoned by the scaler, turned into dst by the angle,
// placed and stored. Only what can land on the page is halftoned: the pixels of a row up to the
// page's edge, and no piece once the destination has passed the page's far edge.
void GenerateDataRSH(const RSHParam& p, U8* dst, U32 angle) {
    const U32 rows = p.srcRows, stride = p.srcStride;
    RSHParam piece = p;
    const U32 kept = prs_KeptPixels(p.dstPixels, angle);
    piece.dstPixels = U16(kept);
    piece.dstBytesPerRow = 4 * ((kept + 31) / 32);
    const U32 outStride = piece.dstBytesPerRow;
    const size_t outBytes = size_t(outStride) * std::min<U32>(p.dstRows, kPieceRows) + 4;
    U8* out = static_cast<U8*>(MAlloc(U32(outBytes)));
    if (!out) return;
    const U32 sh = p.srcScaleY, dh = p.dstScaleY;
    U32 r = p.accY, first = 0, y = p.destY;
    U32 band = y / kBandLines;
    auto flush = [&](U32 lastRow) {
        piece.srcRows = U16(lastRow + 1 - first);
        piece.dstRows = U16(y - piece.destY);
        piece.srcAddress = p.srcAddress + first * stride;
        std::memset(out, 0, outBytes);
        KcCall(KcImT::RunRSH, KcArg(kRshSetDither), &ColorDither.DitherMethodObj, 0);
        KcCall(KcImT::RunRSH, KcArg(kRshHalftone), &piece, out);
        if (angle) RotateData(dst, out, piece.dstPixels, piece.dstRows, outStride, angle);
        PiecePlace place;
        ReCalDestPos(piece, angle, &place);
        // Rows running up or left start at their far end: the pixels left out were the first.
        if (angle == 90) place.y += S32(p.dstPixels - kept);
        if (angle == 180) place.x += S32(p.dstPixels - kept);
        SendDataToGEU(place, angle ? dst : out);
    };
    bool past = false;
    for (U32 i = 0; i < rows && !past; ++i) {
        if (r < sh) r += dh;
        while (r >= sh) {
            r -= sh;
            const U32 counted = y++;
            if (counted / kBandLines == band) continue;
            flush(i);
            past = prs_DestinationPastPage();
            if (past) break;
            piece.destY = y;
            piece.accY = U16(r);
            if (ColorDither.DitherMethodObj.height)
                piece.ditherPhaseY = U16(y % ColorDither.DitherMethodObj.height);
            first = r >= sh ? i : i + 1;
            band = counted / kBandLines;
        }
    }
    if (!past && y > piece.destY) flush(rows - 1);
    MFree(out);
}

// Scales and halftones the buffered rows described by p and stores the result; dst is a work
// buffer for one turned piece. The rows leave the row buffer first: storing a piece may eject the
// page that holds it.
void ConvertRGB24toMono1(const RSHParam& p, U8* dst, U32 angle) {
    const U8* buffer = prb_RowBuffer(nullptr);
    const U32 bytes = U32(p.srcRows) * p.srcStride;
    if (!buffer || !bytes) return;
    void* copy = MAlloc(bytes);
    if (!copy) return;
    std::memcpy(copy, buffer, bytes);
    RSHParam own = p;
    own.srcAddress = ar_Addr(copy);
    if (own.srcStride && own.dstPixels) GenerateDataRSH(own, dst, angle);
    MFree(copy);
}

}  // namespace

bool prs_DestinationPastPage() {
    switch (PrcRaster.prb_PaintDir) {
        case 0: return PrcRaster.RasterDestCoord.y >= S32(McVar.printableHeight);
        case 1: return PrcRaster.RasterDestCoord.x >= S32(McVar.printableWidth);
        case 2: return PrcRaster.RasterDestCoord.y <= 0;
        default: return PrcRaster.RasterDestCoord.x <= 0;
    }
}

U32 prs_KeptPixels(U32 pixels, U32 angle) {
    const S64 x = PrcRaster.RasterDestCoord.x, y = PrcRaster.RasterDestCoord.y;
    S64 room;
    switch (angle) {
        case 0: room = S64(McVar.printableWidth) - x; break;
        case 90: room = y + pixels; break;
        case 180: room = x + pixels; break;
        default: room = S64(McVar.printableHeight) - y; break;
    }
    return U32(std::clamp<S64>(room, 1, std::max<U32>(pixels, 1)));
}

U32 prs_BitsPerPixel() {
    switch (GetPixelEncoding()) {
        case 1:
            return std::clamp<U32>(
                ColorCommands.pActivePalData ? ColorCommands.pActivePalData->bitsPerIndex : 8, 1, 8);
        case 3: return 24;
        default: return 1;
    }
}

void setupColorRA() {
    // Without a declared width a row may run the whole width along the row, as in monochrome.
    const U32 width = McVar.rasterWidth == kRasterSizeNotGiven
                          ? U32(std::max<S32>(PrcRaster.prcRaPixWd, 0)) / prc_Scale()
                          : McVar.rasterWidth;
    PrcRaster.prcLOutNBytes = 0;
    PrcRaster.prcLMask = PrcRaster.prcRMask = 255;
    PrcRaster.prcInNBytes = S16(std::min<U32>(CalRasterWidthByte(width, prs_BitsPerPixel()), kSeedRowBytes - 4));
    PrcRaster.prcTopRow = 0;
    PrcRaster.prcBotRow = kRowCountLimit;
    // Scale mode: the cursor moves by the scaled row height, fy = destination / source height.
    float fy = 0;
    if (PrcRaster.stRasterInfo.scaleMode && PrcRaster.stRasterInfo.srcHeight &&
        PrcRaster.stRasterInfo.destHeight)
        fy = float(PrcRaster.stRasterInfo.destHeight) / float(PrcRaster.stRasterInfo.srcHeight);
    else if (PrcRaster.stRasterInfo.scaleMode && PrcRaster.stRasterInfo.srcWidth &&
             PrcRaster.stRasterInfo.destWidth)
        fy = float(PrcRaster.stRasterInfo.destWidth) / float(PrcRaster.stRasterInfo.srcWidth);
    if (fy > 0) {
        if (PrcRaster.prcWdLayOnRpY)
            PrcRaster.prcRpXDx = -S32(fy * 12);
        else
            PrcRaster.prcRpYDy = S32(fy * 12);
    }
}

void prs_PlaceGreyRow(U32 pixels) {
    if (!pixels) return;
    const U32 stride = Stride(pixels);
    if (!PrbBlocks.raster_exist || pixels != PrbBlocks.raster_orgwidth || PrbBlocks.raster_rowcnt >= kBlockRows) {
        if (PrbBlocks.raster_exist) raster_displaylist_action();
        if (!StartGreyBlock(pixels)) return;
    }
    U32 capacity = 0;
    U8* buffer = prb_RowBuffer(&capacity);
    if (!buffer || PrbBlocks.buf_index + stride > capacity) {
        PrbBlocks.raster_exist = PrbBlocks.raster_rowcnt > 0;
        return;
    }
    std::memset(buffer + PrbBlocks.buf_index, 0, stride);
    GreyRow(buffer + PrbBlocks.buf_index, pixels);
    PrbBlocks.buf_index += stride;
    ++PrbBlocks.raster_rowcnt;
}

void FillImageData(U32 rows) {
    if (!PrbBlocks.raster_exist) return;
    const U32 pixels = PrbBlocks.raster_orgwidth, stride = Stride(pixels);
    const U32 encoding = GetPixelEncoding();
    const bool plainSpace =
        ColorCommands.ColorInfo.colorSpace == 0 || ColorCommands.ColorInfo.colorSpace == 2;
    const U8 grey = encoding == 2 ? (plainSpace ? 0 : 255) : EntryGrey(0);
    U32 i = 0;
    for (; i < rows; ++i) {
        U32 capacity = 0;
        U8* buffer = prb_RowBuffer(&capacity);
        if (PrbBlocks.raster_rowcnt >= kBlockRows || !buffer || PrbBlocks.buf_index + stride > capacity) {
            // The block is full: it is written out and the zero rows go on in a new one, unless
            // no later row can land on the page.
            prs_WriteGreyBlock();
            if (prs_DestinationPastPage() || !StartGreyBlock(pixels)) break;
            buffer = prb_RowBuffer(&capacity);
            if (!buffer || stride > capacity) break;
        }
        std::memset(buffer + PrbBlocks.buf_index, grey, stride);
        PrbBlocks.buf_index += stride;
        ++PrbBlocks.raster_rowcnt;
        PrcRaster.prcCurPaX += PrcRaster.prcPaDx;
        PrcRaster.prcCurPaY += PrcRaster.prcPaDy;
    }
    if (PrbBlocks.raster_exist) prs_WriteGreyBlock();
    // Rows that were not buffered still move the destination and the row position.
    const int64_t left = int64_t(rows) - i;
    if (left > 0) {
        PrcRaster.RasterDestCoord.x = Saturate(PrcRaster.RasterDestCoord.x + int64_t(PrcRaster.prcPaDx) * left);
        PrcRaster.RasterDestCoord.y = Saturate(PrcRaster.RasterDestCoord.y + int64_t(PrcRaster.prcPaDy) * left);
        PrcRaster.prcCurPaX = Saturate(PrcRaster.prcCurPaX + int64_t(PrcRaster.prcPaDx) * left);
        PrcRaster.prcCurPaY = Saturate(PrcRaster.prcCurPaY + int64_t(PrcRaster.prcPaDy) * left);
    }
}

void prs_WriteGreyBlock() {
    const U32 rows = PrbBlocks.raster_rowcnt, pixels = PrbBlocks.raster_orgwidth;
    const U32 stride = Stride(pixels);
    PrbBlocks.raster_exist = 0;
    PrbBlocks.raster_rowcnt = 0;
    PrbBlocks.buf_index = 0;
    if (Uev_ObjectList())
        return raster_objlist_action(pixels, rows, PrbBlocks.raster_sx, PrbBlocks.raster_sy);  // grey strips
    if (!rows || !pixels || !prb_RowBuffer(nullptr)) return;
    const U32 dir = PrcRaster.prb_PaintDir;
    const bool quarter = dir & 1;
    RSHParam p;
    CalculateRshParam(&p, quarter ? rows : pixels, quarter ? pixels : rows, stride, rows);
    if (PrcRaster.RasterDestCoord.firstStrip) {
        PrcRaster.RasterDestCoord.firstStrip = 0;
        // Rows running up or left end at the start point's dot, as a fill at the cursor does:
        // the first row lies before it, and strips advancing up or left start one dot on.
        S32* along = dir == 1   ? &PrcRaster.RasterDestCoord.y
                     : dir == 2 ? &PrcRaster.RasterDestCoord.x
                                : nullptr;
        if (along) {
            *along += 1 - S32(p.dstPixels);
            p.destX = U32(std::max(*along, 0));
            if (ColorDither.DitherMethodObj.width)
                p.ditherPhaseX = U16(p.destX % ColorDither.DitherMethodObj.width);
        }
        if (dir == 2) ++PrcRaster.RasterDestCoord.y;
        if (dir == 3) ++PrcRaster.RasterDestCoord.x;
    }
    // The work buffer for a turned piece: at most a band of the strip's output, turned.
    const U32 outStride = 4 * ((U32(p.dstPixels) + 31) / 32),
              pieceRows = std::min<U32>(p.dstRows, kPieceRows);
    const size_t turnedBytes =
        std::max(size_t(outStride) * pieceRows, size_t(outStride) * 8 * ((pieceRows + 7) / 8)) + 4;
    U8* turned = dir ? static_cast<U8*>(MAlloc(U32(turnedBytes))) : nullptr;
    if (dir && !turned) return;
    ConvertRGB24toMono1(p, turned, dir * 90);
    MFree(turned);
}

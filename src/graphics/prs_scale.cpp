#include "graphics/prs_scale.hpp"

#include <algorithm>
#include <cstring>

#include "base/mcvar.hpp"
#include "graphics/color_dither.hpp"
#include "graphics/pm_printmodel.hpp"
#include "graphics/prc_raster.hpp"

namespace {

constexpr U32 kMaxField = 0xFFFF;

U16 Field(double v) { return U16(std::clamp(v, 0.0, double(kMaxField))); }

}  // namespace

void CalFracValue(U32, U32 height, U32 destHeight, U32 rows, U16* phaseX, U16* phaseY) {
    *phaseX = 0;
    const U32 done = stRasterInfo.rowsDone;
    const bool backwards = prb_PaintDir >= 2;
    const U64 n = backwards ? (height > done + rows ? height - done - rows : 0) : done;
    *phaseY = height ? U16((U64(destHeight) * n) % height) : 0;
}

void CalculateRshParam(RSHParam* p, U32 a, U32 b, U32 stride, U32 rows) {
    std::memset(p, 0, sizeof *p);
    const U32 dir = prb_PaintDir;
    const S32 x = RasterDestCoord.x, y = RasterDestCoord.y;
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
    const U32 srcHeight = stRasterInfo.srcHeight ? stRasterInfo.srcHeight : (turned ? a : b);
    U32 dw = srcWidth, dh = srcHeight;
    bool scaled = false;
    if (stRasterInfo.scaleMode) {
        U32 w = stRasterInfo.destWidth, h = stRasterInfo.destHeight;
        float f = 0;
        if (w && srcWidth) f = float(w) / float(srcWidth);
        else if (h && srcHeight) f = float(h) / float(srcHeight);
        else if (srcWidth) f = float(extent) / float(srcWidth);
        else if (srcHeight) f = float(room) / float(srcHeight);
        if (f != 0) {
            if (!h) h = stRasterInfo.srcWidth ? U32(float(stRasterInfo.srcHeight) * f) : room;
            if (!w) w = stRasterInfo.srcHeight ? U32(float(stRasterInfo.srcWidth) * f) : extent;
            dw = w, dh = h;
            scaled = true;
        }
    }
    if (!scaled && !stRasterInfo.scaleMode && prc_Scale() != 1) {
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
    if (DitherMethodObj.width && DitherMethodObj.height) {
        p->ditherPhaseX = U16(p->destX % DitherMethodObj.width);
        p->ditherPhaseY = U16(p->destY % DitherMethodObj.height);
    }
    p->srcStride = stride;
    p->dstBytesPerRow = 4 * ((U32(p->dstPixels) + 31) / 32);
    p->rop = ConvertCmykRop3(McVar.srcTransparency, McVar.ptnTransparency);
    p->polarity = 1;
    stRasterInfo.rowsDone += rows;
}

#include "hpgl/sort_text.hpp"

#include <algorithm>

#include "band/dl_displist.hpp"
#include "base/arena.hpp"
#include "base/geometry.hpp"
#include "base/hooks.hpp"
#include "base/mcvar.hpp"
#include "base/rq_alloc.hpp"
#include "base/types.hpp"
#include "base/uev.hpp"
#include "contone/rgb_rop3.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/ptx_text.hpp"
#include "graphics/xl_image_scale.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/sl_output.hpp"
#include "objectlist/rgbr_builders.hpp"

namespace {

// A PCL code (1 is white) in the sense of 1 is black: inputs and output complemented.
constexpr U8 CmyRop(U8 c) {
    U32 reversed = 0;
    for (U32 bit = 0; bit < 8; ++bit)
        if (c & (1u << bit)) reversed |= 0x80u >> bit;
    return U8(~reversed);
}

// The clipped glyph: page box, rows and columns drawn, the bits skipped in the source.
struct Placed {
    S32 left, top, width, height;
    U32 skip;                         // source bits
    S32 cutRows = 0, cutColumns = 0;  // page pixels cut off at the top and at the left
};

void PaintDisplayList(const Placed& g, U32 stride, U32 bits, bool doubled) {
    const TY_PATTERN_HEADER& pat = *SlOutput.pstFillSource;
    if (pat.bits == 0 || pat.width == 0 || pat.height == 0) return;
    U8 r = CmyRop(U8(McVar.rop3));
    if (McHpgl16(kMcTransparencyMode) != 0) r = U8((r & 0xF0) | 0x0A);
    const U16 px = MOD_SL(g.left - S32(pat.originX), pat.width);
    const U16 py = MOD_SL(g.top - S32(pat.originY), pat.height);
    const S32 first = g.top / S32(kBandLines), last = (g.top + g.height - 1) / S32(kBandLines);
    dl_SET_SBMAP(U16(stride), first, last);
    dl_SET_HTBMAP(pat.width, pat.height, pat.bits / 4, first, last);
    dl_SET_BOOL_SHD_Value(U8((r & 0xCC) | 0x22), first, last);
    const U32 source = bits + g.skip / 8;
    const U8 bit = U8(g.skip % 8);
    if (doubled)
        Blt2bb_xhd_new(g.left, g.top, g.width, g.height, source, bit, U16(stride), 0x101, U16(pat.width - px),
                       U16(pat.height - py));
    else
        Blt2bb_shd_new(g.left, g.top, g.width, g.height, source, bit, U16(pat.width - px), U16(pat.height - py));
}

void PaintObjectList(const Placed& g, U32 stride, U32 bits, bool doubled, U32 srcWidth, U32 srcHeight) {
    const U16 tr = McHpgl16(kMcTransparencyMode);
    const U32 t = tr <= 1 ? 1u - tr : 0u;
    const U32 rop = SetRGBROP3(U8(McVar.rop3), t, 0);
    // On these pages a 1 x 1 pattern carries the colour word itself, a larger one is a grey tile.
    const TY_PATTERN_HEADER& pat = *SlOutput.pstFillSource;
    const U16 pw = pat.width ? pat.width : 1, ph = pat.height ? pat.height : 1;
    const U16 px = MOD_SL(g.left - S32(pat.originX), pw), py = MOD_SL(g.top - S32(pat.originY), ph);
    U32 image = bits, rowBits = stride, skip = g.skip, freeFlag = 0;
    if (doubled) {
        const U32 pitch = (2 * srcWidth + 7) / 8;
        U8* block = static_cast<U8*>(MAlloc(pitch * 2 * srcHeight));
        if (!block) return;
        ExpandBinImage(ar_Ptr<U8>(bits, 1), block, srcWidth, srcHeight, 2 * srcWidth, 2 * srcHeight, stride / 8, pitch);
        image = ar_Addr(block);
        rowBits = pitch * 8;
        skip = U32(g.cutRows) * rowBits + U32(g.cutColumns);  // counted in the expanded image
        freeFlag = 1;
    }
    // The object starts at the skipped bit itself: a cut that is no whole byte keeps its columns.
    RGBR_ObjectCaller_Font_objectlist(rowBits, g.left, g.top, U32(g.width), U32(g.height), image, rop, U32(g.height),
                                      pat.bits, pw, ph, px, py, skip / 8, freeFlag, pat.colour, skip % 8);
}

}  // namespace

void sortTextSorter() {
    const TY_HPGL_DB& db = HpglDb;
    if (PtxText.ptxILPCh == nullptr || PtxText.ptxChWidth == 0 || PtxText.ptxChHeight == 0) return;
    // Bitmap-font glyphs below 600 dpi are painted at twice their size.
    const bool bitmapFont = (FmCurrent.fm_Type & 0xF0) == 0;
    const bool native = (FmCurrent.fm_Type & 0x02) != 0 && FmCurrent.fm_Res == 600;
    const S32 s = SortText.sort_RoundTag == 0 && bitmapFont && !native ? 2 : 1;
    const U32 stride = PtxText.ptxByteOrWord == kRows16 ? (PtxText.ptxChWidth + 15u) & ~15u
                                                        : (PtxText.ptxChWidth + 7u) & ~7u;

    // The box in 32 bits: a position far off the page must not wrap onto it.
    S32 top = SortText.cpf_ptx_stry - PtxText.ptxChTop;
    const S32 bottom = top + s * PtxText.ptxChHeight - 1;
    S32 left = PtxText.ptxChLeft + SortText.cpf_ptx_strx;
    const S32 right = left + s * PtxText.ptxChWidth - 1;
    const S32 lastColumn = LastWindowColumn();
    if (right < db.db_win_Ixmin || left > lastColumn || bottom < db.db_win_Iymin || top > LastWindowRow())
        return;
    // Rows past the page's last one have no band.
    const bool objectList = Uev_ObjectList();
    const S32 lastRow =
        objectList ? LastWindowRow() : std::min<S32>(LastWindowRow(), McVar.printableHeight - 1);
    if (top > lastRow) return;

    Placed g{left, top, s * PtxText.ptxChWidth, s * PtxText.ptxChHeight, 0};
    if (top < db.db_win_Iymin) {
        g.cutRows = db.db_win_Iymin - top;
        g.skip += U32((db.db_win_Iymin - top) / s) * stride;
        g.height = bottom + 1 - db.db_win_Iymin;
        g.top = top = db.db_win_Iymin;
    }
    if (bottom > lastRow) g.height = lastRow + 1 - top;
    if (left < db.db_win_Ixmin) {
        g.cutColumns = db.db_win_Ixmin - left;
        g.skip += U32((db.db_win_Ixmin - left) / s);
        g.width = right + 1 - db.db_win_Ixmin;
        g.left = left = db.db_win_Ixmin;
    }
    if (right > lastColumn) g.width = lastColumn + 1 - left;
    if (g.width <= 0 || g.height <= 0) return;

    const U32 bits = ar_Addr(PtxText.ptxILPCh);
    if (objectList) {
        flush_scan_run_rgb_objectlist();
        PaintObjectList(g, stride, bits, s == 2, PtxText.ptxChWidth, PtxText.ptxChHeight);
    } else {
        PaintDisplayList(g, stride, bits, s == 2);
    }
}

const ModuleHooks kHooks("sort_text", {
    FRESH_HOOK(SortText),
});

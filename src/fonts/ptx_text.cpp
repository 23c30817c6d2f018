/*
 * Turns a character code into a glyph and places it on the page at the cursor. The printing
 * entries reset the glyph fields of PtxText, map and reduce the code, and let the fetch functions
 * fill those fields from a resident, downloaded, copied, rotated or scaled glyph. ptx_PrintChar
 * then moves the cursor, clips the glyph to the printable area and hands it to the display lists
 * or, in object-list mode, to the object list. PtxText is the only channel between these steps, so
 * the reset must come first and the move must precede the painting.
 */
#include "fonts/ptx_text.hpp"

#include <algorithm>
#include <cstddef>

#include "band/dl_displist.hpp"
#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "base/fontrom_layout.hpp"
#include "base/geometry.hpp"
#include "base/hooks.hpp"
#include "base/job_entry.hpp"
#include "base/kcall.hpp"
#include "base/macro_state.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "base/rq_alloc.hpp"
#include "base/uev.hpp"
#include "contone/rgb_rop3.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fi_romscan.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/fr_rotate.hpp"
#include "fonts/rq_request.hpp"
#include "graphics/color_commands.hpp"
#include "graphics/pf_fill.hpp"
#include "graphics/pm_printmodel.hpp"
#include "graphics/prc_raster.hpp"
#include "graphics/rgbr_raster.hpp"
#include "graphics/xl_image_scale.hpp"
#include "objectlist/rgbr_builders.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/crp_page.hpp"
#include "pcl/farsi_barcode.hpp"
#include "pcl/hc_input.hpp"
#include "pcl/pa_parser.hpp"

namespace {

constexpr U8 kEsc = 0x1B, kCr = 0x0D;
constexpr U16 kIsoHigh = 20;  // the variant that adds 128 to every 7-bit code
// Positions run from 0 to 12, so 0xFF cannot be mistaken for one.
constexpr U8 kNotNational = 0xFF;
constexpr S32 kUnitsPerInch = 7200;

// The national positions of the 13 codes that ISO 646 variants replace.
U8 NationalPosition(U16 code) {
    // The result is a column of kIsoReplacement. The two runs continue the count: 0x5D gives 3 + 2
    // = 5 and 0x7E gives 9 + 3 = 12, the last column.
    switch (code) {
        case 0x23: return 0;
        case 0x24: return 1;
        case 0x40: return 2;
        case 0x5B: case 0x5C: case 0x5D: case 0x5E: case 0x5F: return U8(3 + code - 0x5B);
        case 0x60: return 8;
        case 0x7B: case 0x7C: case 0x7D: case 0x7E: return U8(9 + code - 0x7B);
        default: return kNotNational;
    }
}

// Replacement codes of variants 1 .. 19, by national position.
constexpr U8 kIsoReplacement[19][13] = {
    {0x23, 0xBA, 0x40, 0x5B, 0x5C, 0x5D, 0xAA, 0x5F, 0xA9, 0x7B, 0x7C, 0x7D, 0xB0},
    {0xBB, 0x24, 0x40, 0x5B, 0x5C, 0x5D, 0xAA, 0x5F, 0xA9, 0x7B, 0x7C, 0x7D, 0xB0},
    {0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x7B, 0x7C, 0x7D, 0x7E},
    {0x23, 0xBA, 0x40, 0xD8, 0xDA, 0xD0, 0xAA, 0x5F, 0xA9, 0xCC, 0xCE, 0xD4, 0xB0},
    {0x23, 0xBA, 0xDC, 0xD8, 0xDA, 0xD0, 0xDB, 0x5F, 0xC5, 0xCC, 0xCE, 0xD4, 0xCF},
    {0x23, 0x24, 0x40, 0x5B, 0xBC, 0x5D, 0xAA, 0x5F, 0xA9, 0x7B, 0x7C, 0x7D, 0xB0},
    {0xBB, 0x24, 0xBD, 0xB3, 0xB5, 0xC5, 0xAA, 0x5F, 0xCB, 0xC8, 0xCA, 0xC9, 0xD9},
    {0x23, 0x24, 0xBD, 0xE1, 0xB4, 0xE9, 0xAA, 0x5F, 0xA9, 0xE2, 0xB5, 0xEA, 0xB3},
    {0xBB, 0x24, 0xBD, 0xB8, 0xB6, 0xB9, 0xAA, 0x5F, 0xA9, 0xB3, 0xB7, 0xB5, 0xAC},
    {0x23, 0x24, 0xBD, 0xD8, 0xDA, 0xDB, 0xAA, 0x5F, 0xA9, 0xCC, 0xCE, 0xCF, 0xDE},
    {0xBB, 0x24, 0xC8, 0xB3, 0xB5, 0xBD, 0xAA, 0x5F, 0xA9, 0xC5, 0xCB, 0xC9, 0xAB},
    {0x23, 0xBC, 0x40, 0x5B, 0x5C, 0x5D, 0xAA, 0x5F, 0xA9, 0x7B, 0x7C, 0x7D, 0xB0},
    {0x23, 0x24, 0x40, 0xD3, 0xD2, 0xD0, 0xAA, 0x5F, 0xA9, 0xD7, 0xD6, 0xD4, 0xB0},
    {0xBD, 0x24, 0x40, 0xD3, 0xD2, 0xD0, 0xAA, 0x5F, 0xA9, 0xD7, 0xD6, 0xD4, 0x7C},
    {0xBB, 0x24, 0xC8, 0xB3, 0xB5, 0xBD, 0xAA, 0x5F, 0xF3, 0xC5, 0xCB, 0xC9, 0xAB},
    {0x23, 0x24, 0xA8, 0xE1, 0xB4, 0xE9, 0xAA, 0x5F, 0xA9, 0xE2, 0xB5, 0xEA, 0xAC},
    {0x23, 0x24, 0xF2, 0xB8, 0xB6, 0xB4, 0xB9, 0x5F, 0xA9, 0xA8, 0xB7, 0xB5, 0xAB},
    {0xBB, 0x24, 0xBD, 0xD8, 0xDA, 0xDB, 0xAA, 0x5F, 0xA9, 0xCC, 0xCE, 0xCF, 0xDE},
    {0x23, 0x24, 0x40, 0xB8, 0xB6, 0xB9, 0xB3, 0x5F, 0xA9, 0x7B, 0xB7, 0x7D, 0xAC},
};

// Resident bitmap glyphs that the interpreter fetches from fixed places of the bitmap area.
constexpr U32 kCode140 = 140, kEntry140 = 25228, kGlyph140 = 1612;
constexpr U32 kGlyphLatin = 2680;
constexpr U32 kCodeLatin5 = 209, kSetLatin5 = 174, kCodePc850 = 163, kSetPc850 = 405;

// The result is used as a divisor, so an unset (0) unit of measure is replaced by the default.
S32 Unit() { return McVar.unitOfMeasure ? McVar.unitOfMeasure : kDefaultUnitOfMeasure; }

bool IsBitmapFont() { return (FmCurrent.fm_Type & kFontScalable) == 0; }
// Bitmap fonts are 300-dpi fonts unless they carry a resolution of 600.
bool Is300Dpi() {
    // A true result means that the glyph's pixels and offsets are doubled when it is placed.
    // Scalable fonts are never doubled.
    return IsBitmapFont() && !((FmCurrent.fm_Type & kFontBitmapRes) && FmCurrent.fm_Res == 600);
}

// The width is in pixels. 17 pixels take 3 bytes when rows are padded to bytes and 4 when they are
// padded to 16-bit words, so ptxByteOrWord must be set before this is called for a glyph.
U32 RowBytes(U16 width) { return PtxText.ptxByteOrWord ? U32((width + 15) >> 4) * 2 : U32((width + 7) >> 3); }

// The character then paints nothing, but ptx_PrintChar still moves the cursor by the HMI.
void Invalid() { PtxText.ptxValidCh = kPtxNothing; }

// The glyph at an offset of the resident bitmap area: i16 left, i16 top, u16 width, u16 height,
// then rows of (width + 7) / 8 bytes; nullptr when it is not all inside the area.
const U8* AreaGlyph(U32 offset) {
    using namespace fontrom;
    // Offset 0 stands for no glyph. The upper limit is tested before the header is read, so the
    // eight header bytes lie inside the area.
    if (offset == 0 || FiRomscan.BitFontPointer == 0 || offset > kBitmapArea - kBitmapGlyphHeader)
        return nullptr;
    const U8* g = ar_Ptr(FiRomscan.BitFontPointer + offset, kBitmapGlyphHeader);
    // Computed in 64 bits so that the sum tested next cannot wrap. A glyph 9 wide and 10 high has
    // 2-byte rows and takes 20 bytes after its header.
    const U64 rows = U64((Get_U16(g + 4) + 7) >> 3) * Get_U16(g + 6);
    if (offset + kBitmapGlyphHeader + rows > kBitmapArea) return nullptr;
    return g;
}

// A resident bitmap font's glyph of a reduced code, with the fixed substitutions.
const U8* ResidentGlyph(U32 descriptor, U32 code) {
    using namespace fontrom;
    // The table holds one 4-byte offset per reduced code. The code is not checked against the
    // font's range here, only the table place against the font ROM, so callers limit the code
    // first.
    const U32 at = descriptor + kBitmapGlyphTable + 4 * code;
    if (!hc_InFontRom(at, 4)) return nullptr;
    U32 entry = Get_U32(ar_Ptr(at, 4));
    const U16 set = Get_U16(ar_Ptr(descriptor + kRomBitmapHeader + bitmap_header::kSymbolSet, 2));
    // Both the code and the offset found must match, so another font's glyph at code 140 is left
    // alone. The substitution below goes by code and symbol set instead.
    if (code == kCode140 && entry == kEntry140) entry = kGlyph140;
    if ((code == kCodeLatin5 && set == kSetLatin5) || (code == kCodePc850 && set == kSetPc850)) entry = kGlyphLatin;
    return GetBitmapPointer(entry);
}

void TakeResidentGlyph(const U8* g) {
    // Left and top are doubled here, while width and height stay in the glyph's own pixels,
    // because the rows are still stored at that size. ptx_PrintChar applies the factor to the size
    // later.
    PtxText.ptxChLeft = S16(2 * S16(Get_U16(g)));
    PtxText.ptxChTop = S16(2 * S16(Get_U16(g + 2)));
    PtxText.ptxChWidth = Get_U16(g + 4);
    PtxText.ptxChHeight = Get_U16(g + 6);
    PtxText.ptxILPCh = g + fontrom::kBitmapGlyphHeader;
}

// A downloaded character record: +2 stamp, +4 left, top, width, height, escapement, rows at 14.
void TakeDownloadedGlyph(U32 record) {
    const U8* r = ar_Ptr(record, 14);
    const bool scaled = Is300Dpi();
    // The record is marked with the current page stamp as soon as it is used, and ptx_CharPagePtr
    // is left on the mark so that ptx_PrintChar can write it again after the cursor has moved.
    Put_U16(const_cast<U8*>(r) + 2, ptx_PageStamp());
    PtxText.ptx_CharPagePtr = const_cast<U8*>(r) + 2;
    PtxText.ptxChLeft = S16(Get_U16(r + 4));
    PtxText.ptxChTop = S16(Get_U16(r + 6));
    if (scaled) {
        PtxText.ptxChLeft = S16(2 * PtxText.ptxChLeft);
        PtxText.ptxChTop = S16(2 * PtxText.ptxChTop);
    }
    PtxText.ptxChWidth = Get_U16(r + 8);
    PtxText.ptxChHeight = Get_U16(r + 10);
    // Escapements are kept in 1/2400 inch, as the factor 3 in ProportionalAdvance shows. A 300-dpi
    // record counts in steps twice as large and is doubled. A fixed-pitch font advances by the HMI
    // and needs no escapement.
    if (FmCurrent.fm_Spacing) PtxText.ptxChDeltaX = U16(scaled ? 2 * Get_U16(r + 12) : Get_U16(r + 12));
    // The extra byte keeps the requested length above zero for a glyph without rows.
    PtxText.ptxILPCh = ar_Ptr(record + 14, size_t(RowBytes(PtxText.ptxChWidth)) * PtxText.ptxChHeight + 1);
}

// Marks a slot that has no glyph and must not be looked up in the source font either, whereas slot
// 0 in a copy means that the source is asked.
constexpr U32 kSlotAbsent = 0xFFFFFFFF;

// The glyph of a bitmap or scalable font that is not a copy; true when a copy should try its
// source font.
bool NotCartText(U16 code) {
    if (!IsBitmapFont()) {
        // Scaled glyphs have rows padded to 16 bits. This is set before RowBytes is used below,
        // since the reset state means byte-padded rows.
        PtxText.ptxByteOrWord = kRows16;
        if (rq_GetChar(2) <= 0) {
            Invalid();
            return false;
        }
        PtxText.ptxChLeft = RqRequest.ptx_Ch.left;
        PtxText.ptxChTop = RqRequest.ptx_Ch.top;
        PtxText.ptxChWidth = RqRequest.ptx_Ch.width;
        PtxText.ptxChHeight = RqRequest.ptx_Ch.height;
        PtxText.ptxChDeltaX = RqRequest.ptx_Ch.escapement;
        PtxText.ptxILPCh =
            ar_Ptr(RqRequest.ptx_Ch.rows, size_t(RowBytes(PtxText.ptxChWidth)) * PtxText.ptxChHeight + 1);
        return false;
    }
    if (FmCurrent.fm_Type & (kFontDownOrCopy | kFontRotated)) {
        // The slot table follows the font header directly, with one 4-byte arena address of a
        // character record per reduced code.
        U8* place = ar_Ptr(FmCurrent.fm_Desc + bitmap_header::kSize + 4 * U32(code), 4);
        const U32 slot = Get_U32(place);
        if ((FmCurrent.fm_Type & kFontRotated) && (slot == 0 || slot == kSlotAbsent)) {
            // A rotated font turns its source's glyph on first use and keeps it.
            const U8 turned = fr_Ch();
            // The turned font's source is itself a copy without this glyph. CopyText answers this
            // with an invalid character for a rotated font.
            if (turned == kFrSourceCopy) return true;
            if (turned != kFrTurned) {
                Invalid();
                return false;
            }
            // The slot now holds the new record's address, so the next use of this code takes the
            // downloaded path below and does not turn the glyph again.
            Put_U32(place, ar_Addr(FrRotate.fr_DestChar));
            TakeDownloadedGlyph(ar_Addr(FrRotate.fr_DestChar));
            return false;
        }
        if (slot == 0) {
            if (FmCurrent.fm_Type & kFontCopy) return true;
            Invalid();
        } else if (slot == kSlotAbsent) {
            Invalid();
        } else {
            TakeDownloadedGlyph(slot);
        }
        return false;
    }
    const U8* g = ResidentGlyph(FmCurrent.fm_Desc, code);
    if (g)
        TakeResidentGlyph(g);
    else
        Invalid();
    return false;
}

// A copied font: its own glyph, else the glyph of the resident font it was copied from.
void CopyText(U16 code, U16 byte) {
    if (!NotCartText(code)) return;
    const FontTabEntry* source = FmCurrent.fm_Fptr ? fi_Entry(FmCurrent.fm_Fptr->base) : nullptr;
    // Only a resident bitmap font can stand in, because ResidentGlyph reads that font's offset
    // table. A rotated font is refused, since the source's glyph would appear unturned.
    if (!source || !fi_HasAll(source, kFontResidentBitmap) || (FmCurrent.fm_Type & kFontRotated)) {
        Invalid();
        return;
    }
    const U16 variant = Get_U16(ar_Ptr(FmCurrent.fm_Desc + bitmap_header::kSymbolSet, 2));
    if (variant) {
        if (byte >= 128) return Invalid();
        byte = variant <= kIsoHigh ? ptxIsoCh(variant) : byte;
    }
    const U8* header = ar_Ptr(source->descriptor + kRomBitmapHeader, bitmap_header::kSize);
    // The subtraction is cut to 8 bits, so a code below the first one becomes a large number and
    // fails the range test. With first 33 and last 126, code 32 gives 255, which exceeds 93.
    const S32 reduced = S32(U8(byte - Get_U16(header + bitmap_header::kFirstCode)));
    if (reduced > S32(Get_U16(header + bitmap_header::kLastCode)) - Get_U16(header + bitmap_header::kFirstCode))
        return Invalid();
    if (const U8* g = ResidentGlyph(source->descriptor, U32(reduced)))
        TakeResidentGlyph(g);
    else
        Invalid();
}

// The reduced code's glyph into the glyph state (valid stays as it is when one is found).
void FetchGlyph(U16 byte) {
    // As in CopyText, a byte below the first code wraps to a high value. The limit fm_ChLast
    // applies to this reduced code, not to the byte itself.
    const U16 code = U8(byte - FmCurrent.fm_ChFirst);
    if (S32(code) > FmCurrent.fm_ChLast) return Invalid();
    // From here on pi_Ch holds the reduced code. Callers that still need the byte read must keep
    // their own copy.
    PaValue.pi_Ch = U8(code);
    if (FmCurrent.fm_Type & kFontCopy)
        CopyText(code, byte);
    else if (FmCurrent.fm_Type & (kFontDownloaded | kFontResident | kFontRotated))
        NotCartText(code);
    else
        Invalid();
}

// The proportional advance: the escapement in 1/7200 inch on the unit grid, halves upwards.
void ProportionalAdvance() {
    const S32 step = std::max<S32>(1, kUnitsPerInch / Unit());
    // Three times the 1/2400-inch escapement gives 1/7200 inch. At 300 units per inch the step is
    // 24: an escapement of 100 makes 300, half a step (12) is added, and 312 / 24 = 13 steps give
    // 312. The step is kept at 1 or more so that a unit above 7200 cannot cause a division by
    // zero.
    FmCurrent.fm_ChDeltaX = step * ((kUnitsPerInch / 2 / Unit() + 3 * S32(PtxText.ptxChDeltaX)) / step);
}

// Validity starts as a glyph, and the fetch functions only ever withdraw it. Without the reset, a
// character whose fetch fails would keep the previous one's size and rows.
void ResetGlyphState() {
    PtxText.ptxByteOrWord = 0;
    PtxText.ptxValidCh = kPtxGlyph;
    // ptx_PrintChar writes through this pointer for each painted glyph. Glyphs without a
    // downloaded record have no stamp, so the write goes to a dummy.
    PtxText.ptx_CharPagePtr = PtxText.g_dummyStamp;
    PtxText.ptxChWidth = PtxText.ptxChHeight = 0;
    PtxText.ptxChDeltaX = 0;
    PtxText.ptxILPCh = nullptr;
}

// DarkenText passes of the job configuration for a painted height.
S32 DarkenPasses(S32 height) {
    // The result counts extra copies, each shifted one pixel further. With setting 1, a height of
    // 44 gets one and 45 gets two. The height is the painted one, after any doubling.
    switch (Uev_Byte(kUevDarkenText)) {
        case 1: return height <= 44 ? 1 : 2;
        case 2: return height <= 32 ? 1 : 2;
        case 3: return 1;
        default: return 0;
    }
}

// The part of the glyph that is drawn: position, size, skipped rows and columns and the phase of
// a doubled glyph.
struct Cut {
    // x, y, w and h are device pixels and k is the scale, 1 or 2. Skipped rows and columns count
    // the glyph's own pixels, and a phase of 1 means that the first visible source pixel has
    // already lost half of its doubled size.
    S32 x, y, w, h, k;
    U32 skipRows, skipCols, rowPhase, colPhase;
};

// Draws the clipped glyph into the page's display lists, filled with the pattern's tile.
void DrawGlyph(const Cut& c, S32 passes) {
    const PatternTile tile = pm_PatternTile(PtxText.ptn);
    // Without a tile nothing is drawn, though the cursor has already moved.
    if (!tile.address || !tile.width || !tile.height) return;
    const U32 rowBytes = RowBytes(PtxText.ptxChWidth);
    const U16 pitch = U16(rowBytes * 8);
    // Whole skipped rows and whole skipped bytes go into the address, and the remaining 0 to 7
    // columns become the first bit. 13 skipped columns give one byte and bit 5.
    const U32 source = ar_Addr(PtxText.ptxILPCh) + c.skipRows * rowBytes + c.skipCols / 8;
    const U8 firstBit = U8(c.skipCols % 8);
    const S32 first = c.y / S32(kBandLines);
    // The last row of the last shifted copy is y - 1 + passes + h, so a band that only a darkening
    // copy reaches gets the tile and the operation as well.
    const S32 last = (c.y - 1 + passes + c.h) / S32(kBandLines);
    dl_SET_HTBMAP(U16(tile.width), U16(tile.height), tile.address / 4, first, last);
    U16 px, py;
    if (PtxText.ptn == kPatternBlack || PtxText.ptn == kPatternWhite) {
        // Black and white tiles are anchored at the page origin. Other patterns get their phase
        // from set_ptnmod.
        px = U16(U32(c.x) % tile.width);
        py = U16(U32(c.y) % tile.height);
    } else {
        set_ptnmod(c.x, c.y, &px, &py, tile.width, tile.height);
    }
    // Columns and rows left in the tile from the starting phase: a tile 32 wide entered at column
    // 5 has 27 left.
    const U16 tx = U16(tile.width - px), ty = U16(tile.height - py);
    dl_SET_BOOL_SHD_Value(pm_DisplayListRop(McVar.ptnTransparency), first, last);
    const U8 repeatRop = ptx_TextRop();
    // The low byte describes the rows and the high byte the columns, each with 1 in its low four
    // bits and the phase above. A row phase of 1 with a column phase of 0 gives 0x0111.
    const U16 scale = U16((1 | c.rowPhase << 4) | (1 | c.colPhase << 4) << 8);
    // Pass 0 is the glyph itself. Each later pass repeats it one pixel further right and down,
    // after setting up the tile again with the text operation. ptx_PrintChar has already kept room
    // for the shift at the right and bottom edges.
    for (S32 n = 0; n <= passes; ++n) {
        if (n > 0)
            dl_SET_HTB_SBMAP(U16(tile.width), U16(tile.height), tile.address / 4, first, last, pitch,
                             U32(c.k - 1), repeatRop);
        if (c.k == 1) {
            if (n == 0) dl_SET_SBMAP(pitch, first, last);
            Blt2bb_shd_new(c.x + n, c.y + n, c.w, c.h, source, firstBit, tx, ty);
        } else {
            Blt2bb_xhd_new(c.x + n, c.y + n, c.w, c.h, source, firstBit, pitch, scale, tx, ty);
        }
    }
}

// The glyph as an object of the object list, filled like the character's pattern: black or white,
// the foreground grey, or the grey tile of a shading, cross-hatch or the user pattern anchored at
// the pattern reference point. A doubled glyph is doubled whole into a copy that the object list
// frees, so that a cut one keeps its scale; the cut columns become a byte offset and a first bit.
void GlyphObject(const Cut& c) {
    const U32 rowBytes = RowBytes(PtxText.ptxChWidth);
    // The cuts are turned back into device pixels: 2 skipped rows at scale 2 with a phase of 1 are
    // 5 rows. They can then be applied to the doubled copy directly.
    const U32 cutRows = c.skipRows * U32(c.k) + c.rowPhase, cutCols = c.skipCols * U32(c.k) + c.colPhase;
    U32 pitch = rowBytes, bitmap = ar_Addr(PtxText.ptxILPCh), copy = 0;
    if (c.k == 2) {
        const U32 width = 2 * U32(PtxText.ptxChWidth), height = 2 * U32(PtxText.ptxChHeight);
        // The doubled copy has byte-padded rows of its own, so its pitch is not simply twice the
        // source's.
        pitch = (width + 7) / 8;
        U8* scaled = static_cast<U8*>(MAlloc(pitch * height + 1));
        if (!scaled) return;
        ExpandBinImage(PtxText.ptxILPCh, scaled, PtxText.ptxChWidth, PtxText.ptxChHeight, width, height,
                       rowBytes, pitch);
        bitmap = ar_Addr(scaled);
        copy = 1;
    }
    // The fill is taken after the copy: a page ejected for the copy's memory may free the tile of
    // a user pattern replaced meanwhile.
    ObjectFill fill;
    if (!RGBR_PatternFill(PtxText.ptn, c.x, c.y, &fill)) {  // no memory for the tile: not drawn
        // No object has taken over the copy yet, so it has to be freed here.
        if (copy) MFree(ar_Ptr(bitmap));
        return;
    }
    const U32 rop = SetRGBROP3(McVar.rop3, McVar.ptnTransparency, McVar.srcTransparency);
    // The copy is freed from its start: its visible rows are handed over as a byte offset.
    const U32 byteOffset = cutRows * pitch + cutCols / 8;
    // The pitch is passed in bits, and the last argument is the first visible bit within the byte
    // that the offset reaches.
    RGBR_ObjectCaller_Font_objectlist(pitch * 8, c.x, c.y, U32(c.w), U32(c.h), bitmap, rop, U32(c.h), fill.colour,
                                      fill.tileWidth, fill.tileHeight, fill.phaseX, fill.phaseY, byteOffset, copy,
                                      0, cutCols % 8);
}

}  // namespace

U8 ptx_TextRop() {
    // In colour mode 1 with a palette mode set, black and user patterns are combined as if the
    // pattern were opaque (1), whatever the current pattern transparency is.
    const bool opaquePattern = (PtxText.ptn == kPatternBlack || PtxText.ptn == kPatternUser) &&
                               McVar.colorMode == 1 && ColorCommands.ColorInfo.paletteMode != 0;
    return pm_DisplayListRop(opaquePattern ? 1 : McVar.ptnTransparency);
}

U16 ptx_IsoCode(U16 variant, U16 code) {
    // Tested before the range check below, as this variant has no row in the replacement table.
    if (variant == kIsoHigh) return U16(code + 128);
    if (variant == 0 || variant > 19 || code >= 128) return code;
    const U8 position = NationalPosition(code);
    // Variants count from 1 and table rows from 0. Variant 1 with code 0x24 reads row 0, column 1
    // and gives 0xBA, while a letter such as 0x41 has no national position and stays as it is.
    return position == kNotNational ? code : kIsoReplacement[variant - 1][position];
}

U16 ptxIsoCh(U16 variant) { return ptx_IsoCode(variant, PaValue.pi_Ch); }

const U8* GetBitmapPointer(U32 entry) { return AreaGlyph(entry); }

// Gives the stamp pointer a writable target before the first character is handled.
void ptx_Init() { PtxText.ptx_CharPagePtr = PtxText.g_dummyStamp; }

void ptx_PrintData() {
    if (EmuEntry.ubCheckFMU) return;
    ResetGlyphState();
    U16 byte = PaValue.pi_Ch;
    if (FmCurrent.fm_FontChType <= 1) {
        const bool control = byte < 32 || (byte >= 128 && byte < 160);
        // For these fonts, codes 0 to 31 and 128 to 159 are dropped without moving the cursor,
        // unless transparent printing is on.
        if (control && !PtxText.ptx_TransMode) return;
        if (FmCurrent.fm_Iso) {
            // A 7-bit national set has no upper half. Such a byte is not dropped but marked
            // invalid, so the cursor still moves by the HMI.
            if (byte >= 128)
                Invalid();
            else
                byte = ptxIsoCh(FmCurrent.fm_Iso);
        }
    }
    if (PtxText.ptxValidCh == kPtxGlyph) FetchGlyph(byte);
    if (FmCurrent.fm_Spacing) ProportionalAdvance();
    ptx_PrintChar();
    // The pointer is not kept past its character, so later code cannot stamp a record through it.
    PtxText.ptx_CharPagePtr = PtxText.g_dummyStamp;
}

// Expects the glyph state to be filled. An invalid character and a space only move the cursor, and
// a glyph is also painted. A failed move ends the work before anything is painted.
void ptx_PrintChar() {
    PtxText.ptn = McVar.patternId;
    const bool glyph = PtxText.ptxValidCh == kPtxGlyph;
    if (PtxText.ptxValidCh == kPtxNothing) {
        crp_PtxGetChkMoveCap(McVar.hmi, McVar.hmi);
        return;
    }
    const bool proportional = glyph && FmCurrent.fm_Spacing;
    if (!crp_PtxGetChkMoveCap(proportional ? FmCurrent.fm_ChDeltaX : McVar.hmi,
                              proportional ? FmCurrent.fm_ChDeltaX : McVar.cellWidth))
        return;
    if (!glyph || PtxText.ptxChHeight == 0 || !PtxText.ptxILPCh) return;
    // Written after the move, so the record carries the page count as it stands when the glyph is
    // painted.
    Put_U16(PtxText.ptx_CharPagePtr, ptx_PageStamp());
    // White under two transparent modes (0) would leave the page unchanged, so nothing is drawn.
    // The cursor and the stamp are already up to date by then.
    if (PtxText.ptn == kPatternWhite && McVar.srcTransparency == 0 && McVar.ptnTransparency == 0) return;

    Cut c{};
    c.k = Is300Dpi() ? 2 : 1;
    // Left and top already have the doubling applied by the Take functions, so only the height and
    // width are multiplied below.
    c.x = S32(CrpPage.crp_PaintPaX) + PtxText.ptxChLeft;
    c.y = S32(CrpPage.crp_PaintPaY) - PtxText.ptxChTop;
    c.h = c.k * PtxText.ptxChHeight;
    c.w = c.k * PtxText.ptxChWidth;
    // Darkening exists only on the display-list path, so an object keeps the full room at the
    // edges.
    const S32 passes = Uev_ObjectList() ? 0 : DarkenPasses(c.h);
    const S32 width = McVar.printableWidth, height = McVar.printableHeight;
    PtxText.ptxPaX = c.x;
    PtxText.ptxPaY = c.y;

    if (c.y < 0) {
        // A glyph wholly above the page draws nothing but still sets sb__DataExist. The exits for
        // the other edges do not.
        if (c.y + c.h <= 0) {
            SbBandstore.sb__DataExist = 1;
            return;
        }
        const S32 cut = -c.y;
        // With scale 2 and y = -5, two source rows are skipped and the phase is 1, as the fifth
        // device row is the first half of the third source row. The columns are cut in the same
        // way.
        c.skipRows = U32(cut / c.k);
        c.rowPhase = U32(cut % c.k);
        c.h -= cut;
        c.y = 0;
    }
    if (c.y >= height) return;
    // Room is kept for the shifted copies. With a page height of 100, y = 95, h = 10 and one pass,
    // h becomes 4: rows 95 to 98, and the copy ends at 99.
    if (c.y + passes + c.h > height) c.h = height - c.y - passes;
    if (c.x < 0) {
        if (c.w + c.x <= 0) return;
        const S32 cut = -c.x;
        c.skipCols = U32(cut / c.k);
        c.colPhase = U32(cut % c.k);
        c.w -= cut;
        c.x = 0;
    }
    if (c.x >= width) return;
    if (c.x + passes + c.w > width) c.w = width - c.x - passes;
    // The room kept for darkening can leave nothing, as for a glyph starting on the last row with
    // one pass.
    if (c.w <= 0 || c.h <= 0) return;
    PtxText.ptxPaX = c.x;
    PtxText.ptxPaY = c.y;

    // The value 1 is the opaque mode. prb_Paint has to run before this glyph is added.
    if (McVar.srcTransparency == 1 || McVar.ptnTransparency == 1) {
        prb_Paint();
        SbBandstore.sb__OpaquePainted = 1;
    }
    if (Uev_ObjectList())
        GlyphObject(c);
    else
        DrawGlyph(c, passes);
}

// The space code may have a glyph of its own, so it is fetched like any other character, but
// without the control-code test and the national mapping of ptx_PrintData. A bitmap font with none
// of the four type flags gets a plain space.
void ptx_CodeSpace() {
    if (EmuEntry.ubCheckFMU) return;
    ResetGlyphState();
    const U16 byte = PaValue.pi_Ch;
    if (FmCurrent.fm_Type & (kFontCopy | kFontDownloaded | kFontResident | kFontRotated))
        FetchGlyph(byte);
    else if (IsBitmapFont())
        PtxText.ptxValidCh = kPtxSpace;
    else
        FetchGlyph(byte);
    if (FmCurrent.fm_Spacing) {
        ProportionalAdvance();
        // An empty glyph in a proportional font only moves the cursor: by the HMI for a resident
        // font, by its own escapement for others. All other cases go through ptx_PrintChar.
        if (PtxText.ptxValidCh == kPtxGlyph && (PtxText.ptxChWidth == 0 || PtxText.ptxChHeight == 0)) {
            if (FmCurrent.fm_Type & kFontResident)
                crp_PtxGetChkMoveCap(McVar.hmi, McVar.cellWidth);
            else
                crp_PtxGetChkMoveCap(FmCurrent.fm_ChDeltaX, FmCurrent.fm_ChDeltaX);
            PtxText.ptx_CharPagePtr = PtxText.g_dummyStamp;
            return;
        }
    }
    ptx_PrintChar();
    PtxText.ptx_CharPagePtr = PtxText.g_dummyStamp;
}

void ptx_CodeBackspace() { crp_PtxBsCapX(FmCurrent.fm_Spacing); }

// Prints every byte, controls included, until an escape followed by "Z", and both of these are
// printed too. It does nothing while a macro executes.
void ptx_CmdDisplayOn() {
    if (McMacro.pi_McState == kMcExecuting) return;
    // The mode ends with "Z" after an escape, or with the job.
    struct TransMode {
        TransMode() { PtxText.ptx_TransMode = 1; }
        // Runs on every way out of the loop, so the transparent mode cannot stay on after the
        // command.
        ~TransMode() { PtxText.ptx_TransMode = 0; }
    } mode;
    for (;;) {
        // The byte is kept in b because printing replaces pi_Ch by the reduced code, and the tests
        // below need the original.
        U8 b = PaValue.pi__GetC();
        PaValue.pi_Ch = b;
        ptx_PrintData();
        if (b == kCr) {
            // A carriage return is printed first and then carried out.
            crp_DspFuncCr();
            continue;
        }
        if (b != kEsc) continue;
        // A run of escapes is consumed here so that the last one can still pair with "Z": escape,
        // escape, "Z" ends the mode.
        do {
            b = PaValue.pi__GetC();
            PaValue.pi_Ch = b;
            ptx_PrintData();
        } while (b == kEsc);
        if (b == 'Z') return;
    }
}

void ptx_CmdDisplayOff() {
    if (McMacro.pi_McState != kMcExecuting) PtxText.ptx_TransMode = 0;
}

void ptx_CmdTransPrintData() {
    const U32 count = pa_PayloadCount(kEntryTransPrintData);
    const bool farsi = FmCurrent.fm_SymbolSet == kFarsiSymbolSet;
    struct TransMode {
        explicit TransMode(U32 bytes) {
            PtxText.ptx_TransMode = 1;
            PtxText.ptx_TransLeft = S32(bytes);
        }
        ~TransMode() {
            PtxText.ptx_TransMode = 0;
            // -1 means that no transparent data is being read, which differs from 0, the state
            // while the last byte is handled.
            PtxText.ptx_TransLeft = -1;
        }
    } mode(count);
    while (PtxText.ptx_TransLeft > 0) {
        // Counted down before the read, so pi__GetC already sees the number of bytes left after
        // this one.
        --PtxText.ptx_TransLeft;
        PaValue.pi_Ch = PaValue.pi__GetC();
        if (farsi) {
            const U8 b = PaValue.pi_Ch;
            Print_Farsi_Char();
            PaValue.pi_Ch = b;
            // With the Farsi set, codes up to 32 also go through the normal print path, from the
            // saved byte. Higher codes are left to Print_Farsi_Char alone.
            if (b < 33) ptx_PrintData();
        } else {
            ptx_PrintData();
        }
    }
    if (farsi) {
        // An escape is passed on once after the data, even when the count was 0. It comes from
        // here and not from the input.
        PaValue.pi_Ch = kEsc;
        Print_Farsi_Char();
    }
}

// Cut to 16 bits, so a count of 65535 gives stamp 0. Stamps can be compared for equality but not
// for order.
U16 ptx_PageStamp() { return U16(KcCall(KcMiscel::GetCheckInCount) + 1); }

// Fills the glyph state without moving the cursor or painting. pi_Ch must already hold the reduced
// code, and it is not checked against the font's range here.
void ptx_LabelGlyph() {
    ResetGlyphState();
    const U16 code = PaValue.pi_Ch;
    RqRequest.rqCaller_GL = 1;
    // CopyText also needs the full character code for the source font, so the first code is added
    // back.
    if (FmCurrent.fm_Type & kFontCopy)
        CopyText(code, U16(code + FmCurrent.fm_ChFirst));
    else if (FmCurrent.fm_Type & (kFontDownloaded | kFontResident | kFontRotated))
        NotCartText(code);
    else
        Invalid();
    // Cleared straight after the fetch, so that later requests from the text path are not taken
    // for label requests.
    RqRequest.rqCaller_GL = 0;
    if (FmCurrent.fm_Spacing) ProportionalAdvance();
}

const ModuleHooks kHooks("ptx_text", {
    FRESH_HOOK(PtxText),
});

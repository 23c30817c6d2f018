// Raster images on object-list pages.
#include "graphics/rgbr_raster.hpp"

#include <algorithm>
#include <cstring>

#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "base/geometry.hpp"
#include "base/mcvar.hpp"
#include "base/pattern.hpp"
#include "contone/k8_images.hpp"
#include "contone/object_record.hpp"
#include "contone/rgb_rop3.hpp"
#include "graphics/color_commands.hpp"
#include "graphics/pf_fill.hpp"
#include "graphics/pm_printmodel.hpp"
#include "graphics/pm_userpattern.hpp"
#include "graphics/prb_blocks.hpp"
#include "graphics/prc_raster.hpp"
#include "graphics/prs_scale.hpp"
#include "graphics/xl_image_scale.hpp"
#include "objectlist/rgbr_store.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/crp_page.hpp"

namespace {

// Highest band index an object may touch. An object whose last row lies in a later band is dropped
// whole, not shortened.
constexpr U32 kMaxBand = kObjectListBands - 1;

// A missing or zero band height falls back to kBandLines, because the result is used as a divisor
// when rows are turned into band numbers.
U32 BandHeight() {
    return CrpPage.puwBandHeight && *CrpPage.puwBandHeight ? *CrpPage.puwBandHeight : kBandLines;
}
// With no band width set this is 0, and the width cut in WriteImage then drops the image.
U32 BandWidth() { return CrpPage.puwBandWidth ? *CrpPage.puwBandWidth : 0; }
bool BitMethod(U32 method) { return method == kDrawBits || method == kDrawColourBits; }

// An image buffer: a page holding marks is ejected once when memory runs out, then asked again.
U32 ImageBuffer(U64 bytes) {
    // The upper limit keeps the cast to U32 below from losing bits. 0 means no buffer.
    if (bytes == 0 || bytes > 0x7FFFFFFFu) return 0;
    U32 address = RGBR_MAlloc(U32(bytes));
    // The eject is tried once, and not from inside a page eject already under way. It can release
    // the row buffer too, so a caller holding that pointer must fetch it again and compare.
    if (!address && !CrpEject.in_ffpage && sb_DataExist()) {
        crp__FfPage();
        address = RGBR_MAlloc(U32(bytes));
    }
    return address;
}

// Records an image of the given method: 1-bit images are enlarged by the factor first, then the
// image is cut to the page's left, top and right edges (the kernels draw inside the band only).
void WriteImage(S32 x, S32 y, U32 w, U32 h, U32 image, U64 bitOffset, U32 pitch, U32 factor, U32 method) {
    const bool bits = BitMethod(method);
    // ExpandBinImage takes a byte address, so with a factor above 1 the bit offset has to be a
    // multiple of 8. The callers here pass 0 or a number of whole rows.
    if (bits && factor > 1) {
        // The enlarged rows are packed to whole bytes: 10 pixels at factor 3 give 30 pixels in 4
        // bytes.
        const U32 w2 = w * factor, h2 = h * factor, pitch2 = (w2 + 7) / 8;
        const U32 enlarged = RGBR_MAlloc(U32(std::min<U64>(U64(pitch2) * h2, 0xFFFFFFFFu)));
        if (!enlarged || U64(pitch2) * h2 > 0x7FFFFFFFu) {  // no memory: the image is dropped
            RGBR_MFree(enlarged);
            RGBR_MFree(image);
            return;
        }
        // The stored rows lie `pitch` bytes apart whatever the width.
        ExpandBinImage(ar_Ptr(image) + bitOffset / 8, ar_Ptr(enlarged, size_t(pitch2) * h2), w, h, w2, h2, pitch,
                       pitch2);
        // The enlarged copy takes the image's place, so the first buffer is released here and the
        // later exits free the new one. The copy starts at its own first pixel, hence offset 0.
        RGBR_MFree(image);
        image = enlarged, w = w2, h = h2, pitch = pitch2, bitOffset = 0;
    }
    const U32 pixelBits = bits ? 1 : 8;
    S64 width = w, height = h;
    // Pixels left of the page are skipped by moving the start into the row. At x = -5 a 1-bit
    // image starts 5 bits later, a grey one 40 bits (5 bytes), and both become 5 pixels narrower.
    if (x < 0) {
        bitOffset += U64(-S64(x)) * pixelBits;
        width += x;
        x = 0;
    }
    if (y < 0) {
        bitOffset += U64(-S64(y)) * pitch * 8;
        height += y;
        y = 0;
    }
    width = std::min<S64>(width, S64(McVar.printableWidth) - x);
    width = std::min<S64>(width, S64(BandWidth()) - x);
    // Tested after the cuts, when nothing may be left. The upper limits exist because the record
    // stores width and height in 16 bits.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) {
        RGBR_MFree(image);
        return;
    }
    ObjectFill fill;
    // Asked with the cut position, so the pattern phases belong to the first pixel that is really
    // drawn.
    if (!RGBR_PatternFill(McVar.patternId, x, y, &fill)) {
        RGBR_MFree(image);
        return;
    }
    const U32 rop = SetRGBROP3(McVar.rop3, McVar.ptnTransparency, McVar.srcTransparency);
    // The offset is split into whole bytes and a remainder: 21 bits become byte offset 2 and first
    // bit 5. The 1 between them hands the buffer over, so it must not be touched after this call.
    RGBR_ObjectCaller_RasterGraphic_objectlist(x, y, U32(width), U32(height), pitch, image, fill.tileWidth,
                                               fill.tileHeight, fill.colour, fill.phaseX, fill.phaseY, rop,
                                               method, U32(bitOffset / 8), 1, U32(bitOffset % 8));
}

// The fill of a user pattern tile: a 1 x 1 tile is its grey level.
bool UserFill(S32 x, S32 y, ObjectFill* fill) {
    UserDefPtn* r = pm_ActiveUserPattern();
    if (!r) return false;
    if (!r->activeTile) pm_TurnPattern(kPatternUser);  // a download replaced the active pattern
    // Still no tile after the turn: the caller falls back to black.
    if (!r->activeTile || !r->tileWidth || !r->tileHeight) return false;
    fill->tileWidth = r->tileWidth;
    fill->tileHeight = r->tileHeight;
    // The field has two meanings: for a 1 x 1 tile it is the grey value read from the tile,
    // otherwise the tile's address.
    fill->colour = fill->tileWidth == 1 && fill->tileHeight == 1 ? *ar_Ptr(r->activeTile, 1) : r->activeTile;
    set_ptnmod(x, y, &fill->phaseX, &fill->phaseY, r->tileWidth, r->tileHeight);
    return true;
}

}  // namespace

U32 GetDrawMethod() {
    // Outside colour raster mode the rows are 1-bit. Inside it, pixel encoding 2 also selects the
    // 1-bit method.
    if (McVar.colorMode != 1) return kDrawBits;
    return GetPixelEncoding() == 2 ? kDrawBits : kDrawGrey;
}

bool RGBR_PatternFill(U16 id, S32 x, S32 y, ObjectFill* fill) {
    *fill = {};
    if (id == kPatternUser) {
        if (UserFill(x, y, fill)) return true;
        id = kPatternBlack;  // the pattern went: black
    }
    // The tile size stays at the 1 x 1 default, which marks a plain level. The record builder uses
    // the low byte, here 0xFF.
    if (id == kPatternWhite) {
        fill->colour = 0xFFFFFFFFu;
        return true;
    }
    // Ids past the hatches are solid. The current colour counts in colour raster mode with a
    // palette mode set, otherwise the level is 0.
    if (id > kLastHatchPattern) {
        const bool foreground = McVar.colorMode == 1 && ColorCommands.ColorInfo.paletteMode != 0;
        fill->colour = foreground ? ColorCommands.CurPtnInfo.color : 0;
        return true;
    }
    // This call must come before the tile is read. The id comparison below rejects a tile left by
    // another pattern, and false makes WriteImage drop the image.
    SetRGBHatchPtn(ColorCommands.CurPtnInfo.colorIndex, ColorCommands.CurPtnInfo.color, id);
    const HatchPtnInfo& tile = PmPrintmodel.CurHatchPtnInfo;
    if (!tile.data || tile.patternId != id || !tile.width || !tile.height) return false;
    fill->colour = tile.data;
    fill->tileWidth = tile.width;
    fill->tileHeight = tile.height;
    set_ptnmod(x, y, &fill->phaseX, &fill->phaseY, tile.width, tile.height);
    return true;
}

U32 RGBR_ObjectCaller_RasterGraphic_objectlist(S32 x, S32 y, U32 width, U32 height, U32 bytesPerRow, U32 image,
                                               U32 tileWidth, U32 tileHeight, U32 colour, U32 phaseX, U32 phaseY,
                                               U32 rop, U32 method, U32 byteOffset, U32 freeFlag, U32 firstBit) {
    // Common exit for an image that is not recorded. With any freeFlag other than 1 the buffer
    // stays with the caller.
    const auto drop = [&] {
        if (freeFlag == 1) RGBR_MFree(image);
        return 0u;
    };
    const S32 length = McVar.printableHeight;
    const U32 bandHeight = BandHeight();
    const bool solid = tileWidth == 1 && tileHeight == 1;
    if (y > length || S64(y) + height < 0 || !width || !height || !image) return drop();
    if (!solid && (!tileWidth || !tileHeight || !colour)) return drop();  // a patterned fill needs a tile
    // Bands are counted from the page top, and a start above the page counts as band 0. With bands
    // of 64 rows, y = 100 and height 60 give first band 1 and last band 159 / 64 = 2.
    const S32 first = std::max<S32>(S16(y), 0) / S32(bandHeight);
    const S64 last = (S64(y) + height - 1) / bandHeight;
    if (first > S32(kMaxBand) || last > kMaxBand || last < 0) return drop();

    const bool bits = BitMethod(method);
    ObjectRecord r = {};
    switch (method) {
        case kDrawBits: r.type = solid ? kObjectRaster1 : kObjectRaster1Pattern; break;
        case kDrawColourBits: r.type = solid ? 0x81 : 0x82; break;
        case kDrawColour: r.type = 0x90; break;
        default: r.type = kObjectRaster8; break;
    }
    r.tag = kTagRaster;
    r.rop = U8(rop);
    // The address reaches the byte of the first pixel; the remaining 0 to 7 bits travel in
    // firstBit.
    r.source = image + byteOffset;
    if (solid)
        r.solid = ObjectSolidWord(U8(colour));
    else
        r.tile = colour;
    r.inkColour = 0;
    r.paperColour = bits ? 0x00FFFFFFu : 0;
    r.currentRow = S16(y);
    r.y = S16(y);
    r.x = S16(x);
    r.sourceBytesPerRow = U16(bytesPerRow);
    r.width = U16(width);
    r.height = U16(height);
    r.tileWidth = U16(tileWidth);
    r.tileHeight = U16(tileHeight);
    r.phaseX = U16(phaseX);
    r.phaseY = U16(phaseY);
    r.firstBit = U16(firstBit);
    r.paintMode = kPaintBoth;
    r.destinationBytesPerRow = U16(BandWidth() * 2);
    r.bandHeight = U16(bandHeight);
    // The size is rounded up to 64 bytes: 3 rows of 100 bytes are 300, recorded as 320. The buffer
    // address is passed on for release when freeFlag is 1, otherwise 0.
    const U32 bytes = U32(std::min<U64>((U64(bytesPerRow) * height + 63) / 64 * 64, 0xFFFFFFFFu));
    RGBR_RecordObject(r, kObjectRecordBytes, first, S32(last), freeFlag == 1 ? image : 0, bytes);
    return 1;
}

void write_raster_objlist(S32 x, S32 y, U32 width, U32 height, U32 image, U32 bitOffset, U32 bytesPerRow,
                          U32 factor) {
    WriteImage(x, y, width, height, image, bitOffset, bytesPerRow, factor, GetDrawMethod());
}

void raster_objlist_action(U32 width, U32 rows, S32 x, S32 y) {
    // Cleared before the size test, so an empty block also counts as dealt with.
    PrbBlocks.raster_exist = 0;
    if (!width || !rows) return;
    const U32 dir = PrcRaster.prb_PaintDir & 3;
    const bool declared = McVar.rasterWidth != kRasterSizeNotGiven;
    // The colour path ignores x and y: its strips are placed from PrcRaster.RasterDestCoord, which
    // moves on from strip to strip.
    if (McVar.colorMode == 1) {
        // Buffered grey rows are padded to 4 bytes: 10 pixels take 12.
        const U32 stride = (width + 3) & ~3u;
        const U32 pixels = declared && McVar.rasterWidth <= width ? McVar.rasterWidth : width;
        RSHParam p;
        CalculateRshParam(&p, dir & 1 ? rows : pixels, dir & 1 ? pixels : rows, stride, rows);
        ConvertRGB24toMono8(p, dir * 90);
        return;
    }

    const U8* buffer = prb_RowBuffer(nullptr);
    if (!buffer) return;
    const S32 f = S32(prc_Scale());
    // The kept pixels of a row: the declared width less what lies before the page's left edge.
    U32 pixels = width * 8;
    // A declared width of 100 with 2 bytes off the left leaves 100 - 16 = 84 pixels. The clamp
    // covers a row lying wholly off the page and a declared width beyond the buffered bytes.
    if (declared && PrcRaster.prcLOutNBytes != kWholeRowOff)
        pixels = U32(std::clamp<S32>(S32(McVar.rasterWidth) - 8 * PrcRaster.prcLOutNBytes, 0, S32(pixels)));
    if (!pixels) return;
    const bool turned = dir & 1;
    // After a quarter turn the source rows are the pixels of a row, so 20 rows need 3 bytes.
    const U32 pitch = turned ? (rows + 7) / 8 : width;
    // Quarter turns turn the whole rows; the rows of columns past the kept pixels are left out.
    const U32 turnedRows = dir == 1 ? width * 8 : pixels;
    const U64 bytes = turned ? U64(pitch) * turnedRows : U64(width) * rows + 1;  // sizes stay even
    const U32 image = ImageBuffer(bytes);
    // The eject on the way may have taken the row buffer with the page: the block is lost.
    if (!image || prb_RowBuffer(nullptr) != buffer) {
        RGBR_MFree(image);
        return;
    }
    U8* out = ar_Ptr(image, size_t(bytes));
    U32 bitOffset = 0;
    switch (dir) {
        case 0:
            std::memcpy(out, buffer, size_t(width) * rows);
            write_raster_objlist(x, y, pixels, rows, image, 0, width, U32(f));
            break;
        case 1:
            rotate_090img(buffer, out, width * 8, rows, width, 0);
            // This turn puts the last source column in the first result row, so the columns to
            // leave out come first and are skipped as whole rows. With width 2, 10 kept pixels and
            // 20 rows that is 6 rows of 3 bytes, 144 bits.
            bitOffset = (width * 8 - pixels) * pitch * 8;
            // The first pixel of a row belongs at y and the rest run upward, so the image's bottom
            // row must fall on y. With y = 100, 10 pixels and factor 2 it covers 81 to 100.
            write_raster_objlist(x, y + 1 - S32(pixels) * f, rows, pixels, image, bitOffset, pitch, U32(f));
            break;
        case 2:
            // Turned pixels start at bit 0 of each row; rows keep the stored pitch.
            rotate_180(buffer, out, pixels, rows, width, 0);
            // Both axes run backwards here, so the start point is the image's bottom right dot and
            // both coordinates step back by the enlarged size less one.
            write_raster_objlist(x + 1 - S32(pixels) * f, y + 1 - S32(rows) * f, pixels, rows, image, 0, width,
                                 U32(f));
            break;
        default:
            rotate_270(buffer, out, pixels, rows, width, 0);
            write_raster_objlist(x + 1 - S32(rows) * f, y, rows, pixels, image, 0, pitch, U32(f));
            break;
    }
}

// Despite the name, the rows are already grey bytes and are copied as they are. The copy lives for
// this call, while each strip gets a buffer of its own.
void ConvertRGB24toMono8(const RSHParam& param, U32 angle) {
    const U32 rows = param.srcRows, stride = param.srcStride;
    const U8* buffer = prb_RowBuffer(nullptr);
    if (!buffer || !rows || !stride) return;
    const size_t bytes = size_t(rows) * stride;
    const U32 copy = RGBR_MAlloc(U32(bytes));
    if (!copy) return;
    std::memcpy(ar_Ptr(copy, bytes), buffer, bytes);
    RSHParam p = param;
    p.srcAddress = copy;
    if (p.dstPixels) GenerateObjData(p, angle);
    RGBR_MFree(copy);
}

void GenerateObjData(const RSHParam& param, U32 angle) {
    const U32 dir = (angle / 90) & 3;
    RSHParam p = param;
    // The correction is made once per raster. The flag is cleared so that later blocks continue
    // from the coordinate the last strip left.
    if (PrcRaster.RasterDestCoord.firstStrip) {
        PrcRaster.RasterDestCoord.firstStrip = 0;
        // Rows running up or left end at the start point's dot; strips advancing up or left start
        // one dot on.
        if (dir == 1) PrcRaster.RasterDestCoord.y += 1 - S32(p.dstPixels);
        // The extra dot on y pays for send subtracting the strip height before placing it: from y
        // = 500 the coordinate becomes 501, and a strip of 10 rows covers 491 to 500.
        if (dir == 2) PrcRaster.RasterDestCoord.x += 1 - S32(p.dstPixels), ++PrcRaster.RasterDestCoord.y;
        if (dir == 3) ++PrcRaster.RasterDestCoord.x;
    }
    const U32 rows = p.srcRows, stride = p.srcStride, bandHeight = BandHeight();
    const U8* source = ar_Ptr(p.srcAddress, size_t(rows) * stride);
    const U32 sh = p.srcScaleY, dh = p.dstScaleY;
    // A zero sh would keep the row loop below from ending, as its remainder would not shrink.
    if (!sh || !dh || !p.srcScaleX || !p.dstScaleX) return;
    // Only what can land on the page is converted: the pixels of a row up to the page's edge (rows
    // running up or left keep their first pixels, at their far end), and no strip once the
    // destination has passed the page's far edge.
    const U32 outW = prs_KeptPixels(p.dstPixels, angle), cut = p.dstPixels - outW;
    // r is the row scaling's remainder at the block's start and y the destination row count. y
    // serves to find band boundaries; the page position comes from RasterDestCoord.
    U32 r = p.accY, first = 0, y = p.destY;
    U32 band = y / bandHeight;
    U32 pieceY = y, pieceAcc = r;
    // Converts source rows first to lastRow into the destination rows counted since pieceY,
    // starting with the remainder saved in pieceAcc.
    const auto send = [&](U32 lastRow) {
        const U32 outH = y - pieceY, srcRows = lastRow + 1 - first;
        const U8* from = source + size_t(first) * stride;
        const bool quarter = dir & 1;
        StripPlacement place;
        place.width = U16(quarter ? outH : outW);
        place.rows = U16(quarter ? outW : outH);
        place.stride = place.width;
        // Strips that advance up or left move the coordinate before they are placed, the other two
        // directions after. This happens ahead of the early returns, so a strip lost for lack of
        // memory leaves a gap without shifting those after it.
        switch (dir) {
            case 2: PrcRaster.RasterDestCoord.y -= S32(outH); break;
            case 3: PrcRaster.RasterDestCoord.x -= S32(outH); break;
            default: break;
        }
        // In these two directions the kept pixels are at the far end of the full row, so the
        // shortened strip starts `cut` dots further on.
        place.x = PrcRaster.RasterDestCoord.x + (dir == 2 ? S32(cut) : 0);
        place.y = PrcRaster.RasterDestCoord.y + (dir == 1 ? S32(cut) : 0);
        if (dir == 0) PrcRaster.RasterDestCoord.y += S32(outH);
        if (dir == 1) PrcRaster.RasterDestCoord.x += S32(outH);
        if (!outW || !outH) return;
        const U32 image = RGBR_MAlloc(outW * outH);
        if (!image) return;  // no memory: the strip is dropped
        U8* out = ar_Ptr(image, size_t(outW) * outH);
        // For quarter turns the two axes change places: remainders and scales are passed in
        // swapped order, and a result row is outH bytes long.
        if (quarter)
            RGBR_RS_K8_TO_K8(dir, out, outH, from, stride, pieceAcc, p.accX, p.srcPixels, srcRows, outH, outW, sh,
                             p.srcScaleX, dh, p.dstScaleX);
        else
            RGBR_RS_K8_TO_K8(dir, out, outW, from, stride, p.accX, pieceAcc, p.srcPixels, srcRows, outW, outH,
                             p.srcScaleX, sh, p.dstScaleX, dh);
        SendObjData(place, image);
    };
    bool past = false;
    for (U32 i = 0; i < rows && !past; ++i) {
        // Each source row adds dh, and each sh collected yields one destination row. With sh = 2,
        // dh = 3 and remainder 0, the first source row gives 1 row and the second gives 2. A
        // remainder that already holds a row is used up before more is added.
        if (r < sh) r += dh;
        while (r >= sh) {
            r -= sh;
            const U32 counted = y++;
            // The row that enters a new band still belongs to the current strip. With bands of 64
            // rows and a start at 0, the first strip has rows 0 to 64 and the next 65 to 128.
            if (counted / bandHeight == band) continue;
            send(i);
            past = prs_DestinationPastPage();
            if (past) break;
            pieceY = y;
            pieceAcc = r;
            // If the remainder still holds a destination row, the next strip must begin with this
            // same source row again, otherwise with the following one.
            first = r >= sh ? i : i + 1;
            band = counted / bandHeight;
        }
    }
    // Sends the rows left after the last boundary. They are skipped once the destination has left
    // the page.
    if (!past && y > pieceY) send(rows - 1);
}

void SendObjData(const StripPlacement& place, U32 image) {
    S64 x = place.x, y = place.y, width = place.width, rows = place.rows;
    U64 offset = 0;
    // Grey pixels are one byte each, so the offset counts bytes and becomes bits when passed on.
    // At x = -3 the strip starts 3 bytes later and is 3 narrower.
    if (x < 0) {
        width += x;
        offset += U64(-x);
        x = 0;
    }
    if (y < 0) {
        rows += y;
        offset += U64(-y) * place.stride;
        y = 0;
    }
    width = std::min<S64>(width, S64(McVar.printableWidth) - x);
    rows = std::min<S64>(rows, S64(McVar.printableHeight) - y);  // the band path ends there too
    // The strip was handed over, so it must be freed here when nothing of it reaches the page.
    if (width <= 0 || rows <= S64(place.skipRows)) {
        RGBR_MFree(image);
        return;
    }
    // Grey strips stay grey bytes whatever the pixel encoding (a direct-by-plane raster too).
    WriteImage(S32(x), S32(y), U32(width), U32(rows), image, offset * 8, place.stride, 1, kDrawGrey);
}

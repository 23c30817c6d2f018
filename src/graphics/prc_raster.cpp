/*
 * Carries out the PCL raster graphics commands: they set resolution, size, presentation and
 * compression, open a raster area, take or skip rows, and close the area again. Opening the area
 * works out the clipping bytes and masks, the page position of the first row and the step from row
 * to row, and the later commands build on these values. McVar holds the declared settings,
 * PrcRaster the geometry and row count, and CrpCursor the cursor that follows the rows.
 * Resolution, presentation, width and height are ignored while an area is open, so they have to
 * come before its start. Buffered rows are written out before a skip or an end moves the cursor,
 * and also when the page is painted.
 */
#include "graphics/prc_raster.hpp"

#include <algorithm>
#include <cstdint>

#include "band/sp_spool.hpp"
#include "base/arena.hpp"
#include "base/geometry.hpp"
#include "base/hooks.hpp"
#include "base/kcall.hpp"
#include "base/macro_state.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "base/page_control.hpp"
#include "base/pattern.hpp"
#include "graphics/color_commands.hpp"
#include "graphics/pf_fill.hpp"
#include "graphics/pm_printmodel.hpp"
#include "graphics/prb_blocks.hpp"
#include "graphics/prc_decode.hpp"
#include "graphics/prs_scale.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/crp_page.hpp"
#include "pcl/crp_paper.hpp"
#include "pcl/pa_parser.hpp"

namespace {

constexpr U32 kPresentationPhysical = 3;
// In dots, like rasterLeftMargin; used for margin choice 0 when the rows run along y.
constexpr U16 kMarginAcrossFeed = 100;
// In cursor units, 12 to a dot, so 8400 dots. It stands as the end position until a raster end or
// prc_McRestore works out a real one.
constexpr S32 kEndPositionY = 100800;
// Caps sizes in dots after scaling: a declared width of 10000 pixels at scale 8 would be 80000
// dots and becomes 32767.
constexpr S32 kMaxExtent = 32767;
// Indexed by a pixel count modulo 8, one bit a pixel. Entry 0 is 255 because a remainder of 0
// means that the last byte is full, not empty.
constexpr U8 RMaskTab[8] = {255, 128, 192, 224, 240, 248, 252, 254};  // keeps the leftmost n bits
constexpr U8 LMaskTab[8] = {255, 127, 63, 31, 15, 7, 3, 1};           // clears the leftmost n bits

bool HeightDeclared() { return McVar.rasterHeight != kRasterSizeNotGiven; }
bool WidthDeclared() { return McVar.rasterWidth != kRasterSizeNotGiven; }
bool ColourRaster() { return McVar.colorMode == 1; }
S32 Saturate(int64_t v) { return S32(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// Cursor units to dots, 12 to 1, with halves rounded up for positive values: 17 gives 1 and 18
// gives 2. The division truncates toward zero, so -17 gives 0 and -18 gives -1.
S32 ToDots(S32 units) { return S32((int64_t(units) + 6) / 12); }

// Presentation 3 on a page whose painting runs across the paper feed lays rows along its y.
bool RowsAlongY() {
    return McVar.rasterPresentation == kPresentationPhysical && crp_PaintPaperDirLandOrRLand() != 0;
}

// The cursor moved by a number of rows (saturating).
void MoveCapRows(int64_t rows) {
    // Just one of prcRpXDx and prcRpYDy is the row step, as prcEnterRasterMode sets them; the
    // other holds the left margin in cursor units. Testing prcWdLayOnRpY first keeps the margin
    // from being taken for a step.
    if (PrcRaster.prcWdLayOnRpY)
        CrpCursor.crp__CAP.x = Saturate(CrpCursor.crp__CAP.x + int64_t(PrcRaster.prcRpXDx) * rows);
    else
        CrpCursor.crp__CAP.y = Saturate(CrpCursor.crp__CAP.y + int64_t(PrcRaster.prcRpYDy) * rows);
    CrpCursor.crpCapJustBSed = 0;
}

// Rows owed to a declared height (0 without one).
S32 RowsOwed() {
    // The row count can pass the declared height, since a Y offset counts all its rows, so the
    // difference is held at 0 or above.
    return HeightDeclared() ? std::max<S32>(0, S32(McVar.rasterHeight) - PrcRaster.prcCurRowCnt) : 0;
}

// A skipped area painted white when the ROP3 is 252 with an opaque source.
void WhitenRows(S32 rows) {
    if (rows <= 0 || GetCurrentROP3() != 252 || McVar.srcTransparency != 1) return;
    // Rows become dots here. The rectangle starts at the current row position, so callers whiten
    // before they step that position.
    const int64_t across = int64_t(rows) * prc_Scale();
    if (!prcNormClpRect(PrcRaster.prcCurPaX, PrcRaster.prcCurPaY, PrcRaster.prcRaPixWd,
                        S32(std::min<int64_t>(across, kMaxExtent))))
        return;
    // The corner of the fill goes through the page's paint position, which is borrowed for the
    // call and put back afterwards.
    const S16 savedX = CrpPage.crp_PaintPaX, savedY = CrpPage.crp_PaintPaY;
    CrpPage.crp_PaintPaX = S16(PrcRaster.prcNormClpRectX);
    CrpPage.crp_PaintPaY = S16(PrcRaster.prcNormClpRectY);
    pf_FillSorter(PrcRaster.prcNormClpRectWd, PrcRaster.prcNormClpRectHt, kPatternWhite);
    CrpPage.crp_PaintPaX = savedX;
    CrpPage.crp_PaintPaY = savedY;
}

void StepRowPosition(int64_t rows) {
    // prcPaDx and prcPaDy are signed dots per row and one of them is 0, so the same two lines
    // serve all four paint directions.
    PrcRaster.prcCurPaX = Saturate(PrcRaster.prcCurPaX + int64_t(PrcRaster.prcPaDx) * rows);
    PrcRaster.prcCurPaY = Saturate(PrcRaster.prcCurPaY + int64_t(PrcRaster.prcPaDy) * rows);
}

void CountRows(int64_t rows) {
    // The sum is formed in 64 bits and capped before it is narrowed to S16, so a long run of
    // skipped rows cannot wrap the count.
    PrcRaster.prcCurRowCnt = S16(std::min<int64_t>(PrcRaster.prcCurRowCnt + rows, kRowCountLimit));
}

void WriteOutRows() {
    if (PrbBlocks.raster_exist) raster_displaylist_action();
}

void ResetCommon() {
    // The declared width and height are not touched here: prc_McReset therefore keeps them, while
    // prc_Initial clears them itself.
    McVar.rasterLeftMargin = 0;
    McVar.rasterScale = kRasterDefaultScale;
    McVar.compressionMethod = 0;
    McVar.rasterPresentation = kPresentationPhysical;
    prc_ClearSeedRow(0);
    PrcRaster.prcWdLayOnRpY = 0;
    PrcRaster.prcEndRasX = 0;
    PrcRaster.prcEndRasY = kEndPositionY;
}

// The left raster margin of a raster start.
void setLeftMargin(U16 value, bool startAtCap) {
    const bool across = RowsAlongY();
    U32 choice = value;
    // Colour raster chooses by startAtCap alone. Otherwise the command's value chooses, and a
    // value other than 0 or 1 leaves the margin of the previous raster in force.
    if (ColourRaster()) choice = startAtCap ? 1 : 0;
    if (choice == 0) McVar.rasterLeftMargin = across ? kMarginAcrossFeed : 0;
    if (choice == 1)
        McVar.rasterLeftMargin = U16(ToDots(across ? CrpCursor.crp__CAP.y : CrpCursor.crp__CAP.x));
}

void ReleaseRasterMemory(const KcGroup* table, const TY_PMEM& mem) {
    if (mem.dl.lineBuffer) {
        // The record holds the size and address of both buffers, so they are freed first and the
        // record last. A pair with a zero size or address has nothing to free.
        const U8* record = ar_Ptr(mem.dl.lineBuffer, kRowRecordBlocks * 64);
        for (U32 k = 0; k < 2; ++k) {  // the row buffer, then the rotation work buffer
            const U32 units = Get_U32(record + kRowRecordBuffer + 8 * k);
            const U32 address = Get_U32(record + kRowRecordBuffer + 8 * k + 4);
            if (address && units) sp_FreeBlocks(table, address, units);
        }
        sp_FreeBlocks(table, mem.dl.lineBuffer, kRowRecordBlocks);
    }
}

}  // namespace

// ---- Resets -----------------------------------------------------------------------------------

void prc_Initial() {
    ResetCommon();
    McVar.rasterWidth = McVar.rasterHeight = kRasterSizeNotGiven;
    prb_DropBlock();
    PrbBlocks.raster_orgwidth = 0;
}

void prc_McReset() { ResetCommon(); }

void prc_McRestore() {
    if (!HeightDeclared()) return;
    // Sets the end position a full declared height away from the cursor, for an end command that
    // arrives with no area open. With height 100 and a row step of 48 units, it lies 4800 units
    // further down. The step is the one left by the last prcEnterRasterMode.
    if (PrcRaster.prcWdLayOnRpY)
        PrcRaster.prcEndRasX =
            Saturate(CrpCursor.crp__CAP.x + int64_t(PrcRaster.prcRpXDx) * McVar.rasterHeight);
    else
        PrcRaster.prcEndRasY =
            Saturate(CrpCursor.crp__CAP.y + int64_t(PrcRaster.prcRpYDy) * McVar.rasterHeight);
}

void prb_Initial() {}
void prb_SetPage() {}

void prb_Paint() { WriteOutRows(); }

// ---- Raster area ------------------------------------------------------------------------------

void prcEnterRasterMode() {
    // Expects rasterLeftMargin to be set already. The start point is turned into a frame where x
    // runs along a row and y across the rows, clipped there once for all four directions, and then
    // turned back into page coordinates.
    McVar.rasterActive = 1;
    PrcRaster.prcCurRowCnt = 0;
    const bool across = RowsAlongY();
    PrcRaster.prcWdLayOnRpY = across ? 1 : 0;
    const U32 turn = McVar.printDirection + McVar.orientation;
    // Counts quarter turns modulo 4. Rows along y add 3, which is one turn back: a turn of 1 then
    // paints in direction 0.
    PrcRaster.prb_PaintDir = (turn + (across ? 3 : 0)) & 3;
    const S32 s = S32(prc_Scale());
    const S32 margin = McVar.rasterLeftMargin;
    if (!across) {
        PrcRaster.prcRpXDx = margin * 12;
        PrcRaster.prcRpYDy = s * 12;
    } else {
        // Negative, because rows laid along y follow each other toward smaller cursor x.
        PrcRaster.prcRpXDx = -(s * 12);
        PrcRaster.prcRpYDy = margin * 12;
    }
    // Has to run before the next two lines, which take the start point of the area from the paint
    // position.
    crp_PrcEnterRasMode(across ? 0 : 1, margin * 12);
    PrcRaster.prcRaPaX = CrpPage.crp_PaintPaX;
    PrcRaster.prcRaPaY = CrpPage.crp_PaintPaY;

    // Width along the row.
    S32 width;
    PrcRaster.prcRMask = 255;
    if (!WidthDeclared()) {
        // Without a declared width the row is as wide as the physical page; a paper code outside
        // the table falls back to its first row.
        const CrpPhySize& phy =
            CrpPaper.CRP_PhyPgTab[McVar.paperCode < U32(kPaperRows) ? McVar.paperCode : 0];
        const bool tall = McVar.rasterPresentation == 0 && (turn & 1);
        width = tall ? phy.height : phy.width;
    } else {
        width = std::min<S32>(S32(McVar.rasterWidth) * s, kMaxExtent);
        const S32 room = std::max<S32>(0, (across ? McVar.dirHeight : McVar.dirWidth) - margin);
        // A declared width that overruns the room right of the margin is cut, and the mask follows
        // the pixels that fit: room 100 at scale 4 holds 25 pixels, 25 & 7 is 1, so the last byte
        // keeps one bit (128).
        if (width > room) {
            width = room;
            PrcRaster.prcRMask = RMaskTab[(room / s) & 7];
        } else {
            PrcRaster.prcRMask = RMaskTab[McVar.rasterWidth & 7];
        }
    }
    // Extent across the rows: from the cursor to the page end.
    S32 extent = across ? ToDots(CrpCursor.crp__CAP.x) + 1 : McVar.dirHeight - ToDots(CrpCursor.crp__CAP.y);
    // A declared height can shorten the extent but never carry it past the page end.
    if (HeightDeclared())
        extent = std::min<S32>(extent, std::min<S32>(S32(McVar.rasterHeight) * s, kMaxExtent));
    // A cursor already beyond the page end would give a negative extent; 0 makes prcBotRow admit
    // no rows when y is not negative.
    extent = std::max<S32>(extent, 0);
    PrcRaster.prcRaPixWd = width;
    PrcRaster.prcRaPixHt = extent;

    // The start point in the raster frame of the paint direction.
    const S32 W0 = McVar.printableWidth, H0 = McVar.printableHeight;
    const U32 dir = PrcRaster.prb_PaintDir;
    const S32 W = dir & 1 ? H0 : W0, H = dir & 1 ? W0 : H0;
    S32 x, y;
    // Undoes the paint direction: in direction 2, for instance, a start on the last page column
    // gives x = 0.
    switch (dir) {
        case 0: x = PrcRaster.prcRaPaX, y = PrcRaster.prcRaPaY; break;
        case 1: x = H0 - 1 - PrcRaster.prcRaPaY, y = PrcRaster.prcRaPaX; break;
        case 2: x = W0 - 1 - PrcRaster.prcRaPaX, y = H0 - 1 - PrcRaster.prcRaPaY; break;
        default: x = PrcRaster.prcRaPaY, y = W0 - 1 - PrcRaster.prcRaPaX; break;
    }
    S32 r = x + width;
    const bool pastRight = r > W;
    // The page edge plus scale - 1 makes the later division round up, so a pixel partly on the
    // page is kept. With W = 100, scale 8 and x = 0, r is 107 and 13 pixels remain, the last
    // covering dots 96 to 103.
    if (pastRight) r = W + s - 1;
    // The row ends left of the page, so no byte of it is needed.
    if (r <= 0) {
        PrcRaster.prcLOutNBytes = kWholeRowOff;
        PrcRaster.prcInNBytes = 0;
    } else {
        if (x >= 0) {
            PrcRaster.prcLOutNBytes = 0;
            PrcRaster.prcLMask = 255;
        } else {
            // Whole bytes left of the page are skipped and the rest is masked. With x = -100 and
            // scale 4, q is 25 pixels: 3 bytes go, x becomes -4, and one more pixel is cleared by
            // mask 127.
            const S32 q = (-x) / s;
            PrcRaster.prcLOutNBytes = S16(q / 8);
            x += s * 8 * (q / 8);
            PrcRaster.prcLMask = LMaskTab[((-x) / s) & 7];
        }
        if (x < W) {
            // Counts the bytes to keep after the skipped ones, a partial byte included; x has
            // already moved past the skipped bytes.
            PrcRaster.prcInNBytes = S16(((r - x) / s + 7) / 8);
            // Applies when the last kept byte reaches over the page edge. In the case of W = 100,
            // scale 8 and x = 0, 13 pixels need 2 bytes and 13 & 7 is 5, so the mask is 248.
            if ((pastRight || !WidthDeclared()) && int64_t(x) + 8 * s * PrcRaster.prcInNBytes > W)
                PrcRaster.prcRMask = RMaskTab[((W + s - 1 - x) / s) & 7];
        } else {
            PrcRaster.prcInNBytes = 0;
        }
    }
    // Rows wholly above the page: y = -20 at scale 8 gives 2, and row 2, covering -4 to 3, is kept
    // as partly visible.
    PrcRaster.prcTopRow = S16(y < 0 ? std::min<S32>((-y) / s, kRowCountLimit) : 0);
    // One past the last row that touches both the area and the page, rounded up: an extent of 100
    // at scale 8 from y = 0 gives 13.
    PrcRaster.prcBotRow =
        S16(y < H ? std::min<S32>((std::min(y + extent, H) - y + s - 1) / s, kRowCountLimit) : 0);
    // Along the row the position starts at the first kept byte, from the adjusted x. Across the
    // rows it starts at the unclipped start point, so rows before prcTopRow still have to be
    // stepped over.
    switch (dir) {
        case 0:
            PrcRaster.prcCurPaX = x, PrcRaster.prcCurPaY = PrcRaster.prcRaPaY, PrcRaster.prcPaDx = 0,
            PrcRaster.prcPaDy = s;
            break;
        case 1:
            PrcRaster.prcCurPaX = PrcRaster.prcRaPaX, PrcRaster.prcCurPaY = H0 - 1 - x, PrcRaster.prcPaDx = s,
            PrcRaster.prcPaDy = 0;
            break;
        case 2:
            PrcRaster.prcCurPaX = W0 - 1 - x, PrcRaster.prcCurPaY = PrcRaster.prcRaPaY, PrcRaster.prcPaDx = 0,
            PrcRaster.prcPaDy = -s;
            break;
        default:
            PrcRaster.prcCurPaX = PrcRaster.prcRaPaX, PrcRaster.prcCurPaY = x, PrcRaster.prcPaDx = -s,
            PrcRaster.prcPaDy = 0;
            break;
    }
    if (ColourRaster()) setupColorRA();
    PrcRaster.RasterDestCoord = {std::max<S32>(PrcRaster.prcRaPaX, 0), std::max<S32>(PrcRaster.prcRaPaY, 0),
                                 1};
    ColorCommands.ColorInfo.planeCounter = 0;
}

S16 prcNormClpRect(S32 x, S32 y, S32 w, S32 h) {
    S32 rx, ry, rw, rh;
    // Turns a rectangle of w dots along the row and h across the rows, anchored at its first dot,
    // into an upright page rectangle. In direction 2, a 10 by 4 rectangle at (100, 50) covers x 91
    // to 100 and y 47 to 50.
    switch (PrcRaster.prb_PaintDir) {
        case 0: rx = x, ry = y, rw = w, rh = h; break;
        case 1: rx = x, ry = y + 1 - w, rw = h, rh = w; break;
        case 2: rx = x + 1 - w, ry = y + 1 - h, rw = w, rh = h; break;
        default: rx = x + 1 - h, ry = y, rw = h, rh = w; break;
    }
    const S32 pw = McVar.printableWidth, ph = McVar.printableHeight;
    // Wholly off the page: returns 0 and leaves the previous prcNormClpRect results in place, so
    // callers must test the return value before using them.
    if (rx >= pw || ry >= ph || rx + rw <= 0 || ry + rh <= 0) return 0;
    const S32 x0 = std::max(rx, 0), y0 = std::max(ry, 0);
    const S32 x1 = std::min(rx + rw, pw), y1 = std::min(ry + rh, ph);
    PrcRaster.prcNormClpRectX = U16(x0);
    PrcRaster.prcNormClpRectY = U16(y0);
    PrcRaster.prcNormClpRectWd = U16(x1 - x0);
    PrcRaster.prcNormClpRectHt = U16(y1 - y0);
    return 1;
}

// ---- Commands ---------------------------------------------------------------------------------

void prc_CmdRasResolution() {
    // An open area has its steps and masks worked out for the current scale, so a change now would
    // put them out of step.
    if (McVar.rasterActive) return;
    const U16 v = PaValue.pi__ValField.integer;
    if (ColourRaster()) {
        // Colour raster takes exact resolutions alone; another value, such as 120, leaves the
        // scale as it was.
        static constexpr struct {
            U16 dpi, scale;
        } kExact[] = {{0, 8}, {75, 8}, {100, 6}, {150, 4}, {200, 3}, {300, 2}, {600, 1}};
        for (const auto& e : kExact)
            if (e.dpi == v) McVar.rasterScale = e.scale;
        return;
    }
    // Rounds up to the next listed resolution: 120 is taken as 150 and gives scale 4, and values
    // above 300 give 1.
    McVar.rasterScale = v <= 75 ? 8 : v <= 100 ? 6 : v <= 150 ? 4 : v <= 200 ? 3 : v <= 300 ? 2 : 1;
}

void prc_CmdRasPresent() {
    if (McVar.rasterActive) return;
    const U16 v = PaValue.pi__ValField.integer;
    // Other values are ignored and the earlier presentation stays.
    if (v == 0 || v == kPresentationPhysical) McVar.rasterPresentation = v;
}

void prc_CmdRasWidth() {
    if (McVar.rasterActive) return;
    McVar.rasterWidth = PaValue.pi__ValField.integer;
    PrcRaster.stRasterInfo.srcWidth = PaValue.pi__ValField.integer;
}

void prc_CmdRasHeight() {
    if (McVar.rasterActive) return;
    McVar.rasterHeight = PaValue.pi__ValField.integer;
    PrcRaster.stRasterInfo.srcHeight = PaValue.pi__ValField.integer;
}

void prc_CmdStartRaster() {
    if (McVar.rasterActive) return;
    const U16 value = PaValue.pi__ValField.integer;
    const U8 mode = U8(value);
    PrcRaster.stRasterInfo.startAtCap = mode == 1 || mode == 3 ? 1 : 0;
    PrcRaster.stRasterInfo.scaleMode = mode == 2 || mode == 3 ? 1 : 0;
    // Has to come before setLeftMargin, which chooses the margin differently for colour raster.
    if (mode == 2 || mode == 3) McVar.colorMode = 1;
    // Scaling needs both source sizes, so a width or height of 0 turns it off even in modes 2 and
    // 3.
    if (PrcRaster.stRasterInfo.srcWidth == 0 || PrcRaster.stRasterInfo.srcHeight == 0)
        PrcRaster.stRasterInfo.scaleMode = 0;
    // The margin comes first because prcEnterRasterMode builds the row geometry from it.
    setLeftMargin(value, PrcRaster.stRasterInfo.startAtCap != 0);
    prcEnterRasterMode();
    prb_DropBlock();
    PrcRaster.macro_raster_exist = 0;
}

void prc_CmdRasCompress() {
    const U16 v = PaValue.pi__ValField.integer;
    // Accepted while an area is open too, so the method can change between rows. Method 4 and
    // values above 5 leave the current one in force.
    if (v <= 3 || v == 5) McVar.compressionMethod = v;
}

void prc_CmdTxferRasterData() {
    if (ColourRaster() && McVar.rasterWidth == 0) {
        // The row is dropped, but its payload still has to be read, or the parser would take the
        // data bytes for commands.
        PaValue.pi__GetS(0, nullptr, pa_PayloadCount(kEntryTxferRasterData));
        return;
    }
    PrcRaster.u8IsTxferRaster = 1;
    // Marks this payload as the last plane of its row for the decoder. Both fields return to 0
    // afterwards, so that the next row counts its planes afresh.
    ColorCommands.ColorInfo.lastPlane = 1;
    ++ColorCommands.ColorInfo.planeCounter;
    prc_CmdTxferRasterData1();
    ColorCommands.ColorInfo.lastPlane = 0;
    ColorCommands.ColorInfo.planeCounter = 0;
}

void prc_CmdRasterYOffset() {
    const U16 n = PaValue.pi__ValField.integer;
    // Taken before WriteOutRows, since the choice depends on rows being buffered at this point; it
    // is used again below to decide whether the row position is stepped here.
    const bool zeroRows = ColourRaster() && PrbBlocks.raster_exist;
    if (zeroRows) {
        FillImageData(n);  // rows of zero data join the buffered rows
    } else if (ColourRaster()) {
        PrcRaster.RasterDestCoord.x = Saturate(PrcRaster.RasterDestCoord.x + int64_t(PrcRaster.prcPaDx) * n);
        PrcRaster.RasterDestCoord.y = Saturate(PrcRaster.RasterDestCoord.y + int64_t(PrcRaster.prcPaDy) * n);
    }
    WriteOutRows();
    if (!McVar.rasterActive) return;
    // The cursor stops at the declared height while the count takes the full skip. With height
    // 100, 90 rows done and a skip of 20, the cursor moves 10 rows and the count becomes 110, so
    // nothing is owed at the end.
    const S32 rows = HeightDeclared() ? std::min<S32>(n, RowsOwed()) : n;
    WhitenRows(rows);
    MoveCapRows(rows);
    CountRows(n);
    if (!zeroRows) StepRowPosition(n);
    // The next row is decoded against an empty seed row, not against the row before the gap.
    prc_ClearSeedRow(0);
}

void prc_CmdEndRaster() {
    // Must precede WriteOutRows, so that the owed rows go out together with the buffered ones.
    if (ColourRaster() && PrbBlocks.raster_exist && McVar.rasterActive)
        FillImageData(U32(RowsOwed()));  // the owed rows
    WriteOutRows();
    PrcRaster.u8IsTxferRaster = 0;
    if (!McVar.rasterActive) {
        // With no area open, a declared height still places the cursor at the stored end position,
        // left by the last raster end or by prc_McRestore.
        if (HeightDeclared()) {
            if (PrcRaster.prcWdLayOnRpY)
                CrpCursor.crp__CAP.x = PrcRaster.prcEndRasX;
            else
                CrpCursor.crp__CAP.y = PrcRaster.prcEndRasY;
            crp_PrcEndRaster();
        }
        return;
    }
    const S32 owed = RowsOwed();
    WhitenRows(owed);
    MoveCapRows(owed);
    crp_PrcEndRaster();
    // All planes are cleared here, whereas a Y offset clears the first alone, so the next raster
    // inherits no row data.
    for (U32 p = 0; p < kSeedPlanes; ++p) prc_ClearSeedRow(p);
    McVar.rasterActive = 0;
    // Kept so that a further end command, arriving with no area open, returns the cursor to the
    // same place.
    PrcRaster.prcEndRasX = CrpCursor.crp__CAP.x;
    PrcRaster.prcEndRasY = CrpCursor.crp__CAP.y;
    if (McMacro.pi_McState != kMcIdle) PrcRaster.macro_raster_exist = 0;
}

void prc_CmdEndRasterWithReset() {
    WriteOutRows();
    if (McMacro.pi_McState != kMcIdle) PrcRaster.macro_raster_exist = 0;
    // With no area open the left margin and compression method keep their values; they are reset
    // only after an area has really been closed.
    if (!McVar.rasterActive) return;
    prc_CmdEndRaster();
    McVar.rasterLeftMargin = 0;
    McVar.compressionMethod = 0;
}

// ---- Page release -----------------------------------------------------------------------------

void prb_BlkRasterRls_band(void*, U32) {}  // no block of a band is kept in the block table

void prb_BlkRasterRls(void* pageControlBlock) {
    if (!pageControlBlock) return;
    const TY_PMEM* mem = pcb_PMemOf(pageControlBlock);
    if (!mem) return;
    // The blocks go back to the table named in the page's own memory record.
    ReleaseRasterMemory(pcb_KcTableOf(mem->kcTable), *mem);
}

// An overlay's raster graphics are reset after the font, before the fill.
constexpr S32 kRankOverlay = 400;

// ESC E resets raster graphics after the fonts, before the fill.
constexpr S32 kRankReset = 400;


namespace {

// A page's raster blocks go first when its memory is released, before its user patterns.
constexpr S32 kRankReleaseRaster = 100;

}  // namespace

// kPagePaint rank: the raster rows still pending go onto the page being ejected (its only hook).
constexpr S32 kRankPaintPending = 100;

// Power-up ranks: raster blocks after the dither, before the context exchange; raster graphics
// after the seed row, before macros.
constexpr S32 kRankPowerUpBlocks = 2000;
constexpr S32 kRankPowerUp = 2500;

// prc_Initial serves both power-up and ESC E, while an overlay runs prc_McReset, so declared
// raster sizes outlive an overlay but not a reset.
const ModuleHooks kHooks("prc_raster", {
    FRESH_HOOK(PrcRaster),
    HOOK(kPagePaint, kRankPaintPending, prb_Paint),
    HOOK(kOverlay, kRankOverlay, prc_McReset),
    HOOK(kReset, kRankReset, prc_Initial),
    {HookEvent::kPageRelease, kRankReleaseRaster, "prb_BlkRasterRls",
     [](const HookArgs& args) { prb_BlkRasterRls(args.pageControl); }},
    {HookEvent::kBandRelease, kRankReleaseRaster, "prb_BlkRasterRls_band",
     [](const HookArgs& args) { prb_BlkRasterRls_band(args.pageControl, args.band); }},
    HOOK(kPowerUp, kRankPowerUpBlocks, prb_Initial),
    HOOK(kPowerUp, kRankPowerUp, prc_Initial),
});

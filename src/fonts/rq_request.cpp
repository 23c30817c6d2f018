/*
 * Turns the current character code into a bitmap or outline glyph for text placement. rq_GetChar
 * works out size, orientation and code, has rq_SelectFont set up the engine for the font, asks the
 * glyph cache, and on a miss renders through sfi_make_char and inserts the result. RqRequest and
 * RqCallbacks carry the state between these steps, so the order of assignments matters. rq_Init
 * has to come before requests, and rq_Release gives its memory back at the job's end. When a
 * resident face lacks a glyph, rendering and index lookup both walk its chain of linked faces.
 */
#include "fonts/rq_request.hpp"

#include <cstdlib>
#include <algorithm>
#include <iterator>
#include <vector>

#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "base/font_selection.hpp"
#include "base/fontrom_layout.hpp"
#include "base/hooks.hpp"
#include "base/job_control.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "base/rq_alloc.hpp"
#include "base/uev.hpp"
#include "fonts/cache_glyphs.hpp"
#include "fonts/engine/cspg_glue.hpp"
#include "fonts/engine/eo_processor.hpp"
#include "fonts/engine/scalable_frontend.hpp"
#include "fonts/engine/ss_tables.hpp"
#include "fonts/engine/tt_frontend.hpp"
#include "fonts/fl_download.hpp"
#include "fonts/fl_formats.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/ptx_text.hpp"
#include "fonts/ss_mapping.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/farsi_barcode.hpp"
#include "pcl/hc_input.hpp"
#include "pcl/pa_parser.hpp"
#include "platform/csp_player.hpp"

namespace {

using namespace fontrom;

constexpr U16 kMaxRequestSize = 3999;
constexpr U16 kPlayerProtocol = 2, kPlayerType = 4;
constexpr U16 kInitialSymbolSet = 341;
constexpr U32 kScriptSplice = 98;
constexpr U16 kSymbolSetPiFont = 501, kPiFontLargeCode = 92;
constexpr double kPiFontScale = 1.1;

// Sizes from 3999 quarter points up become 3999. At that size PixelSize reaches 8331 pixels, which
// still fits its cast to S16.
U16 Clamp(U16 size) { return size > kMaxRequestSize - 1 ? kMaxRequestSize : size; }

// The selected face again, with its specs.
void RestoreSelectedFace() {
    // The face is set before the specs, the same order as in SelectResidentFace.
    CspSetFont(RqCallbacks.rq_Font_Index);
    fi_set_specs(&RqRequest.tspecs);
}

// The fallback link word of a face of the main FIT, or the end of the chain when unreadable.
U16 LinkWord(U32 face) {
    // The sum is made in 64 bits so that a large face number cannot wrap round and pass for a low
    // arena address.
    const U64 at = U64(RqRequest.FIT_addr) + U64(face) * kFitSize + fit::kLinkWord;
    if (RqRequest.FIT_addr == 0 || at > 0xFFFFFFFFu || !hc_InFontRom(U32(at), 2)) return kLinkEnd;
    return Get_U16(ar_Ptr(U32(at), 2));
}

// The face a link word names after `face`; false at the end of the chain.
bool NextFace(U32 face, U16 link, U32* next) {
    // The end bit wins over the other link bits. A relative word with low byte 3 on face 10 names
    // face 13; the low byte is added unsigned, so such links lead forward. Absolute links may lead
    // back, which is why the callers count their steps.
    if (link & kLinkEnd) return false;
    if (link & kLinkAbsolute)
        *next = link & ~kLinkAbsolute;
    else if (link & kLinkRelative)
        *next = face + (link & 0xFF);
    else
        return false;  // a word without a link bit names no next face
    // A number past the last logical face ends the chain too. `*next` is already written by then,
    // so it counts only when the result is true.
    return *next < ScalableFrontend.resLogFontCount;
}

// The selected face's scale: 72.307 points an inch for the faces whose typeface asks for it.
double PointsPerInch(const FontTabEntry* font) {
    return font->sel.typefaceLow == 5 && (font->sel.typefaceHigh & 0xF0) == 0x20 ? 72.307 : 72.0;
}

// Quarter points to whole pixels at 600 dpi, in 16.16: size / 4 / perInch * 600 is size * 150 /
// perInch. 12 points are 48 quarter points and give 100 pixels at 72 points an inch, but 99 at
// 72.307, because the fraction is cut off.
S32 PixelSize(U16 quarterPoints, double perInch) {
    const float pixels = float(quarterPoints * 150.0f / float(perInch));
    return S32(S16(pixels)) * 65536;
}

// The front end's engine and code protocol for a font's kind, reset only when they change.
void ResetEngine(U16 protocol, U16 type) {
    if (ScalableFrontend.sp_globals.font_engine != type || ScalableFrontend.sp_globals.caller_protocol != protocol)
        fi_reset(protocol, type);
}

// Sets up the player for a face in ROM. The font table entry is tied to a logical face by address,
// then typeface, symbol set, matrix and output mode follow. Each step that fails returns its own
// negative code, and the steps before it stay in effect.
S16 SelectResidentFace(U16 mode, FontTabEntry* font) {
    ResetEngine(kPlayerProtocol, kPlayerType);
    // resLogFontTab holds addresses inside the FIT records, and the descriptor plus 8 is compared
    // with them as a plain number. A missing table skips the loop and ends in kRqNoFace.
    const U32 wanted = font->descriptor + 8;
    U16 face = 0;
    bool found = false;
    for (U16 i = 0; RqRequest.resLogFontTab && i < ScalableFrontend.resLogFontCount && !found; ++i)
        if (Get_U32(ar_Ptr(RqRequest.resLogFontTab + 4 * U32(i), 4)) == wanted) {
            face = i;
            found = true;
        }
    if (!found) return kRqNoFace;
    rf_select_typeface(face);
    if (!fi_select_symbol_set(FmCurrent.fm_SymbolSet)) return kRqNoSymbolSet;
    CspSetFont(face);

    const double perInch = PointsPerInch(font);
    S32 p = PixelSize(RqRequest.rq_Pointsize, perInch), s = PixelSize(RqRequest.rq_Setsize, perInch);
    // One character code of this symbol set is drawn a tenth larger in both directions: 100 pixels
    // become 110.
    if (FmCurrent.fm_SymbolSet == kSymbolSetPiFont && PaValue.pi_Ch == kPiFontLargeCode) {
        p = S32(p * kPiFontScale);
        s = S32(s * kPiFontScale);
    }
    // The matrix is cleared first because each orientation fills just two of its terms; terms left
    // from another orientation would skew the glyph.
    RqRequest.pspecs = {};
    switch (RqRequest.rq_Orientation) {
        // Upright text uses the diagonal terms and quarter turns the other two. At 100 pixels,
        // orientation 1 gives xy = -100 and yx = 100, both in 16.16.
        case 0: RqRequest.pspecs.xx = s, RqRequest.pspecs.yy = p; break;
        case 1: RqRequest.pspecs.xy = -p, RqRequest.pspecs.yx = s; break;
        case 2: RqRequest.pspecs.xx = -s, RqRequest.pspecs.yy = -p; break;
        case 3: RqRequest.pspecs.xy = p, RqRequest.pspecs.yx = -s; break;
        default: return kRqBadOrientation;
    }
    if (mode == 3)
        RqRequest.pspecs.flags = kOutputOutline;
    else if (mode == 2)
        RqRequest.pspecs.flags = FmCurrent.fm_Height < 40   ? kOutput2d
                       : FmCurrent.fm_Height < 72 ? kOutputScreen
                                                  : kOutputBlack;
    else
        return kRqBadMode;
    RqRequest.tspecs.specs = &RqRequest.pspecs;
    if (!fi_set_specs(&RqRequest.tspecs)) return kRqSpecsRefused;
    // The face is recorded only after its specs were accepted, since RestoreSelectedFace and the
    // link walks start from this index.
    RqCallbacks.rq_Font_Index = face;
    return 1;
}

// The output mode of a downloaded scalable font's request (linear scaling): an outline, or a
// bitmap whose dropout control follows the height.
bool DownloadedMode(U16 mode, U32* flags) {
    if (mode == 3) {
        *flags = kSpecsLinear | kOutputOutline;
    } else if (mode == 2) {
        *flags = kSpecsLinear | (FmCurrent.fm_Height < 40   ? kOutput2d
                                 : FmCurrent.fm_Height < 72 ? kOutputScreen
                                                            : kOutputBlack);
    } else {
        return false;
    }
    return true;
}

// The matrix of a downloaded font: k per unit of the set and point sizes, by orientation.
bool DownloadedMatrix(S64 set, S64 point) {
    switch (RqRequest.rq_Orientation) {
        // The same rotation as for resident faces, but the products arrive in 64 bits and are
        // narrowed here after the sign is applied. The caller must have cleared pspecs, as two of
        // the terms are left alone.
        case 0: RqRequest.pspecs.xx = S32(set), RqRequest.pspecs.yy = S32(point); break;
        case 1: RqRequest.pspecs.xy = S32(-point), RqRequest.pspecs.yx = S32(set); break;
        case 2: RqRequest.pspecs.xx = S32(-set), RqRequest.pspecs.yy = S32(-point); break;
        case 3: RqRequest.pspecs.xy = S32(point), RqRequest.pspecs.yx = S32(-set); break;
        default: return false;
    }
    return true;
}

// The character slots of a downloaded font for the character-data callbacks.
void SetCodeMap(const FontTabEntry* font) {
    const FlScalableSlots t = fl_ScalableSlots(font);
    // The callbacks get arena addresses, not pointers. A font without a code list leaves
    // curcodeList at 0.
    RqCallbacks.curcodeMap = ar_Addr(t.slots);
    RqCallbacks.curcodeSlots = t.count;
    RqCallbacks.curcodeList = t.codes ? ar_Addr(t.codes) : 0;
    RqCallbacks.curUNInum = U16(t.search);
    RqCallbacks.curMSLnum = Get_U16(ar_Ptr(font->descriptor + 38, 2));
    RqCallbacks.curcodeUnbound = flUnbound(ar_Ptr(font->descriptor, 16)) ? 1 : 0;
}

// Sets up the TrueType engine for a downloaded font. The font loaded before is released first,
// then the new one is loaded, and the symbol set, matrix and code map have to be in place before
// fi_set_specs takes the request.
S16 SelectTrueType(U16 mode, FontTabEntry* font) {
    ResetEngine(kProtoUnicode, kEngineTrueType);
    RqRequest.pspecs = {};
    const U32 client[2] = {ar_Addr(font), 0};
    RqRequest.pspecs.font = client[0];
    tt_release_font();
    if (!tt_load_font(client)) return kRqSpecsRefused;
    if (!fi_select_symbol_set(FmCurrent.fm_SymbolSet)) return kRqNoSymbolSet;
    // 600 / 72 / 4 is 2.08333 pixels, times 65536 is 136533. A 12-point request (48) gives
    // 6553584, just under 100 pixels in 16.16; the largest size, 3999, still fits in 32 bits.
    constexpr S64 k = 136533;  // 16.16 pixels per quarter point at 600 dpi
    if (!DownloadedMatrix(k * RqRequest.rq_Setsize, k * RqRequest.rq_Pointsize)) return kRqBadOrientation;
    if (!DownloadedMode(mode, &RqRequest.pspecs.flags)) return kRqBadMode;
    RqRequest.tspecs.specs = &RqRequest.pspecs;
    SetCodeMap(font);
    if (!fi_set_specs(&RqRequest.tspecs)) return kRqSpecsRefused;
    return 1;
}

// Sets up the Intellifont engine for a downloaded font, bound or unbound. Unlike the TrueType path
// there is no load step: the engine gets the font through eo_pfont and pspecs, and the sizes are
// first corrected by words of the font's own descriptor.
S16 SelectIntellifont(U16 mode, FontTabEntry* font) {
    const bool unbound = fi_Has(font, kFontIfUnbound);
    ResetEngine(unbound ? 0 : kProtoPass, kEngineIntellifont);
    // Runs 1 .. 101 and then starts again at 1, so it is never 0 once a font was selected. Two
    // selections in a row get different serials, even for the same font.
    RqRequest.serial = U16(RqRequest.serial % 101 + 1);
    RqRequest.pspecs = {};
    RqRequest.pspecs.font = RqRequest.pspecs.entry = ar_Addr(font);
    EoProcessor.eo_pfont = {kEoResolution, RqRequest.serial, ar_Addr(font)};
    if (!fi_select_symbol_set(FmCurrent.fm_SymbolSet)) return kRqNoSymbolSet;
    const U8* d = ar_Ptr(font->descriptor, 88);
    const S64 f = Get_U16(d + 64) == 4320 ? 2 : 1;
    const U16 setWord = Get_U16(d + 66), pointWord = Get_U16(d + 68);
    // A descriptor word of 2540 leaves the size as it is, and 1270 doubles it: 48 * 2540 / 1270 =
    // 96. The quotient is cut to a whole quarter point. A word of 0 means no correction, which
    // also keeps the division from failing.
    const S64 set = setWord ? U16(U32(RqRequest.rq_Setsize) * 2540 / setWord) : RqRequest.rq_Setsize;
    const S64 point =
        pointWord ? U16(U32(RqRequest.rq_Pointsize) * 2540 / pointWord) : RqRequest.rq_Pointsize;
    // 600 / 72.307 / 4 * 65536, cut to a whole number.
    constexpr S64 k = 135954;  // 16.16 pixels per quarter point of 1/72.307 inch at 600 dpi
    if (!DownloadedMatrix(f * k * set, f * k * point)) return kRqBadOrientation;
    if (!DownloadedMode(mode, &RqRequest.pspecs.flags)) return kRqBadMode;
    RqRequest.tspecs.specs = &RqRequest.pspecs;
    SetCodeMap(font);
    if (!fi_set_specs(&RqRequest.tspecs)) return kRqSpecsRefused;
    return 1;
}

// Turns a set width in 16.16 em units into quarter pixels, rounded by way of the engine's metrics
// resolution. Half an em (32768) at 100 pixels with a resolution of 1000: t = 1999, and (500 +
// 1999 * 100) / 1000 = 200 quarter pixels, which is 50 pixels. A width or a resolution of 0 gives
// 0.
S32 SetWidthTo4PixelWidth(S32 w) {
    if (w == 0) return 0;
    const S64 r = ScalableFrontend.sp_globals.metrics_resolution;
    if (r == 0) return 0;
    // In each orientation one of xx and yx is zero, so the sum of their absolute values is the set
    // size in 16.16 pixels whatever the rotation.
    const U64 m = U64(std::llabs(S64(RqRequest.pspecs.xx))) + U64(std::llabs(S64(RqRequest.pspecs.yx)));
    const S64 t = (r * 4 * S64(w) - r / 2) >> 16;
    // The size is multiplied in two halves, whole pixels and fraction, and r / 2 rounds the final
    // division to nearest.
    return S32((r / 2 + t * S64(m >> 16) + ((S64(m & 0xFFFF) * t) >> 16)) / r);
}

// The glyph code of the character for the resident face.
U16 ResidentGlyphCode() {
    // Under a multi-byte parsing method the character is already a Unicode value and bypasses the
    // symbol set's code map.
    if (JpcControl.ubTextParsingMethod != 0) return fiUnicodIdToBCId(RqRequest.unicode_id);
    return rq_CodeGlyph(RqRequest.charIndex);
}

// A downloaded or copied font: its characters are asked for by code, not by glyph code.
bool ByCharacterCode(const FontTabEntry* font) { return (font->flags & (kFontResident | kFontCopy)) != kFontResident; }

// Arabic text in a proportional font prints its vowel marks (the character IDs of fathatan ..
// sukun) at 65 % of their height above the baseline.
constexpr U16 kArabicMarks[] = {19479, 19481, 19482, 19484, 19491, 19492, 19493, 19494};
constexpr U16 kArabicSets[] = {278, 310, 342, 366, 374};
constexpr S32 kMarkLiftPercent = 65;

// All three must hold: the spacing, an Arabic symbol set and one of the mark IDs. The same glyph
// number under another symbol set is left where it is.
bool LiftsMark(U16 glyph) {
    return FmCurrent.fm_Spacing == 1 && std::find(std::begin(kArabicSets), std::end(kArabicSets), FmCurrent.fm_SymbolSet) != std::end(kArabicSets) &&
           std::find(std::begin(kArabicMarks), std::end(kArabicMarks), glyph) != std::end(kArabicMarks);
}

}  // namespace

// Brings up the engines, the cache and the logical face table, in that order, and marks requests
// as allowed only at the end. A failure on the way returns before the table is filled; a font ROM
// without logical faces leaves the table at 0, which SelectResidentFace checks for.
S16 rq_Init(U32 fit, U32 length) {
    rq_InstallEngineCallbacks();
    RqRequest.FIT_addr = fit;
    rq_Reset();
    ++RqRequest.rq_Generation;
    // `fit` points at the first record, while the engine takes the start of the block that holds
    // it.
    const U32 block = fit - kBlockHeader;
    if (!fi_init_rfb(&block, length)) return RqCallbacks.rqError;
    RqCallbacks.rqError = cache_Init(fit);
    if (RqCallbacks.rqError <= 0) return RqCallbacks.rqError;

    RqRequest.resLogFontTab = 0;
    if (ScalableFrontend.resLogFontCount) {
        void* table = rq_MAlloc(S32(4 * ScalableFrontend.resLogFontCount));
        // The cache's tables already exist at this point; they are given back by rq_Release, not
        // here.
        if (!table) return kRqNoTableMemory;
        RqRequest.resLogFontTab = ar_Addr(table);
    }
    // Faces from 98 on may come from the script blocks, in their order.
    constexpr U32 kNoFace = 0xFFFF;
    U32 record = fit, spliced = 0, arabicFirst = kNoFace;
    const bool dark = Uev_Byte(kUevCourier) != 0;
    for (U32 i = 0; i < ScalableFrontend.resLogFontCount; ++i, record += kFitSize) {
        if (i == kScriptSplice + spliced && HcInput.HebrewExist) {
            record = GetHebrewFontAddress() + kBlockHeader;
            spliced += 14;
        }
        if (i == kScriptSplice + spliced && HcInput.OcrExist) {
            record = GetOcrFontAddress() + kBlockHeader;
            spliced += 1;
        }
        U32 entry = record + fit::kHeader;
        if (i == kScriptSplice + spliced && HcInput.ArabicExist) {
            record = GetArabicFontAddress() + kBlockHeader;
            // `entry` was taken from the old record above, so it has to be worked out again after
            // the jump to the Arabic block.
            entry = record + fit::kHeader;
            arabicFirst = i;
            spliced += 16;
        }
        // The Arabic block's mono faces of the other "Courier" setting: its records 12 .. 15
        // with dark Courier, 8 .. 11 with regular (the font table leaves the same ones out).
        const U32 hiddenFrom = arabicFirst + (dark ? 12 : 8);
        // With the Arabic block starting at face 98, regular Courier blanks faces 106 .. 109 and
        // dark Courier 110 .. 113. A zero entry keeps the record's address out of
        // SelectResidentFace's search, while the numbers of the other faces stay the same.
        if (HcInput.ArabicExist && arabicFirst != kNoFace && i >= hiddenFrom && i < hiddenFrom + 4) entry = 0;
        Put_U32(ar_Ptr(RqRequest.resLogFontTab + 4 * i, 4), entry);
    }
    RqRequest.rqInitFlag = 1;
    fi_select_symbol_set(kInitialSymbolSet);
    RqRequest.rq_Font.font = nullptr;
    return 1;
}

void rq_FreeBuf() { cache_FreeCache(); }

// Clearing rq_Font.font makes the next rq_SelectFont do a full selection even for the same font
// and size. If a linked face is still set, the selected one is put back before the flag that tells
// so is cleared.
void rq_Reset() {
    RqRequest.rq_Caller = RqRequest.rqEntry = RqRequest.rqCaller_GL = 0;
    RqCallbacks.rq_Buf = nullptr;
    RqRequest.rq_Font.font = nullptr;
    if (RqRequest.finding_idx) RestoreSelectedFace();
    RqRequest.finding_idx = RqRequest.backup_tbl_idx = 0;
}

// Picks the engine from the font's flags, resident before TrueType before Intellifont. A font of
// no known kind gives kRqSpecsRefused.
S16 rq_SelectFont(U16 mode, FontTabEntry* font) {
    if (!RqRequest.rqInitFlag) return kRqNotInitialised;
    // Nothing is done for a request equal to the last successful one, which is the usual case
    // within a line of text. The font must not be null, as rq_Reset leaves null in the record.
    if (RqRequest.rq_Font.font == font && font && RqRequest.rq_Font.pointSize == RqRequest.rq_Pointsize &&
        RqRequest.rq_Font.setSize == RqRequest.rq_Setsize &&
        RqRequest.rq_Font.symbolSet == FmCurrent.fm_SymbolSet &&
        RqRequest.rq_Font.orientation == RqRequest.rq_Orientation && RqRequest.rq_Font.mode == mode)
        return 1;
    if (!font) return kRqNoFont;
    // A copy of a resident font counts as selected without touching the engine or the record of
    // the last selection.
    if (fi_HasAll(font, kFontResident | kFontCopy)) return 1;
    S16 r = kRqSpecsRefused;
    if (fi_Has(font, kFontResident))
        r = SelectResidentFace(mode, font);
    else if (fi_Has(font, kFontTrueType))
        r = SelectTrueType(mode, font);
    else if (fi_Has(font, kFontIfBound | kFontIfUnbound))
        r = SelectIntellifont(mode, font);
    if (r < 1) return r;
    // Written only after success, so that a refused request is not taken for the current setup
    // next time.
    RqRequest.rq_Font = {
        font, RqRequest.rq_Pointsize, RqRequest.rq_Setsize, FmCurrent.fm_SymbolSet, RqRequest.rq_Orientation,
        mode};
    return 1;
}

// Renders a glyph and reads its width. When the player lacks the glyph, the linked faces are tried
// in chain order with the same specs, and the selected face is back in place on return whether or
// not one of them had it.
U8 sfi_make_char(const U16* glyph, S32* width) {
    if (fi_make_char(glyph)) {
        // A downloaded character's width comes from its record once more.
        if (ScalableFrontend.sp_globals.font_engine != kEnginePlayer) RqCallbacks.eoHqDataFlag = 1;
        *width = fi_get_char_width(glyph);
        RqCallbacks.eoHqDataFlag = 0;
        return 1;
    }
    // Linked faces stand in for resident faces only.
    if (ScalableFrontend.sp_globals.font_engine != kEnginePlayer) return 0;
    U32 face = RqCallbacks.rq_Font_Index, next = 0;
    U8 made = 0;
    // The step count stops a chain that links back on itself: no more links are followed than
    // there are faces.
    for (U32 steps = 0; steps < ScalableFrontend.resLogFontCount && NextFace(face, LinkWord(face), &next);
         ++steps) {
        face = next;
        CspSetFont(U16(face));
        fi_set_specs(&RqRequest.tspecs);
        // The width is read while the linked face is still set; after the restore it would come
        // from the wrong face.
        if (fi_make_char(glyph)) {
            *width = fi_get_char_width(glyph);
            made = 1;
            break;
        }
    }
    RestoreSelectedFace();
    return made;
}

// Finds which face holds a glyph and its index there. A hit in a linked face leaves that face set
// and finding_idx at 1, so a following lookup tries it first; rq_GetChar then asks for a fresh
// start through backup_tbl_idx.
bool sfi_get_phys_char_index(U16 glyph, U16* face, U16* index) {
    if (RqRequest.backup_tbl_idx) {
        RqRequest.backup_tbl_idx = RqRequest.finding_idx = 0;
        RestoreSelectedFace();
    }
    U16 font = 0;
    if (fi_get_phys_char_index(&glyph, &font, index)) {
        *face = RqRequest.finding_idx ? RqRequest.saved_Idx : RqCallbacks.rq_Font_Index;
        return true;
    }
    // The linked face lacks the glyph, so the selected face gets its turn before the chain. This
    // is skipped while a rendered glyph is being inserted.
    if (RqRequest.finding_idx && !RqRequest.putchar_id) {
        RestoreSelectedFace();
        RqRequest.finding_idx = 0;
        if (fi_get_phys_char_index(&glyph, &font, index)) {
            *face = RqCallbacks.rq_Font_Index;
            return true;
        }
    }
    U32 at = RqCallbacks.rq_Font_Index, next = 0;
    for (U32 steps = 0; steps < ScalableFrontend.resLogFontCount && NextFace(at, LinkWord(at), &next); ++steps) {
        at = next;
        CspSetFont(U16(at));
        if (fi_get_phys_char_index(&glyph, &font, index)) {
            *face = RqRequest.saved_Idx = U16(at);
            RqRequest.finding_idx = 1;
            return true;
        }
    }
    RestoreSelectedFace();
    return false;
}

// Stores the advance twice: 200 quarter pixels go in as 200 and as 800 sixteenths of a pixel.
void rq_ConvBitmap(S32 setWidth, CachedChar* record) {
    const S32 q = SetWidthTo4PixelWidth(setWidth);
    record->escapement = U16(q);
    record->escapement16 = U32(4 * q);
}

// Outline records get just the finer value, the one rq_GetChar hands on for mode 3.
void rq_ConvOutline(S32 setWidth, CachedChar* record) { record->escapement16 = U32(4 * SetWidthTo4PixelWidth(setWidth)); }

namespace {

// The next byte of a multi-byte character, when the input has one in [lo, hi].
bool TrailByte(U8 lo, U8 hi, U8* c) {
    // Transparent data, or a macro's text, ends inside the character.
    if (PtxText.ptx_TransLeft == 0 || PaParser.pa_Exit) return false;
    // The count of transparent data is lowered only once the byte is accepted, since a byte
    // outside the range goes back to the input and will be read again. A negative count sets no
    // limit and stays as it is.
    const U8 b = PaValue.pi__GetC();
    if (PaParser.pa_Exit) return false;  // the macro's reader gave no byte
    if (b < lo || b > hi) {
        pi_UngetC(b);
        return false;
    }
    if (PtxText.ptx_TransLeft > 0) --PtxText.ptx_TransLeft;
    *c = b;
    return true;
}

bool Continuation(U8* c) { return TrailByte(0x80, 0xBF, c); }

}  // namespace

bool rq_MultiByteText() { return JpcControl.ubTextParsingMethod != 0 && !RqRequest.rqCaller_GL; }

// The lead byte's high bits are taken off and each following byte adds six bits: C3 A9 gives 3 <<
// 6 | 29 = E9, and E2 82 AC gives 20AC. Reading stops at the first byte that does not continue the
// character.
U16 fiUTF8decoding(U8 b) {
    if (b < 0x80) return b;
    U8 c = 0, d = 0, e = 0;
    if (b >= 0xC2 && b <= 0xDF) return Continuation(&c) ? U16((b - 0xC0) << 6 | (c - 0x80)) : 0;
    if (b >= 0xE0 && b <= 0xEF)
        return Continuation(&c) && Continuation(&d) ? U16((b - 0xE0) << 12 | (c - 0x80) << 6 | (d - 0x80)) : 0;
    // Beyond the 16-bit characters: the sequence is read and stands for nothing.
    if (b >= 0xF0 && b <= 0xF4 && Continuation(&c) && Continuation(&d)) Continuation(&e);
    return 0;
}

// 81 followed by 40 gives 8140. The low byte may be anything from 20 up, so unlike UTF-8 it can
// look like plain text.
U16 fiGetTwoByte(U8 b) {
    if (b < 0x80) return b;
    U8 c = 0;
    return TrailByte(0x20, 0xFF, &c) ? U16(b << 8 | c) : 0;
}

// The code is checked against the length of the final-form table before it indexes it. FFFF there
// marks a code without a final form, which falls through to the ordinary code map.
U16 rq_CodeGlyph(U16 code) {
    if (FmCurrent.fm_SymbolSet == kFarsiSymbolSet && Is_Farsi_Position() && code < kFarsiFinalCodes &&
        gFarsiFinalSymbolSet[code] != 0xFFFF)
        return gFarsiFinalSymbolSet[code];
    return fi_CodeMap()[code];
}

// Looks the value up by binary search in a copy of the glyph table sorted by Unicode. The sort is
// stable and lower_bound finds the first match, so of several rows with one value the earliest in
// the table wins.
U16 fiUnicodIdToBCId(U16 unicode) {
    constexpr U16 kSpace = 32, kNoUnicode = 0xFFFF;  // the table's mark of a glyph without one
    // The table's rows by Unicode value, the first row of a value first (built once).
    static const std::vector<GlyphCodeRow> byUnicode = [] {
        std::vector<GlyphCodeRow> rows(std::begin(CgMasterGlyphCodes), std::end(CgMasterGlyphCodes));
        std::stable_sort(rows.begin(), rows.end(), [](const GlyphCodeRow& a, const GlyphCodeRow& b) { return a.unicode < b.unicode; });
        return rows;
    }();
    // Without this test FFFF would match the rows that have no Unicode value and return one of
    // their glyphs.
    if (unicode == kNoUnicode) return kSpace;
    const auto it = std::lower_bound(byUnicode.begin(), byUnicode.end(), unicode,
                                     [](const GlyphCodeRow& row, U16 u) { return row.unicode < u; });
    return it != byUnicode.end() && it->unicode == unicode ? it->bcid : kSpace;
}

// Runs one request from code to glyph: size and orientation, character code, font selection, cache
// lookup, rendering on a miss, then the hand-over. Negative results come back unchanged from
// whichever step refused.
S16 rq_GetChar(U16 mode) {
    if (FmCurrent.fm_ActPtr && FmCurrent.fm_ActPtr->dummy == 0 && FmCurrent.fm_Fptr &&
        fi_HasAll(FmCurrent.fm_Fptr, kFontResident | kFontPfr))
        fm_MakeDummyFont();
    if (!RqRequest.rqInitFlag) return kRqNotInitialised;
    const bool label = RqRequest.rq_Caller == kRqCallerLabel;
    if (label && mode == 2) {
        if (RqCallbacks.cpf_pointsize <= 0 || RqCallbacks.cpf_setsize <= 0) return kRqZeroSize;
        RqRequest.rq_Orientation = U16(RqCallbacks.cpf_orient & 3);
        // The size is limited before the cast to 16 bits; otherwise 65540 would wrap to 4 instead
        // of ending up at 3999.
        RqRequest.rq_Pointsize = Clamp(U16(std::min<S32>(RqCallbacks.cpf_pointsize, 0xFFFF)));
        RqRequest.rq_Setsize = Clamp(U16(std::min<S32>(RqCallbacks.cpf_setsize, 0xFFFF)));
    } else {
        if (FmCurrent.fm_Height == 0) return kRqZeroSize;
        // Both directions count quarter turns and their sum wraps: 3 + 2 gives 1. Label outlines
        // are made upright.
        RqRequest.rq_Orientation = label ? 0 : U16((McVar.printDirection + McVar.orientation) & 3);
        RqRequest.rq_Pointsize = RqRequest.rq_Setsize = Clamp(FmCurrent.fm_Height);
    }

    // With rqEntry set, the codes already in the request are used as they stand.
    if (!RqRequest.rqEntry) {
        RqRequest.rqCode = PaValue.pi_Ch;
        U16 first = FmCurrent.fm_ChFirst;
        if (FmCurrent.fm_Fptr && fi_Has(FmCurrent.fm_Fptr, kFontResident) &&
            !fi_Has(FmCurrent.fm_Fptr, kFontCopy))
            first = FmCurrent.fm_SSMap ? ss_MapFirst(FmCurrent.fm_SSMap) : FmCurrent.fm_ChFirst;
        else if (FmCurrent.fm_Fptr && fi_Has(FmCurrent.fm_Fptr, kFontDownloaded) &&
                 !fi_Has(FmCurrent.fm_Fptr, kFontTrueType | kFontIfUnbound))
            first = Get_U16(ar_Ptr(FmCurrent.fm_Fptr->descriptor + 36, 2));
        // pi_Ch counts from the font's first code: with a first code of 32, pi_Ch 33 is character
        // 65, while rqCode stays 33.
        RqRequest.charIndex = U16(PaValue.pi_Ch + first);
    }
    // A linked face left over from the last character must not be tried first for this one, so the
    // next lookup returns to the selected face.
    if (RqRequest.finding_idx) RqRequest.backup_tbl_idx = 1;

    // A null fm_Fptr ends here with kRqNoFont, so the code below can use it unchecked.
    S16 r = rq_SelectFont(mode, FmCurrent.fm_Fptr);
    if (r < 0) return r;
    r = cache_GetPutChar(RqRequest.rqCode, mode, 0);
    if (r < 0) return r;
    // The glyph code the character stands for (a glyph served from the cache too: its marks
    // are lifted alike).
    U16 glyph = 0;
    if (r > 0) glyph = ByCharacterCode(CacheGlyphs.cache_FontTab ? CacheGlyphs.cache_FontTab : FmCurrent.fm_Fptr) ? RqRequest.charIndex : ResidentGlyphCode();
    if (r == 0) {
        // The cache may name another font to render from than the current one; it is selected for
        // the rendering and the current font is selected again afterwards.
        r = rq_SelectFont(mode, CacheGlyphs.cache_FontTab);
        if (r < 0) return r;
        // A TrueType font holds multi-byte text under the decoded character.
        if (rq_MultiByteText() && fi_Has(FmCurrent.fm_Fptr, kFontTrueType)) RqRequest.rqCode = RqRequest.charIndex = RqRequest.unicode_id;
        const bool downloaded = ByCharacterCode(CacheGlyphs.cache_FontTab);
        glyph = downloaded ? RqRequest.charIndex : ResidentGlyphCode();
        const U32 hqData = CacheGlyphs.cache_HqData;
        // A record that found no memory inside the rasteriser: the glyphs no waiting page uses go
        // and it is made again; when that frees nothing the page goes out, then once more.
        bool released = false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            RqCallbacks.rq_Buf = nullptr;
            RqCallbacks.rq_EjectWanted = 0;
            // Every attempt starts from the saved value, whatever the attempt before left there.
            CacheGlyphs.cache_HqData = hqData;
            RqCallbacks.eoHqDataFlag = downloaded ? 1 : 0;
            const U8 made = sfi_make_char(&glyph, &RqRequest.rq_Set_Width);
            RqCallbacks.eoHqDataFlag = 0;
            if (!made) {
                if (RqCallbacks.rq_Buf) rq_MFree(RqCallbacks.rq_Buf);
                RqCallbacks.rq_Buf = nullptr;
                return kRqNoChar;
            }
            // Done when a buffer came back, or when none came but no memory was asked for.
            // Otherwise the first shortage tries cache_ReleaseUnused, and a page is ejected only
            // if that freed nothing or did not help.
            if (RqCallbacks.rq_Buf || !RqCallbacks.rq_EjectWanted) break;
            if (!released) {
                released = true;
                if (cache_ReleaseUnused()) continue;
            }
            // Without band data an ejected page would free nothing, so the attempts end.
            if (!sb_DataExist()) break;
            crp__FfPage();
        }
        if (FmCurrent.fm_Fptr != CacheGlyphs.cache_FontTab) rq_SelectFont(mode, FmCurrent.fm_Fptr);
        RqRequest.putchar_id = 1;
        r = cache_GetPutChar(RqRequest.rqCode, mode, 1);
        RqRequest.putchar_id = 0;
        // If the cache did not take the glyph, its buffer still belongs to this request and is
        // freed here.
        if (r <= 0) {
            if (RqCallbacks.rq_Buf) rq_MFree(RqCallbacks.rq_Buf);
            RqCallbacks.rq_Buf = nullptr;
            return r;
        }
    }
    const CachedChar* c = CacheGlyphs.cache_CharCached;
    if (mode == 3) {
        // An outline is handed over by address, just behind the record's header; ptx_Ch is not
        // touched.
        RqCallbacks.lb_outline = ar_Addr(c) + kCachedCharHeader;
        RqCallbacks.cpf_deltaX = S32(c->escapement16);
        return 1;
    }
    if (RqRequest.rqEntry) transformCharDesc(c->left, c->top, c->width, c->height, S32(c->escapement16), RqRequest.rq_Orientation);
    // The rows are not copied: the address points into the cached record, so it is good only as
    // long as the record stays.
    RqRequest.ptx_Ch = {c->left, c->top, c->width, c->height, c->escapement, 0, ar_Addr(c) + kCachedCharHeader};
    // Only the copy is changed. A top of 40 becomes 26; if the record were changed as well, the
    // next use from the cache would lift it again, to 16.
    if (LiftsMark(glyph)) RqRequest.ptx_Ch.top = S16(S32(RqRequest.ptx_Ch.top) * kMarkLiftPercent / 100);  // the record keeps its top
    return r;
}

namespace {

// The job's end: what rq_Init made for the resident faces (the logical face table, the glyph
// cache's tables, the player's work buffer) goes, after the font table.
void rq_Release() {
    // The reset comes first because it may still set a face and its specs, which must happen
    // before the cache, the face table and the player's buffer go.
    rq_Reset();
    cache_Release();
    if (RqRequest.resLogFontTab) rq_MFree(ar_Ptr(RqRequest.resLogFontTab));
    RqRequest.resLogFontTab = 0;
    cspg_FreeCspBuffer();
}
constexpr S32 kRankJobEnd = 810;

}  // namespace

const ModuleHooks kHooks("rq_request", {
    FRESH_HOOK(RqRequest),
    HOOK(kJobEnd, kRankJobEnd, rq_Release),
});

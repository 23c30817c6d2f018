#include "fonts/fm_select.hpp"

#include <cstdlib>
#include <limits>
#include <algorithm>
#include <initializer_list>

#include "base/arena.hpp"
#include "base/font_selection.hpp"
#include "base/hooks.hpp"
#include "base/job_control.hpp"
#include "base/mcvar.hpp"
#include "fonts/engine/scalable_frontend.hpp"
#include "fonts/fc_commands.hpp"
#include "fonts/fi_romscan.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/fr_rotate.hpp"
#include "fonts/rq_request.hpp"
#include "fonts/ss_mapping.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/hc_input.hpp"

namespace {

constexpr U16 kPending = 0x1F00;  // levels height .. orientation not yet evaluated
constexpr S32 kPitchTolerance = 5000;
constexpr S32 kHeightTolerance = 250;
constexpr S32 kWidthTolerance = 150;
constexpr U16 kIsoVariantOf5 = 20;
constexpr U16 kSymbolSetIso5 = 5;

bool OneOf(U16 v, std::initializer_list<U16> values) {
    for (U16 x : values)
        if (v == x) return true;
    return false;
}

bool IsScriptSet(U16 s) {
    return OneOf(s, {334, 114, 8, 497, 47, 264, 398, 15, 366, 391, 278, 310, 374, 342});
}
bool IsHebrewSet(U16 s) { return OneOf(s, {8, 497, 264}); }
bool IsCyrillicSet(U16 s) { return s == 114 || s == 334; }

bool IsResident(const FontTabEntry* e) { return fi_Has(e, kFontResident); }
U16 Typeface(const FontTabEntry* e) { return U16(e->sel.typefaceHigh << 8 | e->sel.typefaceLow); }
// A resident bitmap font that is neither soft, copied, dummy, rotated nor scalable.
bool IsPlainResidentBitmap(const FontTabEntry* e) { return IsResident(e) && !fi_Has(e, kFontSoftSection | kFontScalable); }

bool ComplementServes(const FontTabEntry* e, U16 symbolSet) {
    U32 c[2];
    return check_Complement_fonttype(e, c) && ms_check_ssd(c[0], c[1], symbolSet);
}
bool ComplementIs(const FontTabEntry* e, U32 c0, U32 c1) {
    U32 c[2];
    return check_Complement_fonttype(e, c) && c[0] == c0 && c[1] == c1;
}

bool Excluded(const FontTabEntry* e) {
    return e->matchMask == kMatchNever || (!FmSelect.fm_SBmode && fi_IsBitmap(e));
}

template <class Pred>
FontTabEntry* FirstFrom(FontTabEntry* from, Pred pred) {
    for (FontTabEntry* e = from; e; e = fi_Next(e))
        if (!Excluded(e) && pred(e)) return e;
    return nullptr;
}

// ---- The search of one slot ----

struct Request {
    const FontSelection& sel;
    U16 slot;
    U16 set;  // the symbol set searched for (277 after the fallback)
    U8 iso;
};

// The symbol set: an entry that serves the requested set.
bool Serves(const FontTabEntry* e, U16 r, U8 iso) {
    const U16 ss = e->sel.symbolSet;
    if (ss == r) return !IsCyrillicSet(r);
    if (ss == kSymbolSetRoman8 && iso) return true;
    if (ss == kSymbolSetByComplement) return ComplementServes(e, r);
    if (ss != kSymbolSetUnbound || !IsResident(e) || r == 15 || r == 47 || !ComplementServes(e, r)) return false;
    if (!HcInput.HebrewSecExist && IsHebrewSet(r) && !ComplementIs(e, 0x80000006, 0xFFFFFFFF)) return false;
    if (r == 374 && ComplementIs(e, 0x7FFFFFF9, 0xFFFFFFFF)) return false;
    return true;
}

bool ServesRoman8(const FontTabEntry* e) {
    const U16 ss = e->sel.symbolSet;
    return ss == kSymbolSetRoman8 || (ss == kSymbolSetUnbound && IsResident(e)) ||
           (ss == kSymbolSetByComplement && ComplementServes(e, kSymbolSetRoman8));
}

// The starting point: where the walk may start with a spacing-matched placeholder.
bool GoodStart(const FontTabEntry* e, const Request& q) {
    const U16 ss = e->sel.symbolSet;
    const U16 s = q.set;
    if (ss == s) return true;
    if (ss == kSymbolSetUnbound && e->sel.spacing == q.sel.spacing) return true;
    if (q.iso && ss == kSymbolSetRoman8) return true;
    const bool resident = IsResident(e);
    if (HcInput.ArabicExist && ss == 0 && resident && OneOf(s, {278, 366, 342, 310, 374})) return true;
    if (HcInput.HebrewExist && ss == kSymbolSetByComplement && resident && IsHebrewSet(s)) return true;
    if (HcInput.HebrewSecExist && Typeface(e) == 5 && ss == 0 && resident && IsHebrewSet(s)) return true;
    if (ss == kSymbolSetByComplement && !resident && ComplementServes(e, s)) return true;
    return HcInput.CyrillicExist && ss == kSymbolSetByComplement && resident && IsCyrillicSet(s);
}

// The walk: how an entry's symbol set admits it to the comparison. An entry left out does not
// serve the set; the walk ends at one once the best so far has the set and is a plain resident
// bitmap font.
enum class Admission { kCompared, kPassedOver, kLeftOut };

Admission AdmissionOf(const FontTabEntry* e, const Request& q) {
    const U16 ss = e->sel.symbolSet;
    const U16 s = q.set;
    if (ss == s) return Admission::kCompared;
    if (!SsMapping.dummy_symbol) {
        if (ss == kSymbolSetUnbound && IsResident(e) && ComplementServes(e, s)) return Admission::kCompared;
        if (ss == kSymbolSetByComplement)
            return ComplementServes(e, s) ? Admission::kCompared : Admission::kPassedOver;
    } else {
        if (ss == kSymbolSetByComplement && (ComplementServes(e, s) || IsCyrillicSet(s)))
            return Admission::kCompared;
        if (HcInput.HebrewExist && ss == kSymbolSetByComplement && IsHebrewSet(s)) return Admission::kCompared;
        if (HcInput.HebrewSecExist && Typeface(e) == 5 && ss == 0 && IsHebrewSet(s)) return Admission::kCompared;
    }
    if (q.iso && ss == kSymbolSetRoman8) return Admission::kCompared;
    return Admission::kLeftOut;
}

// The levels of the comparison, in order of priority. Each has its match bit and, from height
// on, a bit that marks it as not evaluated yet.
enum Level { kSpacing, kPitch, kHeight, kStyle, kStroke, kTypeface, kOrientation, kLevels };
constexpr U16 kBit[kLevels] = {kMatchSpacing, kMatchPitch,  kMatchHeight,     kMatchStyle,
                               kMatchStroke,  kMatchTypeface, kMatchOrientation};
constexpr U16 kPendingBit[kLevels] = {0, 0, 0x1000, 0x0800, 0x0400, 0x0200, 0x0100};

// An entry's evaluation: its mask and its differences from the request.
struct Score {
    U16 mask;
    S32 pitch;
    S32 height;
    S16 stroke;
};

enum class Outcome { kWin, kLose, kTie };

S32 ClampDiff(S64 d) {
    return S32(std::max<S64>(std::numeric_limits<S32>::min() + 1, std::min<S64>(std::numeric_limits<S32>::max(), d)));
}

// Evaluates one level of an entry into its score (match bit set, pending bit cleared).
void Evaluate(const FontTabEntry* e, const Request& q, Level level, Score& s) {
    const FontSelection& r = q.sel;
    bool match = false;
    switch (level) {
        case kSpacing: match = e->sel.spacing == r.spacing; break;
        case kPitch: {
            if (r.spacing != 0) {
                match = true;
                break;
            }
            const S64 d = S64(e->sel.cpi) - S64(r.cpi);
            s.pitch = ClampDiff(d);
            match = e->sel.spacing == 1 || fi_IsScalable(e) || std::llabs(d) <= kPitchTolerance ||
                    (q.slot < kSlotHpglStandard && e->sel.cpi > r.cpi && S64(r.width) <= S64(e->sel.width) + kWidthTolerance);
            break;
        }
        case kHeight: {
            if (fi_IsScalable(e)) {
                match = true;
                break;
            }
            const S64 d = (S64(e->sel.height100k) + 50) / 100 - (S64(r.height100k) + 50) / 100;
            s.height = ClampDiff(d);
            match = d >= -kHeightTolerance && d <= kHeightTolerance;
            // A bitmap font of the right height is taken to have the right pitch too.
            if (match && fi_Has(e, kFontBitmap | kFontBitmapRes)) s.mask |= kMatchPitch;
            break;
        }
        case kStyle: match = e->sel.style == r.style; break;
        case kStroke: {
            S16 d = S16(e->sel.strokeWeight - r.strokeWeight);
            if (r.strokeWeight < 0) d = S16(-d);
            s.stroke = d;
            match = d == 0;
            break;
        }
        case kTypeface:
            match = e->sel.typefaceLow == r.typefaceLow && (r.typefaceHigh == 0 || e->sel.typefaceHigh == r.typefaceHigh);
            break;
        case kOrientation: match = fi_IsScalable(e) || e->sel.orientation == r.orientation; break;
        default: break;
    }
    s.mask = U16((s.mask & ~kPendingBit[level]) | (match ? kBit[level] : 0));
}

Outcome ByMatch(bool c, bool b) {
    if (c && !b) return Outcome::kWin;
    if (!c && b) return Outcome::kLose;
    return Outcome::kTie;
}

// Both without a match: a positive difference beats a negative one and the smaller positive one
// wins; among negative ones the larger wins (`orEqualWins`: also an equal one).
Outcome ByDifference(S32 d, S32 b, bool orEqualWins) {
    if (d > 0) {
        if (b < 0 || d < b) return Outcome::kWin;
        return d == b ? Outcome::kTie : Outcome::kLose;
    }
    return (orEqualWins ? d >= b : d > b) ? Outcome::kWin : Outcome::kLose;
}

Outcome Compare(Level level, const FontTabEntry* ce, const Score& c, const FontTabEntry* be, const Score& b,
                const Request& q) {
    const bool cm = (c.mask & kBit[level]) != 0;
    const bool bm = (b.mask & kBit[level]) != 0;
    switch (level) {
        case kPitch:
            if (q.sel.spacing != 0) return bm ? Outcome::kTie : Outcome::kWin;
            if (cm || bm) return ByMatch(cm, bm);
            return ByDifference(c.pitch, b.pitch, true);
        case kHeight: {
            if (cm || bm) return ByMatch(cm, bm);
            const S64 dc = std::llabs(c.height), db = std::llabs(b.height);
            return dc < db ? Outcome::kWin : dc == db ? Outcome::kTie : Outcome::kLose;
        }
        case kStroke: {
            if (cm || bm) return ByMatch(cm, bm);
            const Outcome o = ByDifference(c.stroke, b.stroke, false);
            if (c.stroke > 0 || o == Outcome::kWin) return o;
            // A downloaded bitmap font beats a dummy font below a positive request.
            if (q.sel.strokeWeight > 0 && b.stroke < 0 && !fi_Has(ce, kFontResident | kFontScalable) &&
                fi_Has(be, kFontDummy))
                return Outcome::kWin;
            return c.stroke == b.stroke ? Outcome::kTie : Outcome::kLose;
        }
        case kOrientation:
            if (cm && !bm) return fi_Has(be, kFontSoftSection) ? Outcome::kLose : Outcome::kWin;
            return Outcome::kLose;
        default: return ByMatch(cm, bm);
    }
}

struct Walk {
    const Request& q;
    FontTabEntry* best = &FmSelect.fmSelDummy;
    Score bestScore{};

    void EnsureEvaluated(Level level) {
        if (bestScore.mask & kPendingBit[level]) Evaluate(best, q, level, bestScore);
        best->matchMask = bestScore.mask;
    }

    // Compares one candidate with the best; true when the walk ends with it.
    bool Consider(FontTabEntry* e) {
        Score c{U16(kMatchSymbolSet | kPending), 0, 0, 0};
        bool matchedSoFar = true;
        for (int l = kSpacing; l < kLevels; ++l) {
            const Level level = Level(l);
            EnsureEvaluated(level);
            Evaluate(e, q, level, c);
            const Outcome o = Compare(level, e, c, best, bestScore, q);
            if (o == Outcome::kTie) {
                matchedSoFar = matchedSoFar && (c.mask & kBit[level]);
                continue;
            }
            if (o == Outcome::kWin) {
                if (matchedSoFar) {
                    for (int rest = l + 1; rest < kLevels; ++rest) Evaluate(e, q, Level(rest), c);
                    Take(e, c);
                    return c.mask == kMatchAll || !(c.mask & kMatchOrientation);
                }
                Take(e, c);
                return false;
            }
            break;
        }
        e->matchMask = c.mask;
        return false;
    }

    void Take(FontTabEntry* e, const Score& c) {
        best = e;
        bestScore = c;
        e->matchMask = c.mask;
    }
};

// When no font serves even Roman-8: the first resident font, else the first font.
FontTabEntry* StandIn() {
    if (FontTabEntry* e = FirstFrom(FiFonttab.fi_FirstFont, IsResident)) return e;
    return FirstFrom(FiFonttab.fi_FirstFont, [](const FontTabEntry*) { return true; });
}

// Whether an entry of the font table lies at `address`: the addresses are compared, the one
// asked about is not read (it may name an entry freed meanwhile).
bool InFontTable(U32 address) {
    for (const FontTabEntry* e = FiFonttab.fi_FirstFont; e; e = fi_Next(e))
        if (fi_Addr(e) == address) return true;
    return false;
}

}  // namespace

FontTabEntry* fmSearchAttr(U16 slot) {
    FontSelection& sel = McVar.fontSel[slot];
    const U16 requested = sel.symbolSet;

    // The symbol set.
    const U8* map = fmCheckSymbolSetDir(0, requested == kSymbolSetIso5 ? kSymbolSetRoman8 : requested);
    bool mapIsDummySet = SsMapping.dummy_symbol != 0;
    if (IsScriptSet(requested)) FmSelect.fmSSMap = map;
    U8 iso = 0;
    if (map) {
        if (SsMapping.softFlag) {
            const U16 protocol = ss_MapSystem(map) == kMapSystemMsl ? kProtoMsl : kProtoUnicode;
            fi_set_cset(requested, map + 6, protocol, ss_MapFirst(map), ss_MapLast(map));
            SsMapping.softFlag = 0;
        }
        iso = fmIsoSelTab(requested);
    }
    Request q{sel, slot, requested, iso};
    FontTabEntry* first = map ? FirstFrom(FiFonttab.fi_FirstFont,
                                          [&](const FontTabEntry* e) { return Serves(e, requested, iso); })
                              : nullptr;
    const bool fellBack = first == nullptr;
    // The mark tells whether this search fell back: one that found the set clears what an earlier
    // search in a set no font serves left (a label in that set would lose its glyphs to Roman-8).
    FmSelect.fmGL2DefaultToRoman = 0;
    if (fellBack) {
        q.set = kSymbolSetRoman8;
        sel.symbolSet = kSymbolSetRoman8;
        map = FmSelect.fmSSMap = SsMapping.fm_R8Map;
        mapIsDummySet = false;
        first = FirstFrom(FiFonttab.fi_FirstFont, ServesRoman8);
    }

    FontTabEntry* result = nullptr;
    if (first) {
        // The starting point.
        FontTabEntry* start = FirstFrom(first, [&](const FontTabEntry* e) { return GoodStart(e, q); });
        FmSelect.fmSelDummy = {};
        FmSelect.fmSelDummy.matchMask = start ? U16(kMatchSymbolSet | kMatchSpacing) : 0;
        if (!start) start = first;

        // The walk.
        Walk walk{q};
        walk.bestScore = {FmSelect.fmSelDummy.matchMask, std::numeric_limits<S32>::min(),
                          std::numeric_limits<S32>::max(), std::numeric_limits<S16>::min()};
        for (FontTabEntry* e = start; e; e = fi_Next(e)) {
            if (Excluded(e)) continue;
            const Admission admission = AdmissionOf(e, q);
            if (admission == Admission::kPassedOver) continue;
            if (admission == Admission::kLeftOut) {
                if ((walk.bestScore.mask & kMatchSymbolSet) && IsPlainResidentBitmap(walk.best)) break;
                continue;
            }
            if (walk.Consider(e)) break;
        }
        result = walk.best != &FmSelect.fmSelDummy ? walk.best : start;
    } else {
        result = StandIn();
    }

    if (result && (OneOf(result->sel.symbolSet, {621, 0, 18540, 458, 460}) || fi_Has(result, kFontDummy)))
        FmSelect.fmSSMap = map && !mapIsDummySet ? map : SsMapping.fm_R8Map;
    SsMapping.dummy_symbol = 0;
    if (fellBack && slot >= kSlotHpglStandard) {
        sel.symbolSet = requested;
        FmSelect.fmGL2DefaultToRoman = 1;
    }
    return result;
}

FontTabEntry* fm_SearchFont(U16 slot) {
    FontTabEntry* result = fmSearchAttr(slot);
    if (Get_CheckPrintDir() && Get_CheckSelectFontID())
        if (FontTabEntry* saved = fm_GetFontId(Get_SavedFontID())) result = saved;
    if (!result || fi_IsScalable(result)) return result;
    const U8 orientation = McVar.fontSel[slot].orientation;
    if (result->sel.orientation == orientation) return result;

    FontTabEntry* base = result;
    if (IsPlainResidentBitmap(result) && result->twin) {
        FontTabEntry* twin = fi_Entry(result->twin);
        if (twin->sel.orientation == orientation) return twin;
        if (twin->sel.orientation == 0) base = twin;
    }
    for (FontTabEntry* e = fi_Next(base); e && fi_Has(e, kFontRotated); e = fi_Next(e))
        if (e->sel.orientation == orientation) return e;
    if (FontTabEntry* rotated = fr_Font(base, orientation)) return rotated;
    return base;
}

void fmUpdateAct(U16 slot, FontTabEntry* font) {
    FontSlotState& state = McVar.activeFont[slot];
    const U16 set = McVar.fontSel[slot].symbolSet;

    U8 roman = FmSelect.fmGL2DefaultToRoman;
    if (font && IsResident(font)) {
        const U8* map = fmCheckSymbolSetDir(0, set);
        if (SsMapping.softFlag && map && ss_MapType(map) == 1) roman = 1;
        SsMapping.softFlag = 0;
    }
    state.romanFallback = roman;

    U8 iso = 0;
    if (font) {
        const FontTabEntry* face = fi_Has(font, kFontDummy) && font->dummyLink ? fi_Entry(font->dummyLink) : font;
        if (set == kSymbolSetIso5)
            iso = font->sel.symbolSet == kSymbolSetRoman8 ? kIsoVariantOf5 : 0;
        else if (face->sel.symbolSet == kSymbolSetUnbound)
            iso = FmSelect.fmSSMap == SsMapping.fm_R8Map && set != kSymbolSetRoman8 ? fmIsoSelTab(set) : 0;
        else if (face->sel.symbolSet == kSymbolSetRoman8 && set != kSymbolSetRoman8)
            iso = fmIsoSelTab(set);
    }
    state.isoVariant = iso;

    if (!font) {
        state.font = state.dummy = 0;
    } else if (fi_IsBitmap(font)) {
        state.font = fi_Addr(font);
        state.dummy = 0;
    } else {
        const bool dummy = fi_Has(font, kFontDummy) && font->dummyLink;
        state.font = dummy ? font->dummyLink : fi_Addr(font);
        const U8* map = FmSelect.fmSSMap;
        if (fi_Has(font, kFontDownOrCopy)) {
            map = fmCheckSymbolSetDir(0, set);
            SsMapping.softFlag = 0;
            state.dummy = fi_Addr(font);
        } else {
            state.dummy = dummy ? fi_Addr(font) : 0;
        }
        state.map = map ? ar_Addr(map) : 0;
    }
    if (slot == McVar.activeSlot) fm_ReadFontInfo();
}

void fm_SelNewFont(U16 slot) {
    fmUpdateAct(slot, fm_SearchFont(slot));
    if (RqRequest.finding_idx) RqRequest.backup_tbl_idx = 1;
}

void fm_SetFont(U16 slot, FontTabEntry* font) {
    McVar.lastHeight[slot] = -S32(McVar.fontSel[slot].height100k);
    FmSelect.fm_CpiM[slot] = -S32(McVar.fontSel[slot].cpi);
    fm_SetFontM(slot, font);
}

void fm_SetFontM(U16 slot, FontTabEntry* font) {
    if (font && fi_IsScalable(font)) {
        FmSelect.fmSSMap = fmCheckSymbolSetDir(0, McVar.fontSel[slot].symbolSet);
        SsMapping.softFlag = 0;
    } else if (font) {
        const U8 orientation = McVar.fontSel[slot].orientation;
        if (font->sel.orientation != orientation) {
            FontTabEntry* turned = nullptr;
            for (FontTabEntry* e = fi_Next(font); e && fi_Has(e, kFontRotated) && !turned; e = fi_Next(e))
                if (e->sel.orientation == orientation) turned = e;
            if (!turned) turned = fr_Font(font, orientation);
            if (turned) font = turned;
        }
    }
    FmSelect.fmGL2DefaultToRoman = 0;
    fmUpdateAct(slot, font);
}

void fm_McSave() {
    for (U16 slot : {kSlotPrimary, kSlotSecondary}) {
        if (FmSelect.fmFptrTop == 0) return;  // deeper than the stack: the levels below keep theirs
        FmSelect.fmFptrStack[--FmSelect.fmFptrTop] = fi_Entry(McVar.activeFont[slot].font);
    }
}

void fm_McRestore() {
    const S32 hmi = McVar.hmi;
    for (U16 slot : {kSlotSecondary, kSlotPrimary}) {
        FontTabEntry* font = nullptr;
        if (FmSelect.fmFptrTop < kFptrStackSize) {
            font = FmSelect.fmFptrStack[FmSelect.fmFptrTop];
            FmSelect.fmFptrStack[FmSelect.fmFptrTop++] = nullptr;
        }
        // The restored slot may name a dummy font the macro deleted (its face kept): the slot is
        // selected afresh, the name dropped unread.
        if (FontSlotState& state = McVar.activeFont[slot]; state.dummy && !InFontTable(state.dummy)) {
            state.font = state.dummy = 0;
            font = nullptr;
        }
        if (!font) {
            fm_SelNewFont(slot);
        } else if (McVar.activeSlot == slot) {
            fm_SetFont(slot, font);
            fm_SelNewFont(slot);
        }
    }
    McVar.hmi = McVar.cellWidth = CrpCursor.crpLastChDx = hmi;
    CrpCursor.crpCapJustBSed = 0;
}

void fm_McReset() {
    fm_Reset();
    McVar.fontSel[kSlotPrimary] = FiRomscan.fi_DefaultSelection;
    McVar.fontSel[kSlotPrimary].orientation = U8((McVar.printDirection + McVar.orientation) & 3);
    McVar.fontSel[kSlotSecondary] = McVar.fontSel[kSlotPrimary];
    // The size of a scalable default font is derived afresh from the default pitch and height, not
    // from the marks the page's last selection left.
    for (U16 slot : {kSlotPrimary, kSlotSecondary}) {
        McVar.lastHeight[slot] = -S32(McVar.fontSel[slot].height100k);
        FmSelect.fm_CpiM[slot] = -S32(McVar.fontSel[slot].cpi);
    }
    fm_SelNewFont(kSlotPrimary);
    fm_SelNewFont(kSlotSecondary);
}

void fm_ChangePclDir() {
    const U8 orientation = U8((McVar.printDirection + McVar.orientation) & 3);
    McVar.fontSel[kSlotPrimary].orientation = McVar.fontSel[kSlotSecondary].orientation = orientation;
    fm_SelNewFont(kSlotPrimary);
    fm_SelNewFont(kSlotSecondary);
}

void fm_Reset() {
    McVar.fontId = 0;
    McVar.charCode = 0;
    McVar.activeSlot = kSlotPrimary;
    FmSelect.fm_SBmode = 1;
}

void fm_Init() {
    FiFonttab.fm_UniqueId = 0;
    FmCurrent.fm_ActiveUniqueId = kNoActiveFont;
    for (FontTabEntry*& e : FmSelect.fmFptrStack) e = nullptr;
    FmSelect.fmFptrTop = kFptrStackSize;
    FmSelect.fmSelDummy = {};
    fm_Reset();
}

// An overlay's font is reset after the cursor, before raster graphics; a macro call or overlay
// saves the font selection first of all, and restores it, once the print environment is back,
// first of all too.
constexpr S32 kRankOverlay = 300;
constexpr S32 kRankMacroSave = 100;
constexpr S32 kRankMacroRestore = 100;

const ModuleHooks kHooks("fm_select", {
    FRESH_HOOK(FmSelect),
    HOOK(kOverlay, kRankOverlay, fm_McReset),
    HOOK(kMacroSave, kRankMacroSave, fm_McSave),
    HOOK(kMacroRestore, kRankMacroRestore, fm_McRestore),
});

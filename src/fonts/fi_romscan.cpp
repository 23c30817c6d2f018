#include "fonts/fi_romscan.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>
#include <initializer_list>
#include <utility>

#include "base/arena.hpp"
#include "base/fontrom_layout.hpp"
#include "base/hooks.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "base/rq_alloc.hpp"
#include "base/uev.hpp"
#include "fonts/cache_glyphs.hpp"
#include "fonts/fc_commands.hpp"
#include "fonts/fd_control.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fl_download.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/fm_select.hpp"
#include "fonts/fr_rotate.hpp"
#include "fonts/ptx_text.hpp"
#include "fonts/rq_request.hpp"
#include "fonts/ss_mapping.hpp"
#include "pcl/farsi_barcode.hpp"
#include "pcl/hc_input.hpp"

const U16 fi_PanelSymbolValue[kPanelSymbolCount] = {
    277, 234, 14,  78,  174, 206, 394, 269, 202, 501, 173, 330, 426, 205, 458, 309, 629, 293,
    180, 620, 621, 18540, 53, 37, 21, 19, 9, 83, 39, 4, 38, 853, 298, 341, 373, 405, 565,
    308, 334, 114, 497, 264, 8, 398, 278, 310, 342, 374, 366, 391, 15, 47, 460};

namespace {

using namespace fontrom;

// Resident bitmap fonts are all set as 8.5-point, 16.67-character-per-inch type.
constexpr U16 kBitmapPitch = 143, kBitmapHeight = 283;
constexpr U32 kBitmapWidth = 36863, kBitmapHeight100k = 850000, kBitmapCpi = 1666670;
constexpr U16 kTypefaceArial = 0x40DA;
constexpr U32 kArialWidth = 578;

// Faces of the FIT: where script blocks are spliced in, and the plug-in identifiers by slot.
constexpr U32 kScriptSplice = 98;
// The most faces a scalable block is read for: a printer's ROM holds a few dozen. A damaged count
// (its block long enough to seem to hold it) would otherwise enter tens of thousands of garbage
// faces, each sorted into the font table one by one, and power-up would take minutes.
constexpr U32 kMaxScalableFaces = 1024;
constexpr U32 kHebrewFaces = 14, kOcrFaces = 1, kArabicFaces = 16, kHebrewSecFaces = 2;
constexpr U32 kPluginIds[] = {3162, 3158, 3159, 3160, 3161, 3227, 3229, 3230, 3228, 3231, 3232};
constexpr char kUnnamed[] = "Unnamed";
// With dark Courier, Letter Gothic falls back to the dark Courier faces.
constexpr U32 kLetterGothic = 86, kLetterGothicBold = 87;
constexpr U16 kDarkLink = 0x241, kDarkLinkBold = 0x243;
constexpr U8 kModelClassHebrew = 0x30;

void Notice(const char* what, U32 offset) {
    std::fprintf(stderr, "PCL5e : font ROM: %s at offset 0x%X; the fonts read before it are used.\n", what, offset);
}

U32 Rom() { return FiFonttab.fi_LocInfo[kSourceResident].romAddress; }

// Bytes of the ROM image at an offset, nullptr when they do not all lie inside it.
const U8* RomBytes(U64 offset, U32 bytes) {
    if (Rom() == 0 || offset + bytes > HcInput.FontRomSize) return nullptr;
    return ar_Ptr(Rom() + U32(offset), bytes);
}

bool CourierDark() { return Uev_Byte(kUevCourier) != 0; }

// ---- Bitmap fonts ----

void CopyBitmapArea() {
    U8* area = static_cast<U8*>(rq_MAlloc(kBitmapArea));
    if (!area) return;
    std::memset(area, 0, kBitmapArea);
    const U32 head = std::min(kBitmapAreaHead, HcInput.FontRomSize);
    if (const U8* rom = RomBytes(0, head)) std::memcpy(area, rom, head);
    if (const U8* tail = RomBytes(kBitmapAreaTailRom, kBitmapAreaTail)) std::memcpy(area + kBitmapAreaHead, tail, kBitmapAreaTail);
    FiRomscan.BitFontPointer = ar_Addr(area);
}

void ScanBitmap(U32 offset, U32 length, U16& number) {
    if (length < kBitmapGlyphTable) {
        Notice("a bitmap font block too short for its header", offset);
        return;
    }
    if (FiRomscan.BitFontPointer == 0) CopyBitmapArea();
    FontTabEntry* e = fi_NewEntry();
    if (!e) return;
    const U8* b = RomBytes(offset, kBitmapGlyphTable);
    FontSelection& s = e->sel;
    s.orientation = b[20];
    s.spacing = b[21];
    s.symbolSet = Get_U16(b + 22);
    s.style = U16(b[12] << 8 | b[31]);
    s.strokeWeight = S8(b[32]);
    s.typefaceLow = b[33];
    s.typefaceHigh = b[34];
    s.pitch = kBitmapPitch;
    s.height = kBitmapHeight;
    s.width = kBitmapWidth;
    s.height100k = kBitmapHeight100k;
    s.cpi = kBitmapCpi;
    e->fontId = S16(number++);
    e->descriptor = Rom() + offset;
    e->flags = kFontResidentBitmap;
    fiInsertRes(e);
}

// ---- The symbol-set directory ----

void ScanDirectory(U32 offset, U32 length) {
    const U32 records = (length - kBlockHeader) / 6;
    const U8* dir = RomBytes(offset + kBlockHeader, records * 6);
    // The records ascend up to the end record; the search needs them in order.
    U32 count = 0;
    while (count < records && Get_U16(dir + 6 * count) != 0xFFFF &&
           (count == 0 || Get_U16(dir + 6 * count) > Get_U16(dir + 6 * (count - 1))))
        ++count;
    if (count == records || Get_U16(dir + 6 * count) != 0xFFFF)
        Notice("a symbol-set directory without its end record", offset);
    SsMapping.fi_SymDirAddress = Rom() + offset + kBlockHeader;
    SsMapping.fi_SymDirCount = U16(std::min<U32>(count, 0xFFFF));
    SsMapping.fm_R8Map = fmCheckSymbolSetDir(0, kSymbolSetRoman8);
    SsMapping.softFlag = 0;
    if (!SsMapping.fm_R8Map) Notice("a symbol-set directory without the Roman-8 map", offset);
}

// ---- Scalable faces ----

bool Unnamed(const U8* record) {
    return std::memcmp(record + fit::kName, kUnnamed, sizeof kUnnamed) == 0;
}

// The plug-in slot of an identifier, -1 none.
int PluginSlot(U32 id) {
    const auto* it = std::find(std::begin(kPluginIds), std::end(kPluginIds), id);
    return it == std::end(kPluginIds) ? -1 : int(it - std::begin(kPluginIds));
}

// The FIT records of a script block, when the whole block lies in the arena.
void AppendScriptRecords(std::vector<U32>& records, U32 block, U32 faces) {
    for (U32 k = 0; k < faces; ++k) records.push_back(block + kBlockHeader + k * kFitSize);
}

// Faces passed over for the "Courier" setting (the other Courier weight) and the Hebrew faces.
bool PassedOver(U32 index) {
    const U32 base =
        kScriptSplice + (HcInput.HebrewExist ? kHebrewFaces : 0) + (HcInput.OcrExist ? kOcrFaces : 0);
    const bool dark = CourierDark();
    const U32 odd[] = {65, 67, 69, 71}, even[] = {64, 66, 68, 70};
    for (U32 i : dark ? even : odd)
        if (index == i) return true;
    const U32 from = base + (dark ? 12 : 8);
    if (HcInput.ArabicExist && index >= from && index < from + 4) return true;
    return HcInput.HebrewExist && index >= 90 && index <= 96;
}

void EnterFace(U32 record, U32 index, U16& number) {
    FontTabEntry* e = fi_NewEntry();
    if (!e) return;
    const U8* r = ar_Ptr(record, kFitSize);
    FontSelection& s = e->sel;
    s.orientation = r[fit::kOrientation];
    s.spacing = r[fit::kSpacing];
    s.symbolSet = Get_U16(r + fit::kSymbolSet);
    s.pitch = Get_U16(r + fit::kPitch);
    s.height = Get_U16(r + fit::kHeight);
    s.style = U16((Get_U16(r + fit::kStyleHigh) << 8) + r[fit::kStyleLow]);
    s.strokeWeight = S8(r[fit::kStrokeWeight]);
    s.typefaceLow = r[fit::kTypefaceLow];
    s.typefaceHigh = r[fit::kTypefaceHigh];
    const U16 typeface = U16(s.typefaceHigh << 8 | s.typefaceLow);
    s.width = typeface == kTypefaceArial ? kArialWidth : s.pitch;
    s.height100k = s.height;
    e->fontId = S16(number++);
    e->descriptor = record + fit::kDescriptor;
    e->flags = kFontResident | kFontPfr;
    e->complement[0] = Get_U32(r + fit::kComplement);
    e->complement[1] = Get_U32(r + fit::kComplement + 4);

    if (Unnamed(r)) {
        const int slot = PluginSlot(Get_U32(r + fit::kPluginId));
        if (slot < 0 || FmCurrent.fi_SpeedoPlugins[slot]) {
            rq_MFree(e);
            return;
        }
        FmCurrent.fi_SpeedoPlugins[slot] = e;
    } else {
        fiInsertRes(e);
    }
    if (CacheGlyphs.resPhyFontTab != 0 && index < CacheGlyphs.resPhyFontCount)
        ar_Ptr<ResPhyFont>(CacheGlyphs.resPhyFontTab + index * sizeof(ResPhyFont))->font = fi_Addr(e);
}

// How many FIT records the block can hold: up to the face bundle when its trailer gives a start
// inside the block behind the FIT, else up to the block's tail.
U32 FitRoom(U32 offset, U32 length) {
    const U32 fitBytes = length - kBlockHeader - kScalableTail;
    if (fitBytes >= kBundleTrailer) {
        const U32 bundleEnd = offset + length - kScalableTail;
        const U32 bundleLength = Be24(RomBytes(bundleEnd - kBundleTrailer, 3));
        if (bundleLength <= fitBytes) return (fitBytes - bundleLength) / kFitSize;
    }
    return fitBytes / kFitSize;
}

void ScanScalable(U32 offset, U32 length, U16& number) {
    const U32 fit = Rom() + offset + kBlockHeader;
    rq_Init(fit, length);
    if (length < kBlockHeader + kScalableTail) {
        Notice("a scalable block too short for its tail", offset);
        return;
    }
    const U32 room = FitRoom(offset, length);
    U32 count = Get_U32(RomBytes(offset + length - kScalableTail, 4));
    if (count == 0) Notice("a scalable block without faces", offset);
    if (count > room) {
        Notice("a FIT count past its block", offset);
        count = room;
    }
    if (count > kMaxScalableFaces) {
        Notice("a FIT count past what a font ROM holds", offset);
        count = kMaxScalableFaces;
    }

    // The script blocks' faces follow the main FIT's 98; a FIT that stops short of 98 reaches none.
    const bool scripts = (HcInput.HebrewExist || HcInput.OcrExist || HcInput.ArabicExist || HcInput.HebrewSecExist) && count >= kScriptSplice;
    std::vector<U32> records;
    for (U32 i = 0; i < (scripts ? kScriptSplice : count); ++i) records.push_back(fit + i * kFitSize);
    if (scripts) {
        if (HcInput.HebrewExist) AppendScriptRecords(records, HcInput.FontHebrewStartAddress, kHebrewFaces);
        if (HcInput.OcrExist) AppendScriptRecords(records, HcInput.FontOcrStartAddress, kOcrFaces);
        if (HcInput.ArabicExist) AppendScriptRecords(records, HcInput.FontArabicStartAddress, kArabicFaces);
        if (HcInput.HebrewSecExist) AppendScriptRecords(records, HcInput.FontHebrewSecStartAddress, kHebrewSecFaces);
    }

    if (CourierDark()) {
        const std::pair<U32, U16> links[] = {{kLetterGothic, kDarkLink}, {kLetterGothicBold, kDarkLinkBold}};
        for (const auto& [index, link] : links)
            if (index < count) Put_U16(ar_Ptr(fit + index * kFitSize + fit::kLinkWord, 2), link);
        if (HcInput.HebrewExist)
            for (U32 k = 0; k < 2; ++k)
                Put_U16(
                    ar_Ptr(HcInput.FontHebrewStartAddress + kBlockHeader + k * kFitSize + fit::kLinkWord, 2),
                    links[k].second);
    }
    for (U32 i = 0; i < records.size(); ++i)
        if (!PassedOver(i)) EnterFace(records[i], i, number);
}

// A script font block at a place of the ROM with its tag: its address and size, or false. The
// checks run when the platform hands the ROM over, before the font table's source records know
// it: the ROM is the one `GetFontAddress` gives.
bool ProbeRom(U32 offset, U32 tag, U32& address, U32& size) {
    address = size = 0;
    const U32 rom = GetFontAddress();
    auto bytes = [rom](U64 at, U32 n) -> const U8* {
        return rom != 0 && at + n <= HcInput.FontRomSize ? ar_Ptr(rom + U32(at), n) : nullptr;
    };
    const U8* head = bytes(offset, kBlockHeader);
    if (!head || Get_U32(head) != tag) return false;
    const U32 length = Get_U32(head + 4);
    if (length < kBlockHeader || !bytes(offset, length)) return false;
    address = rom + offset;
    size = length;
    return true;
}

FontTabEntry* FirstResidentFont() {
    for (FontTabEntry* e = FiFonttab.fi_FirstFont; e; e = fi_Next(e))
        if (fi_Has(e, kFontResident) && !fi_Has(e, kFontSoftSection)) return e;
    return nullptr;
}

// The font that "Typeface" and "FontSource" name; when they name none, the resident default
// font, else the first resident font.
FontTabEntry* ConfiguredFont(U16* alternate) {
    if (FontTabEntry* e = fiGetFontNumber(Uev_Byte(kUevTypeface), Uev_Byte(kUevFontSource), alternate)) return e;
    *alternate = 0;
    if (FontTabEntry* e = FiFonttab.fi_LocInfo[kSourceResident].defaultFont) return e;
    return FirstResidentFont();
}

U16 JobPitch() {
    const U16 pitch = Uev_U16(kUevPitch);
    return pitch ? pitch : 1000;
}
U16 JobPointSize() {
    const U16 size = Uev_U16(kUevPointSize);
    return size ? size : 48;
}

bool OneOf(U16 v, std::initializer_list<U16> values) {
    for (U16 x : values)
        if (v == x) return true;
    return false;
}

enum class Script { kNone, kHebrew, kOcr, kGreek, kArabic, kCyrillic };

Script ScriptOf(U16 set) {
    if (OneOf(set, {8, 264, 497})) return Script::kHebrew;
    if (OneOf(set, {47, 15})) return Script::kOcr;
    if (OneOf(set, {391, 398})) return Script::kGreek;
    if (OneOf(set, {278, 310, 342, 366, 374})) return Script::kArabic;
    if (OneOf(set, {114, 334})) return Script::kCyrillic;
    return Script::kNone;
}

// Whether the default symbol set belongs to a script whose font is present and that the
// configured font is not of: both PCL slots are then searched by attributes.
bool SearchForScript(U16 set, const FontTabEntry* font) {
    const Script own = ScriptOf(font->sel.symbolSet);
    if (HcInput.CyrillicExist && OneOf(set, {114, 334}) && own != Script::kCyrillic) return true;
    if (HcInput.HebrewExist && OneOf(set, {8, 497, 264}) && own != Script::kHebrew) return true;
    if (HcInput.HebrewSecExist && OneOf(set, {488, 497, 8, 264}) && font->sel.symbolSet != 488) return true;
    if (HcInput.OcrExist && OneOf(set, {47, 15}) && own != Script::kOcr) return true;
    if (HcInput.GreekExist && OneOf(set, {391, 398}) && own != Script::kGreek) return true;
    return HcInput.ArabicExist && OneOf(set, {278, 366, 310, 342, 374}) && own != Script::kArabic;
}

}  // namespace

U16 fi_PanelSymbol() {
    const U8 index = Uev_Byte(kUevSymbol);
    return index < kPanelSymbolCount ? fi_PanelSymbolValue[index] : kSymbolSetRoman8;
}

U8 CheckHebrewFont() {
    HcInput.FontHebrewStartAddress = FiRomscan.g_hebrewSize = 0;
    if ((U8(KcCall(KcModelConfig::ReadModelID)) & 0xF0) != kModelClassHebrew) return 0;
    return ProbeRom(kHebrewProbe, kHebrewTag, HcInput.FontHebrewStartAddress, FiRomscan.g_hebrewSize) ? 1 : 0;
}

// The second Hebrew and the OCR-B fonts are images inside the program; this build carries none.
U8 CheckHebrewSecFont() {
    HcInput.FontHebrewSecStartAddress = 0;
    return 0;
}
U8 CheckOcrFont() {
    HcInput.FontOcrStartAddress = 0;
    return 0;
}

U8 CheckArabicFont() {
    return ProbeRom(kArabicProbe, kArabicTag, HcInput.FontArabicStartAddress, FiRomscan.g_arabicSize) ? 1 : 0;
}

void fiInitFontVar() {
    ss_InitTables();
    FiFonttab.fi_FirstFont = nullptr;
    for (FontSourceInfo& source : FiFonttab.fi_LocInfo) source = {};
    FiFonttab.fi_LocInfo[kSourceResident].romAddress = GetFontAddress();
    FiFonttab.fi_LocInfo[kSourceResident].firstInternal = kFirstInternalNumber;
    for (FontTabEntry*& plugin : FmCurrent.fi_SpeedoPlugins) plugin = nullptr;
    FiRomscan.BitFontPointer = 0;
}

void fiScanResFont() {
    U16 number = FiFonttab.fi_LocInfo[kSourceResident].firstInternal;
    bool scalableSeen = false;
    for (U64 offset = 0; Rom() != 0;) {
        const U8* head = RomBytes(offset, kBlockHeader);
        if (!head) {
            Notice("a block chain that runs past the end of the image", U32(offset));
            break;
        }
        const U32 tag = Get_U32(head), length = Get_U32(head + 4);
        if (tag == kTagEnd) break;
        if (length < kBlockHeader || !RomBytes(offset, length)) {
            Notice("a block length out of bounds", U32(offset));
            break;
        }
        if (tag == kTagBitmapFont) {
            ScanBitmap(U32(offset), length, number);
        } else if (tag == kTagDirectory) {
            ScanDirectory(U32(offset), length);
        } else if (tag == kTagScalable && !scalableSeen) {
            scalableSeen = true;
            ScanScalable(U32(offset), length, number);
        }
        offset = (offset + length + 3) & ~U64(3);
    }
    fiRLink();
    fiSetResDefFont();
    fi_SetFontNoRange();
    fiSetPriority(kSourceResident);
}

void fiSetResDefFont() {
    const FontSelection saved = McVar.fontSel[kSlotPrimary];
    FontSelection& slot = McVar.fontSel[kSlotPrimary];
    slot = fiFactoryDefaultSelection;
    slot.symbolSet = fi_PanelSymbol();
    slot.orientation = U8(Uev_Byte(kUevOrientation) & 3);
    FontTabEntry* font = fm_SearchFont(kSlotPrimary);
    McVar.fontSel[kSlotPrimary] = saved;
    FiFonttab.fi_LocInfo[kSourceResident].defaultFont = font;
    if (font) font->flags |= kFontDefault;
}

void fiSetDefaultSelection(U8 powerOn) {
    FontSelection sel = powerOn ? fiFactoryDefaultSelection : FiRomscan.fiPowerOnSelection;
    sel.orientation = U8(Uev_Byte(kUevOrientation) & 3);
    U16 alternate = 0;
    if (const FontTabEntry* font = ConfiguredFont(&alternate)) {
        sel.spacing = font->sel.spacing;
        sel.strokeWeight = font->sel.strokeWeight;
        sel.style = font->sel.style;
        sel.typefaceLow = font->sel.typefaceLow;
        sel.typefaceHigh = font->sel.typefaceHigh;

        const U16 panel = fi_PanelSymbol();
        const U16 own = font->sel.symbolSet;
        sel.symbolSet = own;
        if (alternate == 1 || own == kSymbolSetUnbound) sel.symbolSet = panel;
        if (((HcInput.HebrewExist && font->sel.typefaceLow == 39) || own == kSymbolSetByComplement) &&
            OneOf(panel, {8, 497, 264}))
            sel.symbolSet = panel;
        if (OneOf(own, {47, 15}) && OneOf(panel, {47, 15})) sel.symbolSet = panel;

        if (fi_IsScalable(font)) {
            if (font->sel.spacing) {
                sel.height100k = U32(JobPointSize()) * 25000;
            } else {
                sel.cpi = U32(JobPitch()) * 1000;
                sel.width = 61440000 / JobPitch();
            }
        } else {
            if (font->sel.spacing == 0) {
                sel.cpi = font->sel.cpi;
                sel.width = font->sel.width;
            }
            sel.height100k = font->sel.height100k;
        }
        if (powerOn && fi_IsBitmap(font) && font->sel.spacing) {
            const bool large = sel.height100k > 1000000;
            sel.cpi = large ? 1200000 : 1666666;
            sel.width = large ? 51200 : 36864;
        }
    }
    if (powerOn) FiRomscan.fiPowerOnSelection = sel;
    FiRomscan.fi_DefaultSelection = sel;
}

void fiSetDefaultFont() {
    U16 alternate = 0;
    FontTabEntry* font = ConfiguredFont(&alternate);
    McVar.fontSel[kSlotPrimary] = McVar.fontSel[kSlotSecondary] = FiRomscan.fi_DefaultSelection;
    McVar.fontSel[kSlotHpglStandard] = McVar.fontSel[kSlotHpglAlternate] = fiFactoryDefaultSelectionHPGL;
    for (int slot = 0; slot < kFontSlots; ++slot) {
        McVar.lastHeight[slot] = -S32(McVar.fontSel[slot].height100k);
        FmSelect.fm_CpiM[slot] = -S32(McVar.fontSel[slot].cpi);
    }
    FontTabEntry* primary = font;
    FontTabEntry* secondary = font;
    if (font && SearchForScript(FiRomscan.fi_DefaultSelection.symbolSet, font)) {
        primary = fm_SearchFont(kSlotPrimary);
        secondary = fm_SearchFont(kSlotSecondary);
    }
    fm_SetFont(kSlotPrimary, primary);
    fm_SetFont(kSlotSecondary, secondary);
}

namespace {

const FiScanKeeper* g_scanKeeper = nullptr;

}  // namespace

void fi_SetScanKeeper(const FiScanKeeper* keeper) { g_scanKeeper = keeper; }

void fi_InitFont() {
    McVar.unitOfMeasure = kDefaultUnitOfMeasure;
    ptx_Init();
    fm_Init();
    fr_Init();
    fd_Init();
    fl_Init();
    if (!g_scanKeeper || !g_scanKeeper->putBack()) {
        fiInitFontVar();
        fiScanResFont();
        if (g_scanKeeper) g_scanKeeper->keep();
    }
    fiSetDefaultSelection(1);
    fiSetDefaultFont();
    Reset_Farsi_Buffer();
}

void fi_Reset() {
    fm_Reset();
    Clear_CheckSelectFontID();  // a font selected by ID before the reset is no longer asked for
    rq_Reset();
    fl_Init();
    fr_Init();
    fd_DeleteCache();
    fd_DeleteTempFont();
    fd_DeleteTempSymbolSet();
    fiSetDefaultSelection(0);
    fiSetDefaultFont();
}

// ESC E resets the fonts after the print model, before raster graphics.
constexpr S32 kRankReset = 300;

// Power-up: the font ROM's fonts first of the modules, after the job record's mono printing.
constexpr S32 kRankPowerUp = 1400;

namespace {

// The job's end: what the power-up built of the font table goes (the entries of the resident and
// dummy fonts, the plug-in faces and the bitmap area copied from the ROM); after the font cache and
// the user exception list, before the request tables. The soft fonts went before the font cache
// (fd_control); an entry still marked soft here is left alone. The slots name no font any more.
void fi_ReleaseFonts() {
    for (FontTabEntry* e = FiFonttab.fi_FirstFont; e;) {
        FontTabEntry* next = fi_Next(e);
        if (!fi_Has(e, kFontSoftOrCopy)) rq_MFree(e);
        e = next;
    }
    FiFonttab.fi_FirstFont = nullptr;
    for (FontTabEntry*& plugin : FmCurrent.fi_SpeedoPlugins) {
        rq_MFree(plugin);
        plugin = nullptr;
    }
    FmCurrent.fm_ActPlugin = nullptr;
    for (FontSlotState& slot : McVar.activeFont) slot.font = slot.dummy = 0;
    if (FiRomscan.BitFontPointer) rq_MFree(ar_Ptr(FiRomscan.BitFontPointer));
    FiRomscan.BitFontPointer = 0;
}
constexpr S32 kRankJobEnd = 800;

}  // namespace

const ModuleHooks kHooks("fi_romscan", {
    FRESH_HOOK(FiRomscan),
    HOOK(kReset, kRankReset, fi_Reset),
    HOOK(kPowerUp, kRankPowerUp, fi_InitFont),
    HOOK(kJobEnd, kRankJobEnd, fi_ReleaseFonts),
});

// Status readback. Every answer is produced at once, in full, while its command runs: text lines
// ended by CR LF, the answer by FF, sent through the platform's back channel.
#include "pcl/job/rback_readback.hpp"

#include <ctime>
#include <initializer_list>
#include <string>

#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "base/font_selection.hpp"
#include "base/hooks.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "base/pa_value.hpp"
#include "base/pattern.hpp"
#include "base/types.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fm_current.hpp"
#include "graphics/pm_userpattern.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/job/jpc_control.hpp"
#include "pcl/job/mc_macro.hpp"
#include "pcl/job/pp_hexdump.hpp"

namespace {

// rback_sprintf turns 12 into CR LF FF, 0 into nothing and any other value into CR LF, so each
// answer needs exactly one kEndPage or a closing form feed sent by hand.
constexpr U32 kEndNone = 0, kEndLine = 1, kEndPage = 12;
// rback_sprintf cuts what does not fit, and the line end goes first. Texts of open length, such as
// symbol-set and pattern lists, therefore go through Out or OutChars instead of rback_OutPort.
constexpr U32 kLineBytes = 128;  // every formatted line fits
// These are the numbers the host sends as the location type, and the same 3 and 4 come back in
// LOCTYPE lines. The types 5 and 7 also pass rback_LocationType but have no name here; they end in
// the default branches.
constexpr U8 kLocInvalid = 0, kLocCurrent = 1, kLocAll = 2, kLocInternal = 3, kLocDownloaded = 4;
constexpr U32 kDescFormat = 2;        // header byte of a downloaded font: its format
constexpr U32 kDescName = 56;         // 16 bytes of font name in the descriptor
constexpr U32 kResidentComplement = 88;

enum class Kind { kAll, kTemporary, kPermanent };

void Out(const char* text) { KcCall(KcMiscel::OutString, text); }
// The cast to U8 keeps codes above 127 from being sign-extended when the argument is widened.
void OutChar(char c) { KcCall(KcMiscel::OutChar, KcArg(U8(c))); }
void OutChars(const char* text) {
    for (; *text; ++text) OutChar(*text);
}
void OutChars(const std::string& text) { OutChars(text.c_str()); }

void Titles(U32 title) {
    rback_OutPort(rback_Title[kTitlePcl], 0, kEndLine);
    rback_OutPort(rback_Title[title], 0, kEndLine);
}

// ---- Font-table sections ----

bool InResidentSection(const FontTabEntry* e) { return fi_Has(e, kFontResident); }
bool IsCopy(const FontTabEntry* e) { return fi_Has(e, kFontCopy | kFontRotated); }

// The table holds the soft section first and the resident section after it as one run.
// ForDownloaded stops at the first resident entry and ForResident at the first other entry after
// it, so an entry placed out of its section would be missing from the listings.
const FontTabEntry* FirstResident() {
    for (const FontTabEntry* e = FiFonttab.fi_FirstFont; e; e = fi_Next(e))
        if (InResidentSection(e)) return e;
    return nullptr;
}

// For kTemporary the comparison on the left is false, so an entry passes when its permanent flag
// is clear; for kPermanent it passes when the flag is set.
bool WantedKind(const FontTabEntry* e, Kind kind) {
    const bool permanent = fi_Has(e, kFontPermanent);
    return kind == Kind::kAll || (kind == Kind::kPermanent) == permanent;
}

bool IsDownloadedListed(const FontTabEntry* e, Kind kind) {
    return fi_Has(e, kFontDownloaded) && !IsCopy(e) && WantedKind(e, kind);
}

// Visits the resident entries (no copies), scalable ones first, then bitmap ones.
template <class Visit>
void ForResident(Visit visit) {
    // The section is walked twice, once for each value of scalable, which gives the order without
    // sorting; within a group the table order stays.
    for (const bool scalable : {true, false})
        for (const FontTabEntry* e = FirstResident(); e && InResidentSection(e); e = fi_Next(e))
            if (!IsCopy(e) && fi_IsScalable(e) == scalable) visit(e);
}

// Visits the downloaded entries of a kind in the soft section, scalable ones first.
template <class Visit>
void ForDownloaded(Kind kind, Visit visit) {
    for (const bool scalable : {true, false})
        for (const FontTabEntry* e = FiFonttab.fi_FirstFont; e && !InResidentSection(e); e = fi_Next(e))
            if (IsDownloadedListed(e, kind) && fi_IsScalable(e) == scalable) visit(e);
}

// The caller passes the highest index it reads plus one, and must handle nullptr for an entry with
// no descriptor.
const U8* Descriptor(const FontTabEntry* e, U32 bytes) {
    return e->descriptor ? ar_Ptr<U8>(e->descriptor, bytes) : nullptr;
}

// An entry that is not downloaded is unbound when its symbol set is 0. A downloaded one is judged
// by the format byte in its header, and counts as bound when it has no descriptor.
bool IsUnbound(const FontTabEntry* e) {
    if (!fi_Has(e, kFontDownloaded)) return e->sel.symbolSet == 0;
    const U8* d = Descriptor(e, kDescFormat + 1);
    return d && (d[kDescFormat] == 11 || d[kDescFormat] == 15);
}

// ---- Symbol-set lists ----

bool Bit(U32 word, int bit) { return (word >> bit) & 1; }

// The list of a resident face or an unbound Intellifont font with complement word k.
std::string IntellifontList(U32 k) {
    std::string list;
    // A set bit in the complement rules sets out, so `out` means "leave this name off". With k =
    // 1, only bit 0 is set and just entries 19, 23, 25, 28 and 31 are dropped. Entries 12, 34 and
    // the default group need two bits set before they go. The case numbers are indexes into
    // UBIF_Symbol, so reordering that table breaks this switch.
    for (int i = 0; i < kUbifSymbols; ++i) {
        bool out;
        switch (i) {
            case 8: out = Bit(k, 30); break;
            case 11: out = Bit(k, 29); break;
            case 12:
            case 34: out = Bit(k, 29) && Bit(k, 1); break;
            case 19:
            case 23:
            case 25:
            case 28:
            case 31: out = Bit(k, 0); break;
            case 33: out = Bit(k, 1); break;
            case 0:
            case 1:
            case 3:
            case 4:
            case 5:
            case 6:
            case 9: out = Bit(k, 31); break;
            default: out = Bit(k, 31) && Bit(k, 1);
        }
        if (out) continue;
        // Testing the list rather than the index keeps a comma from leading when the first entries
        // are skipped. Font_Response splits on these commas.
        if (!list.empty()) list += ',';
        list += UBIF_Symbol[i];
    }
    return list;
}

std::string TrueTypeList(U8 b78, U8 b82, U8 b83) {
    // True when every listed bit is set in the byte; one clear bit is enough to keep the symbol
    // set.
    const auto b = [](U8 byte, std::initializer_list<int> bits) {
        for (const int bit : bits)
            if (!Bit(byte, bit)) return false;
        return true;
    };
    std::string list;
    for (int i = 0; i < kUbtfSymbols; ++i) {
        bool out = false;
        // With bit 7 of byte 82 set the switch is skipped and every name is listed. Otherwise the
        // bits rule names out: with byte 82 = 0x20 and byte 83 = 0, bit 5 alone is set and only
        // entry 8 is dropped. The case numbers index UBTF_Symbol.
        if (!Bit(b82, 7)) {
            switch (i) {
                case 1: case 3: case 5: case 6: case 9: out = b(b82, {6}); break;
                case 7: case 15: out = b(b82, {2}); break;
                case 8: out = b(b82, {5}); break;
                case 10: out = b(b82, {4}) && b(b78, {5}); break;
                case 11: out = b(b82, {3, 4}); break;
                case 12: out = b(b82, {1, 2, 3, 6}); break;
                case 13: out = b(b82, {2, 3, 5}); break;
                case 14: out = b(b82, {4}) && b(b83, {6}); break;
                case 16: out = b(b82, {2, 3}) && b(b83, {7}); break;
                case 17: case 18: out = b(b83, {6}); break;
                case 19: out = b(b82, {0, 3, 6}); break;
                case 20: out = b(b82, {2}) && b(b83, {6}); break;
                case 21: case 22: case 24: out = b(b82, {3}); break;
                case 23: out = b(b82, {5}) && b(b83, {6}); break;
                default: break;
            }
        }
        if (out) continue;
        if (!list.empty()) list += ',';
        list += UBTF_Symbol[i];
    }
    return list;
}

// The symbol sets an unbound entry serves; empty when its complement rules out every set.
std::string SymbolSetList(const FontTabEntry* e) {
    if (fi_Has(e, kFontTrueType) && fi_Has(e, kFontDownloaded)) {
        const U8* d = Descriptor(e, 84);
        if (!d) return {};
        // This test has to come before TrueTypeList, which would see bit 7 of byte 82 set and list
        // every name instead of none.
        if (d[82] == 0xFF && d[83] == 0xFF) return {};
        return TrueTypeList(d[78], d[82], d[83]);
    }
    U32 k;
    if (fi_Has(e, kFontDownloaded)) {
        // A downloaded unbound Intellifont font: the low word of its header's complement
        // (bytes 82 to 85, big-endian) stands where a resident face's word stands.
        const U8* d = Descriptor(e, 86);
        if (!d) return {};
        // The bytes 80 00 00 02 give 0x80000002, bits 31 and 1 set, numbered as IntellifontList
        // expects them.
        k = U32(d[82]) << 24 | U32(d[83]) << 16 | U32(d[84]) << 8 | d[85];
    } else {
        // For a PFR face the complement comes from check_Complement_fonttype, of which the first
        // word is used. If that fails, or for another kind of face, it is read from bytes 88 to 91
        // of the descriptor; with no descriptor the list stays empty.
        U32 c[2];
        if (fi_Has(e, kFontPfr) && check_Complement_fonttype(e, c))
            k = c[0];
        else if (const U8* d = Descriptor(e, kResidentComplement + 4))
            k = Get_U32(d + kResidentComplement);
        else
            return {};
    }
    // A shortcut: with all bits set, IntellifontList would drop each entry and return the same
    // empty text.
    if (k == 0xFFFFFFFF) return {};
    return IntellifontList(k);
}

// ---- Font answers ----

std::string FloatText(U32 value, U32 width, U32 d) {
    // The value counts hundred-thousandths. With value 1200000, width 5 and d 1, fp_FloatDiv
    // divides by 10000 and leaves " 12.0" in the shared fp_ASCII_buf, which becomes "12.0" here.
    // The text is copied out at once because the next number overwrites the buffer. The width must
    // not exceed that buffer, since the loop below reads it directly.
    fp_FloatDiv(value, width, d);
    std::string text;
    for (U32 i = 0; i < width; ++i)
        if (PpHexdump.fp_ASCII_buf[i] != ' ') text += PpHexdump.fp_ASCII_buf[i];
    return text;
}

std::string SymbolSetText(U16 value) {
    // The longest result is four digits, a letter and the terminating zero, six bytes in all. As
    // an example, 277 is 8 * 32 + 21 and gives "8U".
    char text[8];
    fp_MakeSymbolSet(value, text);
    return text;
}

char Parenthesis() { return McVar.activeSlot == 0 ? '(' : ')'; }

// The SELECT line; current is the form of the current selection.
void SelectLine(const FontTabEntry* e, bool current) {
    // `e` supplies what the font fixes itself, `sel` what the current selection chose: symbol set,
    // and the pitch or height of a scalable font. A listing has no such choice, so a scalable font
    // shows "__" there. A listed fixed-pitch scalable font with symbol set 277 and typeface bytes
    // 3 and 16 reads <Esc>(8U<Esc>(s0p__h0s0b4099T in the primary slot, with style and weight 0.
    const FontSelection& sel = McVar.fontSel[McVar.activeSlot & 1];
    const char p = Parenthesis();
    const bool unbound = IsUnbound(e);
    const bool scalable = fi_IsScalable(e);
    OutChars("SELECT=\"");
    // An unbound font has no symbol set of its own, so a listing leaves this sequence out; its
    // sets follow in a separate SYMBOLSETS line. The escape is sent as the five printable
    // characters, not as code 27.
    if (current || !unbound) {
        OutChars("<Esc>");
        OutChar(p);
        OutChars(SymbolSetText(current ? sel.symbolSet : e->sel.symbolSet));
    }
    OutChars("<Esc>");
    OutChar(p);
    // From here to the 'T' everything is one combined escape sequence: the lower-case letters keep
    // it open and the capital closes it. The order of the parts must stay as it is.
    OutChar('s');
    OutChar(char('0' + (e->sel.spacing & 1)));
    OutChar('p');
    if (e->sel.spacing == 0) {
        if (!scalable)
            OutChars(FloatText(e->sel.cpi, 7, 2));
        else
            OutChars(current ? FloatText(sel.cpi, 7, 2) : "__");
        OutChar('h');
    }
    // A scalable font is sized by a single value, the pitch above when its spacing is 0 or the
    // height here when it is 1. A bitmap font states its height in either case.
    if (!scalable) {
        OutChars(FloatText(e->sel.height100k, 5, 1));
        OutChar('v');
    } else if (e->sel.spacing == 1) {
        OutChars(current ? FloatText(sel.height100k, 5, 1) : "__");
        OutChar('v');
    }
    OutChar(char('0' + (e->sel.style & 3)));
    OutChar('s');
    // The sign is sent apart so that the mask below works on the magnitude: -3 gives "-3", whereas
    // masking -3 itself would give 5.
    S32 weight = e->sel.strokeWeight;
    if (weight < 0) {
        OutChar('-');
        weight = -weight;
    }
    OutChar(char('0' + (weight & 7)));
    OutChar('b');
    OutChars(std::to_string(e->sel.typefaceLow + 256 * e->sel.typefaceHigh));
    OutChar('T');
    // A downloaded font can also be selected by its ID, so that sequence is added inside the same
    // quotes.
    if (fi_Has(e, kFontDownloaded)) OutChars("<Esc>(" + std::to_string(e->fontId) + "X");
    OutChars("\"\r\n");
}

void CurrentFontResponse(const FontTabEntry* e, U32 title) {
    Titles(title);
    SelectLine(e, true);
    // The type and unit use the numbers that the host sends in its own location commands: 3 for
    // internal, 4 for downloaded with 1 for temporary and 2 for permanent.
    if (fi_Has(e, kFontResident)) {
        rback_OutPort("LOCTYPE=3", 0, kEndLine);
        rback_OutPort("LOCUNIT=1", 0, kEndPage);
    } else {
        rback_OutPort("LOCTYPE=4", 0, kEndLine);
        rback_OutPort("LOCUNIT=%", fi_Has(e, kFontPermanent) ? 2 : 1, kEndPage);
    }
}

const FontTabEntry* CurrentFont() {
    if (!FmCurrent.fm_ActPtr || !FmCurrent.fm_ActPtr->font) return nullptr;
    return fi_Entry(FmCurrent.fm_ActPtr->font);
}

// A listing: internal and/or downloaded fonts of a kind.
void FontListing(U32 title, bool internal, bool downloaded, Kind kind) {
    const U32 extended = title == kTitleFontsExt;
    Titles(title);
    bool found = false;
    const auto answer = [&](const FontTabEntry* e) {
        found = true;
        Font_Response(e, extended);
    };
    if (internal) ForResident(answer);
    if (downloaded) ForDownloaded(kind, answer);
    // An empty result is reported as ERROR=NONE just for requests limited to downloaded fonts. The
    // line ends without a form feed because the one below closes the answer in every case.
    if (downloaded && !internal && !found) rback_OutPort("ERROR=NONE", 0, kEndLine);
    Out("\f");
}

void SymbolSetListing(bool internal, bool downloaded, Kind kind) {
    Titles(kTitleSymbolSets);
    bool found = false;
    const auto answer = [&](const FontTabEntry* e) {
        // Each unbound font with a non-empty list gives one IDLIST line; equal lists are not
        // merged. `found` is set after both tests, so downloaded fonts that are all bound still
        // lead to ERROR=NONE.
        if (!IsUnbound(e)) return;
        const std::string list = SymbolSetList(e);
        if (list.empty()) return;
        found = true;
        Out("IDLIST=\"");
        Out(list.c_str());
        Out("\"\r\n");
    };
    if (internal) ForResident(answer);
    if (downloaded) ForDownloaded(kind, answer);
    if (downloaded && !internal && !found) rback_OutPort("ERROR=NONE", 0, kEndLine);
    Out("\f");
}

// The downloaded kind of location unit u, or false for an invalid unit.
bool UnitKind(U8 u, Kind* kind) {
    // On failure *kind is left as it was, so the caller has to test the result before using it.
    if (u > 2) return false;
    *kind = u == 0 ? Kind::kAll : u == 1 ? Kind::kTemporary : Kind::kPermanent;
    return true;
}

// Fonts and symbol sets share their location rules.
void FontOrSymbolSetEntity(U32 title, void (*listing)(U32, bool, bool, Kind)) {
    Kind kind = Kind::kAll;
    switch (RbackReadback.rback_LocType) {
        case kLocInvalid: return rback_ErrorResp(title, kErrInvalidLocation);
        case kLocAll: return listing(title, true, true, Kind::kAll);
        case kLocInternal:
            // Internal fonts have no temporary or permanent kind, so any unit but 0 is refused.
            if (RbackReadback.rback_LocUnit != 0) return rback_ErrorResp(title, kErrInvalidLocation);
            return listing(title, true, false, Kind::kAll);
        case kLocDownloaded:
            if (!UnitKind(RbackReadback.rback_LocUnit, &kind)) {
                Titles(title);
                // The text is written out here rather than taken from rback_Error, so a change to
                // that table does not reach this answer.
                return rback_OutPort("ERROR=INVALID LOCATION", 0, kEndPage);
            }
            return listing(title, false, true, kind);
        // Both callers handle kLocCurrent before they come here, which leaves the types 5 and 7
        // for this branch.
        default: return rback_ErrorResp(title, kErrNone);
    }
}

void rback_FontEntity(U32 extended) {
    const U32 title = extended ? kTitleFontsExt : kTitleFonts;
    if (RbackReadback.rback_LocType == kLocCurrent) {
        const FontTabEntry* e = CurrentFont();
        if (!e) return rback_ErrorResp(title, kErrNone);
        return CurrentFontResponse(e, title);
    }
    FontOrSymbolSetEntity(title, FontListing);
}

void rback_SymbolSetEntity() {
    if (RbackReadback.rback_LocType == kLocCurrent) return rback_ErrorResp(kTitleSymbolSets, kErrNone);
    // The title is dropped because SymbolSetListing sends its own. The lambda must stay without
    // captures to convert to the function pointer.
    FontOrSymbolSetEntity(kTitleSymbolSets, [](U32, bool internal, bool downloaded, Kind kind) {
        SymbolSetListing(internal, downloaded, kind);
    });
}

void rback_MacroEntity() {
    Kind kind = Kind::kAll;
    switch (RbackReadback.rback_LocType) {
        case kLocInvalid: return rback_ErrorResp(kTitleMacros, kErrInvalidLocation);
        case kLocAll: return rback_AllMacroResp();
        case kLocDownloaded:
            if (!UnitKind(RbackReadback.rback_LocUnit, &kind))
                return rback_ErrorResp(kTitleMacros, kErrInvalidLocation);
            if (kind == Kind::kAll) return rback_AllMacroResp();
            if (kind == Kind::kTemporary) return rback_TempMacroResp();
            return rback_PermMacroResp();
        // Current and internal locations end here too, since macros are answered for downloaded
        // locations or for all of them.
        default: return rback_ErrorResp(kTitleMacros, kErrNone);
    }
}

// ---- User patterns ----

const UserDefPtn* Pattern(U32 address) { return address ? ar_Ptr<UserDefPtn>(address) : nullptr; }
bool IsTemporary(const UserDefPtn* p) { return p->attributes & kPtnTemporary; }

void PatternList(Kind kind) {
    std::string ids;
    for (const UserDefPtn* p = Pattern(PmUserpattern.First_patdata); p; p = Pattern(p->next)) {
        if (kind != Kind::kAll && IsTemporary(p) != (kind == Kind::kTemporary)) continue;
        // The first ID gets the opening quote and later ones a comma: patterns 3 and 7 build "3,7
        // and the closing quote is sent with the line end. An empty text thus means that no
        // pattern matched, and the check below relies on it.
        ids += ids.empty() ? '"' : ',';
        ids += std::to_string(p->id);
    }
    if (ids.empty()) return rback_ErrorResp(kTitlePatterns, kErrNone);
    rback_MacroPatternResp(kTitlePatterns);
    Out(ids.c_str());
    Out("\"\r\n\f");
}

void rback_UDPEntity() {
    Kind kind = Kind::kAll;
    switch (RbackReadback.rback_LocType) {
        case kLocInvalid: return rback_ErrorResp(kTitlePatterns, kErrInvalidLocation);
        case kLocCurrent: {
            // The active pattern counts only while the selected pattern type is a user pattern;
            // otherwise the answer is kErrNone even if active_UDPdata is set.
            const UserDefPtn* p =
                McVar.patternId == kPatternUser ? Pattern(PmUserpattern.active_UDPdata) : nullptr;
            if (!p) return rback_ErrorResp(kTitlePatterns, kErrNone);
            rback_MacroPatternResp(kTitlePatterns);
            rback_NumStrResp(p->id, 2);
            rback_OutPort("LOCTYPE=4", 0, kEndLine);
            return rback_OutPort("LOCUNIT=%", IsTemporary(p) ? 1 : 2, kEndPage);
        }
        case kLocAll: return PatternList(Kind::kAll);
        case kLocDownloaded:
            if (!UnitKind(RbackReadback.rback_LocUnit, &kind))
                return rback_ErrorResp(kTitlePatterns, kErrInvalidLocation);
            return PatternList(kind);
        default: return rback_ErrorResp(kTitlePatterns, kErrNone);
    }
}

}  // namespace

// ---- Output routines ----

void rback_sprintf(char* buffer, U32 size, const char* format, S32 value, U32 end) {
    // Besides having no room for the terminating zero, a size of 0 would make size - 1 wrap around
    // further down.
    if (!size) return;
    std::string text;
    for (const char* f = format; *f; ++f) {
        if (*f != '%') {
            text += *f;
            continue;
        }
        // A '%' stands alone, with no conversion letter after it, and each one is replaced by the
        // same value: "TOTAL=%" with 64 gives "TOTAL=64". A literal percent sign cannot be sent
        // this way.
        text += std::to_string(value);
    }
    if (end == kEndPage)
        text += "\r\n\f";
    else if (end != kEndNone)
        text += "\r\n";
    // At most size - 1 characters are kept, which leaves the last byte for the zero; copy() does
    // not write one.
    const size_t n = text.size() < size ? text.size() : size - 1;
    text.copy(buffer, n);
    buffer[n] = 0;
}

void rback_OutPort(const char* format, S32 value, U32 end) {
    char line[kLineBytes];
    rback_sprintf(line, sizeof line, format, value, end);
    Out(line);
}

void rback_ErrorResp(U32 title, U32 error) {
    Titles(title);
    Out("ERROR=");
    rback_OutPort(rback_Error[error], 0, kEndPage);
}

// The line is left open: the caller must add the quoted IDs, the line end and the final form feed.
void rback_MacroPatternResp(U32 title) {
    Titles(title);
    Out("IDLIST=");
}

// Mode 0 opens the quote with the first number, mode 1 appends a further one, and other modes send
// a complete quoted line. Mode 0 with 3 followed by mode 1 with 7 gives "3,7 and the caller closes
// the quote.
void rback_NumStrResp(S32 number, U32 mode) {
    if (mode == 1) return rback_OutPort(",%", number, kEndNone);
    if (mode == 0) return rback_OutPort("\"%", number, kEndNone);
    rback_OutPort("\"%", number, kEndNone);
    Out("\"\r\n");
}

void UB_String_Outport(const char* name, U32 separator) {
    if (separator) OutChar(',');
    OutChars(name);
}

void Font_Response(const FontTabEntry* e, U32 extended) {
    SelectLine(e, false);
    if (IsUnbound(e)) {
        OutChars("SYMBOLSETS=\"");
        const std::string list = SymbolSetList(e);
        size_t start = 0;
        // Cuts the list at its commas and sends one name a turn. For "A,B" the first turn takes
        // "A" and sets start to 2, the second finds no comma, takes "B" and sets start to the
        // size, which ends the loop. The counter serves as the separator flag, so the first name
        // gets no comma.
        for (U32 n = 0; start < list.size(); ++n) {
            const size_t comma = list.find(',', start);
            const std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            UB_String_Outport(name.c_str(), n);
            start = comma == std::string::npos ? list.size() : comma + 1;
        }
        OutChars("\"\r\n");
    }
    if (!extended) return;
    const bool resident = fi_Has(e, kFontResident);
    // The number shown is the font ID plus 256 in signed 16 bits, without its sign and cut to
    // three digits: ID 5 gives 261, ID 900 gives 1156 and is shown as 156.
    const S16 id = S16(U16(e->fontId) + 256);
    // The value is widened before it is negated, so -32768 also gives its right magnitude.
    const U32 magnitude = U32(id < 0 ? -S32(id) : S32(id));
    OutChars(resident ? "DEFID=\"I " : "DEFID=\"S ");
    OutChar(char('0' + magnitude / 100 % 10));
    OutChar(char('0' + magnitude / 10 % 10));
    OutChar(char('0' + magnitude % 10));
    OutChars("\"\r\nNAME=\"");
    // The name is sent as a fixed field of 16 bytes, padding included. Without a descriptor the
    // quotes stay empty.
    if (const U8* d = Descriptor(e, kDescName + 16))
        for (int i = 0; i < 16; ++i) OutChar(char(d[kDescName + i]));
    OutChars("\"\r\n");
}

// ---- Commands ----

void rback_Initial() {
    // Type 0 is kLocInvalid, so an inquiry sent before any location type is answered with an
    // error.
    RbackReadback.rback_LocType = 0;
    RbackReadback.rback_LocUnit = 0;
}

void rback_LocationType() {
    // Type 6 and values from 8 up are stored as 0, which makes the next inquiry report an invalid
    // location. Nothing is answered here.
    const U16 v = PaValue.pi__ValField.integer;
    RbackReadback.rback_LocType = v < 8 && v != 6 ? U8(v) : 0;
}

void rback_LocationUnit() { RbackReadback.rback_LocUnit = U8(PaValue.pi__ValField.integer); }

// The location is read but not cleared, so several inquiries can follow one pair of location
// commands.
void rback_InquireEntity() {
    switch (PaValue.pi__ValField.integer) {
        case 0: return rback_FontEntity(0);
        case 1: return rback_MacroEntity();
        case 2: return rback_UDPEntity();
        case 3: return rback_SymbolSetEntity();
        case 4: return rback_FontEntity(1);
        default: return rback_ErrorResp(kTitleEntity, kErrInvalidEntity);
    }
}

void rback_FreeSpace() {
    if (PaValue.pi__ValField.integer != 1) return rback_ErrorResp(kTitleMemory, kErrInvalidUnit);
    // The kernel's counts are multiplied by 64 before they are reported: a count of 1000 is sent
    // as 64000.
    const S32 total = S32(64 * U32(KcCall(KcSysInfoRunTime::MMAvailMem)));
    const S32 largest = S32(64 * U32(KcCall(KcSysInfoRunTime::MMLargestBlock)));
    Titles(kTitleMemory);
    rback_OutPort("TOTAL=%", total, kEndLine);
    rback_OutPort("LARGEST=%", largest, kEndPage);
}

void rback_Echo() {
    // The parser keeps the sign apart from the digits. Magnitudes from 32768 up turn negative in
    // the cast and are echoed as 0; 5 with a minus sign is echoed as -5.
    S32 v = S16(PaValue.pi__ValField.integer);
    if (v < 0) v = 0;
    if (PaValue.pi__ValField.sign == kSignMinus) v = -v;
    rback_OutPort(rback_Title[kTitlePcl], 0, kEndLine);
    rback_OutPort("ECHO %", v, kEndPage);
}

void rback_FlushAllPage() {
    // With value 1 a page that has data is ejected first, so that the wait below covers it; an
    // empty page is not fed. Other values wait for the pages already sent and leave the current
    // one open.
    if (PaValue.pi__ValField.integer == 1) {
        if (sb_DataExist()) crp__FfPage();
        crp_HomeCAP();
    }
    jpc_WaitPagesPrinted();
}

// ESC E resets readback after the macros, before the spool.
constexpr S32 kRankReset = 800;

// Power-up: readback after the parser, last of the job layer's modules, before the palettes.
constexpr S32 kRankPowerUp = 2800;

// Reset and power-up run the same handler, so after ESC E the host has to send its location again
// before it inquires.
const ModuleHooks kHooks("rback_readback", {
    FRESH_HOOK(RbackReadback),
    HOOK(kReset, kRankReset, rback_Initial),
    HOOK(kPowerUp, kRankPowerUp, rback_Initial),
});

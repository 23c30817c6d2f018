// The font table: one FontTabEntry per font that text can be set in (resident bitmap fonts and
// scalable faces of the font ROM, downloaded fonts, copies, rotated copies and the dummy fonts
// through which a resident face serves a symbol set it is not bound to), in one doubly linked
// list from `fi_FirstFont`. The list order is the selection priority: the attribute search walks
// it from the head and keeps the first of equally good fonts. From the head: bitmap soft fonts by
// ascending font ID, scalable soft fonts and copies by font ID, dummy fonts by font ID, then the
// resident fonts in resident order.
#pragma once
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "base/arena.hpp"
#include "base/font_selection.hpp"
#include "base/types.hpp"

// Kind flags of an entry.
enum FontKind : U16 {
    kFontBitmap = 0x0001,         // bitmap font (resident, or downloaded without a resolution)
    kFontBitmapRes = 0x0002,      // downloaded bitmap font whose header carries a resolution
    kFontPfr = 0x0010,            // resident scalable face
    kFontIfBound = 0x0020,        // Intellifont, bound
    kFontIfUnbound = 0x0040,      // Intellifont, unbound
    kFontTrueType = 0x0080,       // TrueType
    kFontCopy = 0x0100,           // copy made by a font-control command
    kFontPermanent = 0x0200,      // permanent soft font
    kFontDummy = 0x0400,          // a resident face entered again under another symbol set
    kFontRotated = 0x0800,        // rotated copy of a bitmap font
    kFontDownloaded = 0x1000,     // downloaded
    kFontResident = 0x2000,       // resident
    kFontDefault = 0x4000,        // default font of its source
    kFontStorage = 0x8000,        // from the storage device
    kFontScalable = 0x00F0,       // any of: scalable
    kFontSoftSection = 0x1D00,    // any of: in the soft section of the list
    kFontSoftOrCopy = 0x1900,     // any of: downloaded, copy or rotated copy
    kFontDownOrCopy = 0x1100,     // any of: downloaded or copy
    kFontResidentBitmap = 0x2001  // all of: resident bitmap font
};

// One font of the table. The head is a FontSelection, so that a selection and an entry are
// compared and copied as one block. Addresses are job-arena addresses (0 none).
struct FontTabEntry {
    FontSelection sel;  // symbol set, spacing, orientation, pitch, height, style, stroke weight,
                        // typeface, width, height100k, cpi (see FontSelection)
    U16 matchMask;      // result bits of the last attribute search; 0xFFFF: never examined
    S16 fontId;         // PCL font ID (0 .. 32767), or the internal number of a resident font
    U32 descriptor;     // ROM block, FIT record + 40, or the FontDesc behind the entry
    U16 flags;          // FontKind bits
    U16 reserved;
    U32 cache;          // the font's glyph-cache array, 0 until the first glyph is cached
    U32 base;           // for a copy: the entry it was made from
    U32 next;           // list links
    U32 previous;
    U32 uniqueId;       // serial number drawn for every new entry (fm_UniqueId)
    U32 dummyLink;      // on a face: its first dummy font; on a dummy font: its face
    U32 twin;           // on a resident bitmap font: the same font in the other orientation
    U32 complement[2];  // character complement of a resident scalable face
    U32 spare[2];
};
static_assert(offsetof(FontTabEntry, sel) == 0 && offsetof(FontTabEntry, matchMask) == 28);
// Downloaded fonts and copies keep their FontDesc directly behind the 84-byte entry.
static_assert(sizeof(FontTabEntry) == 84);

// The bitmap font header of the FontDesc format-0 shape (host order): the fields a copy carries.
namespace bitmap_header {
inline constexpr U32 kSize = 68;
inline constexpr U32 kFontType = 3, kBaseline = 6, kCellWidth = 8, kCellHeight = 10, kOrientation = 12;
inline constexpr U32 kSpacing = 13, kSymbolSet = 14, kPitch = 16, kHeight = 18, kStyleLow = 23;
inline constexpr U32 kStrokeWeight = 24, kTypefaceLow = 25, kTypefaceHigh = 26, kUnderline = 30;
inline constexpr U32 kUnderlineThickness = 31, kFirstCode = 36, kLastCode = 38, kPitchExtended = 40;
inline constexpr U32 kHeightExtended = 41, kCapHeight = 42, kXResolution = 64, kYResolution = 66;
}  // namespace bitmap_header
// A resident bitmap font's header lies this far into its ROM block.
inline constexpr U32 kRomBitmapHeader = 8;

inline constexpr U16 kMatchNever = 0xFFFF;  // match mask of entries the search never examines

inline bool fi_IsScalable(const FontTabEntry* e) { return (e->flags & kFontScalable) != 0; }
inline bool fi_IsBitmap(const FontTabEntry* e) { return (e->flags & kFontScalable) == 0; }
inline bool fi_Has(const FontTabEntry* e, U16 any) { return (e->flags & any) != 0; }
inline bool fi_HasAll(const FontTabEntry* e, U16 all) { return (e->flags & all) == all; }

// Checked conversions between an entry and its arena address.
inline FontTabEntry* fi_Entry(U32 address) { return ar_Ptr<FontTabEntry>(address); }
inline U32 fi_Addr(const FontTabEntry* entry) { return ar_Addr(entry); }
inline FontTabEntry* fi_Next(const FontTabEntry* e) { return fi_Entry(e->next); }
inline FontTabEntry* fi_Previous(const FontTabEntry* e) { return fi_Entry(e->previous); }

// Font sources, indexed by the job record's "FontSource": 0 resident, 1 right cartridge, 2 left
// cartridge, 3 soft (4, the storage device, has no record). No cartridge font exists.
enum FontSource : U8 { kSourceResident = 0, kSourceRightCart = 1, kSourceLeftCart = 2, kSourceSoft = 3,
                       kSourceStorage = 4 };
struct FontSourceInfo {
    U16 count;                  // fonts of the source (soft: the permanent ones)
    U16 count277;               // of them in symbol set 277
    FontTabEntry* defaultFont;  // the source's default font
    U32 romAddress;             // the source's ROM address
    U16 firstInternal;          // first internal font number
    U16 firstPanel;             // first panel font number
};
struct FiFonttabState {
    // Head of the list.
    FontTabEntry* fi_FirstFont = nullptr;
    // Serial number of the last entry made; 0 at power-up. Entries get 1, 2, ...
    U32 fm_UniqueId = 0;
    FontSourceInfo fi_LocInfo[4] = {};

    // Module-private
    // The index of the font list (see fi_fonttab.cpp).
    struct FontIndex {
        std::unordered_map<S16, std::vector<U32>> byId;
        bool runsKnown = false;
        FontTabEntry* bitmapEnd = nullptr;  // the first entry after the bitmap run (nullptr: the list's end)
        FontTabEntry* scalableEnd = nullptr;
        S32 bitmapMax = -1, scalableMax = -1;  // no ID in the run is above these
    };
    FontIndex g_index;
};
inline FiFonttabState FiFonttab;

inline U32 fi_NewUniqueId() { return ++FiFonttab.fm_UniqueId; }
inline constexpr U16 fiType[4] = {kFontResident, 0, 0, kFontDownloaded};
inline constexpr U16 kFirstInternalNumber = 0xFF00;

// Links the entry in front of `before`, or at the end when before is nullptr.
void fm_InsertFontTabEntry(FontTabEntry* entry, FontTabEntry* before);
// Unlinks the entry and clears the font-pointer stack's slots that hold it. Freeing is the
// caller's.
void fm_DeleteFontTabEntry(FontTabEntry* entry);
// Inserts a resident entry at its place among the resident entries (behind its equals).
void fiInsertRes(FontTabEntry* entry);
// Inserts a downloaded, copied or dummy entry at its place in the soft section.
void fi_InsertFont(FontTabEntry* entry);
// The first entry whose font ID (signed) equals the ID; nullptr when none. IDs of 32768 and
// more match nothing.
FontTabEntry* fm_GetFontId(U16 id);
// Ordering group of a symbol set among the resident fonts.
U16 fiSymbolGroup(U16 symbolSet);
// Pairs resident bitmap fonts that differ only in orientation.
void fiRLink();
// Numbers the resident entries from the source's first internal number.
void fiSetPriority(U8 source);
// The entry that a panel font number of a source names, or nullptr; alternate is 1 when the
// number is the second listing of a symbol-set-277 soft font.
FontTabEntry* fiGetFontNumber(U16 number, U8 source, U16* alternate);
// Recounts the permanent soft fonts and sets the first panel numbers.
void fi_SetFontNoRange();
// Soft-font counters, kept as fonts become permanent or permanent fonts are deleted; header
// gives the font's symbol set in its first u16.
U8 fi_IncSoftCount(const void* header);
void fi_DecSoftCount(const void* header);
void fi_ResetSoftCount();
// A new unlinked copy of a bitmap font in the orientation, with the flags and font ID given (a
// rotated copy when the flags carry kFontRotated); nullptr when memory is short.
FontTabEntry* fm_CopyFontTabAndDesc(FontTabEntry* source, U8 orientation, U16 flags, S16 fontId);
// Makes or finds the dummy font of the current face for the current symbol set and makes it the
// active slot's dummy entry; nothing changes when memory is short.
void fm_MakeDummyFont();
// The entry's character complement as two words (the first four of its eight bytes first): a
// resident scalable face's, or the one in the header of an unbound Intellifont or a TrueType
// font. False for kinds that carry none.
bool check_Complement_fonttype(const FontTabEntry* entry, U32 complement[2]);
// A new cleared entry (from rq_MAlloc) with a new unique id, or nullptr.
FontTabEntry* fi_NewEntry();

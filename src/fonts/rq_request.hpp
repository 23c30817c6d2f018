// Glyph requests: one character code of the current font turned into a rendered glyph. The
// request chooses the rasteriser for the font's kind, sets the transformation for the size and
// orientation, asks the glyph cache first, renders on a miss (falling back through the linked
// resident faces when the face lacks the character), stores the result in the cache and hands it
// to text placement as `ptx_Ch`.
#pragma once
#include "base/types.hpp"
#include "fonts/engine/scalable_frontend.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/rq_callbacks.hpp"

// The glyph handed to text placement: a copy of the rendered glyph's box, its advance in quarter
// pixels and its first row (16-bit rows).
struct GlyphDesc {
    S16 left;  // x of the left column from the reference point, pixels
    S16 top;   // y of the top row above the baseline, pixels
    U16 width, height;
    U16 escapement;  // 1/2400 inch
    U16 reserved;
    U32 rows;  // arena address of the first row
};
static_assert(sizeof(GlyphDesc) == 16);

// The last transformation set up: rq_SelectFont does nothing when all six are the same.
struct RqFont {
    FontTabEntry* font;
    U16 pointSize, setSize, symbolSet, orientation, mode;
};
inline constexpr U8 kRqCallerLabel = 1;                  // rq_Caller while labels are drawn

struct RqRequestState {
    GlyphDesc ptx_Ch = {};
    RqFont rq_Font = {};
    // The request: height and width in quarter points (1 .. 3999), orientation in quarter turns.
    U16 rq_Pointsize = 0, rq_Setsize = 0, rq_Orientation = 0;
    U16 rqCode = 0;        // the code handed to the cache (character code less the first code)
    U16 charIndex = 0;     // the full character code
    U16 unicode_id = 0;    // the character of a multi-byte text parsing method
    S32 rq_Set_Width = 0;  // escapement of the character just made, 16.16 em units
    U8 rqInitFlag = 0;     // the faces are open: requests may run
    // Counts rq_Init: what another module keeps in rq_MAlloc memory from one call to the next
    // (HP-GL/2's computed pen discs) is stale once the count moves on.
    U32 rq_Generation = 0;
    U8 rq_Caller = 0, rqEntry = 0, rqCaller_GL = 0;  // marks of an HP-GL/2 label request

    // Face fallback state: a glyph was found in a face other than the selected one (`saved_Idx`);
    // restart the search from the selected face on the next request; a rendered glyph is being
    // inserted.
    U8 finding_idx = 0;
    U8 backup_tbl_idx = 0;

    // Module-private
    U32 FIT_addr = 0;       // first FIT record of the scalable block
    U32 resLogFontTab = 0;  // per logical face: its FIT record + 48 (arena address of u32s)
    U16 saved_Idx = 0;
    U8 putchar_id = 0;

    SpSpecs pspecs{};
    SpRequest tspecs{};
    U16 serial = 0;  // counts Intellifont selections, 1 .. 101: the serial of `eo_pfont`
};
inline constinit RqRequestState RqRequest;

// Request and selection results.
enum RqResult : S16 {
    kRqNotInitialised = -1,
    kRqNoFace = -3,
    kRqNoSymbolSet = -4,
    kRqBadOrientation = -5,
    kRqSpecsRefused = -6,
    kRqNoChar = -7,
    kRqNoFont = -11,
    kRqBadMode = -13,
    kRqNoTableMemory = -18,
    kRqZeroSize = -19,
};

// Once per job, when the font ROM scan finds the scalable block: `fit` is its first FIT record,
// `length` the block length; installs the engines' callbacks first. 1, or a negative code.
S16 rq_Init(U32 fit, U32 length);
// Frees the glyph buffers that no page waiting to print uses (the glyph caches' lists).
void rq_FreeBuf();
// Clears the request state.
void rq_Reset();
// The glyph of the current character (`pi_Ch`, less the font's first code) in the current font:
// mode 2 a bitmap into `ptx_Ch`. 1 rendered, 2 from the cache, or a negative code.
S16 rq_GetChar(U16 mode);
// Sets the rasteriser, symbol set and transformation for the font: 1 or a negative code.
S16 rq_SelectFont(U16 mode, FontTabEntry* font);
// The glyph code of a character code of the current symbol set in a resident face: the code
// map's, but for a Farsi letter that another letter of its word follows, the glyph of its final
// form.
U16 rq_CodeGlyph(U16 code);
// The glyph code's face and the player's index, through the faces linked to the selected one.
bool sfi_get_phys_char_index(U16 glyph, U16* face, U16* index);
// Renders a glyph code in the selected face or, failing that, in its linked faces; 1 made.
U8 sfi_make_char(const U16* glyph, S32* width);
// The escapement fields of a freshly inserted record.
void rq_ConvBitmap(S32 setWidth, CachedChar* record);
void rq_ConvOutline(S32 setWidth, CachedChar* record);
// True while PCL text is read under a multi-byte text parsing method: the cache decodes the
// character from the input (an HP-GL/2 label hands its codes over whole).
bool rq_MultiByteText();
// Multi-byte text: the character that starts with byte `b`, its following bytes read through
// pi__GetC. UTF-8: a byte below 0x80 is itself; 0xC2 .. 0xDF take one more byte, 0xE0 .. 0xEF two
// (the result cut to 16 bits); 0xF0 .. 0xF4 take three and give 0, as does any other lead byte. A
// following byte outside 0x80 .. 0xBF is handed back to the input, to be read as what it is, and
// the character gives 0; so does the end of a macro's text or of transparent data.
U16 fiUTF8decoding(U8 b);
// Two-byte text: a byte below 0x80 is itself; else it is the high byte and the next byte the low
// one. A control code in place of the low byte is handed back and the character gives 0.
U16 fiGetTwoByte(U8 b);
// The character of a Unicode value: its character ID, 32 when the repertoire lacks it.
U16 fiUnicodIdToBCId(U16 unicode);

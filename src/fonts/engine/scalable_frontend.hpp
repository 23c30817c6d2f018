// The scalable-font front end: the one entry through which the glyph request layer renders
// scalable characters. It is reset for a font kind and a code protocol, given the specs of a size
// and print direction, and then asked, one character at a time, to render a character, to give
// its set width and to confirm that it exists. Each call goes to one of three engines
// (Intellifont 0, TrueType 1, the character-shape player 4), which draw through the output module
// that the specs choose. The front end owns `sp_globals`, the state the engines and the output
// modules share.
#pragma once
#include "base/types.hpp"
#include "platform/csp_player.hpp"
#include "platform/fs_scaler.hpp"

// Code protocols: character ID (the resident faces' glyph codes), Unicode, MSL; pass-through.
enum CodeProtocol : U16 { kProtoCharId = 2, kProtoUnicode = 3, kProtoMsl = 4, kProtoPass = 7 };

enum FontEngine : U16 { kEngineIntellifont = 0, kEngineTrueType = 1, kEnginePlayer = 4 };

// The specs of one size and print direction (`pspecs`): ten 32-bit words.
struct SpSpecs {
    U32 font;          // Intellifont: its font reference; TrueType: {font entry, 0}; player: unread
    S32 xx, xy, x_offset;  // device x = xx x + xy y + x offset (16.16 device pixels per em)
    S32 yx, yy, y_offset;  // device y = yx x + yy y + y offset
    U32 flags;         // bits 0-2 output mode, bit 3 curves to the output module, bit 4 linear
    U32 reserved;
    U32 entry;         // Intellifont: the font entry; else 0
};
static_assert(sizeof(SpSpecs) == 40);
inline constexpr U32 kSpecsModeMask = 0x7, kSpecsCurves = 0x8, kSpecsLinear = 0x10;
inline constexpr U32 kSpecsHighBits = 0xF000;  // bits 12-15, refused by the quick and outline modules

// The request record the request layer hands to fi_set_specs: only the pointer to the specs
// (its word 14) is read here.
struct SpRequest {
    U32 words[14];
    const SpSpecs* specs;
};

// A transformation control block.
struct SpTcb {
    U32 player[4];  // kept by the character-shape player
    S16 xx_mult, xy_mult;
    S32 x_offset;
    S16 yx_mult, yy_mult;
    S32 y_offset;
    U32 truetype[3];  // cleared by the TrueType set-up
    U16 xtype, ytype, xpos_type, ypos_type;  // kTcbGeneral: no axis-aligned shortcut
    S16 mirror;  // +1, or -1 when the transformation mirrors
};
inline constexpr U16 kTcbGeneral = 4;

// Output modes (specs flags bits 0-2).
enum OutputMode : U16 { kOutputBlack = 0, kOutputScreen = 1, kOutputOutline = 2, kOutput2d = 3, kOutputQuick = 4 };

using SpOutputOps = CspOutputOps;

// The state record of the front end, the engines and the output modules. The code-to-glyph map
// of the current symbol set lives with the symbol sets (fi_CodeMap); the TrueType and
// Intellifont engines keep their state in their own modules.
struct SpGlobals {
    U16 font_engine;      // FontEngine
    U16 caller_protocol;  // protocol of the codes the caller passes
    U16 engine_protocol;  // 4 Intellifont, 3 TrueType, 2 player
    U8 translate_codes;   // 1: every code is first translated to engine_protocol
    U16 outline_resolution;  // outline units per em of the current font
    U16 metrics_resolution;  // unit of the engine's raw set widths, per em
    SpTcb base_tcb;
    U8 specs_valid;  // the last specs were accepted
    U8 curves_out;   // flags bit 3
    U16 output_mode; // flags bits 0-2
    U8 bbox_exact;   // 1: output modules take the glyph's extent from begin_char's box
    U16 mult_shift, pixel_shift, pos_shift, mult_pixel_shift;
    U32 mult_round;
    U16 pixel_mask, half_pixel;
    U32 mult_pixel_round;
    U16 one_pixel;
    SpOutputOps output_ops;
    SpSpecs specs;
    const SpSpecs* specs_ptr;
    SpTcb cur_tcb;
    U32 csp_work_buffer;  // arena address of the player's work buffer
};

// What the engines and the output modules ask of the font layer above them: where a rendered
// glyph goes (as bitmap runs or as contours), the data of downloaded characters, the code map of
// the current symbol set and the translation between code protocols, and where errors are
// reported. The font layer installs its operations before it first drives an engine; until then
// each one is a harmless default (nothing kept, nothing found, nothing translated).
struct SpCallbacks {
    // An engine's failure, by code.
    void (*sp_report_error)(S16 code);
    // A bitmap glyph: origins in 16.16 pixels, sizes in pixels; rows counted from the top,
    // pixels x1 .. x2 - 1 from the left column.
    void (*sp_open_bitmap)(S32 xSetWidth, S32 ySetWidth, S32 xOrigin, S32 yOrigin, S32 xSize, S32 ySize);
    void (*sp_set_bitmap_bits)(S32 y, S32 x1, S32 x2);
    void (*sp_close_bitmap)();
    // An outline glyph, 16.16 pixel coordinates.
    void (*sp_open_outline)(S32 xEscapement, S32 yEscapement, S32 xMin, S32 xMax, S32 yMin, S32 yMax);
    void (*sp_start_new_char)();
    void (*sp_start_contour)(S32 x, S32 y, U8 outside);
    void (*sp_line_to)(S32 x, S32 y);
    void (*sp_curve_to)(S32 x1, S32 y1, S32 x2, S32 y2, S32 x3, S32 y3);
    void (*sp_close_contour)();
    void (*sp_close_outline)();
    // The Intellifont processor's character records.
    const U8* (*eo_get_char_addr)(U32 font, U16 code, U32* length);
    // The TrueType scaler's font data and glyph programs.
    FsFragmentFn tt_get_font_fragment;
    FsReleaseFragmentFn tt_release_font_fragment;
    FsCodeToIndexFn tt_UnicodeToIndex;
    FsGlyphDataFn tt_get_char_addr;
    // The glyph code of a character code in the current symbol set's code map (0xFFFF none).
    U16 (*fi_CodeMapEntry)(U16 code);
    // Translates one glyph code between code protocols; 1 on success.
    U8 (*fi_CharCodeXLate)(U16 in, U16* out, U16 from, U16 to);
};

// The operations in place until the font layer installs its own.
inline constexpr SpCallbacks kSpNoCallbacks = {
    [](S16) {},
    [](S32, S32, S32, S32, S32, S32) {},
    [](S32, S32, S32) {},
    [] {},
    [](S32, S32, S32, S32, S32, S32) {},
    [] {},
    [](S32, S32, U8) {},
    [](S32, S32) {},
    [](S32, S32, S32, S32, S32, S32) {},
    [] {},
    [] {},
    [](U32, U16, U32*) -> const U8* { return nullptr; },
    [](const U32*, U32, U32) -> const U8* { return nullptr; },
    [](const U32*, const U8*) {},
    [](U16) -> S32 { return -1; },
    [](U16, U32*) -> const U8* { return nullptr; },
    [](U16) -> U16 { return 0xFFFF; },
    [](U16, U16*, U16, U16) -> U8 { return 0; },
};

struct ScalableFrontendState {
    SpGlobals sp_globals{};
    // The font layer's operations (see SpCallbacks).
    SpCallbacks sp_callbacks = kSpNoCallbacks;
    // The number of logical resident faces the player opened.
    U16 resLogFontCount = 0;
    // Set when the glyph's bitmap record could not be made: the output module delivers no more
    // rows of it.
    U8 spOpenBitmapFail = 0;

    // The code protocol and font kind the resident faces are drawn with (set by fi_init_rfb).
    U16 font_protocol = 0, font_type = 0;
};
inline constinit ScalableFrontendState ScalableFrontend;

// Error codes of the front end, reported through sp_report_error.
inline constexpr S16 kErrBadEngine = 5000, kErrModuleRefused = 5, kErrBadOutputMode = 8;
inline constexpr S16 kErrPlayerBase = 1000;  // + a player code

// Selects the engine (`type`) and the caller's code protocol; another engine reports 5000.
void fi_reset(U16 protocol, U16 type);
// Passes the specs to the current engine: 1 accepted, 0 refused.
U8 fi_set_specs(const SpRequest* request);
// Renders one character: 1 rendered, 0 not (absent or failed).
U8 fi_make_char(const U16* code);
// The set width as a 16.16 fraction of the em; 0 when absent or failed.
S32 fi_get_char_width(const U16* code);
// Translates the code and stores the engine's glyph code; for the player it also confirms that
// the selected font holds it. 1 found, 0 not. The font argument is not touched.
U8 fi_get_phys_char_index(const U16* code, U16* font, U16* glyph);
// Opens the resident faces of the scalable block at `blockAddress` and resets to the player.
U8 fi_init_rfb(const U32* blockAddress, U32 blockLength);

// Code preparation shared by the three character calls (1 and the code to use, or 0).
U8 DoTranslate(const U16* in, U16* out, U16* spare);
U8 CanonicalToFileIndex();

/*
 * Routes each scalable-font request to the Intellifont, TrueType or character-shape player engine,
 * after bringing the character code into the protocol that engine understands. fi_reset must come
 * first, because it sets the engine, both protocols and the translation flag that the later calls
 * read from sp_globals. fi_set_specs then prepares a size, and the render, width and lookup calls
 * all pass through the same code preparation before they branch by engine. fi_init_rfb finds the
 * resident font bundles in the ROM image, opens them in the player and leaves the front end reset
 * to it.
 */
#include "fonts/engine/scalable_frontend.hpp"

#include <algorithm>
#include <vector>

#include "base/arena.hpp"
#include "base/hooks.hpp"
#include "fonts/engine/cspg_glue.hpp"
#include "fonts/engine/eo_processor.hpp"
#include "fonts/engine/ss_tables.hpp"
#include "fonts/engine/tt_frontend.hpp"
#include "pcl/hc_input.hpp"

namespace {

constexpr U16 kNoCode = 0xFFFF;
constexpr U32 kMainTrailer = 16, kMainTail = 8, kScriptTrailer = 8;

// Returns 0 so that a caller can report and refuse in one statement; the same 0 serves as "no
// width" in fi_get_char_width.
U8 BadEngine() {
    ScalableFrontend.sp_callbacks.sp_report_error(kErrBadEngine);
    return 0;
}

// Checked before any code preparation, because fi_reset stores an unknown type too and leaves the
// protocol fields of the previous engine in place.
bool KnownEngine() {
    const U16 e = ScalableFrontend.sp_globals.font_engine;
    return e == kEngineIntellifont || e == kEngineTrueType || e == kEnginePlayer;
}

// Code preparation: translation and the file-index check; false ends the call silently.
bool PrepareCode(const U16* code, U16* prepared) {
    // Caller protocols 0 and 1 go through DoTranslate even with translation off: their codes are
    // looked up in the current symbol set's code map.
    if (ScalableFrontend.sp_globals.translate_codes || ScalableFrontend.sp_globals.caller_protocol <= 1) {
        U16 spare = 0;
        if (!DoTranslate(code, prepared, &spare)) return false;
    } else {
        *prepared = *code;
    }
    const U16 engine = ScalableFrontend.sp_globals.engine_protocol;
    // A Unicode engine needs no further check. After fi_reset the other two pass as well: MSL
    // unconditionally, character ID because the player is the engine that uses it.
    return (engine != kProtoCharId && engine != kProtoMsl) || CanonicalToFileIndex();
}

// A 24-bit big-endian length at `address` when [address, address + 3) lies in the ROM image.
bool RomLength(U32 address, U32* length) {
    // The range is checked before the bytes are read; on failure `*length` is left as it was.
    if (!hc_InFontRom(address, 3)) return false;
    *length = ReadLong(ar_Ptr(address, 3));
    return true;
}

// The bundle of a script-font block (its end less the 24-bit length 8 bytes before it), or 0.
U32 ScriptBundle(U32 block) {
    if (block == 0 || !hc_InFontRom(block, 8)) return 0;
    const U32 size = Get_U32(ar_Ptr(block + 4, 4));
    // Added in 64 bits, so a size that would run past the 32-bit address space is refused instead
    // of wrapping round to a low address.
    const U64 end = U64(block) + size;
    U32 length = 0;
    // The size must cover an 8-byte head and the 8-byte trailer, and the bundle may not reach back
    // into the head. For a block at 0x1000 of size 0x500, the length is read at 0x14F8; a length
    // of 0x400 puts the bundle at 0x1100.
    if (size < 8 + kScriptTrailer || end > 0xFFFFFFFFu || !RomLength(U32(end - kScriptTrailer), &length) ||
        length > size - 8)
        return 0;
    return U32(end - length);
}

// The player looks character IDs up by the Unicode values of the glyph-code table.
void SetCharNames() {
    // Built on the first call and kept for the life of the program, so the pointer given to the
    // player stays valid and a later initialization reuses the same rows.
    static const std::vector<CspCharName> names = [] {
        std::vector<CspCharName> rows;
        rows.reserve(kGlyphNumElements);
        for (const GlyphCodeRow& row : CgMasterGlyphCodes) rows.push_back({row.bcid, row.unicode});
        // In the player's order already, so that no power-up sorts them again.
        std::stable_sort(rows.begin(), rows.end(), [](const CspCharName& a, const CspCharName& b) { return a.id < b.id; });
        return rows;
    }();
    CspSetCharNames(names.data(), U32(names.size()));
}

}  // namespace

// Translation is switched on when the caller's codes are in another known protocol than the
// engine's. For Intellifont and TrueType, pass-through codes and protocols 0 and 1 leave it off;
// the player translates everything except character IDs. An unknown type is reported, but has
// already been stored, and it makes the later calls refuse.
void fi_reset(U16 protocol, U16 type) {
    ScalableFrontend.sp_globals.font_engine = type;
    ScalableFrontend.sp_globals.caller_protocol = protocol;
    switch (type) {
        case kEngineIntellifont:
            ScalableFrontend.sp_globals.engine_protocol = kProtoMsl;
            ScalableFrontend.sp_globals.translate_codes =
                (protocol == kProtoCharId || protocol == kProtoUnicode) ? 1 : 0;
            break;
        case kEngineTrueType:
            ScalableFrontend.sp_globals.engine_protocol = kProtoUnicode;
            ScalableFrontend.sp_globals.translate_codes =
                (protocol == kProtoCharId || protocol == kProtoMsl) ? 1 : 0;
            break;
        case kEnginePlayer:
            ScalableFrontend.sp_globals.engine_protocol = kProtoCharId;
            ScalableFrontend.sp_globals.translate_codes = protocol != kProtoCharId ? 1 : 0;
            break;
        default:
            BadEngine();
    }
}

// Has two routes. With translation on, the code goes straight from the caller's protocol to the
// engine's. Otherwise it is looked up in the symbol set's code map, and the entry found is used as
// it is for a Unicode engine or translated from character ID for another. A code without an entry
// gives 0 and leaves `*out` unset.
U8 DoTranslate(const U16* in, U16* out, U16*) {
    const U16 engine = ScalableFrontend.sp_globals.engine_protocol;
    if (ScalableFrontend.sp_globals.translate_codes)
        return ScalableFrontend.sp_callbacks.fi_CharCodeXLate(*in, out, ScalableFrontend.sp_globals.caller_protocol, engine);
    const U16 mapped = ScalableFrontend.sp_callbacks.fi_CodeMapEntry(*in);
    if (mapped == kNoCode) return 0;
    if (engine == kProtoUnicode) {
        *out = mapped;
        return 1;
    }
    return ScalableFrontend.sp_callbacks.fi_CharCodeXLate(mapped, out, kProtoCharId, engine);
}

// Tells whether a prepared code can be handed to the engine as its own index; it reads only the
// state set by fi_reset and changes nothing.
U8 CanonicalToFileIndex() {
    return ScalableFrontend.sp_globals.caller_protocol == kProtoPass ||
                   ScalableFrontend.sp_globals.engine_protocol == kProtoMsl ||
                   (ScalableFrontend.sp_globals.engine_protocol == kProtoCharId &&
                    ScalableFrontend.sp_globals.font_engine == kEnginePlayer)
               ? 1
               : 0;
}

U8 fi_set_specs(const SpRequest* request) {
    const SpSpecs* specs = request->specs;
    switch (ScalableFrontend.sp_globals.font_engine) {
        case kEngineIntellifont:
            if (!eo_set_specs(specs)) return 0;
            // Read only after the specs were accepted, so a refusal leaves the previous resolution
            // in force.
            ScalableFrontend.sp_globals.metrics_resolution = EoProcessor.eo_resolution;
            return 1;
        case kEngineTrueType:
            if (!tt_set_specs(specs)) return 0;
            ScalableFrontend.sp_globals.metrics_resolution = tt_UnitsPerEm();
            return 1;
        case kEnginePlayer: return cspg_SetOutputSpecs(specs);
        default: return BadEngine();
    }
}

U8 fi_make_char(const U16* code) {
    if (!KnownEngine()) return BadEngine();
    U16 prepared = 0;
    if (!PrepareCode(code, &prepared)) return 0;
    switch (ScalableFrontend.sp_globals.font_engine) {
        case kEngineIntellifont: return eo_make_char(prepared);
        case kEngineTrueType:
            // Pass-through codes are already glyph indexes and skip the scaler's character lookup;
            // the width call makes the same distinction.
            return ScalableFrontend.sp_globals.caller_protocol == kProtoPass ? tt_make_char_idx(prepared)
                                                                       : tt_make_char(prepared);
        default: break;
    }
    const S32 x = 0, y = 0;
    const S16 result = CspDoChar(prepared, &x, &y);
    if (result == kCspOk) return 1;
    // An absent character is an ordinary outcome and stays silent; other player results are
    // reported as 1000 plus the result code.
    if (result != kCspAbsent) ScalableFrontend.sp_callbacks.sp_report_error(S16(kErrPlayerBase + result));
    return 0;
}

S32 fi_get_char_width(const U16* code) {
    if (!KnownEngine()) return BadEngine();
    U16 prepared = 0;
    if (!PrepareCode(code, &prepared)) return 0;
    switch (ScalableFrontend.sp_globals.font_engine) {
        case kEngineIntellifont: return eo_get_char_width(prepared);
        case kEngineTrueType:
            return ScalableFrontend.sp_globals.caller_protocol == kProtoPass ? tt_get_char_width_idx(prepared)
                                                            : tt_get_char_width(prepared);
        default: break;
    }
    S16 w = 0, h = 0;
    const S16 result = CspGetRawCharWidth(prepared, &w, &h);
    if (result != kCspOk) {
        if (result != kCspAbsent) ScalableFrontend.sp_callbacks.sp_report_error(S16(kErrPlayerBase + result));
        return 0;
    }
    const S32 r = ScalableFrontend.sp_globals.metrics_resolution;
    if (r == 0) {  // no accepted specs: nothing to divide by
        ScalableFrontend.sp_callbacks.sp_report_error(S16(kErrPlayerBase + kCspBadData));
        return 0;
    }
    // Adding half the divisor rounds to nearest: a width of 600 at 1000 units per em gives
    // (39321600 + 500) / 1000 = 39322, or 0.6 em. Even the largest 16-bit width and resolution
    // stay within 32 bits.
    return ((S32(w) << 16) + r / 2) / r;
}

U8 fi_get_phys_char_index(const U16* code, U16*, U16* glyph) {
    if (!KnownEngine()) return BadEngine();
    U16 prepared = 0;
    if (!PrepareCode(code, &prepared)) return 0;
    // The width query serves as the existence test here, and its failures are not reported. For
    // the other two engines, a successful code preparation is the whole answer.
    if (ScalableFrontend.sp_globals.font_engine == kEnginePlayer) {
        S16 w = 0, h = 0;
        if (CspGetRawCharWidth(prepared, &w, &h) != kCspOk) return 0;
    }
    *glyph = prepared;
    return 1;
}

U8 fi_init_rfb(const U32* blockAddress, U32 blockLength) {
    // The names are handed over before any bundle is opened, so the player has its lookup table
    // from the start.
    SetCharNames();
    U16 count = 0;
    // The main bundle ends 8 bytes before the block's end; its length is 16 bytes before it.
    const U64 end = U64(*blockAddress) + blockLength;
    U32 length = 0;
    // Besides the trailer, 8 bytes at the block's start are kept out of the bundle. For a block at
    // 0x10000 of length 0x2000, the length is read at 0x11FF0; a length of 0x1800 puts the bundle
    // at 0x107F8.
    if (blockLength >= kMainTrailer + 8 && end <= 0xFFFFFFFFu && RomLength(U32(end - kMainTrailer), &length) &&
        length <= blockLength - kMainTail - 8)
        CspgGlue.fit_ptr[count++] = U32(end - kMainTail - length);
    // The script fonts are considered only beside a readable main bundle, which always takes entry
    // 0. With the four scripts, fit_ptr needs room for five entries.
    if (count == 1) {
        const struct {
            U8 exists;
            U32 block;
        } scripts[] = {{HcInput.HebrewExist, GetHebrewFontAddress()},
                       {HcInput.OcrExist, GetOcrFontAddress()},
                       {HcInput.ArabicExist, GetArabicFontAddress()},
                       {HcInput.HebrewSecExist, GetHebrewSecFontAddress()}};
        for (const auto& s : scripts)
            if (s.exists)
                if (const U32 bundle = ScriptBundle(s.block)) CspgGlue.fit_ptr[count++] = bundle;
        // If the player refuses the set as a whole, the main bundle is opened alone, so a bad
        // script font does not cost the main faces.
        if (!cspg_OpenMultCharShapeResource(count, CspgGlue.fit_ptr))
            cspg_OpenCharShapeResource(CspgGlue.fit_ptr[0]);
    } else {
        CspClose();  // no readable bundle: no resident scalable face
    }
    // Taken after the open or close above. The function returns 1 in either case, so this count,
    // not the result, shows whether faces were opened.
    ScalableFrontend.resLogFontCount = CspGetFontCount();
    ScalableFrontend.font_protocol = kProtoCharId;
    ScalableFrontend.font_type = kEnginePlayer;
    fi_reset(kProtoCharId, kEnginePlayer);
    tt_reset();
    // Set again after tt_reset, so that the front end ends up on the player whatever that call
    // leaves behind.
    ScalableFrontend.font_protocol = kProtoCharId;
    ScalableFrontend.font_type = kEnginePlayer;
    fi_reset(kProtoCharId, kEnginePlayer);
    return 1;
}

const ModuleHooks kHooks("scalable_frontend", {
    FRESH_HOOK(ScalableFrontend),
});

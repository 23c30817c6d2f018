/*
 * Turns HP-GL/2 pen colours into palette entries, and the selected pen's entry into the pattern
 * handed on through SetPatternParam. The PC and CR commands read their parameters into
 * HpglDb.db_scan_param and choose what to do by their count. SetHPGLColorMode resets ColorInfo,
 * where the colour range is kept, so cpc_init_color_mode sets the palette first and the range
 * after it. cpc_SetPenPattern takes the pen's grey from byte 3 of its entry in the active palette.
 */
#include "hpgl/cpc_color.hpp"

#include <algorithm>
#include <iterator>

#include "base/color_job.hpp"
#include "base/mcvar.hpp"
#include "base/types.hpp"
#include "base/uev.hpp"
#include "graphics/color_commands.hpp"
#include "graphics/color_dither.hpp"
#include "graphics/pm_printmodel.hpp"
#include "hpgl/cpi_params.hpp"
#include "hpgl/cpi_pens.hpp"
#include "hpgl/db_state.hpp"
#include "hpgl/sl_output.hpp"

namespace {

constexpr U8 kHpglPaletteMode = 3;
constexpr U16 kPatternBlack = 13, kPatternWhite = 14;

struct Rgb {
    U8 r, g, b;
};
constexpr Rgb kDefaultColours[8] = {{255, 255, 255}, {0, 0, 0},     {255, 0, 0},   {0, 255, 0},
                                    {255, 255, 0},   {0, 0, 255},   {255, 0, 255}, {0, 255, 255}};

// Entries of the default palette for a number of pens.
U32 DefaultEntryCount(S16 pens) { return pens == 2 ? 2 : pens == 4 ? 4 : 8; }

// A pen takes its colour of the default palette for the current number of pens; pens past that
// palette are black.
void DefaultPenColour(U32 pen) {
    // With 4 pens only pens 0 to 3 have a default colour, so pen 5 becomes black although the
    // table has a colour at that position.
    const Rgb c = pen < DefaultEntryCount(cpi_PenCount()) ? kDefaultColours[pen] : Rgb{0, 0, 0};
    U8 entry[4];
    SetPalValue(c.r, c.g, c.b, entry);
    AddColorID(pen, entry);
}

}  // namespace

void cpc_init_color_mode() {
    SetHPGLColorMode(cpi_PenCount());
    SetColorRange(0, 255, 0, 255, 0, 255);
}

void SetHPGLColorMode(S16 pens) {
    // Puts the whole structure back to its initial values, the colour range included, also when PC
    // comes without parameters.
    ColorCommands.ColorInfo = {};
    ColorCommands.ColorInfo.paletteMode = kHpglPaletteMode;
    PalData& p = ColorCommands.CurPalData;
    p.paletteMode = kHpglPaletteMode;
    p.pixelEncoding = 0;
    const U32 count = DefaultEntryCount(pens);
    // Bits needed to number the entries: 2 entries take 1, 4 take 2, 8 take 3. A count of 16 pens
    // also ends up with 8 entries and 3 bits.
    p.bitsPerIndex = count == 2 ? 1 : count == 4 ? 2 : 3;
    p.count = count;
    for (U32 i = 0; i < count; ++i)
        SetPalValue(kDefaultColours[i].r, kDefaultColours[i].g, kDefaultColours[i].b, p.entries[i]);
    ActivePalette(&ColorCommands.CurPalData);
}

void SetColorRange(S32 b1, S32 w1, S32 b2, S32 w2, S32 b3, S32 w3) {
    // One equal pair rejects all three: CR0,0,0,255,0,255 leaves the earlier range in force.
    if (b1 == w1 || b2 == w2 || b3 == w3) return;
    const S32 range[6] = {b1, w1, b2, w2, b3, w3};
    std::copy(std::begin(range), std::end(range), ColorCommands.ColorInfo.colorRange);
    ColorCommands.ColorInfo.colorRangeSet = 1;
}

void SetPenColor(S16 pen, float c1, float c2, float c3) {
    // ConvertColor works from PalTempValue, so components waiting there are replaced by the pen's.
    ColorCommands.PalTempValue[0] = c1, ColorCommands.PalTempValue[1] = c2,
    ColorCommands.PalTempValue[2] = c3;
    U8 rgb[3];
    ConvertColor(rgb, ColorCommands.PalTempValue);
    U8 entry[4];
    SetPalValue(rgb[0], rgb[1], rgb[2], entry);
    AddColorID(U32(pen), entry);
}

void cpc_PC_cmd() {
    get_param(4);
    if (CpiParams.cpi_ParserError) return;
    // Tested after get_param, so the parameters are consumed even when the palette mode makes PC
    // do nothing.
    if (ColorCommands.ColorInfo.paletteMode != 2 && ColorCommands.ColorInfo.paletteMode != kHpglPaletteMode)
        return;
    const TY_HPGL_DB& db = HpglDb;
    const S16 n = db.db_paramNo;
    if (n == 0) return SetHPGLColorMode(cpi_PenCount());
    if (n == 2 || n == 3) return;
    float c[3] = {};
    if (n == 4) {
        for (int i = 0; i < 3; ++i) c[i] = clamp_real_check(db.db_scan_param[i + 1]);
        // The first PC with a full colour turns a job that is not yet in colour into a colour job.
        // This comes before the pen number is checked, so a PC for a pen out of range switches
        // too.
        if (McVar.colorMode == 0) {
            McVar.colorMode = 1;
            ColorJob.ubIsColor = 1;
            cpi_NPdef();
        }
    }
    const S32 index = S32(integer_check(clamp_real_check(db.db_scan_param[0])));
    // A negative pen has no palette entry.
    if (index < 0 || index > cpi_PenCount()) return;
    if (n == 1) return DefaultPenColour(U32(index));  // not the components waiting for ESC * v # I
    SetPenColor(S16(index), c[0], c[1], c[2]);
}

void cpc_CR_cmd() {
    get_param(6);
    if (CpiParams.cpi_ParserError) return;
    const TY_HPGL_DB& db = HpglDb;
    if (db.db_paramNo == 0) return SetColorRange(0, 255, 0, 255, 0, 255);
    if (db.db_paramNo != 6) return;
    S32 v[6];
    // The fraction is cut off: 127.9 becomes 127.
    for (int i = 0; i < 6; ++i) v[i] = S16(clamp_real_check(db.db_scan_param[i]));
    SetColorRange(v[0], v[1], v[2], v[3], v[4], v[5]);
}

void cpc_SetPenPattern(U16 id) {
    const PalData* pal = ColorCommands.pActivePalData;
    const U32 pen = U32(std::max<S16>(CpiPens.cpi_SPnumber, 0));
    // Bounded by both the palette's count and the array size; a pen outside them, or no active
    // palette, gives grey 0.
    const U32 grey = pal && pen < std::min<U32>(pal->count, kPaletteEntries) ? pal->entries[pen][3] : 0;
    if (Uev_ObjectList()) {  // the pen's grey itself, or its grey tile of the pattern
        // These two ids need no tile: the grey itself is handed over as a pattern of 1 by 1.
        if (id == kPatternBlack || id == kPatternWhite) return SetPatternParam(grey, 1, 1, 0, 0, 0);
        SetRGBHatchPtn(pen, grey, id);
    } else {
        SetForeColor(pen, grey);
        SetHatchPtn(pen, grey, id == kPatternWhite ? kPatternBlack : id);
    }
    // Read after the calls above, which put the merged tile there.
    const HatchPtnInfo& t = PmPrintmodel.CurHatchPtnInfo;
    SetPatternParam(t.data, U16(t.width), U16(t.height), 0, 0, 0);
}

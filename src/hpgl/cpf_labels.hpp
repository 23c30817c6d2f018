// HP-GL/2 label commands: the label state (terminator, fonts, sizes, direction, origin), the
// label command LB and symbol mode SM.
#pragma once
#include <cstring>

#include "base/types.hpp"
#include "hpgl/db_state.hpp"
#include "base/mcvar.hpp"

// Label font definitions in McVar: the standard one (SD) and the alternate one (AD), 32 bytes.
inline constexpr int kMcStdFontDef = 468;
inline constexpr int kMcAltFontDef = 620;
// Offsets inside a definition.
inline constexpr int kDefPitch = 0, kDefHeight = 4, kDefSymbolSet = 8, kDefSpacing = 10, kDefPosture = 12,
                     kDefWeight = 14, kDefTypeface = 16, kDefStick = 20, kDefSBmode = 22, kDefFontId = 24,
                     kDefIdFound = 26, kDefChosenTypeface = 28;
// Other label fields of McVar.
inline constexpr int kMcStdFontRequest = 352;
inline constexpr int kMcAltFontRequest = 500;
inline constexpr int kMcCurLabelFont = 616;   // u32: kMcStdFontRequest or kMcAltFontRequest
inline constexpr int kMcDirMode = 652;        // 0 absolute (DI), 1 relative (DR)
inline constexpr int kMcDirRun = 656;         // f32
inline constexpr int kMcDirRise = 660;        // f32
inline constexpr int kMcDRRun = 664;          // f32
inline constexpr int kMcDRRise = 668;         // f32
inline constexpr int kMcSizeMode = 672;       // 0 SI, 1 SR, 2 from the font definition
inline constexpr int kMcSizeWidth = 676;      // f32
inline constexpr int kMcSizeHeight = 680;     // f32
inline constexpr int kMcCFMode = 684;         // CF as given: mode, edge value
inline constexpr int kMcCFEdge = 686;
inline constexpr int kMcCFModeUsed = 688;     // CF as used: mode, fill-pattern selector, edge value
inline constexpr int kMcCFPattern = 690;
inline constexpr int kMcCFEdgeUsed = 692;
inline constexpr int kMcSBmode = 694;         // 1 bitmap fonts are considered as well

// 32-bit label fields of McVar.
inline float McLabelF32(int byte) {
    float v;
    std::memcpy(&v, reinterpret_cast<const U8*>(McVar.hpglState) + (byte - kMcTransparencyMode), sizeof v);
    return v;
}
inline void McSetLabelF32(int byte, float v) {
    std::memcpy(reinterpret_cast<U8*>(McVar.hpglState) + (byte - kMcTransparencyMode), &v, sizeof v);
}
inline U32 McLabelU32(int byte) {
    U32 v;
    std::memcpy(&v, reinterpret_cast<const U8*>(McVar.hpglState) + (byte - kMcTransparencyMode), sizeof v);
    return v;
}
inline void McSetLabelU32(int byte, U32 v) {
    std::memcpy(reinterpret_cast<U8*>(McVar.hpglState) + (byte - kMcTransparencyMode), &v, sizeof v);
}

struct CpfLabelsState {
    // Label state outside McVar (not saved by macros; set by DF and IN).
    U16 cpf_DVpath = 0;      // 0 along the direction, 1 at -90 degrees, 2 opposite, 3 at +90
    U16 cpf_DVline = 0;      // 0 line feed to the right of the path, 1 to the left
    S32 cpf_ESwidth = 0;     // extra space, cells, 16.16
    S32 cpf_ESheight = 0;    // extra space, lines, 16.16
    U16 cpf_LOposition = 1;  // 1..9, 11..19, 21
    S32 cpf_slant = 0;       // tangent, 16.16
    U16 cpf_TDmode = 0;      // transparent data: ESC inside label text is text
    U16 cpf_symbol_mode = 0;
    U8 cpf_symbol_char = 0;
    float cpf_crx = 0.0f, cpf_cry = 0.0f;  // carriage-return point, frame pixels
    float cpf_dpx = 0.0f, cpf_dpy = 0.0f;  // P2 - P1, plotter units
    // Picture-frame scale factors in the label's frame; the P1-P2 extent in device pixels (SR, DR).
    float db_LBratioX = 1.0f, db_LBratioY = 1.0f;
    float cpf_pdlx = 0.0f, cpf_pdly = 0.0f;

    // Module-private
    // The label module's copy of the scaling state, so that relative sizes (SR) and directions (DR)
    // follow P1 and P2.
    S16 cpf_scType = -1;                     // -1 off, 0 anisotropic, 1 isotropic, 2 point factor
    float cpf_dscx = 1.0f, cpf_dscy = 1.0f;  // user extent of the last SC of type 0 or 1
    U16 cpf_roAngle = 0;
    S16 cpf_ipType = 0;                                // 0 default, 1 default turned, 2 and 3 by IR, -1 by IP
    float cpf_plotSizeX = 0.0f, cpf_plotSizeY = 0.0f;  // plotter units
};
inline constinit CpfLabelsState CpfLabels;

// The label defaults of DF and IN.
void cpf_Init();
// The pen position becomes the label carriage-return point.
void cpf_setCRcursor();

// Upkeep of the scaling copy: n is the number of parameters of IP or IR (0, 2 or 4).
void cpf_IPcmd(int n);
void cpf_IRcmd(int n);
void cpf_SCcmd(int type);
void cpf_ROcmd();
void cpf_DFcmd();
void cpf_INcmd();
void cpf_PFreset();
void cpf_PlotReset();
void cpf_ForceReset();
// Recomputes db_LBratioX, db_LBratioY and, with SR or DR in force, cpf_pdlx, cpf_pdly.
void cpf_LBratio();

void cpf_SD_cmd();
void cpf_AD_cmd();
void cpf_SS_cmd();
void cpf_SA_cmd();
void cpf_SB_cmd();
void cpf_SI_cmd();
void cpf_SR_cmd();
void cpf_SL_cmd();
void cpf_ES_cmd();
void cpf_DI_cmd();
void cpf_DR_cmd();
void cpf_FI_cmd();
void cpf_FN_cmd();
void cpf_CP_cmd();
void cpf_DV_cmd();
void cpf_LO_cmd();
void cpf_DT_cmd();
void cpf_TD_cmd();
void cpf_SM_cmd();
void cpf_CF_cmd();
void cpf_LB_cmd();

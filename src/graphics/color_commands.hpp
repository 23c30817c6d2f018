// Colour commands, palettes and configured image data: colour state is kept and reaches the
// page as grey levels and dither tiles.
#pragma once
#include "base/types.hpp"
#include "graphics/pm_printmodel.hpp"

// The colour state.
struct TY_COLORINFO {
    S32 colorRange[6];     // HP-GL/2 black and white references of the three components
    U32 paletteControlId;  // ESC & p # I
    float gamma;           // ESC * t # I
    U16 longForm;          // 1 when the last ESC * v # W carried more than its header
    U16 lastPlane;         // raster: the plane being decoded ends the row
    U16 colorRangeSet;     // 1 when HP-GL/2 gave a colour range
    U8 colorSpace;
    U8 paletteMode;   // 0 mono, 1 simple colour, 2 configured image data, 3 HP-GL/2
    U8 planeCounter;  // raster: the plane being decoded, from 1
    U8 spare;
};
static_assert(sizeof(TY_COLORINFO) == 44);

// A store of palettes: the arena address of its array of palette addresses, how many it holds
// and how many fit.
struct PalStorage {
    U32 palettes;
    U32 count;
    U32 capacity;
};

// The short form of the last ESC * v # W.
struct TY_COMMON_CID {
    U16 set;  // 1 after ESC * v # W
    U8 colorSpace;
    U8 pixelEncoding;
    U8 bitsPerIndex;
    U8 primaryBits[3];
};
static_assert(sizeof(TY_COMMON_CID) == 8);

// The long form of the last ESC * v # W, in native order.
union TY_CID_DATA {
    struct {
        U16 white[3];  // device RGB and CMY: white references, then black references
        U16 black[3];
    } refs;
    float lab[6];  // CIE L*a*b*: minimum and maximum of L*, a*, b*
    U32 words[29];
};
static_assert(sizeof(TY_CID_DATA) == 116);

inline constexpr U32 kPaletteEntries = 300;
// A palette: entries of red, green, blue and grey.
struct PalData {
    U32 id;
    U32 count;
    U8 entries[kPaletteEntries][4];
    U8 pixelEncoding;
    U8 bitsPerIndex;
    U8 paletteMode;
    U8 spare;
};
static_assert(sizeof(PalData) == 1212);
struct ColorCommandsState {
    TY_COLORINFO ColorInfo = {};
    PalStorage PalStore = {};  // palettes by id
    PalStorage PalStack = {};  // pushed palettes

    TY_COMMON_CID CommonCID = {};
    TY_CID_DATA CidData = {};
    PalData CurPalData = {};
    PalData* pActivePalData = nullptr;
    // The components given by ESC * v # A, B and C.
    float PalTempValue[3] = {};
    // The foreground tile.
    HatchPtnInfo CurPtnInfo = {};
};
inline constinit ColorCommandsState ColorCommands;

// The grey of a red, green, blue triple: (30 R + 59 G + 11 B) / 100.
U8 ConvertRGB2Gray(const U8* entry);
void SetPalValue(U8 r, U8 g, U8 b, U8* entry);
void AssignColorID(U32 index);
void AddColorID(U32 index, const U8* entry);
void ActivePalette(PalData* palette);
// The active palette's pixel encoding in palette mode 2, else 0.
U8 GetPixelEncoding();
// The foreground tile of a colour (index and grey) becomes CurPtnInfo.
void SetForeColor(U32 index, U32 color);
// The foreground tile of pattern id 13 in colour mode, 0 when black is plain black.
U32 color_ForegroundTile();
U32 GetJobDPI();

void PaletteInitial(PalStorage* storage);
void PalStorageFree(PalStorage* storage);
// Power-up and ESC E: the colour state, the active palette and the foreground.
void ColorFeature_Init();

void color_ConfigImageData();       // ESC * v # W
void color_DriverFunctionConfig();  // ESC * o # W
void color_CmdDestRasHeight();      // ESC * t # V
void color_CmdDestRasWidth();       // ESC * t # H
void color_CmdTxferDataByPlane();   // ESC * b # V
void color_CmdAssignColorIdx();     // ESC * v # I
void color_CmdSetPrimary1();        // ESC * v # A
void color_CmdSetPrimary2();        // ESC * v # B
void color_CmdSetPrimary3();        // ESC * v # C
void color_CmdColorLookupTbl();     // ESC * l # W
void color_CmdDitherMatrix();       // ESC * m # W
void color_CmdSetForecolor();       // ESC * v # S
void color_CmdGammaCorrection();    // ESC * t # I
void color_CmdPalettecontrol();     // ESC & p # C
void color_CmdSetPaletteId();       // ESC & p # I
void color_CmdPushPopPalette();     // ESC * p # P
void color_CmdRenderAlgorithm();    // ESC * t # J
void color_CmdSelectPalette();      // ESC & p # S
void color_CmdSetColorMode();       // ESC * r # U
void color_CmdMonoPrintMode();      // ESC & b # M
void color_CmdViewingIllum();       // ESC * i # W

// The HP-GL/2 graphics context: what PCL hands over on entry (page, logical page, picture frame,
// plot size, cursor) and the reaction to the PCL-environment change level; the pen handed back
// as the PCL cursor; the input window and the clip windows derived from it; DF, IN and the
// defaults behind them.
#pragma once
#include "base/types.hpp"

// Levels of the PCL-environment change (`ubPriority`).
inline constexpr U8 kChangePalette = 1;
inline constexpr U8 kChangePlotSize = 2;
inline constexpr U8 kChangePictureFrame = 3;
inline constexpr U8 kChangePageSetup = 4;
inline constexpr U8 kChangeReset = 5;

struct CpgContextState {
    U8 ubPriority = 0;
};
inline constinit CpgContextState CpgContext;

// Input window kinds (db_IW_type).
inline constexpr U16 kIwNone = 0;     // the picture frame
inline constexpr U16 kIwPlotter = 1;  // given in plotter units
inline constexpr U16 kIwUser = 2;     // given in user units: follows scaling

inline constexpr double kPclPixelOffset = 0.51;  // added to a PCL position over 12, and removed

// Power-up and ESC E: the change level is "reset".
void SetDefaultPCLEnvironmentValue();
// Raises the change level to level when that is higher.
void SetPCLEnvironmentValue(U8 level);
// PCL resumes after HP-GL/2.
void ClearPCLEnvironmentValue();
U8 GetPCLEnvironmentValue();

// Entry: the PCL values converted, the change level reacted to.
void cpg_InitHPGL();
void set_Cx_P5toGL();
void set_CxSwitch(U32 level, U16 take_cursor);
// The pen position as a PCL cursor, 1/7200 inch on the physical page.
void cpg_getPaCAP(S32* out_x, S32* out_y);

void cpg_IW_cmd();
void cpg_DF_cmd();
// IN; also run by ESC E.
void cpg_IN_cmd();
// Stores a ROP3 (PCL sense) in the print environment and derives HP-GL/2's working code from it.
void SetROP3(U8 rop);

// Window steps.
void map_IW_utol();
void set_hard_clip();
void set_soft_clip();
void set_clipped_window();
void set_window2();
void set_window1();
void set_default_window();

// Defaults.
void set_default_mode();
void init_routine();
void set_default_routine();
void cpi_DFcpi();

// The HP-GL/2 graphics context: windows, defaults, IN, and the PCL-environment change level that
// PCL raises and HP-GL/2 reads when it is entered.
#pragma once
#include "base/types.hpp"

// Levels of the PCL-environment change (`ubPriority`).
inline constexpr U8 kChangePalette = 1;
inline constexpr U8 kChangePlotSize = 2;
inline constexpr U8 kChangePictureFrame = 3;
inline constexpr U8 kChangePageSetup = 4;
inline constexpr U8 kChangeReset = 5;

// Power-up and ESC E: the change level is "reset".
void SetDefaultPCLEnvironmentValue();
// Raises the change level to level when that is higher.
void SetPCLEnvironmentValue(U8 level);
// PCL is entered again: nothing has changed since.
void ClearPCLEnvironmentValue();
// The change level, read when HP-GL/2 is entered.
U8 GetPCLEnvironmentValue();
// ESC E: HP-GL/2's IN (default pen, line, fill and label state, pen at the origin).
void cpg_IN_cmd();
// Stores a ROP3 (PCL sense) in the print environment and derives HP-GL/2's working code from it.
void SetROP3(U8 rop);

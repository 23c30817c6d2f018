// The interpreter's state as the process starts, restored around every test: one test's job,
// arena, kernel-call table, seams or settings never reach the next. A listener installed for the
// whole test program (power_on_listener.cpp) restores it before and after each test; tests may
// also call it themselves.
#pragma once

void RestorePowerOnState();
// The same but for the arena, which stays as it is: every module's state back to its power-on
// value. The fuzz targets run each input from it and rewind the arena to their kept font ROM.
void RestoreModuleState();

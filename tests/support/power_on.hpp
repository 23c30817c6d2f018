// The interpreter's state as the process starts, restored around every test: one test's job,
// arena, kernel-call table, seams or settings never reach the next. A listener installed for the
// whole test program (power_on_listener.cpp) restores it before and after each test; tests may
// also call it themselves. The fuzz targets restore it around every input.
#pragma once

void RestorePowerOnState();

// The interpreter's state as the process starts, restored around every test: one test's job,
// arena, kernel-call table, seams or settings never reach the next. A listener installed for the
// whole test program restores it before and after each test; tests may also call it themselves.
#pragma once

void RestorePowerOnState();

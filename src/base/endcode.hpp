// End codes and the end-code jump. A job ends, or resumes, only by a jump back to the job loop
// with an end code; the jump may start at any depth. It is a C++ exception: every temporary on
// the way is owned by RAII and released while the stack unwinds. Only the job loop catches it
// (and a stored-resource replay its own kind).
#pragma once
#include <csignal>

#include "base/types.hpp"

// End codes: the value the job loop is re-entered with (`Handle`). 0 is the first pass.
inline constexpr S32 kEndNormal = 1;  // host status -1, -3 or below -6
inline constexpr S32 kEndCancel = 2;  // host cancel, fatal error, cancelled band loop
inline constexpr S32 kEndResume = 3;  // host status -2: parse on, ask again
inline constexpr S32 kEndReturn = 4;  // host status -4: return at once
inline constexpr S32 kEndOfData = 5;  // host status 0: print the pending page, then end
inline constexpr S32 kEndReport = 8;  // report text used up; host status -5
inline constexpr S32 kEndExit = 10;   // universal exit; end of in-memory data

// How a job ended, as the platform's end-of-job call and "ripEndOfJob" report it.
inline constexpr U32 kReasonNormal = 0;
inline constexpr U32 kReasonCancel = 1;
inline constexpr U32 kReasonAbort = 2;

// The value of the cancel word once the job is cancelled (also the host's cancel status).
inline constexpr S32 kCancelled = -6;

struct EndcodeState {
    volatile sig_atomic_t Handle = 0;       // the end code of the last jump, 0 on the first pass
    volatile sig_atomic_t slIntStatus = 0;  // the cancel word: 0, or kCancelled
};
inline constinit EndcodeState Endcode;

// Thrown to return to `HandleStart` (the job loop) with the end code.
struct HandleStartJump {
    S32 code;
};

// Thrown to return to the jump buffer of a stored-resource replay (`permFMUHandleStart`).
struct FmuHandleStartJump {
    S32 code;
};

[[noreturn]] inline void JumpHandleStart(S32 code) { throw HandleStartJump{code}; }
[[noreturn]] inline void JumpFmuHandleStart(S32 code) { throw FmuHandleStartJump{code}; }

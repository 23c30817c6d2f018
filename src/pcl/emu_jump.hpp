// The end-code jump. A job ends, or resumes, only by a jump back to the job loop with an end
// code; the jump may start at any depth. It is a C++ exception: every temporary on the way is
// owned by RAII and released while the stack unwinds. Only the job loop catches it.
#pragma once
#include "host/std_types.hpp"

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

// Internal invariants. One that does not hold is a fatal error: FATAL_ASSERT writes the condition,
// the source path and the line to standard error and leaves, from any depth, by FatalError. The
// job loop turns it (and an arena fault, or any other exception that reaches it) into the fatal
// error page and ends the job as an abort; the host always gets its end-of-job message.
#pragma once
#include <stdexcept>
#include <string>

struct FatalError : std::logic_error {
    using std::logic_error::logic_error;
};

[[noreturn]] void FatalAssertFailed(const char* condition, const char* file, int line);

#define FATAL_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : FatalAssertFailed(#condition, __FILE__, __LINE__))

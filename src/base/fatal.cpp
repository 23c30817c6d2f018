#include "base/fatal.hpp"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The path from the source tree's "src/" on, so that messages do not depend on the build folder.
const char* SourcePath(const char* file) {
    const char* from = file;
    for (const char* p = std::strstr(file, "src/"); p; p = std::strstr(p + 1, "src/")) from = p;
    return from;
}

}  // namespace

void FatalAssertFailed(const char* condition, const char* file, int line) {
    const std::string text =
        std::string(condition) + " (" + SourcePath(file) + " " + std::to_string(line) + ")";
    std::fprintf(stderr, "PCL5e : fatal error: %s\n", text.c_str());
    throw FatalError(text);
}

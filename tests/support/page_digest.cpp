/*
 * Appends one text line for each recorded page to a file of the process, but only when an
 * environment variable names a folder. The folder is looked up once, and a running number,
 * restarted from 1 whenever the owner's name changes, tells apart the pages of one test.
 */
#include "support/page_digest.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testsupport {
namespace {

const char* Folder() {
    // Read once, at the first call, so a later change of the variable has no effect; an empty
    // value counts as unset.
    static const char* const folder = [] {
        const char* f = std::getenv("PCL5E_PAGE_DIGESTS");
        return f && *f ? f : nullptr;
    }();
    return folder;
}

}  // namespace

uint64_t Fnv1a(const void* data, size_t bytes, uint64_t hash) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
    return hash;
}

bool PageDigestsOn() { return Folder() != nullptr; }

void RecordPageDigest(const char* reader, int width, int height, uint64_t hash) {
    if (!PageDigestsOn()) return;
    static std::string owner;
    static int sequence = 0;
    const std::string now = DigestOwner();
    if (now != owner) owner = now, sequence = 0;
    ++sequence;
    const std::string file = std::string(Folder()) + "/pages-" + std::to_string(getpid()) + ".txt";
    if (FILE* f = std::fopen(file.c_str(), "a")) {
        std::fprintf(f, "%s %d %s %d %d %016llx\n", owner.c_str(), sequence, reader, width, height,
                     static_cast<unsigned long long>(hash));
        std::fclose(f);
    }
}

}  // namespace testsupport

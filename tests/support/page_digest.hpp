// Page digests: a proof that a change left every page as it was. When the environment variable
// PCL5E_PAGE_DIGESTS names a folder, every page image the test support decodes adds one line to a
// file of that folder (one file per process):
//     <test> <number of the page within the test> <reader> <width> <height> <hash>
// The hash is 64-bit FNV-1a of the page in one canonical form, whatever the readers keep in memory:
// a 1-bit page as packed rows, top row first, each row's pixels most significant bit first in
// (width + 7) / 8 bytes with the pad bits 0; a grey page or an object-list band as its bytes.
// Produce: `scripts/page_digests.sh BUILD_DIR OUT_FILE` (the built suite and the page benchmarks,
// all lines sorted). Compare: `diff` the file of a run before a change with the one after it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

inline constexpr uint64_t kFnvBasis = 14695981039346656037ull;
// FNV-1a of bytes, continuing from `hash`.
uint64_t Fnv1a(const void* data, size_t bytes, uint64_t hash = kFnvBasis);

// True when digests are recorded (readers hash their pages only then).
bool PageDigestsOn();

// Adds the line of one page decoded by `reader` for the running test.
void RecordPageDigest(const char* reader, int width, int height, uint64_t hash);

// The name the lines carry: the running test's full name, "none" outside a test. The program that
// links the recorder defines it (the test program asks GoogleTest).
std::string DigestOwner();

}  // namespace testsupport

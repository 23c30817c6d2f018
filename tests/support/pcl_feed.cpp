/*
 * Feeds a string to the PCL parser through its input hooks, which share one read position. RunPcl
 * sets the string and hooks, steps the parser until the bytes are used, then clears them.
 */
#include "support/pcl_feed.hpp"

#include "base/endcode.hpp"
#include "base/pa_value.hpp"
#include "base/types.hpp"
#include "pcl/pa_parser.hpp"

namespace testsupport {
namespace {

const std::string* g_input = nullptr;
size_t g_pos = 0;

U8 FeedGetC() {
    // The jump is caught in RunPcl, which ends the job from however deep the read was made.
    if (g_pos == g_input->size()) JumpHandleStart(kEndOfData);
    return U8((*g_input)[g_pos++]);
}

void FeedGetS(U32 mode, U8* buffer, U32 count) {
    for (U32 i = 0; i < count; ++i) {
        const U8 b = FeedGetC();
        if (mode) buffer[i] = b;
    }
}

// The job's bytes not yet read, lent to readers of long payloads.
U32 FeedPeek(const U8** bytes) {
    if (!g_feedLends) return 0;
    *bytes = reinterpret_cast<const U8*>(g_input->data()) + g_pos;
    const U32 left = U32(g_input->size() - g_pos);
    // With 10 bytes left, a limit of 4 lends 4 and a limit of 0 lends 10.
    return g_feedLendLimit && g_feedLendLimit < left ? g_feedLendLimit : left;
}

}  // namespace

size_t RunPcl(const std::string& bytes) {
    g_input = &bytes;
    g_pos = 0;
    PaValue.pi__GetC = FeedGetC;
    PaValue.pi__GetS = FeedGetS;
    pi_AddLender(FeedGetC, FeedPeek);
    try {
        while (g_pos < bytes.size()) pa_GetAndParseAChar();
    } catch (const HandleStartJump&) {
    }
    PaValue.pi__GetC = nullptr;
    PaValue.pi__GetS = nullptr;
    g_input = nullptr;
    return g_pos;
}

}  // namespace testsupport

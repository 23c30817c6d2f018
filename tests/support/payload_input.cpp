/*
 * Serves a test's payload to a handler through the parser's input hooks. SendPayload rewinds the
 * shared gPayload, sets the command's value and calls the handler; InstallPayloadInput must have
 * pointed the hooks here first.
 */
#include "support/payload_input.hpp"

#include "base/pa_value.hpp"
#include "base/types.hpp"

namespace testsupport {

PayloadInput gPayload;

namespace {

U8 GetC() { return gPayload.at < gPayload.bytes.size() ? U8(gPayload.bytes[gPayload.at++]) : 0; }

void GetS(U32 mode, U8* buffer, U32 count) {
    for (U32 i = 0; i < count; ++i) {
        const U8 b = GetC();
        // Other modes use up the bytes without storing them.
        if (mode == 1) buffer[i] = b;
    }
}

}  // namespace

void InstallPayloadInput() {
    PaValue.pi__GetC = GetC;
    PaValue.pi__GetS = GetS;
}

void SendPayload(void (*handler)(), const std::string& payload) {
    gPayload = {payload, 0};
    PaValue.pi__ValField = {};
    PaValue.pi__ValField.integer = U16(payload.size());
    handler();
}

}  // namespace testsupport

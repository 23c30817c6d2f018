// Payload bytes for handlers that read what follows their command through the parser's input
// hooks (downloads, font control): the bytes are served one by one, then zeros.
#pragma once

#include <cstddef>
#include <string>

namespace testsupport {

struct PayloadInput {
    std::string bytes;
    size_t at = 0;  // bytes read so far
};
extern PayloadInput gPayload;

// Points pi__GetC and pi__GetS at gPayload.
void InstallPayloadInput();
// Runs `handler` on `payload` with the command's value set to the payload's length.
void SendPayload(void (*handler)(), const std::string& payload);

}  // namespace testsupport

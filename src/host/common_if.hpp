// The host channel's transport: one message per line on standard output, one whitespace-free reply
// token on standard input, and the tick counter.
//
// Every host message starts on a line of its own: a diagnostic written to standard output without
// a newline (by any module, through printf or puts) is ended before the next message. For that,
// the channel watches the last byte that went to standard output: at start-up `stdout` is replaced
// by a stream that writes through to file descriptor 1 and remembers that byte. Write to standard
// output only through C stdio (never std::cout).
#pragma once
#include <cstddef>

#include "base/types.hpp"

// A reply is at most 79 characters; reply buffers hold 80 bytes.
inline constexpr size_t kCommonMsgSize = 80;

// Results of Common_If_RcvMsg.
inline constexpr S32 kCommonRcvToken = 1;     // a reply token is in the buffer
inline constexpr S32 kCommonRcvHostGone = 0;  // standard input has ended; the buffer is empty
inline constexpr S32 kCommonRcvTooLong = -1;  // a token of more than 79 characters; buffer empty

struct CommonIfState {
    // 1 once standard input has ended: the host has gone, no reply will come again.
    std_Boolean ubCommonHostGone = 0;
};
inline constinit CommonIfState CommonIf;

// Writes the text and a newline to standard output and flushes it (after a newline of its own when
// the last byte on standard output did not end a line).
void Common_If_SendMsg(const char* text);
// Discards buffered standard input, then reads one whitespace-delimited token into buffer
// (kCommonMsgSize bytes); waits until the host writes one. Never leaves an earlier reply in the
// buffer: on any result but kCommonRcvToken the buffer holds the empty text.
S32 Common_If_RcvMsg(char* buffer);
// The time of day in 0.1 ms: (seconds modulo 65536) x 10000 + microseconds / 100.
U32 Common_If_GetTickCount();
// Writes one character to standard error.
void Common_If_PrintChar(int character);

// Did the last byte written to standard output end a line (true before anything was written)?
bool Common_If_StdoutAtLineStart();

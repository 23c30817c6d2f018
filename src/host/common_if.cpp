#include "host/common_if.hpp"

#include "base/hooks.hpp"

#include <stdio_ext.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

namespace {

// The last byte that went out on stdout, and (below) whether stdout is the stream that keeps it:
// the process's standard output, set up once at start-up and kept apart from the module's state,
// which kFresh restores between jobs of one process while the stream and its last byte stay.
int g_lastStdoutByte = '\n';

// Writes everything through to descriptor 1 and remembers the last byte that went out.
ssize_t WriteStdout(void*, const char* bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = write(STDOUT_FILENO, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    if (done > 0) g_lastStdoutByte = static_cast<unsigned char>(bytes[done - 1]);
    return done == count ? ssize_t(count) : -1;
}

// Replaces stdout by the watching stream, with the same buffering as before: by lines on a
// terminal, in blocks otherwise.
bool WatchStdout() {
    std::fflush(stdout);
    cookie_io_functions_t io{};
    io.write = WriteStdout;
    FILE* watched = fopencookie(nullptr, "w", io);
    if (!watched) return false;
    std::setvbuf(watched, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
    stdout = watched;
    return true;
}

const bool g_stdoutWatched = WatchStdout();

}  // namespace

bool Common_If_StdoutAtLineStart() {
    std::fflush(stdout);
    return !g_stdoutWatched || g_lastStdoutByte == '\n';
}

void Common_If_SendMsg(const char* text) {
    if (!Common_If_StdoutAtLineStart()) std::fputc('\n', stdout);
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

S32 Common_If_RcvMsg(char* buffer) {
    buffer[0] = '\0';
    if (CommonIf.ubCommonHostGone) return kCommonRcvHostGone;
    __fpurge(stdin);

    int c;
    do c = std::getc(stdin);
    while (c != EOF && std::isspace(c));
    if (c == EOF) {
        CommonIf.ubCommonHostGone = 1;
        std::fputs("PCL5e : Common_If_RcvMsg - standard input has ended (the host has gone)\n", stderr);
        return kCommonRcvHostGone;
    }

    size_t length = 0;
    bool tooLong = false;
    for (; c != EOF && !std::isspace(c); c = std::getc(stdin)) {
        if (length + 1 < kCommonMsgSize)
            buffer[length++] = char(c);
        else
            tooLong = true;
    }
    if (c == EOF) CommonIf.ubCommonHostGone = 1;  // the token was the host's last word
    if (tooLong) {
        buffer[0] = '\0';
        std::fprintf(stderr, "PCL5e : Common_If_RcvMsg - a reply longer than %zu characters is refused\n",
                     kCommonMsgSize - 1);
        return kCommonRcvTooLong;
    }
    buffer[length] = '\0';
    return kCommonRcvToken;
}

U32 Common_If_GetTickCount() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return U32(now.tv_sec % 65536) * 10000u + U32(now.tv_usec / 100);
}

void Common_If_PrintChar(int character) { std::fputc(character, stderr); }

const ModuleHooks kHooks("common_if", {
    FRESH_HOOK(CommonIf),
});

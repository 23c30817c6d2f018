/*
 * Swaps the process's standard descriptors for a scratch file or a pipe and keeps a duplicate of
 * the original to put back. The stdio buffers are flushed or purged around each swap, so text from
 * one side does not turn up on the other.
 */
#include "support/host_channel.hpp"

#include <stdio_ext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "host/common_if.hpp"

namespace testsupport {

StdoutCapture::StdoutCapture() {
    std::fflush(stdout);
    char name[] = "/tmp/pcl5e-stdout-XXXXXX";
    file_ = mkstemp(name);
    if (file_ < 0) throw std::runtime_error("mkstemp failed");
    // The unlinked file lives on until its descriptor is closed, so no name is left behind.
    unlink(name);
    saved_ = dup(STDOUT_FILENO);
    dup2(file_, STDOUT_FILENO);
}

std::string StdoutCapture::Take() {
    std::string text;
    // A negative saved_ means the capture has ended, which lets the destructor call Take() again.
    if (saved_ < 0) return text;
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
    lseek(file_, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t n; (n = read(file_, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(file_);
    return text;
}

StdoutCapture::~StdoutCapture() { Take(); }

StdinFeed::StdinFeed(const std::string& text) {
    int p[2];
    if (pipe(p) != 0) throw std::runtime_error("pipe failed");
    // Nothing reads yet, so the whole text must fit the pipe's buffer.
    if (write(p[1], text.data(), text.size()) != ssize_t(text.size()))
        throw std::runtime_error("stdin text does not fit the pipe");
    // With the write end closed, the reader sees end of file after the text.
    close(p[1]);
    saved_ = dup(STDIN_FILENO);
    dup2(p[0], STDIN_FILENO);
    close(p[0]);
    __fpurge(stdin);
    std::clearerr(stdin);
    // Unbuffered, so that the channel's discarding of buffered input never drops the next reply.
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    CommonIf.ubCommonHostGone = 0;
}

StdinFeed::~StdinFeed() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
    __fpurge(stdin);
    std::clearerr(stdin);
    std::setvbuf(stdin, nullptr, _IOFBF, BUFSIZ);
    CommonIf.ubCommonHostGone = 0;
}

}  // namespace testsupport

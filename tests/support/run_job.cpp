/*
 * Runs a program as a child process and captures its output, and offers the scratch folders and
 * file reading that go with it. RunProcess connects three pipes, forks, then feeds the input and
 * drains both outputs in one poll loop, so that neither side waits on a full pipe. It collects the
 * exit status last.
 */
#include "support/run_job.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <compare>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace testsupport {

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& stdinText, int timeoutSeconds) {
    int in[2], out[2], err[2];
    // Close-on-exec drops the child's spare pipe ends at execv, while the dup2 copies stay open.
    // Otherwise the child would hold the write end of its own input and never see it end.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and stream buffers copied
        // from the parent.
        _exit(127);
    }
    // The parent must give up the child's ends, or the reads below would never report end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // A child that quits without reading its input then makes write fail instead of killing the
    // test program. The setting holds for the whole process from here on.
    signal(SIGPIPE, SIG_IGN);

    ProcessResult result;
    size_t written = 0;
    int inFd = in[1];
    if (stdinText.empty()) {
        close(inFd);
        inFd = -1;
    }
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    if (inFd >= 0) fcntl(inFd, F_SETFL, O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool outOpen = true, errOpen = true;
    char buf[65536];
    while (outOpen || errOpen) {
        if (std::chrono::steady_clock::now() > deadline) {
            // The output read so far is kept, and the status becomes 128 + 9 = 137 if the kill
            // ended the child.
            kill(pid, SIGKILL);
            break;
        }
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
        // Waking at least every 100 ms lets the deadline be checked while the child is silent.
        // Once the input is closed its entry is left out.
        poll(fds, inFd >= 0 ? 3 : 2, 100);
        if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(inFd, stdinText.data() + written, stdinText.size() - written);
            if (n > 0) written += size_t(n);
            if (n < 0 || written == stdinText.size()) {
                close(inFd);
                inFd = -1;
            }
        }
        for (int i = 0; i < 2; ++i) {
            bool& open = i == 0 ? outOpen : errOpen;
            if (!open || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            // Zero means end of file and closes this stream's part of the loop; a negative result
            // leaves it open for another round.
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0)
                (i == 0 ? result.out : result.err).append(buf, size_t(n));
            else if (n == 0)
                open = false;
        }
    }
    if (inFd >= 0) close(inFd);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

ProcessResult RunPcl5e(const std::vector<std::string>& args, const std::string& stdinText) {
    return RunProcess(PCL5E_BINARY, args, stdinText);
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pcl5e-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place, so pattern then holds the
    // real path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(const std::string& name, const std::string& bytes) const {
    const auto p = path_ / name;
    std::ofstream f(p, std::ios::binary);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    return p;
}

std::string ReadFile(const std::filesystem::path& path) {
    // Page files run to megabytes: read them in one go at their size rather than through a
    // growing string stream.
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    // A file that can't be opened reads the same as an empty one.
    if (!f) return "";
    const std::streamoff size = f.tellg();
    std::string bytes;
    if (size > 0) {
        bytes.resize(size_t(size));
        f.seekg(0);
        f.read(bytes.data(), size);
        // Cuts the string to what was really read, in case the file shrank after its size was
        // taken.
        bytes.resize(size_t(f.gcount()));
    }
    // What is still there (a file that grew, or one whose size the stream cannot tell).
    std::ostringstream rest;
    // A full read leaves the stream good, so any further bytes are fetched; a short read has
    // already met the end.
    if (f.good() || size <= 0) {
        f.clear();
        rest << f.rdbuf();
        bytes += rest.str();
    }
    return bytes;
}

}  // namespace testsupport

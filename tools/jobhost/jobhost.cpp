// pcl5e_jobhost: runs the interpreter as the printer's job manager does. It starts the program,
// sends the start token, owns the input data block and feeds the print file through it, answers
// every host message (with scriptable replies), copies every page plane out of its shared-memory
// block into a PBM image, and records the whole exchange in a transcript.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/types.hpp"
#include "host/print_file.hpp"
#include "platform/datablock.hpp"

namespace {

// ReadOptions parses the options listed here and Finish prints the closing keys, so a change to
// either needs the same change in this text.
constexpr const char* kUsage = R"(usage: pcl5e_jobhost [options] -- PROGRAM [ARGUMENTS...]

Runs PROGRAM (the pcl5e interpreter) as the printer's job manager would: sends the start token,
feeds the print file through a shared-memory data block, answers every host message and takes
the pages. Unless ARGUMENTS already hold "-input-port", the host creates the input data block
and adds "-input-port DATABLOCK <id>".

options:
  --job FILE            print file to feed (without it every data request gets the end reply)
  --skip-pjl            feed the print file from behind its PJL header (the first "=PCL" and
                        its line end), as the printer's job manager hands a PCL job over
  --block-size BYTES    size of the input data block, the most sent per data request
                        (default 2097152)
  --token TEXT          start token (default "start")
  --data-replies LIST   comma-separated replies to the data requests, in order; after the list
                        every request gets "data":
                          data      the next piece of the print file (the end reply at its end)
                          NUMBER    "<ripSendData><size>NUMBER</size></ripSendData>" as it is
                                    (0 end of data, -1 normal end, -2 ask again, -4, -5, -6, or a
                                    size larger than asked for), nothing written to the block
                          cancel    "<ripAck>Cancel</ripAck>"
                          close     close the program's standard input instead of answering
                          <...>     any other reply token, sent as it is
  --end-size NUMBER     size replied when the print file has ended (default 0)
  --feed TEXT           feed orientation answered to "ripRequestInfo" (LongEdge or ShortEdge;
                        default ShortEdge)
  --page-reply TEXT     "ripAck" text answered to "ripSendPage" (OK or Cancel; default OK)
  --close-after N       close the program's standard input instead of answering its N-th message
  --cancel-signal-at N  send SIGUSR1 (the cancel signal) to the program before answering its N-th
                        message
  --kill-at N           kill the program (SIGKILL) instead of answering its N-th message
  --pages FOLDER        write each page plane as FOLDER/page-NNN-PLANE.pbm (made when missing)
  --transcript FILE     record every line: "> " sent to the program, "< " received from it,
                        "! " a signal sent to it
  --timeout SECONDS     kill the program when it runs longer (default: no limit)
  --help                this text

The program's standard error passes through. When the program has ended, the host removes the
data blocks it made and left (a program that died leaves its page planes). At the end the host
prints "key value" lines on its standard output: exit-status, bytes-delivered, data-blocks, pages,
page-problems, blocks-removed; its own exit status is the program's (128 + signal when it was
killed; 2 for a usage error).
)";

struct Options {
    std::string job, transcript, pagesDir, token = "start", feed = "ShortEdge", pageReply = "OK";
    size_t blockSize = 2097152;
    std::vector<std::string> dataReplies;
    long endSize = 0;
    // The three message positions (closeAfter, cancelSignalAt, killAt) are compared with a counter
    // that is raised before the comparison, so the first message is 1 and the default 0 never
    // matches.
    long closeAfter = 0;
    long cancelSignalAt = 0;
    long killAt = 0;
    bool skipPjl = false;
    long timeout = 0;
    std::vector<std::string> command;
};

// Ends the host with status 2. Start also uses it for files, pipes and fork that fail, so it must
// stay callable before a child exists.
[[noreturn]] void UsageError(const std::string& text) {
    std::fprintf(stderr, "pcl5e_jobhost: %s (see --help)\n", text.c_str());
    std::exit(2);
}

long Number(const std::string& text, const char* option) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would make a
    // good number look bad.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The whole text must be a number: "12x" stops at the x, so *end is not zero and the option is
    // refused. Empty text needs its own test because strtol accepts it as 0 without moving.
    if (text.empty() || *end || errno)
        UsageError(std::string(option) + " needs a number, not \"" + text + "\"");
    return value;
}

// Cuts at every comma and keeps empty items: "data,,0" gives "data", "" and "0", and empty text
// gives one empty item. ReadOptions later refuses the empty ones.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

Options ReadOptions(int argc, char** argv) {
    Options o;
    int i = 1;
    // Takes the argument after the option and moves i onto it, so the loop's own ++i then steps to
    // the next option. The text is taken as it is, even when it starts with "--".
    auto value = [&](const char* option) -> std::string {
        if (i + 1 >= argc) UsageError(std::string(option) + " needs a value");
        return argv[++i];
    };
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (a == "--job") {
            o.job = value("--job");
        } else if (a == "--skip-pjl") {
            o.skipPjl = true;
        } else if (a == "--block-size") {
            const long n = Number(value("--block-size"), "--block-size");
            // The sign is tested first, because a negative number cast to size_t would become a
            // huge one. The limit holds for the block that Start creates.
            if (n <= 0 || size_t(n) > kDataBlockMaxSize) UsageError("--block-size out of range");
            o.blockSize = size_t(n);
        } else if (a == "--token") {
            o.token = value("--token");
        } else if (a == "--data-replies") {
            o.dataReplies = SplitList(value("--data-replies"));
        } else if (a == "--end-size") {
            o.endSize = Number(value("--end-size"), "--end-size");
        } else if (a == "--feed") {
            o.feed = value("--feed");
        } else if (a == "--page-reply") {
            o.pageReply = value("--page-reply");
        } else if (a == "--cancel-signal-at") {
            o.cancelSignalAt = Number(value("--cancel-signal-at"), "--cancel-signal-at");
        } else if (a == "--kill-at") {
            o.killAt = Number(value("--kill-at"), "--kill-at");
        } else if (a == "--close-after") {
            o.closeAfter = Number(value("--close-after"), "--close-after");
        } else if (a == "--pages") {
            o.pagesDir = value("--pages");
        } else if (a == "--transcript") {
            o.transcript = value("--transcript");
        } else if (a == "--timeout") {
            o.timeout = Number(value("--timeout"), "--timeout");
        } else {
            UsageError("unknown option " + a);
        }
    }
    // After "--" i stands on the program name, and everything from there on belongs to the
    // program, even words that look like host options.
    for (; i < argc; ++i) o.command.push_back(argv[i]);
    if (o.command.empty()) UsageError("no program given after --");
    std::error_code ec;
    if (!o.pagesDir.empty()) std::filesystem::create_directories(o.pagesDir, ec);
    if (ec) UsageError("cannot make the folder " + o.pagesDir + ": " + ec.message());
    // The replies are checked before the program starts, so a typing error does not surface in the
    // middle of a job. An empty item goes to Number and is refused there, which lets OnDataRequest
    // read reply[0] without a test.
    for (const std::string& r : o.dataReplies) {
        const bool known = r == "data" || r == "cancel" || r == "close" || (!r.empty() && r[0] == '<');
        if (!known) Number(r, "--data-replies");
    }
    return o;
}

// ---- Message text ----

// The name of the element a line starts with ("" when it does not start with one).
std::string RootName(std::string_view line) {
    if (line.empty() || line[0] != '<') return {};
    // The search starts behind the "<": for "<ripAck>OK" it stops at index 7 and the name is the 6
    // characters from index 1. A closing tag such as "</ripAck>" stops at once and gives an empty
    // name.
    const size_t end = line.find_first_of("> /", 1);
    return std::string(line.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
}

// The texts of every <tag>...</tag> in text, in order.
std::vector<std::string> Fields(std::string_view text, const std::string& tag) {
    std::vector<std::string> values;
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    // Each search goes on behind the last closing tag, so the values come out in document order.
    // The opening tag must match exactly, without attributes, and an element without its closing
    // tag ends the search.
    for (size_t at = 0;;) {
        const size_t start = text.find(open, at);
        if (start == std::string_view::npos) return values;
        const size_t end = text.find(close, start + open.size());
        if (end == std::string_view::npos) return values;
        values.emplace_back(text.substr(start + open.size(), end - start - open.size()));
        at = end + close.size();
    }
}

// Gives the first match, or an empty string when the element is missing; callers cannot tell a
// missing element from an empty one.
std::string Field(std::string_view text, const std::string& tag) {
    const auto values = Fields(text, tag);
    return values.empty() ? std::string() : values.front();
}

// A missing or non-numeric element gives 0. The callers build on that: OnDataRequest treats 0 as
// nothing asked for, and CopyPlane refuses a plane of 0 bits or 0 lines.
long FieldNumber(std::string_view text, const std::string& tag) {
    return std::strtol(Field(text, tag).c_str(), nullptr, 10);
}

// ---- The host ----

class JobHost {
public:
    explicit JobHost(Options options) : o_(std::move(options)) {}
    int Run();

private:
    void Start();
    void Record(const char* direction, std::string_view line);
    void Send(const std::string& reply);
    void CloseInput();
    void OnLine(const std::string& line);
    void OnDataRequest(const std::string& line);
    void OnPage(const std::string& line);
    bool CopyPlane(long page, const std::string& name, const std::string& id, long rowBits, long lines);
    void Finish(int status);

    Options o_;
    FILE* transcript_ = nullptr;
    bool ended_ = false;  // "ripEndOfJob" was received
    FILE* job_ = nullptr;
    // Stays null when the command line already holds "-input-port". The print file is then not
    // fed, and requests that would get "data" get the end reply.
    DataBlockHandle input_ = nullptr;
    U8* inputBytes_ = nullptr;
    pid_t child_ = -1;
    // A toChild_ of -1 means the program's input is closed; Send and CloseInput then do nothing.
    int toChild_ = -1, fromChild_ = -1;
    size_t dataReplyIndex_ = 0;
    // Counts only the lines that expect a reply, so log lines and the version line do not shift
    // the positions given to --close-after, --cancel-signal-at and --kill-at.
    long messages_ = 0;
    unsigned long long delivered_ = 0;
    // dataBlocks_ counts the filled pieces handed over, not shared-memory blocks, as one input
    // block is used again for each. pageProblems_ goes up once per bad page, however many of its
    // planes failed.
    unsigned long dataBlocks_ = 0, pages_ = 0, pageProblems_ = 0;
    std::set<std::string> pageBlocks_;  // the blocks named by page messages
    int blocksRemoved_ = 0;
};

void JobHost::Record(const char* direction, std::string_view line) {
    if (!transcript_) return;
    // A string_view need not end in a null character, so the length is passed with the text. The
    // flush after each line keeps the transcript complete up to the last message if the host
    // itself is stopped.
    std::fprintf(transcript_, "%s %.*s\n", direction, int(line.size()), line.data());
    std::fflush(transcript_);
}

void JobHost::Send(const std::string& reply) {
    if (toChild_ < 0) return;
    Record(">", reply);
    // The line end is added here, so callers pass bare text. A pipe may take only part of a long
    // line, hence the loop that goes on from the bytes already written.
    const std::string line = reply + "\n";
    for (size_t done = 0; done < line.size();) {
        const ssize_t n = write(toChild_, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Run ignores SIGPIPE, so a program that closed its input shows up here as a failed write.
        // Closing our end turns the replies that follow into no-ops, and Run goes on reading what
        // the program still prints.
        if (n <= 0) {  // the program has gone
            CloseInput();
            return;
        }
        done += size_t(n);
    }
}

void JobHost::CloseInput() {
    if (toChild_ < 0) return;
    close(toChild_);
    // Marks the pipe as closed, so that a second call cannot close a descriptor number that has
    // since been given to something else.
    toChild_ = -1;
    Record(">", "[standard input closed]");
}

void JobHost::Start() {
    if (!o_.transcript.empty() && !(transcript_ = std::fopen(o_.transcript.c_str(), "w")))
        UsageError("cannot write the transcript " + o_.transcript);
    if (!o_.job.empty() && !(job_ = std::fopen(o_.job.c_str(), "rb")))
        UsageError("cannot read the job " + o_.job);
    if (job_ && o_.skipPjl) Warp_FindPclStart(job_);

    // Only an argument that is exactly "-input-port" counts, wherever it stands in the command.
    const bool ownInput = std::find(o_.command.begin(), o_.command.end(), "-input-port") == o_.command.end();
    if (ownInput) {
        // The block must exist before the fork, because its ticket goes onto the program's command
        // line. The || order matters too: the block is mapped only after it was created.
        if (DataBlock_CreateFromPoolForVekra(DBPool_GetSystemPoolID(), o_.blockSize, 1, &input_, "jobhost") !=
                kDataBlockOk ||
            !(inputBytes_ = static_cast<U8*>(DataBlock_Access(input_, kDataBlockWrite)))) {
            std::fprintf(stderr, "pcl5e_jobhost: no input data block: %s\n", DataBlock_LastError());
            std::exit(2);
        }
        o_.command.insert(o_.command.end(), {"-input-port", "DATABLOCK", DataBlock_CreateTicket(input_)});
    }

    int in[2], out[2];
    // With O_CLOEXEC the pipe descriptors vanish from the program at execvp, while the dup2 copies
    // on 0 and 1 stay open. Otherwise the program would hold a write end of its own input and
    // never see its end after CloseInput.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) UsageError("no pipes");
    child_ = fork();
    if (child_ < 0) UsageError("cannot start the program");
    if (child_ == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        // The pointers go into the child's own copy of o_.command, which must not change before
        // execvp. The list has to end with a null pointer.
        std::vector<char*> argv;
        for (std::string& a : o_.command) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        std::fprintf(stderr, "pcl5e_jobhost: cannot run %s: %s\n", argv[0], std::strerror(errno));
        // _exit leaves out the parent's exit handlers and buffered output, which the child copied
        // at the fork. The 127 reaches Run through waitpid like any other exit status.
        _exit(127);
    }
    // The parent must drop the child's ends. While it held out[1] open, read in Run would never
    // report the end of the output, even after the program had gone.
    close(in[0]);
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    Send(o_.token);
}

void JobHost::OnLine(const std::string& line) {
    const std::string root = RootName(line);
    // After the end of the job the program may still log what it frees: not part of the exchange.
    if (ended_ && root.empty()) return;
    if (root == "ripEndOfJob") ended_ = true;
    Record("<", line);
    // Every host message ("rip..." element) waits for a reply; the start line, "<version>" and
    // diagnostics get none.
    if (root.rfind("rip", 0) != 0) return;
    ++messages_;
    // The signal goes out before the reply, and the message is still answered below, unless
    // --kill-at or --close-after names the same message.
    if (messages_ == o_.cancelSignalAt) {
        Record("!", "SIGUSR1");
        kill(child_, SIGUSR1);
    }
    if (messages_ == o_.killAt) {
        Record("!", "SIGKILL");
        kill(child_, SIGKILL);
        // No reply is sent: the program's pipe end closes with it, Run reads the end of the output
        // and collects the signal status.
        return;
    }
    if (messages_ == o_.closeAfter) {
        CloseInput();
        return;
    }
    // Three messages get their own answer; all others, "ripEndOfJob" among them, get a plain OK.
    if (root == "ripRequestData")
        OnDataRequest(line);
    else if (root == "ripSendPage")
        OnPage(line);
    else if (root == "ripRequestInfo")
        Send("<ripResponseInfo><feedOrientation>" + o_.feed + "</feedOrientation></ripResponseInfo>");
    else
        Send("<ripAck>OK</ripAck>");
}

void JobHost::OnDataRequest(const std::string& line) {
    const std::string reply =
        dataReplyIndex_ < o_.dataReplies.size() ? o_.dataReplies[dataReplyIndex_++] : "data";
    if (reply == "close") return CloseInput();
    if (reply == "cancel") return Send("<ripAck>Cancel</ripAck>");
    if (reply[0] == '<') return Send(reply);
    // What is left here is a number that ReadOptions checked. It is sent as typed, and neither the
    // block nor the position in the print file changes, so a later "data" reply goes on where the
    // last piece ended.
    if (reply != "data") return Send("<ripSendData><size>" + reply + "</size></ripSendData>");

    const long asked = FieldNumber(line, "size");
    size_t piece = 0;
    // A piece is limited by both the request and the block: with the default block of 2097152
    // bytes, a request for 4194304 gets at most 2097152. The bytes must be in the block before the
    // reply that names their count.
    if (job_ && inputBytes_ && asked > 0)
        piece = std::fread(inputBytes_, 1, std::min(size_t(asked), o_.blockSize), job_);
    // No print file, no block of our own, a request for 0 bytes and the end of the file all arrive
    // here with piece 0, and all get the end reply.
    if (piece == 0) return Send("<ripSendData><size>" + std::to_string(o_.endSize) + "</size></ripSendData>");
    delivered_ += piece;
    ++dataBlocks_;
    Send("<ripSendData><size>" + std::to_string(piece) + "</size></ripSendData>");
}

// Copies one plane out of its block and writes it as a PBM image (1 = black, as in the plane).
bool JobHost::CopyPlane(long page, const std::string& name, const std::string& id, long rowBits, long lines) {
    // Noted before the block is opened, so that Finish tries to remove it even when the copy
    // fails. Planes that share a block are noted once.
    pageBlocks_.insert(id);
    DataBlockHandle block = nullptr;
    if (DataBlock_FromPersistentID(id.c_str(), &block) != kDataBlockOk) {
        std::fprintf(stderr, "pcl5e_jobhost: page %ld %s: %s\n", page, name.c_str(), DataBlock_LastError());
        return false;
    }
    // Rows are padded to whole bytes: 4961 bits take 621 bytes.
    const size_t rowBytes = size_t(rowBits + 7) / 8;
    const size_t bytes = rowBytes * size_t(lines);
    const U8* plane = static_cast<const U8*>(DataBlock_Access(block, kDataBlockRead));
    // The signs are tested before the sizes are compared, because a negative width or length has
    // already wrapped in the unsigned products above. No byte is read from the plane unless the
    // whole test holds.
    bool ok = plane && rowBits > 0 && lines > 0 && DataBlock_GetSize(block) >= bytes;
    if (!ok) {
        std::fprintf(
            stderr, "pcl5e_jobhost: page %ld %s: block %s of %zu bytes does not hold %ld lines of %ld bits\n",
            page, name.c_str(), id.c_str(), DataBlock_GetSize(block), lines, rowBits);
    } else if (!o_.pagesDir.empty()) {
        char path[4096];
        std::snprintf(path, sizeof path, "%s/page-%03ld-%s.pbm", o_.pagesDir.c_str(), page, name.c_str());
        FILE* f = std::fopen(path, "wb");
        // Binary PBM has the same layout as the plane, with rows padded to bytes and the leftmost
        // pixel in the high bit, so all rows are written in one piece.
        ok = f && std::fprintf(f, "P4\n%ld %ld\n", rowBits, lines) > 0 &&
             std::fwrite(plane, 1, bytes, f) == bytes;
        // fclose stands first in the condition so that it runs even after a failed write. Its
        // result counts, as buffered bytes may reach the disk only then.
        if (f) ok = std::fclose(f) == 0 && ok;
        if (!ok) std::fprintf(stderr, "pcl5e_jobhost: cannot write %s\n", path);
    }
    DataBlock_ReleaseTicket(block);
    return ok;
}

void JobHost::OnPage(const std::string& line) {
    ++pages_;
    // A page without a number gets its place in the order of arrival.
    const long page = Field(line, "pageNumber").empty() ? long(pages_) : FieldNumber(line, "pageNumber");
    const std::vector<std::string> ids = Fields(line, "datablockId");
    const long width = FieldNumber(line, "imageWidth");
    const long lines = FieldNumber(line, "imageLength");
    bool ok = true;
    for (const std::string& component : Fields(line, "componentDescription")) {
        // The component names its block by position in the message's datablockId list, counted
        // from 1: "2" means ids[1].
        const std::string index = Field(component, "componentDatablock");
        if (index.empty()) continue;  // an object-list page: the bands go to the image enhancer
        const long i = std::strtol(index.c_str(), nullptr, 10);
        // A missing or zero bit depth counts as 1. The row length is then width times bits, so
        // 4960 samples of 2 bits make 9920 bits.
        const long bits = std::max(1L, FieldNumber(component, "componentBitsPerSample"));
        if (i < 1 || size_t(i) > ids.size()) {
            std::fprintf(stderr, "pcl5e_jobhost: page %ld: component names data block %ld of %zu\n", page, i,
                         ids.size());
            ok = false;
            continue;
        }
        // CopyPlane stands before "&& ok" so that the remaining planes are still copied after one
        // has failed.
        ok =
            CopyPlane(page, Field(component, "componentType"), ids[size_t(i - 1)], width * bits, lines) && ok;
    }
    if (!ok) ++pageProblems_;
    // Sent after the last copy, so the planes are read while the program is still waiting for its
    // reply.
    Send("<ripAck>" + o_.pageReply + "</ripAck>");
}

// Runs after waitpid, when the program can no longer use or make blocks. The input pipe is closed
// directly, so the transcript shows no close that was part of the exchange.
void JobHost::Finish(int status) {
    if (toChild_ >= 0) close(toChild_);
    if (input_) DataBlock_ReleaseTicket(input_);
    // Blocks the program made and left: those its name marks as its own, and those it announced.
    blocksRemoved_ = DataBlock_RemoveCreatedBy(child_);
    // A block counts only when this call removes it, so one that is already gone does not raise
    // the number.
    for (const std::string& id : pageBlocks_)
        if (DataBlock_Remove(id.c_str()) == kDataBlockOk) ++blocksRemoved_;
    if (blocksRemoved_ > 0)
        std::fprintf(stderr, "pcl5e_jobhost: removed %d data blocks left by the program\n", blocksRemoved_);
    if (job_) std::fclose(job_);
    if (transcript_) std::fclose(transcript_);
    std::printf(
        "exit-status %d\nbytes-delivered %llu\ndata-blocks %lu\npages %lu\npage-problems %lu\nblocks-removed "
        "%d\n",
        status, delivered_, dataBlocks_, pages_, pageProblems_, blocksRemoved_);
}

int JobHost::Run() {
    // Without this, writing to a program that has gone would kill the host before it could clean
    // up and report; now write fails and Send handles it.
    signal(SIGPIPE, SIG_IGN);
    Start();
    // The time runs from the end of Start, on a clock that does not jump when the system time is
    // set.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(o_.timeout);
    std::string pending;
    char buffer[65536];
    bool timedOut = false;
    for (;;) {
        // -1 lets poll wait without limit when no timeout was given. With one, the wait is worked
        // out anew on each turn, so steady output cannot push the deadline back.
        int wait = -1;
        if (o_.timeout > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                timedOut = true;
                break;
            }
            wait = int(left.count());
        }
        pollfd fd{fromChild_, POLLIN, 0};
        if (poll(&fd, 1, wait) < 0 && errno != EINTR) break;
        // revents is still 0 after an interrupted or expired poll. The loop then starts over, and
        // the deadline test above decides whether time is up.
        if (fd.revents == 0) continue;
        const ssize_t n = read(fromChild_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // A read can end in the middle of a line or hold several. The unfinished rest stays in
        // pending until its line end arrives.
        pending.append(buffer, size_t(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            OnLine(line);
        }
    }
    // A last line without a line end is still handled as a message.
    if (!pending.empty()) OnLine(pending);
    if (timedOut) {
        std::fprintf(stderr, "pcl5e_jobhost: the program ran longer than %ld s and was killed\n", o_.timeout);
        kill(child_, SIGKILL);
    }
    close(fromChild_);
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by SIGKILL (signal 9) gives 137, the way a shell reports it.
    const int result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    Finish(result);
    return result;
}

}  // namespace

int main(int argc, char** argv) { return JobHost(ReadOptions(argc, argv)).Run(); }

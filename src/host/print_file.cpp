#include "host/print_file.hpp"

#include <string_view>

#include "host/startup.hpp"

namespace {

constexpr size_t kPjlBlockBytes = 512;  // the print file is searched block by block

bool IsBlank(int c) { return c == ' ' || c == '\t'; }
bool IsLetter(int c, char upper) { return c == upper || c == upper - 'A' + 'a'; }

// Finds "=PCL" in a stream of bytes fed one at a time: blanks may stand between "=" and "PCL",
// and the letters may be in any case. A match may span two blocks.
class PclSwitchFinder {
public:
    // True when byte ends a match.
    bool Feed(int byte) {
        if (byte == '=') {
            state_ = kAfterEquals;
            return false;
        }
        switch (state_) {
            case kAfterEquals:
                if (IsBlank(byte)) return false;
                state_ = IsLetter(byte, 'P') ? kAfterP : kIdle;
                return false;
            case kAfterP: state_ = IsLetter(byte, 'C') ? kAfterC : kIdle; return false;
            case kAfterC: state_ = kIdle; return IsLetter(byte, 'L');
            default: return false;
        }
    }

private:
    enum State { kIdle, kAfterEquals, kAfterP, kAfterC };
    State state_ = kIdle;
};

// Follows the PJL header at the start of a print file, fed one byte at a time: Universal Exit
// Language commands ("ESC%-12345X") and "@PJL" lines (through their LF), with the line ends
// between them. The header ends at the first byte that is part of neither; a file that starts
// with anything else has none.
class PjlHeaderScanner {
public:
    // False when byte is not part of the header (it and every later byte are the job's data).
    bool Feed(int byte) {
        switch (state_) {
            case kBetween:
                if (byte == '\r' || byte == '\n') return true;
                if (byte == kUel[0]) return Start(kInUel);
                if (byte == kPjl[0]) return Start(kInPrefix);
                return false;
            case kInUel: return Match(kUel, byte);
            case kInPrefix: return Match(kPjl, byte);
            case kInLine:
                if (byte == '\n') state_ = kBetween;
                return true;
        }
        return false;
    }

private:
    static constexpr std::string_view kUel = "\x1b%-12345X";
    static constexpr std::string_view kPjl = "@PJL";
    enum State { kBetween, kInUel, kInPrefix, kInLine };

    bool Start(State state) {
        state_ = state;
        matched_ = 1;
        return true;
    }
    // The next byte of a UEL or of the "@PJL" that opens a line.
    bool Match(std::string_view text, int byte) {
        if (byte != text[matched_]) return false;
        if (++matched_ == text.size()) state_ = state_ == kInUel ? kBetween : kInLine;
        return true;
    }

    State state_ = kBetween;
    size_t matched_ = 0;
};

// The reading position behind a match that ends at `position`: the blanks that end its line,
// then one CR, then one LF.
long SkipLineEnd(FILE* file, long position) {
    std::fseek(file, position, SEEK_SET);
    long p = position;
    int c = std::getc(file);
    long blanks = 0;
    while (IsBlank(c)) {
        ++blanks;
        c = std::getc(file);
    }
    if (c != '\r' && c != '\n') return p;  // the blanks belong to the data
    p += blanks;
    if (c == '\r') {
        ++p;
        c = std::getc(file);
    }
    if (c == '\n') ++p;
    return p;
}

}  // namespace

int Warp_Inital(const char* path) {
    Startup.pfInputFile = path != nullptr ? std::fopen(path, "rb") : nullptr;
    return Startup.pfInputFile != nullptr ? 1 : 0;
}

long Warp_FindPclStart(FILE* file) {
    if (file == nullptr) return 0;
    std::rewind(file);
    PjlHeaderScanner header;
    PclSwitchFinder finder;
    unsigned char block[kPjlBlockBytes];
    long position = 0;  // of block[0]
    long start = 0;
    for (bool decided = false; !decided;) {
        const size_t n = std::fread(block, 1, sizeof block, file);
        for (size_t i = 0; i < n && !decided; ++i) {
            if (!header.Feed(block[i])) {
                decided = true;  // the job's data: no switch in it is the header's
            } else if (finder.Feed(block[i])) {
                start = SkipLineEnd(file, position + long(i) + 1);
                decided = true;
            }
        }
        if (n < sizeof block) break;  // the end of the file
        position += long(n);
    }
    std::clearerr(file);
    std::fseek(file, start, SEEK_SET);
    return start;
}

long Warp_Remove_PJL() { return Warp_FindPclStart(Startup.pfInputFile); }

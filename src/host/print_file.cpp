#include "host/print_file.hpp"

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
    PclSwitchFinder finder;
    unsigned char block[kPjlBlockBytes];
    long position = 0;  // of block[0]
    long start = 0;
    for (bool found = false; !found;) {
        const size_t n = std::fread(block, 1, sizeof block, file);
        for (size_t i = 0; i < n && !found; ++i) {
            if (finder.Feed(block[i])) {
                start = SkipLineEnd(file, position + long(i) + 1);
                found = true;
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

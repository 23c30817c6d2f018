#include "host/warp.hpp"

#include <cstdio>
#include <string>
#include <string_view>

#include "host/startup.hpp"

namespace {

constexpr std::string_view kUel = "\x1b%-12345X";  // universal exit, may precede a PJL line
constexpr std::string_view kPjlPrefix = "@PJL";
constexpr size_t kLineLimit = 512;  // bytes of a line that are looked at

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSpace(char c) { return IsBlank(c) || c == '\r'; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Skips blanks; then takes `word` in any letter case. Returns false when it is not there.
bool TakeWord(std::string_view line, size_t& p, std::string_view word) {
    while (p < line.size() && IsBlank(line[p])) ++p;
    if (line.size() - p < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (Upper(line[p + i]) != word[i]) return false;
    p += word.size();
    return true;
}

// For a line "@PJL ENTER LANGUAGE = PCL" (blanks optional around "=", any letter case after the
// prefix, nothing but blanks and CR, or the escape that starts the data, behind the value), the
// position behind "PCL"; else npos.
size_t EnterPclEnd(std::string_view line, size_t p) {
    if (!TakeWord(line, p, "ENTER") || p >= line.size() || !IsBlank(line[p])) return std::string_view::npos;
    if (!TakeWord(line, p, "LANGUAGE") || !TakeWord(line, p, "=")) return std::string_view::npos;
    if (!TakeWord(line, p, "PCL")) return std::string_view::npos;
    if (p < line.size() && line[p] == '\x1b') return p;  // PCL data right behind
    for (size_t q = p; q < line.size(); ++q)
        if (!IsSpace(line[q])) return std::string_view::npos;  // "PCLXL", or more text
    return p;
}

// Reads the next line of file (through its LF) and keeps its first kLineLimit bytes in line
// (without the LF). Returns false at the end of the file; `ended` tells whether an LF was read,
// `cut` whether the line was longer than what was kept.
bool ReadLine(FILE* file, std::string& line, bool& ended, bool& cut) {
    line.clear();
    ended = cut = false;
    int c;
    while ((c = std::getc(file)) != EOF) {
        if (c == '\n') {
            ended = true;
            return true;
        }
        if (line.size() < kLineLimit)
            line.push_back(char(c));
        else
            cut = true;
    }
    return !line.empty();
}

}  // namespace

int Warp_Inital(const char* path) {
    pfInputFile = path != nullptr ? std::fopen(path, "rb") : nullptr;
    return pfInputFile != nullptr ? 1 : 0;
}

// The PJL header is the run of lines at the start of the file that begin with "@PJL", each
// possibly preceded by universal exits; blank lines may stand between them. It ends at the first
// line that is anything else: the job's own data, which is never searched (it may hold any
// bytes). The header switches to PCL with a line "@PJL ENTER LANGUAGE = PCL" (blanks optional
// around "=", letter case free); another language ("PCLXL") is no switch. The job's data starts
// behind "PCL", its trailing blanks, one CR and then one LF (or at once, when an escape follows
// "PCL" on the same line). Without such a line the whole file
// is read from byte 0.
long Warp_Remove_PJL() {
    FILE* file = pfInputFile;
    if (file == nullptr) return 0;
    std::rewind(file);
    long position = 0;
    std::string line;
    bool ended = false, cut = false;
    for (long lineStart = 0;; lineStart = std::ftell(file)) {
        if (lineStart < 0 || !ReadLine(file, line, ended, cut)) break;
        const std::string_view view(line);
        size_t p = 0;
        while (view.substr(p).starts_with(kUel)) p += kUel.size();
        const std::string_view rest = view.substr(p);
        if (rest.find_first_not_of(" \t\r") == std::string_view::npos) {
            if (!ended) break;
            continue;  // blank line
        }
        if (!rest.starts_with(kPjlPrefix) ||
            (rest.size() > kPjlPrefix.size() && !IsSpace(rest[kPjlPrefix.size()])))
            break;  // not PJL: the job's data begins
        const size_t end = cut ? std::string_view::npos : EnterPclEnd(view, p + kPjlPrefix.size());
        if (end != std::string_view::npos) {
            size_t q = end;
            while (q < view.size() && IsBlank(view[q])) ++q;
            if (q < view.size() && view[q] == '\r') ++q;
            if (q == view.size() && ended) ++q;  // the LF
            position = lineStart + long(q);
            break;
        }
        if (!ended) break;
    }
    std::clearerr(file);
    std::fseek(file, position, SEEK_SET);
    return position;
}

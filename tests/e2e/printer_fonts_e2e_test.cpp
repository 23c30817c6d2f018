// The printer's own codes and widths, end to end. The font ROM is built from groff's descriptions
// of the printer's faces (tools/fontrom/printer_faces.cpp): every code they list prints the glyph
// of its character, the resident faces advance by the printer's widths, and a justified paragraph
// set by groff for the printer ends its lines at the right margin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "printer_faces.hpp"
#include "support/page_images.hpp"
#include "support/run_job.hpp"

namespace {

using fontrom::kPrinterFaces;
using fontrom::kPrinterWidthUnitsPerEm;
using fontrom::PrinterFace;
using testsupport::BitImage;
using testsupport::JobPages;
using testsupport::JobRequest;
using testsupport::RunJobPages;

const std::string kEsc = "\x1b";

JobPages RunPcl(const std::string& pcl) {
    JobRequest request;
    request.pcl = pcl;
    request.extraArgs = {"-font", PCL5E_BUILD_DIR "/pcl5e.rom"};
    return RunJobPages(request);
}

std::string SetName(uint16_t value) { return std::to_string(value / 32) + char('@' + value % 32); }

std::string Utf8(uint16_t u) {
    std::string s;
    if (u < 0x80) {
        s += char(u);
    } else if (u < 0x800) {
        s += char(0xC0 | u >> 6);
        s += char(0x80 | (u & 0x3F));
    } else {
        s += char(0xE0 | u >> 12);
        s += char(0x80 | (u >> 6 & 0x3F));
        s += char(0x80 | (u & 0x3F));
    }
    return s;
}

// Selects a proportional face by typeface, weight and upright style in a symbol set.
std::string Select(uint16_t typeface, int weight, const std::string& set, int points) {
    return kEsc + "(" + set + kEsc + "(s1p" + std::to_string(points) + "v0s" + std::to_string(weight) + "b" +
           std::to_string(typeface) + "T";
}

std::string MoveTo(int x, int y) { return kEsc + "*p" + std::to_string(x) + "x" + std::to_string(y) + "Y"; }

// The page dot of the logical page's origin: a one-dot rectangle drawn there.
testsupport::PagePoint Origin() {
    static const testsupport::PagePoint origin = [] {
        const JobPages run = RunPcl(kEsc + "E" + kEsc + "&u600D" + MoveTo(0, 0) + kEsc + "*c1a1b0P\f");
        const auto box = run.pages.empty() ? std::nullopt : testsupport::FindInkBox(run.pages[0]);
        return box ? testsupport::PagePoint{box->x0, box->y0} : testsupport::PagePoint{0, 0};
    }();
    return origin;
}

// ---- Every code the printer's descriptions list ----

// Characters that print nothing: spaces, and the one Wingdings character no Debian font has.
bool Blank(uint16_t u) { return u == 0x20 || u == 0xA0 || u == 0x2002 || u == 0x2003 || u == 0x2009 || u == 0x0950; }

// Where code `i` of a set goes: 16 columns of 200 dots, the baseline 150 dots into its cell.
constexpr int kCell = 200, kColumns = 16, kLeft = 100, kTop = 200;
int CellX(int i) { return kLeft + (i % kColumns) * kCell; }
int CellY(int i) { return kTop + (i / kColumns) * kCell + 150; }

bool SameCell(const BitImage& a, const BitImage& b, int i, bool* ink) {
    *ink = false;
    bool same = true;
    const testsupport::PagePoint o = Origin();
    for (int y = o.y + CellY(i) - 150; y < o.y + CellY(i) + 50; ++y)
        for (int x = o.x + CellX(i) - 50; x < o.x + CellX(i) + 150; ++x) {
            same = same && a.at(x, y) == b.at(x, y);
            *ink = *ink || a.at(x, y);
        }
    return same;
}

TEST(PrinterFontsE2E, EveryCodeOfThePrintersSetsPrintsItsCharacter) {
    // The set's codes over all descriptions, and the face that prints them here: CG Times (with
    // its math font), Arial, Symbol or Wingdings, the first whose descriptions list the set.
    struct Face {
        uint16_t typeface;
        const char* name;
    };
    const Face faces[] = {{4101, "CG Times"}, {16602, "Arial"}, {16686, "Symbol"}, {31402, "Wingdings"}};
    std::map<uint16_t, std::map<uint8_t, uint16_t>> codes;
    std::map<uint16_t, const Face*> faceOf;
    for (const Face& f : faces)
        for (const PrinterFace& p : kPrinterFaces)
            for (const auto* g = p.glyphs; g != p.glyphs + p.count; ++g) {
                codes[g->set][g->code] = g->unicode;
                if (p.typeface == f.typeface && p.weight == 0 && p.style == 0 && !faceOf.count(g->set))
                    faceOf[g->set] = &f;
            }
    ASSERT_EQ(codes.size(), 14u);  // 19U 10U 11U 12J 13J 15U 5T 6J 7J 9E 5M 8M 19M 579L

    std::printf("set   face        codes  same glyph  printed\n");
    for (const auto& [set, list] : codes) {
        SCOPED_TRACE(SetName(set));
        ASSERT_TRUE(faceOf.count(set));
        const std::string head = kEsc + "E" + kEsc + "&u600D" + Select(faceOf[set]->typeface, 0, SetName(set), 12);
        std::string byCode = head, byUnicode = head + kEsc + "&t83P";
        int i = 0;
        for (const auto& [code, unicode] : list) {
            byCode += MoveTo(CellX(i), CellY(i)) + kEsc + "&p1X" + char(code);
            byUnicode += MoveTo(CellX(i), CellY(i)) + Utf8(unicode);
            ++i;
        }
        const JobPages a = RunPcl(byCode + "\f"), b = RunPcl(byUnicode + "\f");
        ASSERT_EQ(a.pages.size(), 1u) << a.process.err;
        ASSERT_EQ(b.pages.size(), 1u) << b.process.err;
        int same = 0, printed = 0;
        i = 0;
        for (const auto& [code, unicode] : list) {
            bool ink = false;
            const bool equal = SameCell(a.pages[0], b.pages[0], i++, &ink);
            same += equal;
            printed += ink;
            EXPECT_TRUE(equal) << "code " << int(code) << " U+" << std::hex << unicode;
            EXPECT_EQ(ink, !Blank(unicode)) << "code " << int(code) << " U+" << std::hex << unicode;
        }
        std::printf("%-5s %-10s %6zu %11d %8d\n", SetName(set).c_str(), faceOf[set]->name, list.size(), same,
                    printed);
    }
}

// ---- Advance widths ----

// The pen position after one character of 72 point type (600 dots an em): the character is set
// in white, which draws nothing but moves the pen, then a black dot marks where it stopped.
TEST(PrinterFontsE2E, AsciiAdvancesAreThePrintersWidths) {
    constexpr int kX0 = 300, kEm = 600;
    int within = 0, total = 0;
    std::printf("face              within 0.5%% em   exceptions (code: printed / printer's width, em)\n");
    for (uint16_t typeface : {4101, 4148, 16602})
        for (int weight : {0, 3}) {
            const PrinterFace* face = nullptr;
            for (const PrinterFace& p : kPrinterFaces)
                if (p.typeface == typeface && p.weight == weight && p.style == 0 && p.count > 100) face = &p;
            ASSERT_NE(face, nullptr);
            std::map<int, double> want;  // code -> em
            want[' '] = face->space / kPrinterWidthUnitsPerEm;
            for (const auto* g = face->glyphs; g != face->glyphs + face->count; ++g)
                if (g->set == 629 && g->code > 32 && g->code < 127) want[g->code] = g->width / kPrinterWidthUnitsPerEm;
            ASSERT_EQ(want.size(), 95u) << face->file;

            std::string job = kEsc + "E" + kEsc + "&u600D" + Select(typeface, weight, "19U", 72);
            for (const auto& [code, em] : want) {
                const int y = 200 + 8 * code;
                // The space goes as the space control code, as jobs send it; the others as transparent data.
            const std::string character = code == ' ' ? std::string(" ") : kEsc + "&p1X" + char(code);
            job += MoveTo(kX0, y) + kEsc + "*v1T" + character + kEsc + "*v0T" + kEsc + "*c1a1b0P";
            }
            const JobPages run = RunPcl(job + "\f");
            ASSERT_EQ(run.pages.size(), 1u) << run.process.err;
            const BitImage& page = run.pages[0];
            int good = 0;
            std::string exceptions;
            for (const auto& [code, em] : want) {
                const int y = Origin().y + 200 + 8 * code;
                std::optional<int> dot;
                for (int x = 0; x < page.width; ++x)
                    if (page.at(x, y)) dot = x;
                ASSERT_TRUE(dot.has_value()) << face->file << " code " << code;
                const double printed = double(*dot - Origin().x - kX0) / kEm;
                if (std::abs(printed - em) <= 0.005) {
                    ++good;
                } else {
                    char line[64];
                    std::snprintf(line, sizeof line, " %c: %.4f / %.4f", char(code), printed, em);
                    exceptions += line;
                }
            }
            std::printf("%-6s %-10s %3d of %zu  %s\n", face->file, weight ? "bold" : "medium", good, want.size(),
                        exceptions.c_str());
            within += good;
            total += int(want.size());
            EXPECT_GE(good * 100, int(want.size()) * 97) << face->file << exceptions;
        }
    EXPECT_GE(within * 100, total * 97);
}

// ---- A justified paragraph from groff ----

// What the printer's advance of a character is, as text placement computes it from the face's
// width (1/1000 em in the ROM): whole pixels an em (the size truncated), the escapement in whole
// quarter pixels, then the nearest unit of measure, halves upwards. In 1/7200 inch.
int PrinterAdvance(double widthEm, int quarterPoints, int unitsPerInch) {
    const int64_t raw = std::llround(widthEm * 1000), r = 1000;
    const int64_t ppem = int64_t(float(quarterPoints * 150.0f / 72.0f));
    const int64_t w = ((raw << 16) + r / 2) / r;  // 16.16 em
    const int64_t t = (r * 4 * w - r / 2) >> 16;
    const int64_t q = (r / 2 + t * ppem) / r;  // quarter pixels
    const int64_t step = 7200 / unitsPerInch;
    return int(step * ((3600 / unitsPerInch + 3 * q) / step));
}

// The lines of a groff -Tlj4 job: where each starts (an absolute move) and where the printer's
// advances and groff's relative moves take it, in 1/7200 inch.
struct GroffLine {
    int64_t start, end;
    int baseline;  // in dots from the top of the logical page
};
std::vector<GroffLine> PrinterLines(const std::string& job) {
    std::vector<GroffLine> lines;
    int set = 629, typeface = 4101, weight = 0, style = 0, quarterPoints = 40;
    int64_t x = 0;
    bool open = false;
    for (size_t at = 0; at < job.size();) {
        if (job[at] != '\x1b') {
            const uint8_t code = uint8_t(job[at++]);
            if (!open || code < 32) continue;
            std::optional<double> em;
            for (const PrinterFace& p : kPrinterFaces)
                if (p.typeface == typeface && p.weight == weight && p.style == style)
                    for (const auto* g = p.glyphs; g != p.glyphs + p.count && !em; ++g)
                        if (g->set == set && g->code == code) em = g->width / kPrinterWidthUnitsPerEm;
            EXPECT_TRUE(em.has_value()) << "set " << set << " code " << int(code);
            x += PrinterAdvance(em.value_or(0), quarterPoints, 1200);
            continue;
        }
        // An escape sequence: parameterised groups of a value and a letter, the last in capitals.
        const std::string head = job.substr(at + 1, 2);
        size_t k = at + 3;
        if (head[0] == '(' && std::isdigit(uint8_t(head[1]))) {  // symbol set
            k = at + 2;
            while (k < job.size() && std::isdigit(uint8_t(job[k]))) ++k;
            set = std::stoi(job.substr(at + 2, k - at - 2)) * 32 + (job[k] - '@');
            at = k + 1;
            continue;
        }
        while (k < job.size()) {
            size_t v = k;
            while (v < job.size() && (std::isdigit(uint8_t(job[v])) || job[v] == '+' || job[v] == '-' || job[v] == '.')) ++v;
            if (v >= job.size() || v == k) break;
            const std::string number = job.substr(k, v - k);
            const char letter = char(std::tolower(uint8_t(job[v])));
            const int value = int(std::lround(std::stod(number) * (letter == 'v' ? 4 : 1)));
            if (head == "(s" && letter == 'v') quarterPoints = value;
            if (head == "(s" && letter == 's') style = value;
            if (head == "(s" && letter == 'b') weight = value;
            if (head == "(s" && letter == 't') typeface = value;
            if (head == "*p" && letter == 'x') {
                if (number[0] == '+' || number[0] == '-') {
                    x += 6 * value;
                } else {
                    if (open) lines.back().end = x;
                    x = 6 * int64_t(value);
                    lines.push_back({x, x, 0});
                    open = true;
                }
            }
            if (head == "*p" && letter == 'y' && open && std::isdigit(uint8_t(number[0]))) lines.back().baseline = value / 2;
            k = v + 1;
            if (std::isupper(uint8_t(job[v]))) break;
        }
        at = std::max(k, at + 1);
    }
    if (open) lines.back().end = x;
    return lines;
}

// groff -Tlj4 sets text for the printer with its widths: word spaces are relative moves, so a
// line ends where the printer's advances put it. A dot below the baseline at each line's start
// and end measures the line: every line ends within 2 dots of where the printer's widths and its
// rounding of each advance put it. Against the margin the justified lines are off by what that
// rounding adds up to (printed: at 12 point about +0.12 dot a character, the odd quarter pixels
// taken up to the next 1/1200 inch; at 10 point the size is also truncated to 83 pixels an em).
TEST(PrinterFontsE2E, GroffJustifiedLinesEndWhereThePrintersWidthsPutThem) {
    const char* groff = "/usr/bin/groff";
    if (!std::filesystem::exists(groff)) GTEST_SKIP() << "groff is not installed (scripts/setup.sh installs it)";
    testsupport::TempDir dir;
    const std::string text =
        "The office staff shuffled affidavits and fluffy waffles; efficient officials fly off to "
        "fjords with fifty ruffled puffins. Pack my box with five dozen liquor jugs, while 1234567890 "
        "quizzical judges vex the wizard of flat offices. Justified typesetting moves every word by the "
        "widths of the letters before it, so a wrong width shows as a ragged right margin in the affluent "
        "and difficult flows of a long paragraph that fills several lines of this page.\n";
    for (int points : {10, 12}) {
        SCOPED_TRACE(std::to_string(points) + " point");
        std::string doc = ".nr PS " + std::to_string(points) + "\n.nr VS 28\n";
        for (const char* font : {"R", "B", "I"}) doc += std::string(".LP\n.ft ") + font + "\n" + text;
        const auto source = dir.Write("para.ms", doc);
        const auto r = testsupport::RunProcess("/bin/sh", {"-c", std::string(groff) + " -Tlj4 -ms " + source.string()}, "");
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        const std::vector<GroffLine> expected = PrinterLines(r.out);

        // A dot 40 dots below the pen (1200 units an inch) before each absolute move and at the end.
        const std::string mark = kEsc + "*p+80Y" + kEsc + "*c2a2b0P" + kEsc + "*p-80Y";
        std::string job;
        for (size_t at = 0; at < r.out.size();) {
            const size_t move = r.out.find(kEsc + "*p", at);
            if (move == std::string::npos) {
                job += r.out.substr(at);
                break;
            }
            size_t end = move + 3;
            while (end < r.out.size() && (std::isdigit(uint8_t(r.out[end])) || r.out[end] == 'x')) ++end;
            const bool absolute = end < r.out.size() && r.out[end] == 'Y' && std::isdigit(uint8_t(r.out[move + 3]));
            job += r.out.substr(at, move - at);
            if (absolute)
                job += mark + r.out.substr(move, end + 1 - move) + mark;
            else
                job += r.out.substr(move, end - move);
            at = absolute ? end + 1 : end;
        }
        const size_t formFeed = job.rfind('\f');
        ASSERT_NE(formFeed, std::string::npos);
        job.insert(formFeed, mark);
        // Where the logical page's top lies on the page image (groff's paper and margins): a dot 300
        // dots below it, the page's topmost ink.
        job.insert(job.find(kEsc + "*p"), kEsc + "*p0x600Y" + kEsc + "*c2a2b0P");
        const JobPages run = RunPcl(job);
        ASSERT_GE(run.pages.size(), 1u) << run.process.err;
        const BitImage& page = run.pages[0];
        std::optional<int> originY;
        for (int y = 0; y < page.height && !originY; ++y)
            for (int x = 0; x < page.width && !originY; ++x)
                if (page.at(x, y)) originY = y - 300;
        ASSERT_TRUE(originY.has_value());

        // The two dots of each line, 40 dots below its baseline: its start and its end.
        std::vector<std::pair<int, int>> printed;
        for (const GroffLine& line : expected) {
            std::vector<int> dots;
            const int y = *originY + line.baseline + 40;
            for (int x = 1; x < page.width; ++x)
                if ((page.at(x, y) || page.at(x, y + 1)) && !page.at(x - 1, y) && !page.at(x - 1, y + 1)) dots.push_back(x);
            ASSERT_EQ(dots.size(), 2u) << "line at " << line.baseline;
            printed.push_back({dots[0], dots[1]});
        }
        // Full lines are 6 inches (3600 dots) long; a paragraph's last line (the next one further
        // down than the line spacing) is not justified.
        std::printf("%d point, justified line ends against the margin (dots):", points);
        int justified = 0;
        for (size_t i = 0; i < printed.size(); ++i) {
            const int length = printed[i].second - printed[i].first;
            const double wanted = double(expected[i].end - expected[i].start) / 12;
            EXPECT_LE(std::abs(length - wanted), 2.0) << "line " << i;
            if (i + 1 == printed.size() || expected[i + 1].baseline - expected[i].baseline > 240) continue;
            std::printf(" %+d", length - 3600);
            ++justified;
        }
        std::printf("\n");
        EXPECT_GE(justified, 9);
    }
}

}  // namespace

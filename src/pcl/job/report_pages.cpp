// The printer's report pages. Each report is a PCL job written into a memory buffer (headings,
// boxes, patterns and text placed with cursor moves and the ordinary font commands), which the
// job then parses as its input: everything on the page is drawn by the normal PCL machinery.
// The buffer has a fixed size per report; a report that would pass it ends where it stopped
// fitting (the rest is dropped with a notice), never beyond the buffer.
#include "pcl/job/report_pages.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/arena.hpp"
#include "base/font_selection.hpp"
#include "base/geometry.hpp"
#include "base/hooks.hpp"
#include "base/kcall.hpp"
#include "base/macro_state.hpp"
#include "base/types.hpp"
#include "base/uev.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fl_formats.hpp"
#include "pcl/crp_page.hpp"
#include "pcl/crp_paper.hpp"
#include "pcl/hc_input.hpp"
#include "pcl/job/emu_entry.hpp"
#include "pcl/job/mc_macro.hpp"

namespace {

constexpr char kEsc = 27;
// Capacities in bytes that Begin() hands to Append(). The cleaning size is only a floor, because
// PrintOpcCleaning() raises it to the size of its image.
constexpr U32 kFontListBytes = 100000, kMacroListBytes = 50000, kWideModelBytes = 300000;
constexpr U32 kCleaningBytes = 50000;
// The two staging limits count a terminating byte, so 255 and 119 characters fit. A piece holds at
// most 99, so after a flush there is room for the next piece in either buffer.
constexpr U32 kEscapeSequenceBytes = 256, kEscapeStringBytes = 120, kPieceBytes = 100;

// ---- The report buffer and its two staging buffers ----

struct ReportPagesState {
    std::vector<U8> g_report;  // the report built last; its capacity is the report's size
    // The limit Append() enforces. It is kept apart from the vector's own capacity, which
    // reserve() may make larger than asked.
    U32 g_capacity = 0;
    // Set by the first chunk that does not fit, so the notice is printed once per report; Begin()
    // clears it.
    bool g_overflowed = false;

    std::string pubaEscapeSequence;  // page text: positions, headings, escape sequences shown as text
    std::string pubaEscapeString;    // the real sequence that selects the font being listed

    // The layout of the page being built.
    S32 X_fontnum = 0, X_fontname = 0, X_Pitch = 0, X_esc = 0, Y_position = 0, Last_y = 0, Y_PageEnd = 0;
    // Paper width less 300: the right edge of the title bar and footer, and the width that the
    // macro columns share.
    S32 title_box_width = 0;
    // Nonzero selects the short headings, the smaller sample sizes and a single macro column.
    U8 NarrowPaper = 0;
    // Number shown beside the next resident font. It runs on through the passes and pages of the
    // section.
    U32 fontnum = 0;
    U32 ul_PrinterModel = 0;
    // Pages started so far. Zero tells NewPage() that no form feed is due yet.
    U32 g_page = 0;
};
ReportPagesState ReportPages;

// Takes a chunk whole or not at all. A chunk that ends exactly at the capacity still fits.
void Append(const char* bytes, size_t n) {
    if (ReportPages.g_report.size() + n > ReportPages.g_capacity) {
        if (!ReportPages.g_overflowed)
            std::fprintf(stderr, "PCL5e : report does not fit its buffer; the rest is left out\n");
        ReportPages.g_overflowed = true;
        return;
    }
    ReportPages.g_report.insert(ReportPages.g_report.end(), bytes, bytes + n);
}

// Empties the staging buffer even when Append() drops the bytes, so staging does not grow once the
// report is full.
void FlushString(std::string& buffer) {
    Append(buffer.data(), buffer.size());
    buffer.clear();
}

// Formats a piece (below 100 bytes) into a staging buffer; a buffer the piece would fill beyond
// its size is flushed first.
[[gnu::format(printf, 2, 3)]] void bufprintf(std::string& buffer, const char* format, ...) {
    char piece[kPieceBytes];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    if (n <= 0) return;
    // vsnprintf returns the length it wanted to write, not what it stored, so a long piece is cut
    // to the 99 characters that are in the array.
    const size_t length = std::min<size_t>(size_t(n), sizeof piece - 1);
    // The limit is chosen by the address of the buffer, so any string other than pubaEscapeString
    // gets the 255-character limit.
    const size_t limit =
        &buffer == &ReportPages.pubaEscapeString ? kEscapeStringBytes - 1 : kEscapeSequenceBytes - 1;
    if (buffer.size() + length > limit) FlushString(buffer);
    buffer.append(piece, length);
}

std::string& Seq() { return ReportPages.pubaEscapeSequence; }

// Must run before anything is emitted. It resets the buffers but not the layout, which each list
// sets up itself through Init_Position().
void Begin(U32 capacity) {
    ReportPages.g_report.clear();
    ReportPages.g_report.reserve(capacity);
    ReportPages.g_capacity = capacity;
    ReportPages.g_overflowed = false;
    ReportPages.pubaEscapeSequence.clear();
    ReportPages.pubaEscapeString.clear();
}

// Sends what is still staged as page text, then the form feed that ejects the last page. The
// result is the length that goes with GetFontListBuffer(). pubaEscapeString needs no flush here,
// since mk_FontName() has already emptied it for each font.
U32 Finish() {
    FlushString(ReportPages.pubaEscapeSequence);
    Append("\f", 1);
    return U32(ReportPages.g_report.size());
}

// ---- Layout ----

bool WideModel() { return ((ReportPages.ul_PrinterModel >> 4) & 0x0F) == 2; }

// A paper code outside the table reads row 0, so the index stays in range.
S32 PaperWidth(U32 paper) { return S32(CrpPaper.CRP_PhyPgTab[paper < U32(kPaperRows) ? paper : 0].width); }

void Init_Position(U32 paper) {
    if (CheckNvrPaperLand()) {
        // Pairs of paper code and the table row used in its place, for example 22 becomes 0. No
        // replacement value is itself a key, so going on through the loop after a match cannot
        // translate twice.
        static constexpr U8 kShortEdgeRow[][2] = {{22, 0}, {23, 2}, {24, 4}, {25, 13}, {26, 3}, {27, 14}, {44, 5}};
        for (const auto& row : kShortEdgeRow)
            if (paper == row[0]) paper = row[1];
    }
    // Checked after the translation, so that the row used for both width and height is inside the
    // table.
    if (paper >= U32(kPaperRows)) paper = kPaperLetter;
    const S32 w = PaperWidth(paper), h = S32(CrpPaper.CRP_PhyPgTab[paper].height);
    // Rows advance only while Y_position is at or above this line. An ordinary step of 180
    // therefore lands at most at Y_PageEnd + 180, just above the footer box that starts at
    // Y_PageEnd + 200.
    ReportPages.Y_PageEnd = h - 800;
    ReportPages.title_box_width = w - 300;
    ReportPages.X_fontnum = 50;
    ReportPages.Y_position = 700;
    enum { kNormal, kNarrow, kSmall } layout = kNormal;
    const auto in = [&](std::initializer_list<U32> papers) {
        return std::find(papers.begin(), papers.end(), paper) != papers.end();
    };
    if (WideModel()) {
        if (in({3, 5, 9, 13})) layout = kNarrow;
        if (in({6, 7, 8, 10, 11, 14, 15})) layout = kSmall;
    } else {
        if (in({3, 5, 9})) layout = kNarrow;
        if (in({6, 7, 8, 10, 11, 13, 14, 15})) layout = kSmall;
        // Custom paper has no fixed class here, so its width is compared with rows 9 and 2. This
        // is done only for models that are not wide; on a wide model custom paper keeps the normal
        // layout.
        if (paper == kPaperCustom) layout = w < PaperWidth(9) ? kSmall : w < PaperWidth(2) ? kNarrow : kNormal;
    }
    if (layout == kNormal) {
        // With a width of 5100 on a model that is not wide, the columns fall at 566 for the name,
        // 2570 for the pitch and 3390 for the escape sequence.
        ReportPages.X_fontname = WideModel() ? w / 9 - 100 : w / 9;
        ReportPages.X_Pitch = WideModel() ? w / 2 - 200 : w / 2 + 20;
        ReportPages.X_esc = WideModel() ? w - 2210 : w - 1710;
        ReportPages.NarrowPaper = 0;
    } else if (layout == kNarrow) {
        ReportPages.X_fontname = w / 15;
        ReportPages.X_Pitch = w / 2 - 100;
        ReportPages.X_esc = w - 1670;
        ReportPages.NarrowPaper = 1;
    } else {
        // The columns come from row 5 whatever the actual paper is, while the title bar and footer
        // still follow the real width.
        const S32 small = PaperWidth(5);
        ReportPages.X_fontname = small / 11;
        ReportPages.X_Pitch = small / 2;
        ReportPages.X_esc = small - 1670;
        ReportPages.NarrowPaper = 1;
    }
}

// ---- Page text ----

void SetPos(S32 x, S32 y) {
    // Leaves out the y part when the cursor is already on that row. This holds only while Last_y
    // matches the printer's cursor, so vertical moves have to go through here or update Last_y.
    if (y == ReportPages.Last_y) {
        bufprintf(Seq(), "%c*p%dX", kEsc, x);
    } else {
        bufprintf(Seq(), "%c*p%dx%dY", kEsc, x, y);
        ReportPages.Last_y = y;
    }
}

// Text goes out in parts of 80 characters, below the 99 that bufprintf() keeps, so long strings
// are not cut. Passing it through "%s" keeps a percent sign in a font name from being read as a
// format.
void Text(S32 x, S32 y, const std::string& text) {
    SetPos(x, y);
    for (size_t at = 0; at < text.size(); at += 80) bufprintf(Seq(), "%s", text.substr(at, 80).c_str());
}

// Returns to the fixed 16.67-pitch face used for the table text. It has to follow each use of
// another font, and the legend boxes are placed by its character width, about 36 units.
void LinePrinter() { bufprintf(Seq(), "%c(8U%c(s0p16.67h8.5v0s0b0T", kEsc, kEsc); }

// The size means pitch for a fixed face and points for a proportional one. FontSelect(3, 0, 4, 12)
// emits 8U, then s1p12v0s4b4106T. The face is an unchecked index into kFaces, so it must be 0 to
// 8.
void FontSelect(int face, int style, int weight, int size) {
    static constexpr struct {
        int typeface;
        bool fixed;
    } kFaces[] = {{4101, false}, {4148, false}, {4102, true},  {4106, false}, {4148, false},
                  {4116, false}, {4099, true},  {4168, false}, {4148, false}};
    const auto& f = kFaces[face];
    bufprintf(Seq(), "%c(8U%c(s%dp%d%c%ds%db%dT", kEsc, kEsc, f.fixed ? 0 : 1, size, f.fixed ? 'h' : 'v', style, weight,
              f.typeface);
}

// Takes two corners, not a corner and a size. Kind 0 is a solid black rectangle, kind 1 an
// outline, and kind 2 a fill with pattern 1 plus an outline when thickness is not zero.
void Print_Box(S32 x0, S32 y0, S32 x1, S32 y1, int kind, S32 thickness) {
    if (kind == 1) {
        // The outline is four solid bars laid inside the corners, so it does not enlarge the box.
        Print_Box(x0, y0, x1, y0 + thickness, 0, 0);
        Print_Box(x0, y1 - thickness, x1, y1, 0, 0);
        Print_Box(x0, y0, x0 + thickness, y1, 0, 0);
        Print_Box(x1 - thickness, y0, x1, y1, 0, 0);
        return;
    }
    SetPos(x0, y0);
    if (kind == 2) {
        bufprintf(Seq(), "%c*c1G%c*c%da%db4P", kEsc, kEsc, x1 - x0, y1 - y0);
        if (thickness != 0) Print_Box(x0, y0, x1, y1, 1, thickness);
        return;
    }
    // Three pieces of one escape sequence; the lowercase endings keep it open until the final P. A
    // flush between them does no harm, as the chunks are joined again in the report.
    bufprintf(Seq(), "%c*c%da", kEsc, x1 - x0);
    bufprintf(Seq(), "%db", y1 - y0);
    bufprintf(Seq(), "%dP", 0);
}

// A legend box: white (kind 2), 20 % (kind 3) or 70 % (kind 1) shading, outlined.
void Print_Esc_Box(S32 x, S32 y, int kind) {
    SetPos(x, y);
    if (kind == 2)
        bufprintf(Seq(), "%c*c150a50b1P", kEsc);
    else
        bufprintf(Seq(), "%c*c%dG%c*c150a50b2P", kEsc, kind == 3 ? 20 : 70, kEsc);
    // Drawn after the fill so that the border stays on top of it. The 1 here is the outline kind
    // of Print_Box(), not the legend kind.
    Print_Box(x, y, x + 150, y + 50, 1, 2);
}

// Ten 8 x 8 patterns; pattern 1 fills the footer box.
void PatternDefine() {
    static constexpr U8 kRows[10][8] = {
        {0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11}, {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},
        {0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00}, {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88},
        {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88}, {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},
        {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}, {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},
        {0xCC, 0xCC, 0x33, 0x33, 0xCC, 0xCC, 0x33, 0x33}, {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F}};
    // Each pattern is a 12-byte header and 8 rows, hence the 20 bytes announced by W. This has to
    // come after Prologue(), whose reset would discard the patterns.
    for (int id = 1; id <= 10; ++id) {
        bufprintf(Seq(), "%c*c%dg", kEsc, id);
        bufprintf(Seq(), "%dW", 20);
        // Format 20, one bit per pixel, 8 by 8, then the resolution 600 in each direction as high
        // and low byte (2 and 88).
        const char head[12] = {20, 0, 1, 0, 0, 8, 0, 8, char(600 >> 8), char(600 & 0xFF), char(600 >> 8), char(600 & 0xFF)};
        // Appended directly because the bytes include zeros, which formatted output would stop at.
        // Direct appends skip the limit test, so the buffer can pass 255 by up to 20 bytes until
        // the next bufprintf() flushes it.
        Seq().append(head, sizeof head);
        Seq().append(reinterpret_cast<const char*>(kRows[id - 1]), 8);
    }
    FlushString(Seq());
}

void Prologue() {
    // The reset comes first because it would undo the settings that follow. Setting the units to
    // 600 per inch makes page coordinates equal to 600-dpi dots.
    bufprintf(Seq(), "%cE%c*t600R%c&u600D%c*r0F%c&l0O\n", kEsc, kEsc, kEsc, kEsc, kEsc);
    FlushString(Seq());
}

// The black title bar with the title in white and the page number, and the pattern-filled footer.
void TitleAndFooter(const char* title, U32 page) {
    // The caller must already have drawn the black bar from 360 to 530, or the white title would
    // be printed on white paper.
    FontSelect(3, 0, 4, 12);
    bufprintf(Seq(), "%c*v1T", kEsc);
    Text(200, 480, title);
    Text(ReportPages.title_box_width - 300, 480, std::to_string(page));
    // Back to solid black. Without this the footer text and the rows after it would be printed in
    // white.
    bufprintf(Seq(), "%c*v0T", kEsc);
    Print_Box(0, ReportPages.Y_PageEnd + 200, ReportPages.title_box_width, ReportPages.Y_PageEnd + 320, 2, 0);
    LinePrinter();
}

// The text stands at 700 and the bar, 5 units thick, lies under it from 720 to 725.
void Heading(S32 x, const char* text, S32 barWidth) {
    Text(x, 700, text);
    Print_Box(x, 720, x + barWidth, 725, 0, 0);
}

void ModelLine() {
    // Refreshes the value that WideModel() tests. For instance 1409104 is 0x158050, whose bits 4
    // to 7 hold 5 and not 2, so that model is not wide. An id without a line below is still
    // stored.
    ReportPages.ul_PrinterModel = U32(KcCall(KcModelConfig::ReadModelID));
    const char* line = ReportPages.ul_PrinterModel == 1409104   ? "  Verno M4410 Series"
                       : ReportPages.ul_PrinterModel == 1409152 ? "  Verno Rapida M4420 Series"
                                                                : nullptr;
    if (!line) return;
    FontSelect(8, 4, 3, 24);
    Text(50, 310, line);
}

// ---- Font list ----

enum Section { kPermanent = 0, kStorage = 1, kResident = 2 };

void PrintPageImage(U32 page, Section section) {
    // Opaque pattern mode, so that the white pixels of a pattern are applied to the page too.
    bufprintf(Seq(), "%c*v1O", kEsc);
    Print_Box(0, 360, ReportPages.title_box_width, 530, 0, 0);
    LinePrinter();
    const char* number = ReportPages.NarrowPaper ? (section == kPermanent ? "ID" : "No")
                                                 : (section == kResident ? "Font #" : "FontID");
    Heading(50, number, ReportPages.NarrowPaper ? 130 : 270);
    Heading(ReportPages.X_fontname + 500, "FontName", 300);
    Heading(ReportPages.X_Pitch, "Pitch/Point", 410);
    Heading(ReportPages.X_esc + 400, "Escape Sequence", 550);
    ModelLine();
    static constexpr const char* kTitles[] = {"PCL Permanent Font List . . .", "PCL Font List in Storage Device . . .",
                                              "PCL Font List . . ."};
    TitleAndFooter(kTitles[section], page);
    // The gaps make room for the legend boxes. At about 36 units a character, "Symbol set" begins
    // 26 characters in, near 1336, just right of the box ending at 1310. Changing the spacing or
    // the start at 400 moves the words against the boxes.
    Text(400, ReportPages.Y_PageEnd + 280,
         "Pitch: .10 ~ 576          Symbol set           Point size: .25 ~ 999.75");
    // These shades are the key for the boxes that PitchColumn() places in the escape sequences: 1
    // for pitch, 2 for symbol set, 3 for point size.
    Print_Esc_Box(220, ReportPages.Y_PageEnd + 230, 1);
    Print_Esc_Box(1160, ReportPages.Y_PageEnd + 230, 2);
    Print_Esc_Box(1890, ReportPages.Y_PageEnd + 230, 3);
    FlushString(Seq());
}

bool HebrewInstalled() { return HcInput.HebrewExist != 0; }
bool SecondaryHebrewInstalled() { return HcInput.HebrewSecExist != 0; }
bool ArabicInstalled() { return HcInput.ArabicExist != 0; }

// Null when the entry has no descriptor, so callers test the result before reading. The byte count
// must cover the last offset they read.
const U8* Desc(const FontTabEntry* e, U32 bytes) { return e->descriptor ? ar_Ptr<U8>(e->descriptor, bytes) : nullptr; }

// The font's resolution: its header's, 300 read as 600; resident fonts are 600-dpi.
U32 Resolution(const FontTabEntry* e) {
    if (!fi_Has(e, kFontDownloaded) || fi_IsScalable(e)) return 600;
    const U8* d = Desc(e, fh::kBitmapHeader);
    const U32 r = d ? Get_U16(d + fh::kXResolution) : 600;
    // Zero is replaced as well, because PointSize() divides by the result.
    return r == 300 || r == 0 ? 600 : r;
}

// The point size: height (quarter dots) x 72 / (4 x R), plus 0.05.
float PointSize(const FontTabEntry* e) { return float(e->sel.height) * 72.0f / (4.0f * float(Resolution(e))) + 0.05f; }
// One decimal, cut rather than rounded; the 0.05 in PointSize() does the rounding. A height of 283
// at 600 dpi is 8.49 points, becomes 8.54 and prints as 8.5 instead of 8.4.
std::string get_Height(const FontTabEntry* e) {
    const float size = PointSize(e);
    const int whole = int(size);
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d", whole, int((size - float(whole)) * 10.0f));
    return text;
}
int get_FontHeight(const FontTabEntry* e) { return int(PointSize(e)); }
float PitchOf(const FontTabEntry* e) {
    // The stored pitch is a character width in 1/1024 dot. A width of 36 dots is 36864, which
    // gives 16.667 plus 0.005, shown as 16.67 by get_Pitch(). A zero width gives 0 instead of a
    // division by zero.
    return e->sel.pitch ? 1024.0f * float(Resolution(e)) / float(e->sel.pitch) + 0.005f : 0.0f;
}
std::string get_Pitch(const FontTabEntry* e) {
    const float pitch = PitchOf(e);
    const int whole = int(pitch);
    char text[24];
    std::snprintf(text, sizeof text, "%d.%02d", whole, int((pitch - float(whole)) * 100.0f));
    return text;
}
int get_FontCharNum(const FontTabEntry* e) {
    // Characters that fit between the start of the sample, 700 right of the name column, and a
    // point 100 short of the pitch column. With columns at 566 and 2570 and 10 pitch that is 1204
    // units, or 20 characters.
    return int(float(ReportPages.X_Pitch - 800 - ReportPages.X_fontname) * PitchOf(e) / float(Resolution(e)));
}

bool IsProportional(const FontTabEntry* e) { return e->sel.spacing != 0; }
U8 Vendor(const FontTabEntry* e) { return e->sel.typefaceHigh; }
U8 Face(const FontTabEntry* e) { return e->sel.typefaceLow; }

// Soft fonts report both typeface bytes and resident bitmap fonts only the low one. A resident
// scalable font keeps its high byte for the pairs listed here; otherwise 16 is used, so a low byte
// of 52 gives 16 x 256 + 52 = 4148.
U32 Typeface(const FontTabEntry* e, Section section) {
    if (section != kResident) return U32(Vendor(e)) << 8 | Face(e);
    if (fi_IsBitmap(e)) return Face(e);
    const U8 v = Vendor(e), t = Face(e);
    const bool own = t == 39 || v == 66 || (v == 0 && (t == 5 || t == 110 || t == 104)) ||
                     (v == 96 && (t == 3 || t == 4 || t == 15 || t == 31 || t == 47 || t == 127)) ||
                     (v == 18 && t == 251) || (v == 64 && (t == 200 || t == 201 || t == 203)) ||
                     (v == 98 && t == 5) || (v == 176 && (t == 45 || t == 43)) || (v == 177 && t == 46);
    return U32(own ? v : 16) << 8 | t;
}

std::string SymbolSetText(U16 s) {
    // A symbol set is stored as number x 32 plus the letter's place in the alphabet: 277 is 8 x 32
    // + 21, shown as 8U.
    return std::to_string(s / 32) + char(s % 32 + 64);
}

// The escape sequence, shown as text (escape-sequence buffer) and as the real selection
// (escape-string buffer).
void EscapeColumn(const FontTabEntry* e, Section section, S32 y) {
    const U16 s = e->sel.symbolSet;
    SetPos(ReportPages.X_esc, y);
    if (s != 0 && s != 56) {
        bufprintf(Seq(), "<Esc>(%s", SymbolSetText(s).c_str());
        bufprintf(ReportPages.pubaEscapeString, "%c(%s", kEsc, SymbolSetText(s).c_str());
    } else {
        // Sets 0 and 56 name no single set, so the visible text leaves five blanks that
        // PitchColumn() covers with a box. The real sequence cannot stay open and asks for 15Q or
        // 8U.
        bufprintf(Seq(), "<Esc>(     ");
        bufprintf(ReportPages.pubaEscapeString, "%c(%s", kEsc, s == 56 && HebrewInstalled() ? "15Q" : "8U");
    }
    const int spacing = IsProportional(e) ? 1 : 0;
    bufprintf(Seq(), "<Esc>(s%dp", spacing);
    bufprintf(ReportPages.pubaEscapeString, "%c(s%dp", kEsc, spacing);
    if (fi_IsBitmap(e) && spacing) {
        bufprintf(Seq(), "%sv", get_Height(e).c_str());
        bufprintf(ReportPages.pubaEscapeString, "%sv", get_Height(e).c_str());
    } else if (fi_IsScalable(e) && spacing) {
        // A scalable font has no size of its own. The visible text leaves a gap, while the real
        // selection needs a number and takes 12 points, or 11 on narrow paper.
        bufprintf(Seq(), "     v");
        bufprintf(ReportPages.pubaEscapeString, "%sv", ReportPages.NarrowPaper ? "11.00" : "12.00");
    } else if (fi_IsBitmap(e) && fi_Has(e, kFontDownloaded)) {
        bufprintf(Seq(), "%sh%sv", get_Pitch(e).c_str(), get_Height(e).c_str());
        bufprintf(ReportPages.pubaEscapeString, "%sh%sv", get_Pitch(e).c_str(), get_Height(e).c_str());
    } else if (fi_IsBitmap(e)) {
        bufprintf(Seq(), "16.67h8.5v");
        bufprintf(ReportPages.pubaEscapeString, "16.67h8.5v");
    } else {
        // The same for a fixed scalable font, where the open value is the pitch: 10, or 11 on
        // narrow paper.
        bufprintf(Seq(), "     h");
        bufprintf(ReportPages.pubaEscapeString, "%sh", ReportPages.NarrowPaper ? "11" : "10");
    }
    const int style = e->sel.style, weight = e->sel.strokeWeight;
    const U32 typeface = Typeface(e, section);
    bufprintf(Seq(), "%ds%db%uT", style, weight, typeface);
    bufprintf(ReportPages.pubaEscapeString, "%ds%db%uT", style, weight, typeface);
    // Only the visible text is sent now, while the table font is still selected. The real
    // selection stays staged until mk_FontName(), which may still put a font id in front of it.
    FlushString(Seq());
}

// Each word carries a leading space, which mk_FontName() relies on to split the suffix. Some
// typeface pairs are exempt from Italic or Bold.
std::string ResidentSuffix(const FontTabEntry* e) {
    const U8 v = Vendor(e), t = Face(e);
    std::string suffix;
    switch (e->sel.style) {
        case 4: suffix += " Condensed"; break;
        case 5: suffix += " Condensed Italic"; break;
        case 1:
            if (!(t == 200 && v == 64)) suffix += " Italic";
            break;
        default: break;
    }
    switch (e->sel.strokeWeight) {
        case -3: suffix += " Light"; break;
        case 2: suffix += " Demi"; break;
        case 3:
            if (!((v == 16 && (t == 168 || t == 28)) || (v == 18 && t == 251) ||
                  (v == 64 && (t == 200 || t == 201 || t == 203))))
                suffix += " Bold";
            break;
        case 4: suffix += " Extra Bold"; break;
        default: break;
    }
    return suffix;
}

// Stops at the first zero byte or after n bytes. Control and non-ASCII bytes become blanks, so a
// name cannot put an escape sequence into the report, and trailing blanks are dropped.
std::string Printable(const U8* bytes, size_t n) {
    std::string text;
    for (size_t i = 0; i < n && bytes[i]; ++i) text += bytes[i] >= 32 && bytes[i] < 127 ? char(bytes[i]) : ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

void mk_FontName(const FontTabEntry* e, S32 y) {
    const bool soft = fi_Has(e, kFontDownloaded);
    std::string name;
    if (soft) {
        // The name occupies bytes 48 to 63 of a soft font's header, hence 64 bytes; for a resident
        // font it is bytes 56 to 71, hence 72.
        const U8* d = Desc(e, 64);
        name = d && d[48] ? Printable(d + 48, 16) : "Unnamed font";
        if (!fi_Has(e, kFontStorage)) {
            // A soft font outside the storage device is also selected by its id, placed ahead of
            // the characteristics already staged.
            const std::string select = std::string(1, kEsc) + "(" + std::to_string(e->fontId) + "X";
            ReportPages.pubaEscapeString.insert(0, select);
        }
    } else if (const U8* d = Desc(e, 72)) {
        name = Printable(d + 56, 16);
    }
    const U16 s = e->sel.symbolSet;
    if (soft || s == 18540 || s == 621 || s == 460) {
        std::string sample = s == 18540 ? "ABCDefgh" : "ABCDEFGhijklmn";
        // Wide fixed characters could run into the pitch column, so the sample is cut to what
        // fits. The clamp handles a negative count, and zero leaves the sample out.
        if (fi_Has(e, kFontStorage) && !IsProportional(e) && PitchOf(e) < 14.0f)
            sample.resize(size_t(std::clamp(get_FontCharNum(e), 0, int(sample.size()))));
        // From here on the report is in the listed font, so page text staged earlier must already
        // have been flushed.
        FlushString(ReportPages.pubaEscapeString);
        if (!sample.empty()) Text(ReportPages.X_fontname + 700, y, sample);
        // Leaves the listed font, so the name of a sampled font is printed in the plain table
        // face.
        LinePrinter();
        FlushString(Seq());
    } else {
        // No sample and no return to the table face: the name printed below appears in the
        // resident font itself and serves as its sample. PitchColumn() then switches back.
        FlushString(ReportPages.pubaEscapeString);
    }
    // The suffix words a resident name does not already hold (names of the ROM may carry them).
    if (!soft) {
        const std::string suffix = ResidentSuffix(e);
        for (size_t at = 0; at < suffix.size();) {
            const size_t end = suffix.find(' ', at + 1);
            const std::string word = suffix.substr(at, end == std::string::npos ? std::string::npos : end - at);
            // Words are tested one at a time without their leading space. A name that already
            // holds "Bold" with the suffix " Italic Bold" gains only " Italic".
            if (name.find(word.substr(1)) == std::string::npos) name += word;
            at = end == std::string::npos ? suffix.size() : end;
        }
    }
    Text(ReportPages.X_fontname, y, name);
    FlushString(Seq());
}

void PitchColumn(const FontTabEntry* e, Section section, S32 y) {
    // Needed because mk_FontName() may have left the listed font selected.
    LinePrinter();
    if (fi_IsBitmap(e)) {
        if (section == kResident)
            Text(ReportPages.X_Pitch - 70, y, "16.67  8.5");
        else if (!IsProportional(e))
            Text(ReportPages.X_Pitch, y, get_Pitch(e)),
                Text(ReportPages.X_Pitch + 175, y, "/ " + get_Height(e));
        FlushString(Seq());
        return;
    }
    const U16 s = e->sel.symbolSet;
    if (s == 0 || s == 56) {
        // Offsets count characters of about 36 units in the text from EscapeColumn(). "<Esc>(" is
        // 6 characters, so its gap starts near 216; the size or pitch gap follows 20 characters,
        // near 720. A change to that text needs new offsets here.
        Print_Esc_Box(ReportPages.X_esc + 220, y - 45, 2);
        Print_Esc_Box(ReportPages.X_esc + 730, y - 45, IsProportional(e) ? 3 : 1);
    } else {
        // With a named set the gap moves right with the digits of its number: 8U has one digit,
        // which puts the box at 640 from the column start.
        const S32 digits = s / 32 < 10 ? 1 : s / 32 < 100 ? 2 : 3;
        Print_Esc_Box(ReportPages.X_esc + 610 + 30 * digits, y - 45, s == 15 || s == 47 ? 1 : 3);
    }
    const bool shortText = ReportPages.NarrowPaper || WideModel();
    Text(ReportPages.X_Pitch - 70, y,
         IsProportional(e) ? (shortText ? "    Prop" : "Prop  Scalable")
                           : (shortText ? "    Fixed" : "Fixed Scalable"));
    FlushString(Seq());
}

void NewPage(Section section) {
    // The form feed separates pages, so the first page gets none, and Finish() ends the last one.
    if (ReportPages.g_page > 0) bufprintf(Seq(), "\f");
    ++ReportPages.g_page;
    // Last_y is set to 700 without a move being sent. PrintPageImage() corrects this at once,
    // because its first box moves the cursor to 360.
    ReportPages.Y_position = ReportPages.Last_y = 700;
    LinePrinter();
    PrintPageImage(ReportPages.g_page, section);
}

void ListFont(const FontTabEntry* e, Section section) {
    ReportPages.pubaEscapeString.clear();
    // Tested before the step down, so a page is started only when there is another font to put on
    // it.
    if (ReportPages.Y_position > ReportPages.Y_PageEnd) NewPage(section);
    const int points = get_FontHeight(e);
    // Fonts from the storage device can show tall samples, so the step grows above 12 points: 13
    // points still gives 180, 24 points gives 290.
    ReportPages.Y_position += fi_Has(e, kFontStorage) && points > 12 ? 50 + 10 * points : 180;
    const S32 y = ReportPages.Y_position;
    LinePrinter();
    if (section == kResident)
        Text(ReportPages.X_fontnum, y,
             ReportPages.NarrowPaper ? std::to_string(ReportPages.fontnum)
                                     : "PCL " + std::to_string(ReportPages.fontnum));
    else
        Text(ReportPages.X_fontnum, y, std::to_string(e->fontId));
    if (section == kResident) ++ReportPages.fontnum;
    FlushString(Seq());
    // The order matters: EscapeColumn() stages the real selection, mk_FontName() sends it and
    // prints with it, and PitchColumn() restores the table face and fills the gaps in the escape
    // text.
    EscapeColumn(e, section, y);
    mk_FontName(e, y);
    PitchColumn(e, section, y);
}

bool IsArabicHidden(const FontTabEntry* e) {
    // Filled by check_Complement_fonttype() and compared only after that call has returned true.
    U32 c[2];
    return ArabicInstalled() && e->sel.symbolSet == 0 && check_Complement_fonttype(e, c) && c[0] == 0xFFFFFFFF &&
           c[1] == 0x86FFBFFE;
}
bool IsSecondaryHebrewFace(const FontTabEntry* e) {
    return SecondaryHebrewInstalled() && e->sel.symbolSet == 0 && !IsProportional(e) && Face(e) == 5 && Vendor(e) == 0;
}

// Whether an entry belongs in a section at all.
bool InSection(const FontTabEntry* e, Section section) {
    if (fi_Has(e, kFontDummy | kFontRotated)) return false;
    if (section == kResident) {
        // A resident bitmap font is listed once, in its portrait form.
        return fi_Has(e, kFontResident) && !(fi_IsBitmap(e) && e->sel.orientation != 0) && !IsArabicHidden(e);
    }
    if (fi_Has(e, kFontResident)) return false;
    return section == kStorage ? fi_Has(e, kFontStorage) : !fi_Has(e, kFontStorage);
}

// Whether an entry is listed in a pass of a section.
bool InPass(const FontTabEntry* e, Section section, int pass) {
    const bool scalable = fi_IsScalable(e), fixed = !IsProportional(e);
    const U16 s = e->sel.symbolSet;
    // For soft fonts the three passes divide the entries completely, so each one is listed exactly
    // once: fixed scalable, proportional scalable, then bitmap.
    if (section != kResident) {
        if (pass == 0) return scalable && fixed;
        if (pass == 1) return scalable && !fixed;
        return !scalable;
    }
    switch (pass) {
        // What this pass leaves out is picked up later: sets 15 and 47 in pass 3, set 56 in pass
        // 4, the secondary Hebrew face in pass 5. An exclusion without a matching later pass would
        // drop fonts from the list.
        case 0: return scalable && fixed && s != 56 && s != 47 && s != 15 && !IsSecondaryHebrewFace(e);
        case 1: return scalable && !fixed && s != 56;
        case 2: return !scalable;
        case 3: return scalable && (s == 15 || s == 47);
        case 4: return scalable && s == 56;
        default: return scalable && IsSecondaryHebrewFace(e);
    }
}

void ListSection(Section section) {
    // Must agree with the passes that InPass() knows; its default case serves the sixth.
    const int passes = section == kResident ? 6 : 3;
    for (int pass = 0; pass < passes; ++pass) {
        // Bounds the walk at about a million entries, so a font chain that loops back on itself
        // cannot hang the report. The count restarts for each pass.
        U32 guard = 0;
        for (const FontTabEntry* e = FiFonttab.fi_FirstFont; e && guard < (1u << 20); e = fi_Next(e), ++guard)
            if (InSection(e, section) && InPass(e, section, pass)) ListFont(e, section);
    }
}

U32 CountSection(Section section) {
    U32 n = 0, guard = 0;
    for (const FontTabEntry* e = FiFonttab.fi_FirstFont; e && guard < (1u << 20); e = fi_Next(e), ++guard)
        if (InSection(e, section)) ++n;
    return n;
}

// ---- Cleaning page ----

// The cleaning sheet's job: reset, 600-dpi raster and units, portrait, simplex, automatic paper
// source; the title in five languages in a resident face; one downloaded character (the sheet's
// arrow); the sheet as method-2 compressed raster rows of solid black bands; form feed and reset.
std::vector<U8> BuildOpcCleanImage() {
    std::string job;
    const auto esc = [&](const std::string& sequence) { job += kEsc + sequence; };
    esc("E");
    esc("*t600R");
    esc("&u600D");
    esc("&l0O");
    esc("&l0S");
    esc("&l7H");
    esc("(8U");
    esc("(s1p14v0s3b4148T");
    const char* titles[] = {"Cleaning Page", "Page de nettoyage", "Reinigungsseite", "Pagina di pulizia",
                            "Pagina de limpieza"};
    int y = 400;
    for (const char* title : titles) {
        esc("*p300x" + std::to_string(y) + "Y");
        job += title;
        y += 120;
    }
    // The arrow: a 64 x 64 bitmap character 65 of soft font 1000.
    constexpr int kArrow = 64;
    // 64 bytes of descriptor plus 4 for the two resolutions. The explicit length matters, since
    // most of the bytes are zero.
    std::string header(68, '\0');
    header[1] = 64;
    header[2] = 20;  // format: bitmap with resolution
    header[3] = 1;
    header[8] = 0, header[9] = kArrow;   // cell width
    header[10] = 0, header[11] = kArrow; // cell height
    header[14] = 1, header[15] = 21;     // 277: 8U
    header[16] = 1, header[17] = 0;  // pitch and height: 256 quarter dots
    header[18] = 1, header[19] = 0;
    header[64] = char(600 >> 8), header[65] = char(600 & 0xFF), header[66] = header[64], header[67] = header[65];
    // The font id has to be set before the header is sent, as the download goes to the current id.
    // The character code 65 below works the same way.
    esc("*c1000D");
    esc(")s68W");
    job += header;
    // A 16-byte character header: offset 64 above the baseline, 64 by 64 dots, and an advance of
    // 256 quarter dots, which is 64 dots. With 64 rows of 8 bytes the block is 528 bytes.
    std::string glyph = {4, 0, 14, 1, 0, 0, 0, 0, 0, kArrow, 0, kArrow, 0, kArrow, 1, 0};
    for (int row = 0; row < kArrow; ++row) {
        // A downward arrow: a shaft in the upper half, a widening head below.
        const int half = row < kArrow / 2 ? 6 : (kArrow - row);
        for (int byte = 0; byte < kArrow / 8; ++byte) {
            U8 bits = 0;
            for (int bit = 0; bit < 8; ++bit) {
                // Column relative to the middle, from -32 to 31. The highest bit of a byte is its
                // leftmost dot.
                const int x = byte * 8 + bit - kArrow / 2;
                if (x >= -half && x < half) bits = U8(bits | 0x80 >> bit);
            }
            glyph += char(bits);
        }
    }
    esc("*c65E");
    esc("(s" + std::to_string(glyph.size()) + "W");
    job += glyph;
    esc("(1000X");
    esc("*p300x1200Y");
    job += "A";
    // The sheet: 4800 x 3600 dots, black bands of 400 rows with 200-row gaps.
    constexpr int kRowBytes = 600, kRows = 3600;
    // The raster starts at the current cursor position, so this move must come before the raster
    // start.
    esc("*p0x1500Y");
    esc("*r" + std::to_string(kRowBytes * 8) + "S");
    esc("*b2M");
    esc("*r1A");
    std::string black, white;
    for (int left = kRowBytes; left > 0; left -= 128) {
        const int run = std::min(left, 128);
        // In method 2 a count byte of 257 - n repeats the next byte n times. The 600 bytes of a
        // row split into four runs of 128 (count 129) and one of 88 (count 169), so a row takes 10
        // bytes.
        black += char(U8(257 - run));
        black += char(0xFF);
        white += char(U8(257 - run));
        white += char(0x00);
    }
    for (int row = 0; row < kRows; ++row) {
        // Rows 0 to 399 of each group of 600 are black and the remaining 200 white, which makes
        // six bands in 3600 rows.
        const std::string& data = row % 600 < 400 ? black : white;
        esc("*b" + std::to_string(data.size()) + "W");
        job += data;
    }
    esc("*rB");
    job += '\f';
    esc("E");
    return {job.begin(), job.end()};
}

}  // namespace

U32 PrintFontList() {
    Begin(WideModel() ? kWideModelBytes : kFontListBytes);
    ReportPages.fontnum = 1;
    ReportPages.g_page = 0;
    Init_Position(UevRecord.pstUEV[kUevPaperSize]);
    ReportPages.Y_position = ReportPages.Last_y = 700;
    // Prologue() resets the printer, so it must precede the font selection and the pattern
    // downloads.
    Prologue();
    LinePrinter();
    PatternDefine();
    const U32 permanent = CountSection(kPermanent), storage = CountSection(kStorage);
    // In this case only the storage section is listed, and its page is printed even when it holds
    // no fonts.
    if (CheckFMUFontList()) {
        NewPage(kStorage);
        ListSection(kStorage);
        return Finish();
    }
    if (permanent) {
        NewPage(kPermanent);
        ListSection(kPermanent);
    }
    if (storage) {
        NewPage(kStorage);
        ListSection(kStorage);
    }
    // Unlike the two sections above, this one gets its page without a count test.
    NewPage(kResident);
    ListSection(kResident);
    return Finish();
}

// ---- Macro list ----

namespace {

constexpr S32 kIdColumn = 400;  // X_IntervalMacro1
// Must be read after Init_Position(), which sets NarrowPaper.
S32 MacroColumns() { return ReportPages.NarrowPaper ? 1 : 3; }

// The macro list's page image: title bar, column headings, footer with the storage device's free
// memory.
void PrintMacroFMUImage(U32 page) {
    const S32 columns = MacroColumns();
    const S32 width = ReportPages.title_box_width / columns;
    bufprintf(Seq(), "%c*v1O", kEsc);
    Print_Box(0, 360, ReportPages.title_box_width, 530, 0, 0);
    LinePrinter();
    for (S32 c = 0; c < columns; ++c) {
        Heading(c * width + kIdColumn, "No.", 100);
        Heading(c * width + 800, "Macro ID", 300);
    }
    TitleAndFooter("PCL Macro List in Storage Device . . .", page);
    struct {
        // Starts at zero, so if the call fills nothing in, the line reads 0 KBytes.
        U32 unitBytes, units, freeUnits;
    } volume{};
    KcCall(KcNewFs::VolumeInfo, &volume);
    // Dividing first, in floating point, avoids a 32-bit overflow. 2,000,000 free units of 4096
    // bytes exceed 32 bits as a product, but come out here as 8,000,000 KB, shown as 7812 MBytes.
    const U32 kb = U32(float(volume.freeUnits) / 1024.0f * float(volume.unitBytes));
    const std::string size = kb <= 1024 ? std::to_string(kb) + " KBytes" : std::to_string(kb / 1024) + " MBytes";
    Text(400, ReportPages.Y_PageEnd + 280, "Storage Device free memory size : " + size);
    FlushString(Seq());
}

}  // namespace

U32 PrintMacroList() {
    Begin(WideModel() ? kWideModelBytes : kMacroListBytes);
    ReportPages.Y_position = ReportPages.Last_y = 700;
    Init_Position(UevRecord.pstUEV[kUevPaperSize]);
    // If this is null the loop below does not run, and the report is just the page with its
    // headings and footer.
    McBlock* macro = GetMacroFMUAddr();
    Prologue();
    LinePrinter();
    PatternDefine();
    PrintMacroFMUImage(1);

    const S32 columns = MacroColumns();
    const S32 width = ReportPages.title_box_width / columns;
    S32 column = 0;
    U32 number = 1;
    // The limit of 65536 ends the walk if the macro chain loops back on itself.
    for (U32 guard = 0; macro && guard < 65536; ++guard) {
        U16 id = 0;
        McBlock* next = GetMacroFMUList(macro, &id);
        ReportPages.Y_position += 180;
        LinePrinter();
        Text(column * width + kIdColumn, ReportPages.Y_position, std::to_string(number++));
        Text(column * width + 840, ReportPages.Y_position, std::to_string(id & kMcIdMask));
        FlushString(Seq());
        if (ReportPages.Y_position > ReportPages.Y_PageEnd) {
            // The macro list has one page: when the last column is full, the remaining macros are
            // not listed.
            if (++column >= columns) break;
            // The next macro adds 180 again, so the new column starts at 880 like the first.
            ReportPages.Y_position = 700;
        }
        macro = next;
    }
    return Finish();
}

U32 PrintOpcCleaning() {
    // Built at the first request and kept for later ones, since the image does not depend on paper
    // or model.
    static const std::vector<U8> ubaOpcCleanImage = BuildOpcCleanImage();
    // The raster rows alone take 3600 x 16 = 57600 bytes, more than kCleaningBytes, so the
    // capacity has to follow the image or Append() would drop it whole.
    Begin(std::max<U32>(kCleaningBytes, U32(ubaOpcCleanImage.size())));
    Append(reinterpret_cast<const char*>(ubaOpcCleanImage.data()), ubaOpcCleanImage.size());
    // No Prologue() or Finish() here: the image brings its own resets and form feed.
    return U32(ReportPages.g_report.size());
}

// The pointer is good only until the next report is begun or ReleaseBuffer() is called, as either
// can free or reallocate the storage.
const U8* GetFontListBuffer() { return ReportPages.g_report.data(); }

void ReleaseBuffer() {
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<U8>().swap(ReportPages.g_report);
    // With a capacity of zero Append() refuses data until Begin() sets a new one.
    ReportPages.g_capacity = 0;
    std::string().swap(ReportPages.pubaEscapeSequence);
    std::string().swap(ReportPages.pubaEscapeString);
}

const ModuleHooks kHooks("report_pages", {
    FRESH_HOOK(ReportPages),
});

// Text on the page, end to end: printable bytes of a job become characters at the positions the
// page model and the font give. The Line Printer (a 300-dpi bitmap font, drawn at twice its size)
// is the job's default font here; its "H" is 14 x 23 dots with left 2 and top 23.
#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>

#include "support/page_images.hpp"
#include "support/run_job.hpp"

namespace {

using testsupport::FindInkBox;
using testsupport::InkBox;
using testsupport::JobPages;
using testsupport::JobRequest;
using testsupport::RunJobPages;

// A job configuration with the given keys under RIPConfig/Common and RIPConfig/PCL.
std::string Uev(const std::string& common, const std::string& pcl) {
    return "<?xml version=\"1.0\"?><JobUEV><RIPConfig><Common>" + common + "</Common><PCL>" + pcl +
           "</PCL></RIPConfig><JobConfig></JobConfig></JobUEV>";
}
// The default font is the Line Printer (resident font number 75).
std::string LinePrinterUev(const std::string& quality = "") {
    return Uev("<Quality>" + quality + "</Quality>", "<Typeface>75</Typeface>");
}
// The default font is Courier 10 pitch 12 point in the given symbol set.
std::string CourierUev(const std::string& symbolSet = "8U", const std::string& common = "") {
    return Uev(common, "<Symbol>" + symbolSet + "</Symbol>");
}

JobPages RunText(const std::string& pcl, const std::string& uev = LinePrinterUev()) {
    JobRequest request;
    request.pcl = pcl;
    request.uev = uev;
    request.extraArgs = {"-font", PCL5E_BUILD_DIR "/pcl5e.rom"};
    return RunJobPages(request);
}

// The page position of the cursor at the start of the page: a 1 x 1 dot rectangle drawn there.
InkBox StartOfText() {
    static const InkBox origin = [] {
        const JobPages run = RunText("\x1b*c1a1b0P\f");
        return run.pages.empty() ? InkBox{} : FindInkBox(run.pages[0]).value_or(InkBox{});
    }();
    return origin;
}

struct TextCase {
    const char* name;
    std::string pcl;
    InkBox box;  // relative to the start of the text
};

// One Line Printer column is 432 units (36 dots).
const TextCase kTexts[] = {
    {"one glyph", "H", {4, -46, 31, -1}},
    {"the next column", "HH", {4, -46, 67, -1}},
    {"a space moves one column", " H", {40, -46, 67, -1}},
    {"display functions print escape and Z", "\x1bY" "A\x1bZH", {0, -46, 139, -1}},
    {"transparent data prints its bytes", "\x1b&p2X\r\nH", {76, -46, 103, -1}},
    {"a backspace overstrikes", "H\b_", {0, -46, 35, 7}},
    {"control codes of the font print nothing", "\x01\x85H", {4, -46, 31, -1}},
};

TEST(TextE2E, LinePrinterTextLandsAtTheCursor) {
    const InkBox o = StartOfText();
    ASSERT_GT(o.x0, 0);
    for (const TextCase& c : kTexts) {
        SCOPED_TRACE(c.name);
        const JobPages run = RunText(c.pcl + "\f");
        ASSERT_EQ(run.process.exitStatus, 0) << run.process.err;
        ASSERT_EQ(run.pages.size(), 1u);
        const auto box = FindInkBox(run.pages[0]);
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(*box, (InkBox{o.x0 + c.box.x0, o.y0 + c.box.y0, o.x0 + c.box.x1, o.y0 + c.box.y1}));
    }
}

TEST(TextE2E, DarkenTextDrawsOffsetCopies) {
    const InkBox o = StartOfText();
    // "normal": a 46-row glyph gets two more copies, one and two dots down and right.
    const JobPages run = RunText("H\f", LinePrinterUev("<DarkenText>normal</DarkenText>"));
    ASSERT_EQ(run.pages.size(), 1u);
    EXPECT_EQ(FindInkBox(run.pages[0]), (InkBox{o.x0 + 4, o.y0 - 46, o.x0 + 33, o.y0 + 1}));
}

TEST(TextE2E, LinesWrapAndFillPages) {
    // With end-of-line wrap a long line continues on the next lines; 80 lines need two pages.
    const JobPages wrapped = RunText("\x1b&s0C" + std::string(300, 'H') + "\f");
    ASSERT_EQ(wrapped.pages.size(), 1u);
    const auto box = FindInkBox(wrapped.pages[0]);
    ASSERT_TRUE(box.has_value());
    EXPECT_GT(box->y1 - box->y0, 200);

    std::string lines;
    for (int i = 0; i < 80; ++i) lines += "H\r\n";
    EXPECT_EQ(RunText(lines + "\f").pages.size(), 2u);
}

TEST(TextE2E, TextOffThePageIsDroppedNotWrapped) {
    for (const char* pcl : {"\x1b*p-30000YH\f", "\x1b*p30000x30000YH\f", "\x1b*p-9999xH\f"}) {
        SCOPED_TRACE(pcl);
        const JobPages run = RunText(pcl);
        ASSERT_EQ(run.process.exitStatus, 0) << run.process.err;
        for (const auto& page : run.pages) EXPECT_FALSE(FindInkBox(page).has_value());
    }
}

// ---- Courier, the default scalable face ----

std::optional<InkBox> InkOf(const std::string& pcl, const std::string& uev = CourierUev()) {
    const JobPages run = RunText(pcl + "\f", uev);
    if (run.process.exitStatus != 0 || run.pages.empty()) return std::nullopt;
    return FindInkBox(run.pages[0]);
}

TEST(TextE2E, CourierAdvancesTenCharactersAnInchOnThePageModelsLines) {
    const auto h = InkOf("H");
    ASSERT_TRUE(h.has_value());
    const InkBox o = StartOfText();
    EXPECT_EQ(h->y1, o.y0);  // "H" stands on the baseline row
    EXPECT_GE(h->x0, o.x0);
    EXPECT_LT(h->x1, o.x0 + 60);
    // One column is 60 dots; a line feed moves the glyph as far as it moves the cursor.
    const auto next = InkOf(" H");
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->x0, h->x0 + 60);
    EXPECT_EQ(next->x1, h->x1 + 60);
    const auto rectBelow = InkOf("\n\x1b*c1a1b0P", Uev("", "<Symbol>8U</Symbol>"));
    const auto below = InkOf("\nH");
    ASSERT_TRUE(rectBelow.has_value() && below.has_value());
    EXPECT_EQ(below->y1, rectBelow->y0);
}

TEST(TextE2E, UnderlinePatternsAndGlyphsTallerThanABand) {
    const auto plain = InkOf("HHHH");
    const auto underlined = InkOf("\x1b&d0DHHHH\x1b&d@");
    ASSERT_TRUE(plain.has_value() && underlined.has_value());
    EXPECT_GT(underlined->y1, plain->y1 + 5);  // the underline runs below the baseline
    EXPECT_LE(underlined->x0, plain->x0);

    // 20 % shading: the same box with less ink.
    const JobPages solid = RunText("HHHH\f", CourierUev());
    const JobPages shaded = RunText("\x1b*c20G\x1b*v2THHHH\f", CourierUev());
    ASSERT_EQ(shaded.pages.size(), 1u);
    const auto box = FindInkBox(shaded.pages[0]);
    ASSERT_TRUE(box.has_value());
    const size_t full = testsupport::CountInk(solid.pages[0], *plain), part = testsupport::CountInk(shaded.pages[0], *box);
    EXPECT_GT(part, 0u);
    EXPECT_LT(part, full / 2);

    // One character per inch: a 120-point Courier glyph spans several bands.
    const auto big = InkOf("H", Uev("", "<Symbol>8U</Symbol><Pitch>100</Pitch>"));
    ASSERT_TRUE(big.has_value());
    EXPECT_GT(big->y1 - big->y0, 2 * 128);
    EXPECT_EQ(big->y1, StartOfText().y0);
}

TEST(TextE2E, TextLengthEjectsThePage) {
    std::string lines;
    for (int i = 0; i < 70; ++i) lines += "H\r\n";
    const JobPages run = RunText(lines + "\f", CourierUev());
    ASSERT_EQ(run.process.exitStatus, 0) << run.process.err;
    EXPECT_EQ(run.pages.size(), 2u);
}

TEST(TextE2E, TheSameCharacterThroughTwoSymbolSetsPrintsTheSamePixels) {
    struct Pair {
        const char *setA, *codeA, *setB, *codeB;
    };
    // e acute: Roman-8 0xC5, PC-8 0x82, Windows Latin 1 0xE9; sharp s: Roman-8 0xDE, DeskTop 0xA7.
    for (const Pair& p : {Pair{"8U", "\xC5", "10U", "\x82"}, Pair{"8U", "\xC5", "19U", "\xE9"},
                          Pair{"8U", "\xDE", "7J", "\xA7"}, Pair{"8U", "A", "0N", "A"}}) {
        SCOPED_TRACE(std::string(p.setA) + " " + p.setB);
        const JobPages a = RunText(std::string(p.codeA) + "\f", CourierUev(p.setA));
        const JobPages b = RunText(std::string(p.codeB) + "\f", CourierUev(p.setB));
        ASSERT_EQ(a.pages.size(), 1u);
        ASSERT_EQ(b.pages.size(), 1u);
        ASSERT_TRUE(FindInkBox(a.pages[0]).has_value());
        EXPECT_TRUE(testsupport::SamePixels(a.pages[0], b.pages[0]));
    }
}

TEST(TextE2E, ProportionalTextAdvancesOnTheUnitGrid) {
    // CG Times 12 point (resident font 13): "i" escapes 0.278 em, 111 quarter dots, which the unit
    // grid of 300 per inch takes to 336 units: 28 dots.
    const std::string times = Uev("", "<Symbol>8U</Symbol><Typeface>13</Typeface>");
    const auto one = InkOf("i", times);
    const auto two = InkOf("ii", times);
    ASSERT_TRUE(one.has_value() && two.has_value());
    EXPECT_EQ(two->x1 - one->x1, 28);
    EXPECT_EQ(two->x0, one->x0);
}

TEST(TextE2E, OrientationsTurnTheGlyphs) {
    const auto portrait = InkOf("HHHH");
    ASSERT_TRUE(portrait.has_value());
    for (const char* orientation : {"Landscape", "Reverse_Portrait", "Reverse_Landscape"}) {
        SCOPED_TRACE(orientation);
        const auto turned = InkOf("HHHH", CourierUev("8U", std::string("<Orientation>") + orientation + "</Orientation>"));
        ASSERT_TRUE(turned.has_value());
        const bool quarter = std::string(orientation) != "Reverse_Portrait";
        const int w = portrait->x1 - portrait->x0, h = portrait->y1 - portrait->y0;
        EXPECT_EQ(turned->x1 - turned->x0, quarter ? h : w);
        EXPECT_EQ(turned->y1 - turned->y0, quarter ? w : h);
    }
    // A print direction of 90 degrees turns the text on the page as well.
    const auto direction = InkOf("\x1b&a90P\x1b*p600x600YHHHH");
    ASSERT_TRUE(direction.has_value());
    EXPECT_EQ(direction->x1 - direction->x0, portrait->y1 - portrait->y0);
    EXPECT_EQ(direction->y1 - direction->y0, portrait->x1 - portrait->x0);
}

// Multi-byte text (ESC & t 83 P) in the resident Courier: each page of a job prints the same
// pixels as its single-byte counterpart, page after page (ESC E between them).
TEST(TextE2E, MultiByteTextPrintsTheCharactersOfItsSequences) {
    struct Case {
        const char* name;
        std::string multi;   // after ESC & t 83 P
        std::string single;  // without it
    };
    const Case cases[] = {
        {"two-byte UTF-8: e acute (Roman-8 0xC5)", "A\xC3\xA9" "B\f", "A\xC5" "B\f"},
        {"three-byte UTF-8: the euro (Latin 9 0xA4)", "\x1b(9N" "A\xE2\x82\xAC" "B\f", "\x1b(9N" "A\xA4" "B\f"},
        {"a four-byte sequence stands for nothing", "A\xF0\x9F\x98\x80" "B\f", "A B\f"},
        {"a lead byte without its continuation before an escape", "A\xC3\x1b*p900X" "B\f", "A \x1b*p900X" "B\f"},
        {"a three-byte sequence cut short by text", "A\xE2\x82" "B\f", "A B\f"},
        {"transparent data counts the bytes of its characters", "\x1b&p2X\xC3\xA9" "B\f", "\xC5" "B\f"},
        {"a macro's text ending inside a character", "\x1b&f1Y\x1b&f0X" "A\xC3\x1b&f1X\x1b&f2X" "B\f",
         "\x1b&f1Y\x1b&f0X" "A \x1b&f1X\x1b&f2X" "B\f"},
        {"method 0 reads bytes again", "\x1b&t0P\xC3\xA9\x1b&t83P\f", "\xC3\xA9\f"},
        {"the job ending inside a character", "A\xE2\x82", "A"},
    };
    std::string multi = "\x1b&t83P", single;
    for (const Case& c : cases) {
        multi += "\x1b" "E" + c.multi;
        single += "\x1b" "E" + c.single;
    }
    const JobPages m = RunText(multi, CourierUev());
    const JobPages s = RunText(single, CourierUev());
    ASSERT_EQ(m.process.exitStatus, 0) << m.process.err;
    ASSERT_EQ(m.pages.size(), std::size(cases));
    ASSERT_EQ(s.pages.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_TRUE(FindInkBox(s.pages[i]).has_value());
        EXPECT_TRUE(testsupport::SamePixels(m.pages[i], s.pages[i]));
    }
}

}  // namespace

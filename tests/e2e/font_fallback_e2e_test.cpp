// Characters a scalable soft font lacks, and unbound soft fonts chosen for a symbol set. A bound
// or unbound Intellifont font prints a character it does not hold in its plug-in face (the
// resident face its attributes name); a TrueType font has no plug-in face and prints nothing. An
// unbound TrueType font is chosen by attributes under a resident or a downloaded symbol set and
// prints the characters the set maps its codes to; a TrueType font's characters keep their codes
// whatever symbol set text last printed in.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fonts/engine/ss_tables.hpp"
#include "support/intellifont_softfont.hpp"
#include "support/page_images.hpp"
#include "support/run_job.hpp"
#include "support/truetype_softfont.hpp"

namespace {

using testsupport::BitImage;
using testsupport::FindInkBox;
using testsupport::InkBox;
using testsupport::JobPages;
using testsupport::JobRequest;
using testsupport::RunJobPages;
using testsupport::TrueTypeFile;

std::string Be16(unsigned v) { return {char(v >> 8), char(v)}; }

uint8_t ByteSum(const std::string& s, size_t from = 0) {
    uint8_t n = 0;
    for (size_t i = from; i < s.size(); ++i) n = uint8_t(n + uint8_t(s[i]));
    return n;
}

// Runs the job with the built font ROM; every page's ink box (none for a blank page).
std::vector<std::optional<InkBox>> InkBoxes(const std::string& pcl) {
    JobRequest request;
    request.pcl = "\x1b" "E" + pcl;
    request.extraArgs = {"-font", PCL5E_BUILD_DIR "/pcl5e.rom"};
    const JobPages run = RunJobPages(request);
    EXPECT_EQ(run.process.exitStatus, 0) << run.process.err;
    std::vector<std::optional<InkBox>> boxes;
    for (const BitImage& page : run.pages) boxes.push_back(FindInkBox(page));
    return boxes;
}

// Each character on a page of its own, at the same place.
std::string Pages(const std::string& text) {
    std::string pcl;
    for (char c : text) pcl += "\x1b*p300x600Y" + std::string(1, c) + "\f";
    return pcl;
}

// Defines symbol set 9Z (Unicode, PC-8 type) that gives "A" the code 0x42 and "B" 0x41.
std::string SwapSet() {
    const std::string set = Be16(18) + Be16(9 * 32 + 26) + char(3) + char(2) + Be16(65) + Be16(66) +
                            std::string(8, '\0') + Be16(0x42) + Be16(0x41);
    return "\x1b*c314R\x1b(f" + std::to_string(set.size()) + "W" + set;
}

// The MSL number of a character (unbound Intellifont fonts are indexed by it).
uint16_t Msl(uint16_t unicode) {
    for (const GlyphCodeRow& row : CgMasterGlyphCodes)
        if (row.unicode == unicode) return row.msl;
    return 0;
}

// A square of half an em, the only character of the test's Intellifont fonts.
std::string Square() {
    const int x = testsupport::kIfOriginX, y = testsupport::kIfOriginY, side = testsupport::kIfEm / 2;
    const testsupport::IfContour c{x, y, {{x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}}};
    return testsupport::IntellifontCharData({c}, x, y, x + side, y + side, 5000);
}

// An unbound Intellifont font (format 11, symbol set 56, complement ruling nothing out) with ID 5.
std::string UnboundIntellifontHeader() {
    std::string h(88, '\0');
    h[1] = 88, h[2] = 11, h[3] = 2, h[13] = 1;
    h.replace(14, 6, Be16(56) + Be16(testsupport::kIfEm / 2) + Be16(testsupport::kIfEm));
    h.replace(38, 2, Be16(255));
    h.replace(42, 2, Be16(testsupport::kIfEm * 7 / 10));
    h.replace(48, 16, "TestUnboundIF   ");
    h.replace(64, 2, Be16(testsupport::kIfEm));
    h.replace(86, 2, Be16(2));  // global data: 2 bytes
    const std::string data = std::string(2, '\0') + '\0';
    const std::string payload = h + data + char(uint8_t(0 - uint8_t(ByteSum(h, 64) + ByteSum(data))));
    return "\x1b*c5D\x1b)s" + std::to_string(payload.size()) + "W" + payload;
}

// The plug-in face of a proportional, medium Intellifont font without serifs is the resident
// face of Univers Medium's outlines, so "B" there is the reference.
TEST(FontFallbackE2E, IntellifontFontsTakeAMissingCharacterFromTheirPlugInFace) {
    const std::string text = "\x1b(5X\x1b(s36V" + Pages("ABB");
    const auto reference = InkBoxes("\x1b(s1p36v0s0b4148T" + Pages("B"));
    ASSERT_EQ(reference.size(), 1u);
    ASSERT_TRUE(reference[0]);
    const struct {
        const char* name;
        std::string font;
    } cases[] = {
        {"bound", testsupport::IntellifontFontHeader(5) + testsupport::IntellifontChar('A', Square())},
        {"unbound", UnboundIntellifontHeader() + testsupport::IntellifontChar(Msl('A'), Square())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto boxes = InkBoxes(c.font + text);
        ASSERT_EQ(boxes.size(), 3u);
        ASSERT_TRUE(boxes[0] && boxes[1]);
        // "A" is the font's own square, "B" the plug-in face's, rendered and then from the cache.
        EXPECT_NEAR(boxes[0]->x1 - boxes[0]->x0, boxes[0]->y1 - boxes[0]->y0, 1);
        EXPECT_EQ(boxes[1], reference[0]);
        EXPECT_EQ(boxes[2], reference[0]);
    }
}

TEST(FontFallbackE2E, ATrueTypeFontPrintsNothingForACharacterItLacks) {
    const std::string font = TrueTypeSoftFont(TrueTypeFile(), 5, {{'A', 'A'}});
    const auto boxes = InkBoxes(font + "\x1b(5X\x1b(s12V" + Pages("AB"));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[0]);
    EXPECT_FALSE(boxes[1]);
}

// An unbound TrueType font (ID 5) holding "A", "B" and "Á" under their Unicode values, chosen by
// its attributes (proportional, typeface 0, which no resident face matches), against a font bound
// to Roman-8 (ID 6) holding the same characters under their Roman-8 codes. Under Roman-8 the
// unbound font prints what the set's codes stand for ("Á" is 0xE0 there); under a downloaded set
// (9Z) that swaps the codes of "A" and "B", the swapped characters.
TEST(FontFallbackE2E, AnUnboundTrueTypeFontIsChosenForResidentAndDownloadedSymbolSets) {
    testsupport::TrueTypeSoftFontOptions options;
    options.symbolSet = 56;
    options.fontType = 11;
    const std::string unbound = TrueTypeSoftFont(TrueTypeFile(), 5, {{'A', 'A'}, {'B', 'B'}, {0xC1, 0xC1}}, options);
    const std::string bound = TrueTypeSoftFont(TrueTypeFile(), 6, {{'A', 'A'}, {'B', 'B'}, {0xE0, 0xC1}});
    const std::string byAttributes = "\x1b(s1p12v0s0b0T";
    const std::string roman8 = "AB\xE0";
    const auto boxes = InkBoxes(unbound + bound + SwapSet() + "\x1b(6X\x1b(s12V" + Pages(roman8) + "\x1b(8U" +
                                byAttributes + Pages(roman8) + "\x1b(9Z" + byAttributes + Pages("AB"));
    ASSERT_EQ(boxes.size(), 8u);
    for (const auto& box : boxes) ASSERT_TRUE(box);
    ASSERT_NE(boxes[0], boxes[1]);
    ASSERT_NE(boxes[0], boxes[2]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(boxes[3 + i], boxes[i]) << "Roman-8 code " << int(uint8_t(roman8[i]));
    EXPECT_EQ(boxes[6], boxes[1]);
    EXPECT_EQ(boxes[7], boxes[0]);
}

// Characters downloaded after text printed under a downloaded symbol set (here in the default
// resident font) keep their own codes.
TEST(FontFallbackE2E, ATrueTypeFontDownloadedAfterTextInADownloadedSetKeepsItsCodes) {
    const std::string font = TrueTypeSoftFont(TrueTypeFile(), 5, {{'A', 'A'}, {'B', 'B'}});
    const std::string text = "\x1b(8U\x1b(5X\x1b(s12V" + Pages("AB");
    const auto plain = InkBoxes(font + text);
    const auto after = InkBoxes(SwapSet() + "\x1b(9Z" + Pages("A") + font + text);
    ASSERT_EQ(plain.size(), 2u);
    ASSERT_EQ(after.size(), 3u);
    ASSERT_NE(plain[0], plain[1]);
    EXPECT_EQ(after[1], plain[0]);
    EXPECT_EQ(after[2], plain[1]);
}

}  // namespace

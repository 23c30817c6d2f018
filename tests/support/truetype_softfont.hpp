// TrueType soft fonts for tests, cut from a TrueType font file as a driver cuts them: the font
// header (format 15, or 16 with 32-bit segment lengths), its "GT" segment holding the tables the
// scaler needs (head, hhea, hmtx, maxp, OS/2, cvt, fpgm, prep and an empty gdir) and one
// character download per character code, each holding its glyph program; the components of
// composite glyphs follow as characters of code 65535. Checksums are made as the formats ask.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// The font file the tests cut their soft fonts from (a Debian package the README installs).
inline constexpr const char* kTrueTypeTestFont = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

class TrueTypeFile {
public:
    explicit TrueTypeFile(const std::string& path = kTrueTypeTestFont);
    bool ok() const { return !bytes_.empty(); }
    const std::string& path() const { return path_; }
    std::string Table(const std::string& tag) const;  // "" when absent
    uint16_t UnitsPerEm() const;
    uint16_t GlyphOf(uint32_t unicode) const;  // 0 when the font has none
    std::string GlyphProgram(uint16_t glyph) const;
    std::vector<uint16_t> Components(uint16_t glyph) const;  // of a composite glyph, else none

private:
    std::string path_, bytes_;
    std::map<std::string, std::pair<uint32_t, uint32_t>> tables_;
};

struct TrueTypeSoftFontOptions {
    uint8_t format = 15;        // 15, or 16 (universal)
    uint8_t fontType = 2;
    uint16_t symbolSet = 277;   // Roman-8
    uint8_t spacing = 1;        // proportional
    bool zeroUnitsPerEm = false;  // the "head" table says 0 units per em
    uint16_t maxPoints = 0;       // when not 0, the points "maxp" allows a glyph
};

// ESC * c # D, the font header with its segments, and for each {character code, Unicode} a
// character download (ESC * c # E, ESC ( s # W), components after their composite.
std::string TrueTypeSoftFont(const TrueTypeFile& file, uint16_t fontId,
                             const std::vector<std::pair<uint16_t, uint32_t>>& characters,
                             const TrueTypeSoftFontOptions& options = {});
// One character download of a glyph (index and program) under a code.
std::string TrueTypeCharacter(uint16_t code, uint16_t glyph, const std::string& program);
// The header and segments of the font alone (no ESC sequence), as fl_DownloadFont reads them.
std::string TrueTypeFontHeader(const TrueTypeFile& file, const TrueTypeSoftFontOptions& options = {});

}  // namespace testsupport

/*
 * Cuts a TrueType file into PCL soft font downloads. TrueTypeFile reads the file once, indexes its
 * table directory and answers look-ups from that copy: a Unicode value leads through cmap to a
 * glyph number, and loca then gives the glyph's program. TrueTypeSoftFont puts the font header
 * first, with the tables packed in its GT segment, and then a download for each character and for
 * the components that composites refer to. Lengths and checksums are taken from the finished
 * bytes, so changes the options make to tables must come before them.
 */
#include "support/truetype_softfont.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

namespace testsupport {

namespace {

// The uint8_t casts stop bytes above 127 from being sign-extended. There is no bounds check: at +
// 1 must lie inside the string.
uint16_t Be16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) << 8 | uint8_t(s[at + 1])); }
uint32_t Be32(const std::string& s, size_t at) { return uint32_t(Be16(s, at)) << 16 | Be16(s, at + 2); }
// Keeps just the low 16 bits of v, which Put32 relies on for its second half.
std::string Put16(uint32_t v) { return {char(v >> 8), char(v)}; }
std::string Put32(uint32_t v) { return Put16(v >> 16) + Put16(v); }

// Adds the table up as big-endian 32-bit words, wrapping modulo 2^32. A 5-byte table is first
// padded with 3 zeros; an 8-byte one gets none.
uint32_t TableSum(const std::string& t) {
    uint32_t sum = 0;
    std::string padded = t + std::string((4 - t.size() % 4) % 4, '\0');
    for (size_t i = 0; i < padded.size(); i += 4) sum += Be32(padded, i);
    return sum;
}

uint8_t ByteSum(const std::string& s, size_t from = 0) {
    uint8_t n = 0;
    for (size_t i = from; i < s.size(); ++i) n = uint8_t(n + uint8_t(s[i]));
    return n;
}

std::string Escape(const std::string& seq, size_t value, char end) { return "\x1b" + seq + std::to_string(value) + end; }

// The "GT" data: a table directory and the tables, 4-byte aligned.
std::string GlobalTables(const TrueTypeFile& file, const TrueTypeSoftFontOptions& o) {
    // In ascending byte order, capitals first, as a TrueType directory must be sorted by tag. "cvt
    // " needs its trailing space.
    const char* tags[] = {"OS/2", "cvt ", "fpgm", "gdir", "head", "hhea", "hmtx", "maxp", "prep"};
    std::vector<std::pair<std::string, std::string>> tables;
    for (const char* tag : tags) {
        std::string t = std::string(tag) == "gdir" ? std::string() : file.Table(tag);
        // A table the font lacks gets no directory entry, while gdir is listed with length 0.
        if (t.empty() && std::string(tag) != "gdir") continue;
        // Bytes 18 and 19 are unitsPerEm. The change is made before TableSum runs, so the
        // directory's checksum matches the altered table.
        if (std::string(tag) == "head" && o.zeroUnitsPerEm && t.size() >= 20) t[18] = t[19] = 0;
        if (std::string(tag) == "maxp" && o.maxPoints && t.size() >= 14) {
            t.replace(6, 2, Put16(o.maxPoints));   // simple glyphs
            t.replace(10, 2, Put16(o.maxPoints));  // composites
        }
        tables.emplace_back(tag, t);
    }
    const uint32_t n = uint32_t(tables.size());
    // Ends as the floor of log2(n). With 9 tables it is 3, so searchRange is 128 and the last
    // header field is 144 - 128 = 16.
    uint32_t entrySelector = 0;
    while ((2u << entrySelector) <= n) ++entrySelector;
    const uint32_t searchRange = 16u << entrySelector;
    std::string out = Put32(0x00010000) + Put16(n) + Put16(searchRange) + Put16(entrySelector) + Put16(n * 16 - searchRange);
    // Offsets count from the start of the GT data; with 9 tables the first one lies at 12 + 144 =
    // 156. The directory records the unpadded length, but the offset advances by the padded one.
    uint32_t offset = 12 + 16 * n;
    std::string data;
    for (const auto& [tag, t] : tables) {
        out += tag + Put32(TableSum(t)) + Put32(offset) + Put32(uint32_t(t.size()));
        const std::string padded = t + std::string((4 - t.size() % 4) % 4, '\0');
        data += padded;
        offset += uint32_t(padded.size());
    }
    return out + data;
}

}  // namespace

// A file that cannot be read or is shorter than the 12-byte header leaves bytes_ empty, which is
// what ok() reports.
TrueTypeFile::TrueTypeFile(const std::string& path) : path_(path) {
    std::ifstream in(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), {});
    if (bytes_.size() < 12) {
        bytes_.clear();
        return;
    }
    const uint16_t n = Be16(bytes_, 4);
    for (uint16_t i = 0; i < n; ++i) {
        const size_t e = 12 + 16u * i;
        tables_[bytes_.substr(e, 4)] = {Be32(bytes_, e + 8), Be32(bytes_, e + 12)};
    }
}

std::string TrueTypeFile::Table(const std::string& tag) const {
    const auto it = tables_.find(tag);
    return it == tables_.end() ? std::string() : bytes_.substr(it->second.first, it->second.second);
}

// The head table must be present, because Be16 indexes it unchecked.
uint16_t TrueTypeFile::UnitsPerEm() const { return Be16(Table("head"), 18); }

// Searches just the Windows Unicode subtables (platform 3, encoding 1) in format 4; if none covers
// the character, the result is glyph 0.
uint16_t TrueTypeFile::GlyphOf(uint32_t unicode) const {
    const std::string cmap = Table("cmap");
    for (uint16_t i = 0, n = Be16(cmap, 2); i < n; ++i) {
        if (Be16(cmap, 4 + 8u * i) != 3 || Be16(cmap, 6 + 8u * i) != 1) continue;
        const size_t t = Be32(cmap, 8 + 8u * i);
        if (Be16(cmap, t) != 4) continue;
        const uint16_t segs = Be16(cmap, t + 6) / 2;
        // Four parallel arrays with one 16-bit entry per segment. The extra 2 skips the padding
        // word between the end codes and the start codes.
        const size_t ends = t + 14, starts = ends + 2u * segs + 2, deltas = starts + 2u * segs, ranges = deltas + 2u * segs;
        for (uint16_t s = 0; s < segs; ++s) {
            if (unicode > Be16(cmap, ends + 2u * s) || unicode < Be16(cmap, starts + 2u * s)) continue;
            const uint16_t range = Be16(cmap, ranges + 2u * s), delta = Be16(cmap, deltas + 2u * s);
            // The sum wraps modulo 65536, which is how a delta lowers a number: 65 + 65507 = 65572
            // becomes glyph 36.
            if (range == 0) return uint16_t(unicode + delta);
            // The range offset counts bytes from its own slot in the array, hence the slot's
            // position in the sum.
            const size_t at = ranges + 2u * s + range + 2u * (unicode - Be16(cmap, starts + 2u * s));
            const uint16_t g = Be16(cmap, at);
            return g ? uint16_t(g + delta) : 0;
        }
    }
    return 0;
}

// A glyph's length is the distance to the next loca entry, so equal entries mean a glyph without
// outline, such as a space. Short loca entries hold half the offset and are doubled.
std::string TrueTypeFile::GlyphProgram(uint16_t glyph) const {
    const std::string head = Table("head"), loca = Table("loca"), glyf = Table("glyf");
    const bool longOffsets = Be16(head, 50) != 0;
    const auto at = [&](uint32_t i) { return longOffsets ? Be32(loca, 4 * i) : 2u * Be16(loca, 2 * i); };
    const uint32_t a = at(glyph), b = at(glyph + 1u);
    return b > a ? glyf.substr(a, b - a) : std::string();
}

std::vector<uint16_t> TrueTypeFile::Components(uint16_t glyph) const {
    const std::string g = GlyphProgram(glyph);
    std::vector<uint16_t> out;
    // A negative contour count marks a composite; its component records start after the 10-byte
    // glyph header.
    if (g.size() < 10 || int16_t(Be16(g, 0)) >= 0) return out;
    size_t at = 10;
    // 0x20 says that another component follows; it is preset so that the first record gets read.
    for (uint16_t flags = 0x20; (flags & 0x20) && at + 4 <= g.size();) {
        flags = Be16(g, at);
        out.push_back(Be16(g, at + 2));
        // Steps over flags and index, the two arguments (words if bit 0 is set, else bytes) and
        // the optional scale, x/y scale or 2x2 matrix. Flags 0x21 give 4 + 4 + 0 = 8 bytes.
        at += 4 + ((flags & 1) ? 4 : 2) + ((flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0);
    }
    return out;
}

std::string TrueTypeFontHeader(const TrueTypeFile& file, const TrueTypeSoftFontOptions& o) {
    const uint16_t upem = file.UnitsPerEm();
    std::string h(72, '\0');
    h[1] = 72, h[2] = char(o.format), h[3] = char(o.fontType), h[13] = char(o.spacing);
    h.replace(8, 4, Put16(upem) + Put16(upem));                 // cell width and height
    h.replace(14, 6, Put16(o.symbolSet) + Put16(upem / 2) + Put16(upem));  // symbol set, pitch, height
    h.replace(38, 2, Put16(255));                               // last code
    h.replace(42, 2, Put16(upem * 7 / 10));                     // cap height
    h.replace(48, 16, "TestTrueType    ");
    h.replace(64, 2, Put16(upem));                              // scale factor
    h[70] = 1;                                                  // TrueType scaling
    const std::string gt = GlobalTables(file, o);
    // Format 15 has a 16-bit length here, so the GT data must stay below 65536 bytes; format 16
    // has 32 bits.
    const auto segment = [&](const std::string& id, const std::string& data) {
        return id + (o.format == 16 ? Put32(uint32_t(data.size())) : Put16(uint32_t(data.size()))) + data;
    };
    std::string data = segment("GT", gt) + segment(std::string("\xFF\xFF", 2), "");
    data += '\0';  // reserved
    // The checksum covers the header from byte 64 on and the segments. The last byte brings that
    // sum to 0 modulo 256: a sum of 0x30 is closed with 0xD0.
    const uint8_t sum = uint8_t(ByteSum(h, 64) + ByteSum(data));
    return h + data + char(uint8_t(0 - sum));
}

std::string TrueTypeCharacter(uint16_t code, uint16_t glyph, const std::string& program) {
    // The length counts itself and the glyph number: a 20-byte program gives 24, and a payload of
    // 4 + 24 + 2 = 30 bytes. The checksum covers this body alone, not the four bytes before it.
    const std::string body = Put16(uint32_t(4 + program.size())) + Put16(glyph) + program;
    const std::string payload = std::string{char(15), 0, char(2), char(15)} + body + '\0' + char(uint8_t(0 - ByteSum(body)));
    return Escape("*c", code, 'E') + Escape("(s", payload.size(), 'W') + payload;
}

std::string TrueTypeSoftFont(const TrueTypeFile& file, uint16_t fontId,
                             const std::vector<std::pair<uint16_t, uint32_t>>& characters,
                             const TrueTypeSoftFontOptions& options) {
    const std::string header = TrueTypeFontHeader(file, options);
    std::string out = Escape("*c", fontId, 'D') + Escape(")s", header.size(), 'W') + header;
    // Components already sent, so that one shared by several composites is downloaded once, after
    // the first that uses it.
    std::set<uint16_t> components;
    for (const auto& [code, unicode] : characters) {
        const uint16_t glyph = file.GlyphOf(unicode);
        out += TrueTypeCharacter(code, glyph, file.GlyphProgram(glyph));
        for (uint16_t c : file.Components(glyph))
            if (components.insert(c).second) out += TrueTypeCharacter(0xFFFF, c, file.GlyphProgram(c));
    }
    return out;
}

}  // namespace testsupport

// Resident Line Printer bitmap fonts, rendered with FreeType at 300 dpi.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <memory>

#include "builder.hpp"
#include "fonts/engine/ss_tables.hpp"

namespace fontrom {
namespace {

// 8.5 point at 300 dpi: a 35-pixel em, condensed to an 18-pixel (16.67 pitch) cell.
constexpr int kEmY = 35, kEmX = 30, kCell = 18, kAscent = 28, kDescent = 9;
// Symbol sets of the Line Printer font; Roman-8 first: its block holds the glyph pool.
constexpr uint16_t kLinePrinterSets[] = {277, 14, 341, 373, 405, 53, 629};
// Glyph offsets the interpreter treats specially: code 163 (less the first code) of a PC-850
// font is taken from offset 2680, so PC-850's glyph of code 195 is placed there; no font may
// hold 25228 at code 140 or 28028 / 26724 at code 132.
constexpr uint32_t kPinnedOffset = 2680;
constexpr uint16_t kPinnedSet = 405, kPinnedCode = 195;

struct FtLibrary {
    FT_Library lib = nullptr;
    FtLibrary() {
        if (FT_Init_FreeType(&lib)) throw BuildError("FreeType did not start");
    }
    ~FtLibrary() { FT_Done_FreeType(lib); }
};

struct Glyph {
    std::vector<uint8_t> record;  // i16 left, i16 top, u16 width, u16 height, byte rows
};

const SsDirectoryMap& MapOf(uint16_t value) {
    for (const auto& m : ss_DirectoryMaps)
        if (m.value == value) return m;
    throw BuildError("no code map for symbol set " + std::to_string(value));
}

}  // namespace

std::vector<uint8_t> BuildLinePrinterBlocks(const Sources& src, std::vector<std::string>* report) {
    FtLibrary ft;
    const std::string files[] = {src.liberation + "/LiberationMono-Regular.ttf",
                                 src.urwOpenType + "/NimbusMonoPS-Regular.otf",
                                 src.liberation + "/LiberationSans-Regular.ttf"};
    std::vector<FT_Face> faces;
    for (const auto& f : files) {
        FT_Face face;
        if (FT_New_Face(ft.lib, f.c_str(), 0, &face)) throw BuildError("cannot open " + f);
        FT_Set_Pixel_Sizes(face, kEmX, kEmY);
        faces.push_back(face);
    }
    std::map<uint16_t, Glyph> rendered;  // by Unicode
    auto render = [&](uint16_t u) -> const Glyph* {
        if (auto it = rendered.find(u); it != rendered.end())
            return it->second.record.empty() ? nullptr : &it->second;
        Glyph g;
        for (FT_Face face : faces) {
            const FT_UInt index = FT_Get_Char_Index(face, u);
            if (index == 0) continue;
            if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME))
                continue;
            const FT_Bitmap& bm = face->glyph->bitmap;
            const uint32_t w = bm.width, h = bm.rows, bpr = (w + 7) / 8;
            g.record.resize(kBitmapGlyphHeader + bpr * h);
            PutLe16(g.record.data(), uint16_t(int16_t(face->glyph->bitmap_left)));
            PutLe16(g.record.data() + 2, uint16_t(int16_t(face->glyph->bitmap_top)));
            PutLe16(g.record.data() + 4, w);
            PutLe16(g.record.data() + 6, h);
            for (uint32_t y = 0; y < h; ++y)
                std::memcpy(g.record.data() + kBitmapGlyphHeader + y * bpr, bm.buffer + int(y) * bm.pitch,
                            bpr);
            break;
        }
        if (g.record.empty() && report)
            report->push_back("line printer: no glyph for U+" + std::to_string(u));
        Glyph& kept = rendered[u] = std::move(g);
        return kept.record.empty() ? nullptr : &kept;
    };

    std::vector<uint8_t> out;
    std::map<uint16_t, uint32_t> placed;  // Unicode -> offset in the bitmap area
    const uint16_t pinned = [] {
        const auto& m = MapOf(kPinnedSet);
        return m.unicode[kPinnedCode - m.first];
    }();

    auto tableSize = [](const SsDirectoryMap& m) { return 4u * (m.type == 0 ? 96u : 224u); };
    auto place = [&](uint16_t u) -> uint32_t {
        if (auto it = placed.find(u); it != placed.end()) return it->second;
        const Glyph* g = render(u);
        if (!g) return placed[u] = 0;
        if (u != pinned && !placed.count(pinned) && out.size() <= kPinnedOffset &&
            out.size() + g->record.size() > kPinnedOffset) {
            out.resize(kPinnedOffset);  // the pinned glyph goes exactly there
            const Glyph* p = render(pinned);
            if (!p) throw BuildError("line printer: no glyph for the pinned character");
            placed[pinned] = kPinnedOffset;
            out.insert(out.end(), p->record.begin(), p->record.end());
        }
        const uint32_t at = uint32_t(out.size());
        out.insert(out.end(), g->record.begin(), g->record.end());
        return placed[u] = at;
    };

    // The blocks' glyph tables are filled after the pool; remember where they are.
    struct Pending {
        uint32_t table;
        uint16_t set;
    };
    std::vector<Pending> pending;
    for (size_t i = 0; i < std::size(kLinePrinterSets); ++i) {
        const SsDirectoryMap& m = MapOf(kLinePrinterSets[i]);
        const uint16_t first = 32, last = m.type == 0 ? 127 : 255;
        const uint32_t start = uint32_t((out.size() + 3) & ~size_t(3));
        out.resize(start + kBitmapGlyphTable + tableSize(m));
        uint8_t* b = out.data() + start;
        PutLe32(b, kTagBitmapFont);
        uint8_t* d = b + kBitmapDescriptor;   // PCL bitmap font descriptor, little-endian
        PutLe16(d + 0, 64);                   // descriptor size
        d[2] = 0;                             // format 0
        d[3] = m.type;                        // font type
        PutLe16(d + 6, kAscent);              // baseline position
        PutLe16(d + 8, kCell);                // cell width
        PutLe16(d + 10, kAscent + kDescent);  // cell height
        d[12] = 0;                            // portrait
        d[13] = 0;                            // fixed pitch
        PutLe16(d + 14, m.value);             // symbol set
        PutLe16(d + 16, kCell * 4);           // pitch in quarter dots
        PutLe16(d + 18, 142);                 // height: 8.5 point in quarter dots
        PutLe16(d + 20, 4 * 17);              // x-height
        d[30] = uint8_t(int8_t(-5));          // underline distance
        d[31] = 3;                            // underline thickness
        PutLe16(d + 32, kAscent + kDescent);
        PutLe16(d + 34, kCell);
        PutLe16(d + 36, first);
        PutLe16(d + 38, last);
        PutLe16(d + 42, 4 * 23);   // cap height
        PutLe32(d + 44, m.value);  // font number
        std::memcpy(d + 48, "Line Printer", 12);
        PutLe16(d + 64, 300);  // resolution
        PutLe16(d + 66, 300);
        pending.push_back({start, m.value});
        if (i == 0) {  // the glyph pool follows the first block's table
            for (const auto& s : kLinePrinterSets) {
                const SsDirectoryMap& sm = MapOf(s);
                for (uint32_t c = first; c <= (sm.type == 0 ? 127u : 255u); ++c)
                    if (c >= sm.first && c <= sm.last && sm.unicode[c - sm.first] != 0xFFFF)
                        place(sm.unicode[c - sm.first]);
            }
            if (!placed.count(pinned)) throw BuildError("line printer: the pinned glyph was not placed");
        }
        PutLe32(out.data() + start + 4, uint32_t(out.size() - start));  // block length
    }
    for (const auto& p : pending) {
        const SsDirectoryMap& m = MapOf(p.set);
        const uint32_t last = m.type == 0 ? 127 : 255;
        for (uint32_t c = 32; c <= last; ++c) {
            const uint16_t u = (c >= m.first && c <= m.last) ? m.unicode[c - m.first] : 0xFFFF;
            const uint32_t off = u == 0xFFFF ? 0 : placed.at(u);
            const uint32_t rel = c - 32;
            if ((rel == 140 && off == 25228) || (rel == 132 && (off == 28028 || off == 26724)))
                throw BuildError("line printer: a glyph landed on an offset the interpreter substitutes");
            PutLe32(out.data() + p.table + kBitmapGlyphTable + 4 * rel, off);
        }
    }
    for (FT_Face f : faces) FT_Done_Face(f);
    if (out.size() > kBitmapAreaHead)
        throw BuildError("line printer fonts exceed the bitmap area: " + std::to_string(out.size()));
    if (report)
        report->push_back("line printer: " + std::to_string(std::size(kLinePrinterSets)) + " fonts, " +
                          std::to_string(placed.size()) + " glyphs, " + std::to_string(out.size()) +
                          " bytes");
    return out;
}

}  // namespace fontrom

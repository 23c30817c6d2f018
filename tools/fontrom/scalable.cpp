// The scalable block: FIT records and the face bundle that the FreeType-based player opens.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <span>

#include "builder.hpp"
#include "fonts/ss_tables.hpp"
#include "printer_faces.hpp"

namespace fontrom {
namespace {

constexpr int kSymbolFace = 20, kDingbatFace = 21;
// The Arabic symbol sets: 11N, 8V, 9V, 10V, 11V.
constexpr int16_t kArabicSets[] = {366, 278, 310, 342, 374};
// Faces from 98 on come from the Arabic block: DejaVu Sans at 98 .. 101 ends every chain.
constexpr int kArabicSansFace = int(kMainFaces);
constexpr uint16_t kUnitsPerEm = 1000;
// The slant of the Arabic faces' oblique styles (16.16, about 11 degrees, as DejaVu's own).
constexpr int32_t kObliqueSlant = 12780;

// PCL typeface numbers of the resident families.
enum : uint16_t {
    kCourier = 4099,
    kCgTimes = 4101,
    kLetterGothic = 4102,
    kUnivers = 4148,
    kArial = 16602,
    kSymbol = 16686,
    kTimesNew = 16901,
    kCourierPs = 24579,
    kHelvetica = 24580,
    kPalatino = 24591,
    kAvantGarde = 24607,
    kBookman = 24623,
    kCenturySchoolbook = 24703,
    kTimes = 25093,
    kZapfChancery = 45099,
    kZapfDingbats = 45101,
    kWingdings = 31402,
    kSymbolPs = 45358,
    // The Arabic faces take the typefaces for which the interpreter switches to the Arabic
    // tables that print letters (the new-Arabic master sets).
    kArabicSans = 4124,
    kArabicMono = 4264,
};
enum : uint16_t { kUpright = 0, kItalic = 1, kCondensed = 4, kCondensedItalic = 5 };

struct FtLib {
    FT_Library lib = nullptr;
    FtLib() {
        if (FT_Init_FreeType(&lib)) throw BuildError("FreeType did not start");
    }
    ~FtLib() { FT_Done_FreeType(lib); }
};

std::string PathOf(const Sources& src, const std::string& file) {
    if (file.starts_with("DejaVu")) return src.dejavu + "/" + file;
    if (file.starts_with("Symbola")) return src.symbola + "/" + file;
    if (file.starts_with("Free")) return src.freefont + "/" + file;
    return (file.ends_with(".ttf") ? src.liberation : src.urwOpenType) + "/" + file;
}

// Arial's width word is fixed at 578 outline units by the interpreter (the printer's own Arial has
// 2048 units to the em, so its space is 0.282 em); the FIT gives Arial's em-based fields in those
// units.
constexpr uint16_t kArialUnitsPerEm = 2048;
// Wingdings characters that no Debian font of the build has.
constexpr uint16_t kKnownMissing[] = {0x0950};
// How far a glyph's outline is scaled horizontally towards its new advance; the rest of the
// difference goes to its side bearings, half each side.
constexpr double kMaxOutlineScale = 1.10, kMinOutlineScale = 0.90;
const char kSerifSupplement[] = "DejaVuSerif.ttf", kSansSupplement[] = "DejaVuSans.ttf";
// The Arabic faces take the Urdu letters of Windows Arabic that DejaVu lacks (heh goal, yeh
// barree and their forms) from FreeMono.
const char kArabicSupplement[] = "FreeMono.ttf";

// The printer's faces that describe a resident face: same typeface, weight and style.
std::vector<const PrinterFace*> PrinterFacesOf(const FaceSpec& s) {
    std::vector<const PrinterFace*> out;
    if (s.hebrew) return out;  // the Hebrew faces are described by none
    // Plug-in faces draw the outlines of a resident face, in its widths.
    const uint16_t typeface = s.pluginId ? s.widthsOf[0] : s.typeface;
    const int weight = s.pluginId ? int16_t(s.widthsOf[1]) : s.weight;
    const uint16_t style = s.pluginId ? s.widthsOf[2] : s.style;
    for (const PrinterFace& p : kPrinterFaces)
        if (typeface != 0 && p.typeface == typeface && p.weight == weight && p.style == style) out.push_back(&p);
    return out;
}

// The character IDs of the glyph-code table: each ID's Unicode values in table order, and for
// each Unicode value the first ID that names it (the one UTF-8 text and the symbol sets use).
struct CharIds {
    std::map<uint16_t, std::vector<uint16_t>> unicodes;
    std::map<uint16_t, uint16_t> idOf;
    CharIds() {
        for (const GlyphCodeRow& r : CgMasterGlyphCodes) {
            if (r.unicode == 0xFFFF) continue;
            unicodes[r.bcid].push_back(r.unicode);
            idOf.emplace(r.unicode, r.bcid);
        }
    }
};
const CharIds& Ids() {
    static const CharIds ids;
    return ids;
}

// The code map of a master symbol set as the interpreter builds it: base pairs, then its own.
std::map<uint32_t, uint16_t> MasterMap(int16_t value, const MasterSymbolSet* table = gMasternewSymbolSets_oldArabic) {
    std::map<uint32_t, uint16_t> out;
    auto pairs = [&](int16_t v) {
        for (const MasterSymbolSet& m : std::span(table, kNumSymSets))
            if (m.value == v) {
                for (const SymbolSetPair* p = m.pairs; p->glyph != 0; ++p) {
                    const uint32_t code = p->code;  // a packed field: copied, never referenced
                    out[code] = p->glyph;
                }
                return m.base;
            }
        return int16_t(-1);
    };
    int16_t base = -1;
    for (const MasterSymbolSet& m : std::span(table, kNumSymSets))
        if (m.value == value) base = m.base;
    if (base > 0) pairs(base);
    pairs(value);
    return out;
}

// Every code the printer's faces list must mean the same character in the ROM's directory map
// of its set and in the interpreter's master set.
void CheckSymbolSets(std::vector<std::string>* report) {
    std::vector<std::string> faults;
    std::map<uint16_t, std::map<uint32_t, uint16_t>> masters;
    size_t checked = 0;
    for (const PrinterFace& face : kPrinterFaces)
        for (const PrinterGlyph* g = face.glyphs; g != face.glyphs + face.count; ++g) {
            ++checked;
            char where[80];
            std::snprintf(where, sizeof where, "%s: set %u code %u U+%04X", face.file, g->set, g->code, g->unicode);
            const SsDirectoryMap* dir = nullptr;
            for (const auto& m : ss_DirectoryMaps)
                if (m.value == g->set) dir = &m;
            if (!dir || g->code < dir->first || g->code > dir->last || dir->unicode[g->code - dir->first] != g->unicode)
                faults.push_back(std::string(where) + ": the directory map differs");
            if (!masters.count(g->set)) masters[g->set] = MasterMap(int16_t(g->set));
            const auto& master = masters[g->set];
            const auto id = Ids().idOf.find(g->unicode);
            const auto at = master.find(g->code);
            if (id == Ids().idOf.end() || at == master.end() || at->second != id->second)
                faults.push_back(std::string(where) + ": the master set differs");
        }
    if (!faults.empty()) {
        std::string text = std::to_string(faults.size()) + " codes differ from the printer's:";
        for (size_t k = 0; k < std::min<size_t>(faults.size(), 12); ++k) text += "\n  " + faults[k];
        throw BuildError(text);
    }
    if (report) report->push_back("symbol sets: " + std::to_string(checked) + " codes of the printer's faces checked");
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BuildError("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int Scale(long v, int upem, int32_t scale16 = 65536) {
    return int(std::lround(double(v) * kUnitsPerEm / upem * scale16 / 65536.0));
}

}  // namespace

std::vector<FaceSpec> ResidentFaces() {
    std::vector<FaceSpec> f;
    auto family = [&](const std::string& name, const std::string& stem, uint16_t tf,
                      std::initializer_list<std::tuple<const char*, const char*, uint16_t, int8_t>> styles) {
        for (auto [suffix, file, style, weight] : styles) {
            FaceSpec s;
            s.name = name + suffix;
            s.file = stem + file;
            s.typeface = tf;
            s.style = style;
            s.weight = weight;
            f.push_back(s);
        }
    };
    const std::initializer_list<std::tuple<const char*, const char*, uint16_t, int8_t>> otf4 = {
        {"", "-Regular.otf", kUpright, 0},
        {" Italic", "-Italic.otf", kItalic, 0},
        {" Bold", "-Bold.otf", kUpright, 3},
        {" Bold Italic", "-BoldItalic.otf", kItalic, 3}};
    const std::initializer_list<std::tuple<const char*, const char*, uint16_t, int8_t>> ttf4 = {
        {"", "-Regular.ttf", kUpright, 0},
        {" Italic", "-Italic.ttf", kItalic, 0},
        {" Bold", "-Bold.ttf", kUpright, 3},
        {" Bold Italic", "-BoldItalic.ttf", kItalic, 3}};
    auto plugin = [&](const char* file, uint32_t id, std::array<uint16_t, 3> widthsOf = {0, 0, 0}) {
        FaceSpec s;
        s.name = "Unnamed";
        s.file = file;
        s.pluginId = id;
        s.link = -2;
        std::copy(widthsOf.begin(), widthsOf.end(), s.widthsOf);
        f.push_back(s);
    };
    family("CG Times", "NimbusRoman", kCgTimes, otf4);  // 0-3
    family("Univers", "NimbusSans", kUnivers,           // 4-7
           {{" Medium", "-Regular.otf", kUpright, 0},
            {" Medium Italic", "-Italic.otf", kItalic, 0},
            {" Bold", "-Bold.otf", kUpright, 3},
            {" Bold Italic", "-BoldItalic.otf", kItalic, 3}});
    family("Univers Condensed", "NimbusSansNarrow", kUnivers,  // 8-11
           {{" Medium", "-Regular.otf", kCondensed, 0},
            {" Medium Italic", "-Oblique.otf", kCondensedItalic, 0},
            {" Bold", "-Bold.otf", kCondensed, 3},
            {" Bold Italic", "-BoldOblique.otf", kCondensedItalic, 3}});
    family("Arial", "LiberationSans", kArial, ttf4);                              // 12-15
    family("Times New", "LiberationSerif", kTimesNew, ttf4);                      // 16-19
    family("Symbol", "StandardSymbolsPS", kSymbol, {{"", ".otf", kUpright, 0}});  // 20
    f.back().symbolSet = 621;
    f.back().link = kDingbatFace;
    family("ITC Zapf Dingbats", "D050000L", kZapfDingbats, {{"", ".otf", kUpright, 0}});  // 21
    f.back().symbolSet = 460;
    f.back().link = kArabicSansFace;  // the end of the text faces' chain: scripts they lack
    family("ITC Zapf Dingbats", "D050000L", kZapfDingbats, {{"", ".otf", kUpright, 0}});  // 22
    f.back().complement[0] = 0xFFFFFFFE;  // serves the Zapf Dingbats sets 9L .. 13L
    f.back().complement[1] = 0xFFFFFFFF;
    f.back().link = -2;
    family("ITC Avant Garde Gothic", "URWGothic", kAvantGarde,  // 23-26
           {{" Book", "-Book.otf", kUpright, 0},
            {" Book Oblique", "-BookOblique.otf", kItalic, 0},
            {" Demi", "-Demi.otf", kUpright, 2},
            {" Demi Oblique", "-DemiOblique.otf", kItalic, 2}});
    family("ITC Bookman", "URWBookman", kBookman,  // 27-30
           {{" Light", "-Light.otf", kUpright, -3},
            {" Light Italic", "-LightItalic.otf", kItalic, -3},
            {" Demi", "-Demi.otf", kUpright, 2},
            {" Demi Italic", "-DemiItalic.otf", kItalic, 2}});
    family("Helvetica", "NimbusSans", kHelvetica,  // 31-34
           {{"", "-Regular.otf", kUpright, 0},
            {" Oblique", "-Italic.otf", kItalic, 0},
            {" Bold", "-Bold.otf", kUpright, 3},
            {" Bold Oblique", "-BoldItalic.otf", kItalic, 3}});
    family("Helvetica Narrow", "NimbusSansNarrow", kHelvetica,  // 35-38
           {{"", "-Regular.otf", kCondensed, 0},
            {" Oblique", "-Oblique.otf", kCondensedItalic, 0},
            {" Bold", "-Bold.otf", kCondensed, 3},
            {" Bold Oblique", "-BoldOblique.otf", kCondensedItalic, 3}});
    family("New Century Schoolbook", "C059", kCenturySchoolbook,  // 39-42
           {{" Roman", "-Roman.otf", kUpright, 0},
            {" Italic", "-Italic.otf", kItalic, 0},
            {" Bold", "-Bold.otf", kUpright, 3},
            {" Bold Italic", "-BdIta.otf", kItalic, 3}});
    family("Palatino", "P052", kPalatino,  // 43-46
           {{" Roman", "-Roman.otf", kUpright, 0},
            {" Italic", "-Italic.otf", kItalic, 0},
            {" Bold", "-Bold.otf", kUpright, 3},
            {" Bold Italic", "-BoldItalic.otf", kItalic, 3}});
    family("Times", "NimbusRoman", kTimes,  // 47-50
           {{" Roman", "-Regular.otf", kUpright, 0},
            {" Italic", "-Italic.otf", kItalic, 0},
            {" Bold", "-Bold.otf", kUpright, 3},
            {" Bold Italic", "-BoldItalic.otf", kItalic, 3}});
    family("ITC Zapf Chancery", "Z003", kZapfChancery,
           {{" Medium Italic", "-MediumItalic.otf", kItalic, 0}});                  // 51
    family("Symbol", "StandardSymbolsPS", kSymbolPs, {{"", ".otf", kUpright, 0}});  // 52
    f.back().symbolSet = 621;
    f.back().link = kDingbatFace;
    family("Courier", "NimbusMonoPS", kCourierPs,  // 53-56
           {{"", "-Regular.otf", kUpright, 0},
            {" Oblique", "-Italic.otf", kItalic, 0},
            {" Bold", "-Bold.otf", kUpright, 3},
            {" Bold Oblique", "-BoldItalic.otf", kItalic, 3}});
    // Plug-in faces for characters that downloaded fonts lack (slots 0 .. 6).
    plugin("NimbusSans-Regular.otf", 3162, {kUnivers, 0, kUpright});  // 57
    plugin("NimbusSans-Regular.otf", 3158, {kUnivers, 0, kUpright});
    plugin("NimbusSans-Bold.otf", 3159, {kUnivers, 3, kUpright});
    plugin("NimbusRoman-Regular.otf", 3160, {kCgTimes, 0, kUpright});
    plugin("NimbusRoman-Bold.otf", 3161, {kCgTimes, 3, kUpright});
    plugin("NimbusSans-Italic.otf", 3227, {kUnivers, 0, kItalic});
    plugin("NimbusMonoPS-Regular.otf", 3229);  // 63
    // Courier at 64 .. 71: each style regular, then dark (the "Courier" setting picks one).
    for (auto [suffix, file, style, weight] :
         std::initializer_list<std::tuple<const char*, const char*, uint16_t, int8_t>>{
             {"", "-Regular.otf", kUpright, 0},
             {" Bold", "-Bold.otf", kUpright, 3},
             {" Italic", "-Italic.otf", kItalic, 0},
             {" Bold Italic", "-BoldItalic.otf", kItalic, 3}}) {
        for (int dark = 0; dark < 2; ++dark) {
            FaceSpec s;
            s.name = std::string("Courier") + suffix;
            s.file = std::string("NimbusMonoPS") + file;
            s.typeface = kCourier;
            s.style = style;
            s.weight = weight;
            s.embolden = dark ? 30 : 0;
            f.push_back(s);
        }
    }
    plugin("NimbusMonoPS-Bold.otf", 3230);  // 72
    plugin("NimbusRoman-Italic.otf", 3228, {kCgTimes, 0, kItalic});
    plugin("LiberationMono-Regular.ttf", 3231);
    plugin("LiberationMono-Bold.ttf", 3232);  // 75
    // Hebrew: the Liberation faces carry the Hebrew letters.
    auto hebrew = [&](const std::string& name, const std::string& stem, uint16_t tf, int count) {
        const std::size_t before = f.size();
        family(name, stem, tf, ttf4);
        f.resize(before + size_t(count));
        for (std::size_t i = before; i < f.size(); ++i) {
            f[i].hebrew = true;
            f[i].complement[0] = 0x80000006;
            f[i].complement[1] = 0xFFFFFFFF;
        }
    };
    hebrew("Arial Hebrew", "LiberationSans", kArial, 4);          // 76-79
    hebrew("Times New Hebrew", "LiberationSerif", kTimesNew, 4);  // 80-83
    hebrew("Courier Hebrew", "LiberationMono", kCourier, 2);      // 84-85
    f[85] = f[84 + 0];
    f[85].name = "Courier Hebrew Bold";
    f[85].file = "LiberationMono-Bold.ttf";
    f[85].weight = 3;
    // Letter Gothic (12 pitch): the mono design narrowed to half an em; it falls back to Courier.
    for (auto [suffix, file, style, weight, link] :
         std::initializer_list<std::tuple<const char*, const char*, uint16_t, int8_t, int>>{
             {"", "-Regular.ttf", kUpright, 0, 64},
             {" Bold", "-Bold.ttf", kUpright, 3, 66},
             {" Italic", "-Italic.ttf", kItalic, 0, 68}}) {
        FaceSpec s;
        s.name = std::string("Letter Gothic") + suffix;
        s.file = std::string("LiberationMono") + file;
        s.typeface = kLetterGothic;
        s.style = style;
        s.weight = weight;
        s.xScale = 54613;  // 0.6 em * 5/6 = 0.5 em
        s.link = link;
        f.push_back(s);  // 86-88
    }
    // Wingdings, bound to 579L: the dingbats by their Unicode characters, from Symbola.
    family("Wingdings", "Symbola_hint", kWingdings, {{"", ".ttf", kUpright, 0}});  // 89
    f.back().symbolSet = 18540;
    f.back().link = -2;
    // The main FIT holds 98 faces: the script blocks are spliced in at 98. The free places are
    // plug-in records that no slot takes, so they enter no table.
    while (f.size() < kMainFaces) plugin("LiberationSans-Regular.ttf", uint32_t(f.size()));
    // The Arabic block's 16 faces, bound to no set and serving the Arabic sets alone (FreeMono
    // supplies the few letters DejaVu lacks): DejaVu Sans
    // (98 .. 101), narrowed to 82 % as its condensed styles (102 .. 105), and DejaVu Sans Mono,
    // dark (106 .. 109, emboldened as dark Courier) and regular (110 .. 113), which the
    // "Courier" setting picks from as it does for Courier; each mono face falls back to the
    // Sans face of its weight and style for the letters it lacks. Oblique styles are slanted.
    const std::initializer_list<std::tuple<const char*, const char*, uint16_t, int8_t>> arabic4 = {
        {"", ".ttf", kUpright, 0}, {" Oblique", ".ttf", kItalic, 0},
        {" Bold", "-Bold.ttf", kUpright, 3}, {" Bold Oblique", "-Bold.ttf", kItalic, 3}};
    auto arabicFamily = [&](const std::string& name, const std::string& stem, uint16_t tf, int condensed,
                            uint16_t embolden, int link) {
        const std::size_t before = f.size();
        family(name, stem, tf, arabic4);
        for (std::size_t i = before; i < f.size(); ++i) {
            FaceSpec& s = f[i];
            s.arabic = true;
            s.complement[0] = kArabicComplement[0];
            s.complement[1] = kArabicComplement[1];
            if (s.style & kItalic) s.slant = kObliqueSlant;
            if (condensed) {
                s.style = uint16_t(s.style | kCondensed);
                s.xScale = condensed;
            }
            s.embolden = embolden;
            s.link = link < 0 ? -2 : link + int(i - before);
            s.supplements = {kArabicSupplement};
        }
    };
    arabicFamily("Arabic Sans", "DejaVuSans", kArabicSans, 0, 0, -1);                   // 98-101
    arabicFamily("Arabic Sans Condensed", "DejaVuSans", kArabicSans, 53740, 0, -1);     // 102-105
    arabicFamily("Arabic Mono", "DejaVuSansMono", kArabicMono, 0, 30, kArabicSansFace);  // 106-109
    arabicFamily("Arabic Mono", "DejaVuSansMono", kArabicMono, 0, 0, kArabicSansFace);   // 110-113
    for (std::size_t i = f.size() - 8; i < f.size() - 4; ++i) f[i].name += " Dark";
    // Faces the printer's descriptions cover take the characters their own file lacks (spaces of
    // the publishing sets, a few math signs) from DejaVu, drawn into the printer's advances.
    for (FaceSpec& s : f)
        if (!PrinterFacesOf(s).empty() && s.symbolSet == 0)
            s.supplements = {s.file.find("Sans") != std::string::npos || s.file.find("Gothic") != std::string::npos
                                 ? kSansSupplement
                                 : kSerifSupplement};
    return f;
}

namespace {

// The FIT records and the face bundle (with its trailer) of the faces [first, first + count).
struct FaceSet {
    std::vector<uint8_t> fit, bundle;
};

FaceSet BuildFaceSet(const Sources& src, const std::vector<FaceSpec>& faces, size_t first, size_t count,
                     std::vector<std::string>* report) {
    FtLib ft;
    // Files, each embedded once.
    std::vector<std::string> files;
    std::map<std::string, uint16_t> fileIndex;
    auto addFile = [&](const std::string& file) {
        if (fileIndex.count(file)) return;
        fileIndex[file] = uint16_t(files.size());
        files.push_back(file);
    };
    for (size_t i = first; i < first + count; ++i) {
        addFile(faces[i].file);
        for (const auto& file : faces[i].supplements) addFile(file);
    }
    // Every face's file is opened: the fallback chains lead into the other set.
    std::map<std::string, FT_Face> ftFaces;
    for (const auto& design : faces) {
        std::vector<std::string> names{design.file};
        names.insert(names.end(), design.supplements.begin(), design.supplements.end());
        for (const std::string& name : names) {
            if (ftFaces.count(name)) continue;
            FT_Face face;
            if (FT_New_Face(ft.lib, PathOf(src, name).c_str(), 0, &face)) throw BuildError("cannot open " + name);
            ftFaces[name] = face;
        }
    }
    // Symbol fonts map their own encoding, not Unicode: what they can show comes from their
    // symbol set (Symbol for StandardSymbolsPS, Zapf Dingbats for D050000L).
    std::map<std::string, std::set<uint16_t>> symbolChars;
    for (const auto& m : ss_DirectoryMaps) {
        const char* file = m.value == 621   ? "StandardSymbolsPS.otf"
                           : m.value == 460 ? "D050000L.otf"
                                            : nullptr;
        if (!file || !ftFaces.count(file)) continue;
        for (uint32_t c = m.first; c <= m.last; ++c)
            if (m.unicode[c - m.first] != 0xFFFF &&
                (FT_Get_Char_Index(ftFaces.at(file), c) || FT_Get_Char_Index(ftFaces.at(file), 0xF000 + c)))
                symbolChars[file].insert(m.unicode[c - m.first]);
    }
    auto has = [&](const std::string& file, uint16_t u) {
        if (auto it = symbolChars.find(file); it != symbolChars.end()) return it->second.count(u) != 0;
        return FT_Get_Char_Index(ftFaces.at(file), u) != 0;
    };

    // Characters of a symbol set, by Unicode.
    auto chars = [](uint16_t value) {
        std::vector<uint16_t> out;
        for (const auto& m : ss_DirectoryMaps)
            if (m.value == value)
                for (uint32_t c = m.first; c <= m.last; ++c)
                    if (c >= 32 && m.unicode[c - m.first] != 0xFFFF && m.unicode[c - m.first] >= 0x21)
                        out.push_back(m.unicode[c - m.first]);
        return out;
    };
    auto linkOf = [&](size_t i) -> int {
        if (faces[i].link == -2) return -1;
        if (faces[i].link >= 0) return faces[i].link;
        return int(i) == kSymbolFace ? kDingbatFace : kSymbolFace;
    };
    // Coverage of a face with its fallback chain; `ownSet` stops the chain at the set's end (the
    // main faces' complements do not count on the Arabic faces at the end of their chain).
    auto covered = [&](size_t i, uint16_t u, bool ownSet = false) {
        std::set<size_t> seen;
        for (int k = int(i); k >= 0 && !seen.count(size_t(k)) && !(ownSet && size_t(k) >= first + count);
             k = linkOf(size_t(k))) {
            seen.insert(size_t(k));
            if (has(faces[size_t(k)].file, u)) return true;
            for (const auto& file : faces[size_t(k)].supplements)
                if (has(file, u)) return true;
        }
        return false;
    };

    const size_t n = count;
    struct Remap {
        size_t face;
        std::vector<uint8_t> table;
        uint16_t count;
    };
    std::vector<Remap> remaps, metricTables;
    std::vector<uint8_t> extensions(n * kBundleExtension);
    std::vector<std::string> missing;
    std::vector<uint8_t> fitArea(n * kFitSize);
    std::vector<uint8_t> faceTable(n * kBundleFace);
    for (size_t i = first; i < first + count; ++i) {
        const size_t li = i - first;  // the face's place in this set
        const FaceSpec& s = faces[i];
        FT_Face face = ftFaces.at(s.file);
        const int upem = face->units_per_EM;
        const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        const bool fixed = FT_IS_FIXED_WIDTH(face);
        FT_Load_Char(face, ' ', FT_LOAD_NO_SCALE);
        const int space = Scale(face->glyph->advance.x, upem, s.xScale);
        int capHeight = os2 && os2->sCapHeight ? Scale(os2->sCapHeight, upem) : 0;
        if (capHeight == 0) {
            FT_Load_Char(face, 'H', FT_LOAD_NO_SCALE);
            capHeight = Scale(face->glyph->metrics.horiBearingY, upem);
        }
        const int xHeight = os2 && os2->sxHeight ? Scale(os2->sxHeight, upem) : capHeight * 2 / 3;
        const int ascent = Scale(face->ascender, upem), descent = Scale(-face->descender, upem);
        const int ulPos = Scale(face->underline_position, upem);
        const int ulThick = Scale(face->underline_thickness, upem);
        const int bbox[4] = {Scale(face->bbox.xMin, upem, s.xScale), Scale(face->bbox.yMin, upem),
                             Scale(face->bbox.xMax, upem, s.xScale), Scale(face->bbox.yMax, upem)};
        const auto printer = PrinterFacesOf(s);
        // Proportional faces the printer describes take its space width.
        const int printerSpace =
            printer.empty() ? space : int(std::lround(printer[0]->space / kPrinterWidthUnitsPerEm * kUnitsPerEm));
        // The FIT's em-based fields: 1000 units, Arial's 2048.
        const uint16_t fitUnits = s.typeface == kArial ? kArialUnitsPerEm : kUnitsPerEm;
        auto u = [fitUnits](int v) { return uint16_t(int16_t(std::lround(double(v) * fitUnits / kUnitsPerEm))); };
        const uint16_t pitch = u(fixed ? space : printerSpace);  // fixed faces: every advance is the space's

        // Complement: required-collection bits cleared for every symbol set the face serves.
        uint32_t comp[2] = {s.complement[0], s.complement[1]};
        std::vector<std::string> served;
        if (s.symbolSet != 0 || s.pluginId != 0) {
            comp[0] = comp[1] = 0xFFFFFFFF;  // bound and plug-in faces: not chosen by complement
        } else if (comp[0] == 0 && comp[1] == 0) {
            uint32_t cleared = 0;
            for (const auto& m : gMasternewSymbolSets_oldArabic) {
                const uint32_t need = m.maskSet[0];
                if (m.value <= 0 || need == 0xFFFFFFFF || need == 0x7FFFFFF9 || need == 0x00000001) continue;
                const auto cs = chars(uint16_t(m.value));
                size_t have = 0;
                for (uint16_t u : cs) have += covered(i, u, true);
                if (!cs.empty() && have * 100 >= cs.size() * 98) {
                    cleared |= need;
                    served.push_back(std::to_string(m.value));
                }
            }
            comp[0] = ~cleared;
            comp[1] = 0xFFFFFFFF;
            if (comp[0] == 0xAFF7FFF9 || comp[0] == 0x80000006 || comp[0] == 0x7FFFFFF9)
                comp[0] &= ~0x00000100u;  // never look like the script fonts' marks
        }

        if (s.arabic) {
            // Every character of the Arabic sets (letters or presentation forms, as either master
            // table has them) and every final form of Farsi prints in the Arabic faces.
            std::set<uint16_t> ids(std::begin(gFarsiFinalSymbolSet), std::end(gFarsiFinalSymbolSet));
            for (const MasterSymbolSet* table :
                 {gMasternewSymbolSets_oldArabic, gMasternewSymbolSets_newArabic})
                for (int16_t value : kArabicSets)
                    for (const auto& [code, id] : MasterMap(value, table)) ids.insert(id);
            for (uint16_t id : ids) {
                const auto rows = Ids().unicodes.find(id);
                if (rows == Ids().unicodes.end() || rows->second.empty()) continue;
                const uint16_t uni = rows->second.front();
                if (uni <= 0x20 || uni == 0xA0 || (uni >= 0x200C && uni <= 0x200F)) continue;  // blank
                if (!covered(i, uni)) {
                    char line[120];
                    std::snprintf(line, sizeof line, "%s: no glyph for U+%04X of the Arabic sets", s.name.c_str(), uni);
                    missing.push_back(line);
                }
            }
        }
        uint8_t* r = fitArea.data() + li * kFitSize;
        std::memcpy(r, s.name.c_str(), std::min<size_t>(s.name.size(), fit::kNameSize - 1));
        PutLe16(r + fit::kFaceIndex, uint16_t(i));
        PutLe16(r + 42, kFitSize);
        uint8_t* h = r + fit::kHeader;  // PCL scalable header image, little-endian
        PutLe16(h + 0, 80);             // descriptor size
        h[2] = 10;                      // scalable
        h[3] = 1;                       // 8-bit
        h[4] = uint8_t(s.style >> 8);   // style, high byte
        PutLe16(h + 6, u(ascent));
        PutLe16(h + 8, u(bbox[2] - bbox[0]));
        PutLe16(h + 10, u(bbox[3] - bbox[1]));
        h[12] = 0;
        h[13] = fixed ? 0 : 1;
        PutLe16(h + 14, s.symbolSet);
        PutLe16(h + 16, pitch);
        PutLe16(h + 20, u(xHeight));
        h[22] = (s.style & 4) ? uint8_t(int8_t(-2)) : 0;  // width type
        h[23] = uint8_t(s.style);
        h[24] = uint8_t(s.weight);
        h[25] = uint8_t(s.typeface);
        h[26] = uint8_t(s.typeface >> 8);
        const bool sans =
            s.file.find("Sans") != std::string::npos || s.file.find("Gothic") != std::string::npos;
        h[27] = sans ? 0x80 : 0x40;            // serif style: sans serif / serif
        h[28] = 2;                             // letter quality
        PutLe16(h + 38, 255);                  // last code
        PutLe16(h + 42, u(capHeight));  // the FIT height word
        PutLe32(h + 44, s.pluginId ? s.pluginId : uint32_t(i));
        std::memcpy(h + 48, s.name.c_str(), std::min<size_t>(s.name.size(), 16));
        PutLe16(h + 64, fitUnits);
        PutLe16(h + 66, u(ulPos));
        PutLe16(h + 68, u(ulThick));
        PutLe16(h + 70, u(ulPos));
        PutLe16(h + 72, u(ascent));
        PutLe16(h + 74, u(descent));
        PutLe32(h + 80, comp[0]);  // FIT byte 128: complement
        PutLe32(h + 84, comp[1]);
        for (int k = 0; k < 4; ++k) PutLe16(h + 88 + 2 * k, u(bbox[k]));
        const int next = linkOf(i);
        PutLe16(h + 100, next < 0 ? kLinkEnd : uint16_t(kLinkAbsolute | next));

        uint8_t* b = faceTable.data() + li * kBundleFace;
        // Symbol fonts carry their own encoding in their character map: the player looks their
        // characters up through a table {character ID, font code} instead of by Unicode.
        const bool symbolFont = s.file.starts_with("StandardSymbols") || s.file.starts_with("D050000L");
        std::map<uint16_t, uint16_t> remap;
        if (symbolFont) {
            const int16_t set = s.symbolSet ? int16_t(s.symbolSet) : int16_t(460);
            for (const auto& m : gMasternewSymbolSets_oldArabic) {
                if (m.value != set) continue;
                for (const SymbolSetPair* p = m.pairs; p->glyph != 0; ++p) {
                    if (p->glyph == 0xFFFF || remap.count(p->glyph)) continue;
                    for (uint32_t code : {p->code, 0xF000 + p->code})
                        if (FT_Get_Char_Index(face, code)) {
                            remap[p->glyph] = uint16_t(code);
                            break;
                        }
                }
            }
            std::vector<uint8_t> table;
            for (auto [id, code] : remap) {
                table.insert(table.end(), {0, 0, 0, 0});
                PutLe16(table.data() + table.size() - 4, id);
                PutLe16(table.data() + table.size() - 2, code);
            }
            remaps.push_back({li, table, uint16_t(remap.size())});
        }

        // The face's glyph for a character ID, as the player finds it: symbol fonts through their
        // remap table, other faces by the ID's Unicode values in their file, then in the
        // supplement files in order.
        auto glyphOf = [&](uint16_t id) -> std::pair<FT_Face, FT_UInt> {
            if (symbolFont) {
                const auto it = remap.find(id);
                return {face, it == remap.end() ? 0 : FT_Get_Char_Index(face, it->second)};
            }
            const auto rows = Ids().unicodes.find(id);
            if (rows == Ids().unicodes.end()) return {face, 0};
            std::vector<std::string> order{s.file};
            order.insert(order.end(), s.supplements.begin(), s.supplements.end());
            for (const auto& file : order)
                for (uint16_t uni : rows->second)
                    if (FT_UInt g = FT_Get_Char_Index(ftFaces.at(file), uni)) return {ftFaces.at(file), g};
            return {face, 0};
        };
        // The printer's advances: each glyph's outline scaled towards its new advance (within
        // 10 %) and centred in it.
        struct Metric {
            uint16_t advance, scale;
            int16_t offset;
        };
        std::map<uint16_t, Metric> metrics;
        size_t scaled = 0;
        for (const PrinterFace* pf : printer)
            for (const PrinterGlyph* g = pf->glyphs; g != pf->glyphs + pf->count; ++g) {
                const auto id = Ids().idOf.find(g->unicode);
                if (id == Ids().idOf.end()) throw BuildError("no character ID for a printer glyph");
                const auto [gface, glyph] = glyphOf(id->second);
                if (glyph == 0) {
                    // A glyph of a face further down the fallback chain prints, in that face's width.
                    if (!covered(i, g->unicode) && std::find(std::begin(kKnownMissing), std::end(kKnownMissing),
                                                             g->unicode) == std::end(kKnownMissing)) {
                        char line[120];
                        std::snprintf(line, sizeof line, "%s (%s): no glyph for U+%04X", s.name.c_str(), pf->file,
                                      g->unicode);
                        missing.push_back(line);
                    }
                    continue;
                }
                if (fixed || metrics.count(id->second)) continue;
                FT_Load_Glyph(gface, glyph, FT_LOAD_NO_SCALE);
                const double was = double(gface->glyph->advance.x) * kUnitsPerEm / gface->units_per_EM;
                const double want = g->width / kPrinterWidthUnitsPerEm * kUnitsPerEm * 65536.0 / s.xScale;
                const double k = was > 0 ? std::clamp(want / was, kMinOutlineScale, kMaxOutlineScale) : 1.0;
                scaled += std::abs(k - 1) > 0.005;
                metrics[id->second] = {uint16_t(std::lround(want)), uint16_t(std::lround(k * kScaleOne)),
                                       int16_t(std::lround((want - was * k) / 2))};
            }
        // The space, which the descriptions give apart (it prints as a glyph where jobs send it as
        // data): the printer's space width, no outline to place.
        if (!metrics.empty() && !fixed)
            metrics[' '] = {uint16_t(std::lround(printerSpace * 65536.0 / s.xScale)), uint16_t(kScaleOne), 0};
        if (!metrics.empty()) {
            std::vector<uint8_t> table;
            for (const auto& [id, m] : metrics) {
                table.resize(table.size() + kGlyphMetric);
                uint8_t* e = table.data() + table.size() - kGlyphMetric;
                PutLe16(e, id);
                PutLe16(e + 2, m.advance);
                PutLe16(e + 4, uint16_t(m.offset));
                PutLe16(e + 6, m.scale);
            }
            metricTables.push_back({li, table, uint16_t(metrics.size())});
        }
        uint8_t* x = extensions.data() + li * kBundleExtension;
        PutLe16(x + 6, uint16_t(s.supplements.size()));
        for (size_t k = 0; k < s.supplements.size() && k < kMaxSupplements; ++k)
            PutLe16(x + 8 + 2 * k, fileIndex.at(s.supplements[k]));
        PutLe16(b + 0, fileIndex.at(s.file));
        PutLe16(b + 2, uint16_t((fixed ? kFaceFixedPitch : 0) | (symbolFont ? kFaceSymbolEncoded : 0)));
        PutLe16(b + 4, kUnitsPerEm);
        PutLe16(b + 6, kUnitsPerEm);
        PutLe32(b + 8, uint32_t(s.xScale));  // xx
        PutLe32(b + 12, 0);                  // yx
        PutLe32(b + 16, uint32_t(s.slant));  // xy
        PutLe32(b + 20, 65536);              // yy
        b[24] = s.embolden ? kStyleEmboldened : kStylePlain;
        PutLe16(b + 26, s.embolden);
        for (int k = 0; k < 4; ++k) PutLe16(b + 28 + 2 * k, uint16_t(int16_t(bbox[k])));
        PutLe16(b + 36, fixed ? pitch : 0);
        PutLe16(b + 38, uint16_t(li));  // the record of this block's FIT

        if (report) {
            char line[200];
            std::snprintf(line, sizeof line, "face %2zu %-34s tf %5u set %5u comp %08X %08X link %04X", i,
                          s.name.c_str(), s.typeface, s.symbolSet, comp[0], comp[1], Le16(h + 100));
            report->push_back(line);
            if (!printer.empty()) {
                std::string names;
                for (const PrinterFace* pf : printer) names += std::string(" ") + pf->file;
                report->push_back("  printer's widths from" + names + ": " + std::to_string(metrics.size()) +
                                  " glyphs, " + std::to_string(scaled) + " outlines scaled, space " +
                                  std::to_string(printerSpace));
            }
            if (s.hebrew && !has(s.file, 0x05D0))
                report->push_back("  warning: no Hebrew letters in " + s.file);
        }
    }

    if (!missing.empty()) {
        std::string text = std::to_string(missing.size()) + " characters of the printer's faces have no glyph:";
        for (size_t k = 0; k < std::min<size_t>(missing.size(), 12); ++k) text += "\n  " + missing[k];
        throw BuildError(text);
    }

    // The bundle: header, faces, files, the font files, trailer.
    std::vector<uint8_t> bundle(kBundleHeader);
    std::memcpy(bundle.data(), kBundleMagic, 4);
    PutLe16(bundle.data() + 4, 2);
    PutLe16(bundle.data() + 6, kBundleHeader);
    PutLe16(bundle.data() + 8, uint16_t(n));
    PutLe16(bundle.data() + 10, uint16_t(files.size()));
    PutLe32(bundle.data() + 12, kBundleHeader);
    PutLe32(bundle.data() + 16, uint32_t(kBundleHeader + faceTable.size()));
    PutLe16(bundle.data() + 24, uint16_t(kMaxCharacterId + 1));
    bundle.insert(bundle.end(), faceTable.begin(), faceTable.end());
    const size_t fileTable = bundle.size();
    bundle.resize(bundle.size() + files.size() * kBundleFile);
    for (const auto& r : remaps) {
        uint8_t* b = bundle.data() + kBundleHeader + r.face * kBundleFace;
        PutLe32(b + 40, uint32_t(bundle.size()));
        PutLe16(b + 44, r.count);
        bundle.insert(bundle.end(), r.table.begin(), r.table.end());
    }
    const size_t extensionTable = bundle.size();
    PutLe32(bundle.data() + kBundleExtensionTable, uint32_t(extensionTable));
    bundle.insert(bundle.end(), extensions.begin(), extensions.end());
    for (const auto& t : metricTables) {
        uint8_t* x = bundle.data() + extensionTable + t.face * kBundleExtension;
        PutLe32(x, uint32_t(bundle.size()));
        PutLe16(x + 4, t.count);
        bundle.insert(bundle.end(), t.table.begin(), t.table.end());
    }
    for (size_t k = 0; k < files.size(); ++k) {
        bundle.resize((bundle.size() + 3) & ~size_t(3));
        const auto data = ReadFile(PathOf(src, files[k]));
        uint8_t* e = bundle.data() + fileTable + k * kBundleFile;
        PutLe32(e, uint32_t(bundle.size()));
        PutLe32(e + 4, uint32_t(data.size()));
        e[8] = files[k].ends_with(".ttf") ? kFileTrueType : kFileOpenTypeCff;
        PutLe32(e + 12, Crc32(data.data(), data.size()));
        bundle.insert(bundle.end(), data.begin(), data.end());
    }
    bundle.resize((bundle.size() + 3) & ~size_t(3));
    const uint32_t length = uint32_t(bundle.size() + kBundleTrailer);
    if (length >= (1u << 24)) throw BuildError("face bundle longer than 24 bits can say");
    bundle.insert(bundle.end(),
                  {uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), 'P', '5', 'F', 'B', 0});
    for (auto& [name, face] : ftFaces) FT_Done_Face(face);

    if (report)
        report->push_back("faces " + std::to_string(first) + " .. " + std::to_string(first + count - 1) + ": " +
                          std::to_string(files.size()) + " files, bundle " + std::to_string(length) + " bytes");
    return {fitArea, bundle};
}

}  // namespace

ScalableBlocks BuildScalableBlocks(const Sources& src, const std::vector<FaceSpec>& faces, uint32_t arabicData,
                                   uint32_t arabicBundleFrom, std::vector<std::string>* report) {
    if (faces.size() != kMainFaces + kArabicFaces) throw BuildError("the FIT needs 98 main and 16 Arabic faces");
    for (size_t i = 0; i < faces.size(); ++i)
        if (faces[i].arabic != (i >= kMainFaces)) throw BuildError("face " + std::to_string(i) + " in the wrong block");
    CheckSymbolSets(report);
    const FaceSet main = BuildFaceSet(src, faces, 0, kMainFaces, report);
    const FaceSet arabic = BuildFaceSet(src, faces, kMainFaces, kArabicFaces, report);
    ScalableBlocks out;

    // Main block: FIT, the Arabic records, padding to 16, bundle, tail {FIT count, CRC-32}.
    std::vector<uint8_t>& data = out.main;
    data = main.fit;
    data.insert(data.end(), arabic.fit.begin(), arabic.fit.end());
    data.resize((kBlockHeader + data.size() + 15) / 16 * 16 - kBlockHeader);
    data.insert(data.end(), main.bundle.begin(), main.bundle.end());
    uint8_t tail[kScalableTail];
    PutLe32(tail, kMainFaces);
    PutLe32(tail + 4, Crc32(main.bundle.data(), main.bundle.size()));
    data.insert(data.end(), tail, tail + kScalableTail);

    // Arabic block: FIT, zeros, bundle (its trailer ends the block).
    out.arabic = arabic.fit;
    const uint32_t from = (arabicBundleFrom + 15) & ~15u;
    if (arabicData + out.arabic.size() < from) out.arabic.resize(from - arabicData);
    out.arabic.insert(out.arabic.end(), arabic.bundle.begin(), arabic.bundle.end());
    return out;
}

}  // namespace fontrom

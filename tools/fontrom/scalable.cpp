// The scalable block: FIT records and the face bundle that the FreeType-based player opens.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "builder.hpp"
#include "fonts/ss_tables.hpp"

namespace fontrom {
namespace {

constexpr int kSymbolFace = 20, kDingbatFace = 21;
constexpr uint16_t kUnitsPerEm = 1000;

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
    kSymbolPs = 45358,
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
    return (file.ends_with(".ttf") ? src.liberation : src.urwOpenType) + "/" + file;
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
    auto plugin = [&](const char* file, uint32_t id) {
        FaceSpec s;
        s.name = "Unnamed";
        s.file = file;
        s.pluginId = id;
        s.link = -2;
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
    f.back().link = -2;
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
    plugin("NimbusSans-Regular.otf", 3162);  // 57
    plugin("NimbusSans-Regular.otf", 3158);
    plugin("NimbusSans-Bold.otf", 3159);
    plugin("NimbusRoman-Regular.otf", 3160);
    plugin("NimbusRoman-Bold.otf", 3161);
    plugin("NimbusSans-Italic.otf", 3227);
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
    plugin("NimbusRoman-Italic.otf", 3228);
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
    return f;
}

std::vector<uint8_t> BuildScalableData(const Sources& src, const std::vector<FaceSpec>& faces,
                                       std::vector<std::string>* report) {
    if (faces.size() > 98) throw BuildError("more than 98 logical faces");
    FtLib ft;
    // Files, each embedded once.
    std::vector<std::string> files;
    std::map<std::string, uint16_t> fileIndex;
    for (const auto& s : faces)
        if (!fileIndex.count(s.file)) {
            fileIndex[s.file] = uint16_t(files.size());
            files.push_back(s.file);
        }
    std::map<std::string, FT_Face> ftFaces;
    for (const auto& file : files) {
        FT_Face face;
        if (FT_New_Face(ft.lib, PathOf(src, file).c_str(), 0, &face)) throw BuildError("cannot open " + file);
        ftFaces[file] = face;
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
    // Coverage of a face with its fallback chain.
    auto covered = [&](size_t i, uint16_t u) {
        std::set<size_t> seen;
        for (int k = int(i); k >= 0 && !seen.count(size_t(k)); k = linkOf(size_t(k))) {
            seen.insert(size_t(k));
            if (has(faces[size_t(k)].file, u)) return true;
        }
        return false;
    };

    const size_t n = faces.size();
    struct Remap {
        size_t face;
        std::vector<uint8_t> table;
        uint16_t count;
    };
    std::vector<Remap> remaps;
    std::vector<uint8_t> fitArea(n * kFitSize);
    std::vector<uint8_t> faceTable(n * kBundleFace);
    for (size_t i = 0; i < n; ++i) {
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
        const uint16_t pitch = uint16_t(space);  // fixed faces: every advance is the space's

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
                for (uint16_t u : cs) have += covered(i, u);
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

        uint8_t* r = fitArea.data() + i * kFitSize;
        std::memcpy(r, s.name.c_str(), std::min<size_t>(s.name.size(), fit::kNameSize - 1));
        PutLe16(r + fit::kFaceIndex, uint16_t(i));
        PutLe16(r + 42, kFitSize);
        uint8_t* h = r + fit::kHeader;  // PCL scalable header image, little-endian
        PutLe16(h + 0, 80);             // descriptor size
        h[2] = 10;                      // scalable
        h[3] = 1;                       // 8-bit
        h[4] = uint8_t(s.style >> 8);   // style, high byte
        PutLe16(h + 6, uint16_t(ascent));
        PutLe16(h + 8, uint16_t(bbox[2] - bbox[0]));
        PutLe16(h + 10, uint16_t(bbox[3] - bbox[1]));
        h[12] = 0;
        h[13] = fixed ? 0 : 1;
        PutLe16(h + 14, s.symbolSet);
        PutLe16(h + 16, pitch);
        PutLe16(h + 20, uint16_t(xHeight));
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
        PutLe16(h + 42, uint16_t(capHeight));  // the FIT height word
        PutLe32(h + 44, s.pluginId ? s.pluginId : uint32_t(i));
        std::memcpy(h + 48, s.name.c_str(), std::min<size_t>(s.name.size(), 16));
        PutLe16(h + 64, kUnitsPerEm);
        PutLe16(h + 66, uint16_t(int16_t(ulPos)));
        PutLe16(h + 68, uint16_t(ulThick));
        PutLe16(h + 70, uint16_t(int16_t(ulPos)));
        PutLe16(h + 72, uint16_t(ascent));
        PutLe16(h + 74, uint16_t(descent));
        PutLe32(h + 80, comp[0]);  // FIT byte 128: complement
        PutLe32(h + 84, comp[1]);
        for (int k = 0; k < 4; ++k) PutLe16(h + 88 + 2 * k, uint16_t(int16_t(bbox[k])));
        const int next = linkOf(i);
        PutLe16(h + 100, next < 0 ? kLinkEnd : uint16_t(kLinkAbsolute | next));

        uint8_t* b = faceTable.data() + i * kBundleFace;
        // Symbol fonts carry their own encoding in their character map: the player looks their
        // characters up through a table {character ID, font code} instead of by Unicode.
        const bool symbolFont = s.file.starts_with("StandardSymbols") || s.file.starts_with("D050000L");
        if (symbolFont) {
            const int16_t set = s.symbolSet ? int16_t(s.symbolSet) : int16_t(460);
            std::map<uint16_t, uint16_t> remap;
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
            remaps.push_back({i, table, uint16_t(remap.size())});
        }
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
        PutLe16(b + 38, uint16_t(i));

        if (report) {
            char line[200];
            std::snprintf(line, sizeof line, "face %2zu %-34s tf %5u set %5u comp %08X %08X link %04X", i,
                          s.name.c_str(), s.typeface, s.symbolSet, comp[0], comp[1], Le16(h + 100));
            report->push_back(line);
            if (s.hebrew && !has(s.file, 0x05D0))
                report->push_back("  warning: no Hebrew letters in " + s.file);
        }
    }

    // The bundle: header, faces, files, the font files, trailer.
    std::vector<uint8_t> bundle(kBundleHeader);
    std::memcpy(bundle.data(), kBundleMagic, 4);
    PutLe16(bundle.data() + 4, 1);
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

    // Block data: FIT, padding to 16, bundle, tail {FIT count, CRC-32 of the bundle}.
    std::vector<uint8_t> data = fitArea;
    data.resize((kBlockHeader + data.size() + 15) / 16 * 16 - kBlockHeader);
    data.insert(data.end(), bundle.begin(), bundle.end());
    uint8_t tail[kScalableTail];
    PutLe32(tail, uint32_t(n));
    PutLe32(tail + 4, Crc32(bundle.data(), bundle.size()));
    data.insert(data.end(), tail, tail + kScalableTail);
    if (report)
        report->push_back("scalable: " + std::to_string(n) + " faces, " + std::to_string(files.size()) +
                          " files, bundle " + std::to_string(length) + " bytes");
    return data;
}

}  // namespace fontrom

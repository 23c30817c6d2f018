// The font chart: every stroke glyph, the Line Printer font and a line of each scalable face,
// drawn from the ROM alone (the faces through the interpreter's scalable-font front end).
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>

#include "base/arena.hpp"
#include "base/kcall.hpp"
#include "base/rq_alloc.hpp"
#include "fonts/engine/scalable_frontend.hpp"
#include "fonts/engine/ss_tables.hpp"
#include "fonts/rq_callbacks.hpp"
#include "host/kc_table.hpp"
#include "pcl/hc_input.hpp"
#include "rom_check.hpp"

namespace romdump {
namespace {

using namespace fontrom;

class Canvas {
public:
    // One byte per pixel, row by row from the top; 0 is white and 1 is black. WritePng packs them
    // into bits.
    Canvas(int w, int h) : w_(w), h_(h), px_(size_t(w) * size_t(h), 0) {}
    void Set(int x, int y) {
        // Pixels outside the canvas are dropped, so the drawing code need not clip. x and y must
        // be tested before the casts, which would turn a negative value into a huge index.
        if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[size_t(y) * size_t(w_) + size_t(x)] = 1;
    }
    void Dot(int x, int y, int r) {
        // Sets a square of 2r+1 pixels a side: the default r of 1 in Line gives strokes 3 pixels
        // wide.
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) Set(x + dx, y + dy);
    }
    void Line(double x0, double y0, double x1, double y1, int r = 1) {
        // One step more than the longer side keeps each step under a pixel, so the line has no
        // gaps. A line of no length still gets n = 1 and draws its dot, without a division by
        // zero.
        const int n = int(std::max(std::abs(x1 - x0), std::abs(y1 - y0))) + 1;
        for (int i = 0; i <= n; ++i)
            Dot(int(std::lround(x0 + (x1 - x0) * i / n)), int(std::lround(y0 + (y1 - y0) * i / n)), r);
    }
    // 1-bit grayscale PNG, stored (uncompressed) deflate blocks.
    bool WritePng(const std::string& path) const {
        std::vector<uint8_t> raw;
        const int bpr = (w_ + 7) / 8;
        for (int y = 0; y < h_; ++y) {
            // Every PNG row starts with a filter byte; 0 means the row is stored unfiltered.
            raw.push_back(0);
            for (int b = 0; b < bpr; ++b) {
                // Starts all white, since 1 is white in 1-bit grayscale, and clears the bits of
                // black pixels. The padding bits behind the last pixel stay 1.
                uint8_t v = 0xFF;
                for (int k = 0; k < 8; ++k) {
                    const int x = b * 8 + k;
                    if (x < w_ && px_[size_t(y) * size_t(w_) + size_t(x)]) v &= uint8_t(~(0x80 >> k));
                }
                raw.push_back(v);
            }
        }
        std::vector<uint8_t> z = {0x78, 0x01};
        // A stored block holds at most 65535 bytes because its length field has 16 bits: 100000
        // bytes become blocks of 65535 and 34465. The "at == 0" part lets even empty data get its
        // one final block.
        for (size_t at = 0; at < raw.size() || at == 0;) {
            const size_t n = std::min<size_t>(65535, raw.size() - at);
            const bool last = at + n == raw.size();
            z.push_back(last ? 1 : 0);
            // The length goes in low byte first, followed by its complement, which decoders check.
            z.push_back(uint8_t(n));
            z.push_back(uint8_t(n >> 8));
            z.push_back(uint8_t(~n));
            z.push_back(uint8_t(~n >> 8));
            z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
            at += n;
            if (last) break;
        }
        uint32_t a = 1, b = 0;
        // The zlib checksum covers the unpacked rows, not the block headers. b must add the new a,
        // so the order of the two assignments counts.
        for (uint8_t c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
        const uint32_t adler = b << 16 | a;
        for (int s = 24; s >= 0; s -= 8) z.push_back(uint8_t(adler >> s));
        std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        // The length field counts the data alone, while the CRC covers the type and the data. Both
        // are written high byte first, unlike the deflate lengths.
        auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
            for (int s = 24; s >= 0; s -= 8) png.push_back(uint8_t(data.size() >> s));
            std::vector<uint8_t> body(type, type + 4);
            body.insert(body.end(), data.begin(), data.end());
            png.insert(png.end(), body.begin(), body.end());
            const uint32_t crc = Crc32(body.data(), body.size());
            for (int s = 24; s >= 0; s -= 8) png.push_back(uint8_t(crc >> s));
        };
        std::vector<uint8_t> ihdr;
        for (uint32_t v : {uint32_t(w_), uint32_t(h_)})
            for (int s = 24; s >= 0; s -= 8) ihdr.push_back(uint8_t(v >> s));
        // Bit depth 1, colour type 0 (grayscale), then the standard compression, the standard
        // filter method and no interlacing.
        ihdr.insert(ihdr.end(), {1, 0, 0, 0, 0});
        chunk("IHDR", ihdr);
        chunk("IDAT", z);
        chunk("IEND", {});
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        return bool(f);
    }

private:
    int w_, h_;
    std::vector<uint8_t> px_;
};

// Text in the ROM's first Line Printer font, drawn at twice its size like the printer does.
void Text(Canvas& cv, const std::vector<uint8_t>& rom, uint32_t font, int x, int y, const std::string& s) {
    const uint16_t first = Le16(rom.data() + font + kBitmapDescriptor + 36);
    const uint16_t last = Le16(rom.data() + font + kBitmapDescriptor + 38);
    for (unsigned char c : s) {
        if (c >= first && c <= last) {
            const uint32_t g = Le32(rom.data() + font + kBitmapGlyphTable + 4 * (c - first));
            const uint8_t* h = g ? BitmapAreaByte(rom, g) : nullptr;
            // A table entry of 0 means no glyph. A skipped glyph still moves x on below, so the
            // columns stay aligned.
            if (h && g + kBitmapGlyphHeader < kBitmapAreaHead) {
                // Both distances are signed: a glyph may start left of the pen or wholly below the
                // baseline. top counts upwards, hence the minus sign where it is applied to y.
                const int left = int16_t(Le16(h)), top = int16_t(Le16(h + 2));
                const int w = Le16(h + 4) & 0x7FFF, hh = Le16(h + 6) & 0x7FFF, bpr = (w + 7) / 8;
                // Every set bit becomes a square of 2 by 2 pixels: d runs from 0 to 3, its low bit
                // picks the column and its high bit the row.
                for (int r = 0; r < hh; ++r)
                    for (int k = 0; k < w; ++k)
                        if (h[8 + r * bpr + k / 8] & (0x80 >> (k % 8)))
                            for (int d = 0; d < 4; ++d)
                                cv.Set(x + 2 * (left + k) + (d & 1), y - 2 * top + 2 * r + (d >> 1));
            }
        }
        // Fixed pitch: 600 dpi at 16.67 characters per inch is 36 pixels, for unknown codes as
        // well.
        x += 36;
    }
}
void Text(Canvas& cv, const std::vector<uint8_t>& rom, const RomInfo& info, int x, int y,
          const std::string& s) {
    // Captions use the first Line Printer font, so the list must hold at least one.
    Text(cv, rom, info.bitmapFonts.front(), x, y, s);
}

// Character code of a symbol set -> character ID, through the master pair list.
std::map<uint32_t, uint16_t> SetToId(int16_t value) {
    std::map<uint32_t, uint16_t> out;
    // The search does not stop at a match: if several entries carry the value their pairs are
    // merged, and a later one wins for the same code.
    for (const auto& m : gMasternewSymbolSets_oldArabic) {
        if (m.value != value) continue;
        // Glyph 0 ends a pair list. Codes marked 0xFFFF are left out of the map, so WriteChart
        // finds nothing for them and leaves a gap.
        for (const SymbolSetPair* p = m.pairs; p->glyph != 0; ++p)
            if (p->glyph != 0xFFFF) out[p->code] = p->glyph;
    }
    return out;
}

// The scalable faces: the main FIT's, then the Arabic block's.
uint32_t FaceCount(const RomInfo& info) { return info.fitCount + (info.arabic ? kArabicFaces : 0); }

// The interpreter's scalable-font front end over a copy of the ROM in a job arena, opened as
// power-up opens it. False when it does not find every face.
bool StartFrontEnd(const std::vector<uint8_t>& rom, const RomInfo& info) {
    ar_Create(size_t(1) << 30);
    Kcall.pfaOsCall = apfnRip_IF_KcCalls;
    const uint32_t base = ar_Alloc(uint32_t(rom.size()));
    if (base == 0) return false;
    // The front end gets arena addresses, not pointers into the vector, so the ROM has to be
    // copied in before the addresses below are handed over.
    std::copy(rom.begin(), rom.end(), ar_Ptr(base, rom.size()));
    HcInput.FontStartAddress = base;
    HcInput.FontRomSize = uint32_t(rom.size());
    HcInput.ArabicExist = info.arabic ? 1 : 0;
    // 0 stands for no Arabic block here too, so the base must not be added to it.
    HcInput.FontArabicStartAddress = info.arabic ? base + info.arabic : 0;
    const uint32_t scalable = base + info.scalable;
    rq_InstallEngineCallbacks();
    fi_init_rfb(&scalable, Le32(rom.data() + info.scalable + 4));
    return ScalableFrontend.resLogFontCount == FaceCount(info);
}

// Draws one character ID of the selected face at (x, baseline) through the front end; returns
// its advance in pixels.
int DrawGlyph(Canvas& cv, uint16_t id, int x, int baseline, int ppem) {
    // Cleared first, so that a non-null buffer after fi_make_char can only be the glyph of this
    // call. Without a glyph the pen moves on by a third of the size, 14 pixels at 44.
    RqCallbacks.rq_Buf = nullptr;
    if (!fi_make_char(&id) || RqCallbacks.rq_Buf == nullptr) return ppem / 3;
    const CachedChar* c = RqCallbacks.rq_Buf;
    const uint8_t* rows = reinterpret_cast<const uint8_t*>(c) + kCachedCharHeader;
    // Cached rows are padded to 16-bit words: a width of 17 takes 2 words, or 4 bytes.
    const int rowBytes = ((c->width + 15) >> 4) * 2;
    for (int r = 0; r < c->height; ++r)
        for (int k = 0; k < c->width; ++k)
            if (rows[r * rowBytes + k / 8] & (0x80 >> (k % 8))) cv.Set(x + c->left + k, baseline - c->top + r);
    // The bitmap is given back after each glyph; c and rows must not be used from here on.
    rq_MFree(RqCallbacks.rq_Buf);
    RqCallbacks.rq_Buf = nullptr;
    // The width is a 16.16 fraction of the em, and adding 32768 rounds to the nearest pixel. Half
    // an em (32768) at 44 pixels gives 22. The product is made in 64 bits so that it cannot
    // overflow.
    return int((int64_t(fi_get_char_width(&id)) * ppem + 32768) >> 16);
}

}  // namespace

std::string WriteChart(const std::vector<uint8_t>& rom, const RomInfo& info, const std::string& path) {
    // The drawing below follows offsets from the ROM without checking them again, so a ROM with
    // errors is refused here. An empty result string means success.
    if (!info.errors.empty()) return "the ROM is not valid";
    const int faceRows = int(FaceCount(info));
    Canvas cv(2400, 1600 + 620 * int(info.bitmapFonts.size()) + 70 * faceRows + 200);
    int y = 60;
    Text(cv, rom, info, 20, y, "Stick font (HP-GL/2), codes 20-7F and A0-FE (Roman-8)");
    y += 40;
    auto strokeChart = [&](uint32_t base, bool arc) {
        for (uint32_t i = 0; i < kStrokeGlyphCount; ++i) {
            // The grid has 32 cells a row, 72 by 110 pixels each: glyph 33 lands in column 1 of
            // row 1.
            const int cx = 40 + int(i % 32) * 72, cy = y + 80 + int(i / 32) * 110;
            const uint32_t g = base + Le32(rom.data() + base + 4 * i);
            const double W = 40, H = 56;
            // Glyph y grows upwards and canvas y downwards, so y is subtracted. Stick points count
            // from (96, 24): (112, 88) lies 20 pixels right of the cell's origin and 56 above it.
            // Arc points count from 0.
            auto map = [&](int x, int yy) {
                return arc ? std::pair<double, double>{cx + x * W * 3 / 128, cy - yy * H / 64}
                           : std::pair<double, double>{cx + (x - 96) * W / 32, cy - (yy - 24) * H / 64};
            };
            std::pair<double, double> pen{};
            if (!arc) {
                // 0xFE ends a glyph. 0xFF lifts the pen: the record takes 4 bytes, with the new
                // position in the last two. Any other pair is a point to draw to, so the markers
                // cannot serve as x values.
                for (uint32_t p = g; rom[p] != 0xFE;) {
                    if (rom[p] == 0xFF) {
                        pen = map(rom[p + 2], rom[p + 3]);
                        p += 4;
                        continue;
                    }
                    const auto q = map(rom[p], rom[p + 1]);
                    cv.Line(pen.first, pen.second, q.first, q.second);
                    pen = q;
                    p += 2;
                }
            } else {
                auto w = [&](uint32_t p) { return int(int16_t(Le16(rom.data() + p))); };
                // The points start 8 bytes into the glyph. The markers are those of the stick font
                // widened to 16 bits, and a pen lift takes 8 bytes, with the position in its last
                // two words.
                for (uint32_t p = g + 8; Le16(rom.data() + p) != 0x00FE;) {
                    const uint16_t m = Le16(rom.data() + p);
                    if (m == 0x00FF) {
                        pen = map(w(p + 4), w(p + 6));
                        p += 8;
                        continue;
                    }
                    const auto q = map(w(p), w(p + 2));
                    cv.Line(pen.first, pen.second, q.first, q.second);
                    pen = q;
                    p += 4;
                }
            }
        }
        // The 190 glyphs fill 6 rows. y is captured by reference, so the next caption starts below
        // this chart.
        y += 6 * 110 + 90;
    };
    strokeChart(kStickFontOffset, false);
    Text(cv, rom, info, 20, y, "Arc font (HP-GL/2)");
    y += 40;
    strokeChart(kArcFontOffset, true);

    // Line Printer: every font.
    for (uint32_t font : info.bitmapFonts) {
        const uint8_t* d = rom.data() + font + kBitmapDescriptor;
        const int set = Le16(d + 14), last = Le16(d + 38);
        Text(cv, rom, info, 20, y,
             "Line Printer 8.5 pt 16.67 pitch, symbol set " + std::to_string(set) + ", drawn at 600 dpi");
        y += 70;
        // Each row shows 32 codes from 32 up to the font's last one: a last code of 255 gives 7
        // rows. The space after each character makes the cells 72 pixels wide.
        for (int row = 0; 32 + row * 32 <= last; ++row) {
            std::string s;
            for (int c = 32 + row * 32; c < 32 + (row + 1) * 32 && c <= last; ++c) s += char(c), s += ' ';
            Text(cv, rom, font, 40, y, s);
            y += 80;
        }
        y += 20;
    }
    // One line per scalable face, through the interpreter's front end (player, output module
    // and the callbacks that build the glyph records).
    if (!StartFrontEnd(rom, info)) return "the front end did not open every face";
    const auto roman8 = SetToId(277), symbol = SetToId(621), dingbats = SetToId(460), arabic = SetToId(366);
    // The escaped bytes are character codes, looked up in the map chosen for the face, and do not
    // depend on the encoding of this source.
    const std::string sample =
        "Hamburgefonstiv 0123 \xA1\xDC\xA6\xE9\xDB \xC8\xC5\xD1\xEA\xCF \xDE\xBB\xBD\xB9 {}[]";
    y += 30;
    const int ppem = 44;
    for (uint32_t i = 0; i < FaceCount(info); ++i) {
        const bool arabicFace = i >= info.fitCount;
        // The Arabic faces follow the main ones in i but lie in a block of their own, so their
        // index starts again at 0 there.
        const uint8_t* r = arabicFace ? rom.data() + info.arabic + kBlockHeader + (i - info.fitCount) * kFitSize
                                      : rom.data() + info.scalable + kBlockHeader + i * kFitSize;
        Text(cv, rom, info, 20, y + 10, std::to_string(i) + " " + reinterpret_cast<const char*>(r));
        // The face must be selected before fi_set_specs, and both must be done before DrawGlyph
        // asks for characters.
        rf_select_typeface(uint16_t(i));
        SpSpecs specs{};
        // The size is passed in 16.16 fixed point, the same size in both directions.
        specs.xx = specs.yy = ppem << 16;
        specs.flags = kOutputBlack;
        SpRequest request{};
        request.specs = &specs;
        if (!fi_set_specs(&request)) return "the front end refused face " + std::to_string(i);
        const uint16_t set = Le16(r + fit::kSymbolSet);
        // The map and the sample text must be chosen by the same tests, as codes from one set mean
        // other glyphs in another.
        const auto& map = arabicFace ? arabic : set == 621 ? symbol : (set == 460 || i == 22) ? dingbats : roman8;
        std::string text = sample;
        // ISO 8859-6: Arabic letters, a vowel mark, digits and Latin.
        if (arabicFace) text = "\xC7\xE4\xDA\xD1\xC8\xEA\xC9 \xC8\xEE\xC8\xC7\xC8 \xD3\xE4\xC7\xE5 0123 Hamburg";
        if (set == 621) text = "abgdpqWS \xA5\xB3\xB9\xD6\xE5\xF2 ABCD 0123";
        if (set == 460 || i == 22) text = "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJ";
        // Leaves room for a caption of 39 characters of 36 pixels, starting at 20.
        int x = 1450;
        for (unsigned char ch : text) {
            const auto it = map.find(ch);
            x += it == map.end() ? ppem / 3 : DrawGlyph(cv, it->second, x, y + 10, ppem);
        }
        y += 70;
    }

    // Discs 1..64 from the ROM.
    y += 40;
    Text(cv, rom, info, 20, y, "Round line-end discs, diameters 1 to 64");
    y += 30;
    // Skips the block's 4-byte offset and the single word that stands for diameter 0.
    uint32_t at = kDiscOffset + 4 + 2;
    int x = 40;
    for (int d = 1; d <= int(kMaxDisc); ++d) {
        const int w = (d + 15) / 16;
        for (int rr = 0; rr < d; ++rr)
            for (int k = 0; k < d; ++k)
                if (rom[at + uint32_t(rr * w * 2 + k / 8)] & (0x80 >> (k % 8))) cv.Set(x + k, y + rr);
        // The discs follow each other without a table, so every step must match the stored size
        // exactly: diameter 17 has 17 rows of 2 words, 68 bytes.
        at += uint32_t(d * w * 2);
        x += d + 6;
        if (x > 2300) x = 40, y += 70;
    }
    return cv.WritePng(path) ? std::string() : "cannot write " + path;
}

}  // namespace romdump

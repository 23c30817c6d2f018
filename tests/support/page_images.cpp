/*
 * Gives tests a one-bit page to measure and compare, and ways to get one from a full run of the
 * program. A page is rows of 64-bit words, the leftmost pixel in the top bit and ink as 1, so
 * boxes, counts and differences work on whole words masked to the wanted columns. The readers keep
 * the pad bits after a row's last pixel at 0, and the whole-page counts and comparisons rely on
 * that. RunJobPages writes a job to a temporary folder, runs the program or the job host on it,
 * and reads the resulting files back as pages.
 */
#include "support/page_images.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/page_digest.hpp"
#include "support/pcl_commands.hpp"
#include "support/run_jobhost.hpp"

namespace testsupport {
namespace {

// Put together by shifts, so the byte order of the host does not matter. Each char goes through
// uint8_t first, since a negative one would spread its sign over the higher bytes.
uint32_t Le32(const std::string& s, size_t at) {
    if (at + 4 > s.size()) throw std::runtime_error("BMP file too short");
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}
uint16_t Le16(const std::string& s, size_t at) {
    if (at + 2 > s.size()) throw std::runtime_error("BMP file too short");
    return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8);
}

}  // namespace

// Only the low two bits of q count, so 5 turns like 1 and -1 like 3. With y growing downwards,
// (10, 0) at q = 1 becomes (0, -10), which points up the page: the turn is counter-clockwise.
PagePoint TurnOnPage(int q, int dx, int dy) {
    switch (q & 3) {
        case 0: return {dx, dy};
        case 1: return {dy, -dx};
        case 2: return {-dx, -dy};
        default: return {-dy, dx};
    }
}

std::string Show(const std::optional<InkBox>& box) {
    if (!box) return "none";
    std::ostringstream text;
    text << '{' << box->x0 << ", " << box->y0 << ", " << box->x1 << ", " << box->y1 << '}';
    return text.str();
}

namespace {

// The bits of word k of a row that lie in columns x0..x1 (inclusive).
uint64_t ColumnMask(int k, int x0, int x1) {
    // The columns are made relative to word k and cut to 0..63: for k = 1, columns 70..80 become
    // 6..16. A word wholly outside the range gets an empty mask.
    const int first = std::max(x0 - 64 * k, 0), last = std::min(x1 - 64 * k, 63);
    if (first > last) return 0;
    const uint64_t fromFirst = ~uint64_t(0) >> first;
    // Column 63 needs its own case because shifting a 64-bit value by 64 is undefined.
    const uint64_t toLast = last == 63 ? ~uint64_t(0) : ~(~uint64_t(0) >> (last + 1));
    return fromFirst & toLast;
}

// A rectangle cut to the page; none when nothing of it is on the page.
std::optional<InkBox> OnPage(const BitImage& image, const InkBox& box) {
    // Both ends of a box are inclusive, hence the - 1. A box with its ends swapped also comes out
    // as none.
    const InkBox cut{std::max(box.x0, 0), std::max(box.y0, 0), std::min(box.x1, image.width - 1),
                     std::min(box.y1, image.height - 1)};
    if (cut.x0 > cut.x1 || cut.y0 > cut.y1) return std::nullopt;
    return cut;
}

// Packs one row of bytes (most significant bit first) into words; bytes past `n` count as white.
void PackRow(const unsigned char* bytes, size_t n, uint64_t* words, int count) {
    // The first byte lands in the top eight bits on any host, which puts pixel 0 in bit 63. The
    // three bytes A0 00 01 give the word A000010000000000.
    for (int k = 0; k < count; ++k) {
        uint64_t w = 0;
        const size_t at = size_t(k) * 8;
        for (size_t b = 0; b < 8; ++b) w = w << 8 | (at + b < n ? bytes[at + b] : 0);
        words[k] = w;
    }
}

// Clears the pad bits after the last pixel of every row.
void ClearPad(BitImage& image) {
    // A width divisible by 64 has no pad, and the mask below would then be 0 and wipe the last
    // word. For width 70 the mask keeps the top 6 bits.
    if (image.width % 64 == 0 || image.words == 0) return;
    const uint64_t keep = ~(~uint64_t(0) >> (image.width % 64));
    for (int y = 0; y < image.height; ++y) image.row(y)[image.words - 1] &= keep;
}

}  // namespace

std::optional<InkBox> FindInkBox(const BitImage& image, const InkBox& region) {
    const auto cut = OnPage(image, region);
    if (!cut) return std::nullopt;
    // Starts inside out, so the first inked row sets all four sides; x1 still at -1 after the loop
    // means that no ink was found.
    InkBox box{image.width, image.height, -1, -1};
    const int k0 = cut->x0 / 64, k1 = cut->x1 / 64;
    for (int y = cut->y0; y <= cut->y1; ++y) {
        const uint64_t* row = image.row(y);
        int first = -1, last = -1;
        for (int k = k0; k <= k1; ++k)
            if (const uint64_t w = row[k] & ColumnMask(k, cut->x0, cut->x1)) {
                // The leftmost ink lies in the first word with a masked bit, so the scan can stop
                // there. Six leading zeros in word 1 mean column 70.
                first = 64 * k + std::countl_zero(w);
                break;
            }
        if (first < 0) continue;
        for (int k = k1; k >= k0; --k)
            if (const uint64_t w = row[k] & ColumnMask(k, cut->x0, cut->x1)) {
                // The same from the right: trailing zeros count back from the word's last column,
                // so none in word 1 means column 127.
                last = 64 * k + 63 - std::countr_zero(w);
                break;
            }
        box.x0 = std::min(box.x0, first);
        box.x1 = std::max(box.x1, last);
        box.y0 = std::min(box.y0, y);
        // Rows are visited top down, so the latest inked one is the lowest so far and needs no
        // comparison.
        box.y1 = y;
    }
    if (box.x1 < 0) return std::nullopt;
    return box;
}

std::optional<InkBox> FindInkBox(const BitImage& image) {
    return FindInkBox(image, InkBox{0, 0, image.width - 1, image.height - 1});
}

size_t CountInk(const BitImage& image, const InkBox& box) {
    const auto cut = OnPage(image, box);
    if (!cut) return 0;
    size_t n = 0;
    for (int y = cut->y0; y <= cut->y1; ++y)
        for (int k = cut->x0 / 64; k <= cut->x1 / 64; ++k)
            n += size_t(std::popcount(image.row(y)[k] & ColumnMask(k, cut->x0, cut->x1)));
    return n;
}

size_t CountInk(const BitImage& image) {
    size_t n = 0;
    // Counts whole words without a column mask, which is right only while the pad bits are 0.
    for (const uint64_t w : image.rows) n += size_t(std::popcount(w));
    return n;
}

// When the ink reaches exactly to the box's sides and there are as many dots as cells, no hole can
// remain. Box {2, 3, 5, 4} needs 4 x 2 = 8 dots.
bool IsExactlyRectangle(const BitImage& image, const InkBox& box) {
    const auto ink = FindInkBox(image);
    if (!ink || !(*ink == box)) return false;
    return CountInk(image, box) == size_t(box.x1 - box.x0 + 1) * size_t(box.y1 - box.y0 + 1);
}

void FillBox(BitImage& image, const InkBox& box, bool ink) {
    const auto cut = OnPage(image, box);
    if (!cut) return;
    for (int y = cut->y0; y <= cut->y1; ++y)
        for (int k = cut->x0 / 64; k <= cut->x1 / 64; ++k) {
            const uint64_t mask = ColumnMask(k, cut->x0, cut->x1);
            image.row(y)[k] = ink ? image.row(y)[k] | mask : image.row(y)[k] & ~mask;
        }
}

// Unlike the functions above, the box is not cut to the page: the result has the full size of the
// box.
BitImage Crop(const BitImage& image, const InkBox& box) {
    BitImage out(box.x1 - box.x0 + 1, box.y1 - box.y0 + 1);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            if (image.at(box.x0 + x, box.y0 + y)) out.set(x, y);
    return out;
}

// The result has the size of a, and what b holds beyond it is dropped. A wider b can still bring
// ink into the pad of a's last word, so the pad is cleared afterwards.
BitImage Overlaid(const BitImage& a, const BitImage& b) {
    BitImage out = a;
    const int words = std::min(a.words, b.words), height = std::min(a.height, b.height);
    for (int y = 0; y < height; ++y)
        for (int k = 0; k < words; ++k) out.row(y)[k] |= b.row(y)[k];
    ClearPad(out);
    return out;
}

bool SamePixels(const BitImage& a, const BitImage& b) { return a == b; }

// Pages of different size count as different in as many dots as the one with the larger area has,
// so a wrong size cannot pass for a near match.
size_t CountDifferences(const BitImage& a, const BitImage& b) {
    if (a.width != b.width || a.height != b.height)
        return std::max(size_t(a.width) * size_t(a.height), size_t(b.width) * size_t(b.height));
    size_t n = 0;
    for (size_t i = 0; i < a.rows.size(); ++i) n += size_t(std::popcount(a.rows[i] ^ b.rows[i]));
    return n;
}

size_t CountDifferences(const BitImage& a, const BitImage& b, const InkBox& box) {
    const auto cut = OnPage(a, box);
    if (!cut) return 0;
    // Must come before the loop, since the box was cut to page a only and b may have fewer rows or
    // words. On a mismatch every dot of the cut box counts.
    if (a.width != b.width || a.height != b.height) return size_t(cut->x1 - cut->x0 + 1) * size_t(cut->y1 - cut->y0 + 1);
    size_t n = 0;
    for (int y = cut->y0; y <= cut->y1; ++y)
        for (int k = cut->x0 / 64; k <= cut->x1 / 64; ++k)
            n += size_t(std::popcount((a.row(y)[k] ^ b.row(y)[k]) & ColumnMask(k, cut->x0, cut->x1)));
    return n;
}

::testing::AssertionResult SamePage(const BitImage& got, const BitImage& want) {
    if (got.width != want.width || got.height != want.height)
        return ::testing::AssertionFailure() << "page size";
    const size_t bad = CountDifferences(got, want);
    if (!bad) return ::testing::AssertionSuccess();
    // The count was not 0, so some word differs and the search needs no end test.
    size_t i = 0;
    while (got.rows[i] == want.rows[i]) ++i;
    // With 2 words a row, i = 5 is row 2, word 1, so x is 64 plus the leading zeros of the
    // difference.
    const int y = int(i / size_t(got.words));
    const int x = int(i % size_t(got.words)) * 64 + std::countl_zero(got.rows[i] ^ want.rows[i]);
    return ::testing::AssertionFailure() << bad << " dots differ, first (" << x << ", " << y << ") is "
                                         << (got.at(x, y) ? "black" : "white");
}

std::string RowText(const BitImage& image, int y, int x0, int x1) {
    std::string text;
    for (int x = x0; x <= x1; ++x) text += image.at(x, y) ? '1' : '0';
    return text;
}

BitImage FromPackedRows(const unsigned char* bytes, int width, int height, size_t rowBytes) {
    BitImage image(width, height);
    // rowBytes is the step from row to row and may exceed what the pixels need; the surplus bytes
    // are not packed. Stray bits in the last used byte are removed by ClearPad.
    const size_t used = std::min(rowBytes, (size_t(width) + 7) / 8);
    for (int y = 0; y < height; ++y) PackRow(bytes + rowBytes * size_t(y), used, image.row(y), image.words);
    ClearPad(image);
    return image;
}

uint64_t PageDigest(const BitImage& image) {
    uint64_t hash = kFnvBasis;
    std::vector<uint8_t> row((size_t(image.width) + 7) / 8);
    for (int y = 0; y < image.height; ++y) {
        // Takes the words apart into bytes, leftmost first: byte 9 of a row is word 1 shifted
        // right by 48. Width and height are not hashed; the digest line carries them beside the
        // hash.
        for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(image.row(y)[i / 8] >> (56 - 8 * (i % 8)));
        hash = Fnv1a(row.data(), row.size(), hash);
    }
    return hash;
}

void RecordPage(const char* reader, const BitImage& image) {
    if (PageDigestsOn()) RecordPageDigest(reader, image.width, image.height, PageDigest(image));
}

BitImage ReadBmp(const std::filesystem::path& path) {
    const std::string s = ReadFile(path);
    if (s.size() < 54 || s[0] != 'B' || s[1] != 'M')
        throw std::runtime_error("not a BMP file: " + path.string());
    const uint32_t offset = Le32(s, 10);
    const int32_t width = int32_t(Le32(s, 18));
    const int32_t rawHeight = int32_t(Le32(s, 22));
    const int bits = Le16(s, 28);
    // A positive height means that the bottom row is stored first, a negative one the top row.
    const bool bottomUp = rawHeight > 0;
    const int height = bottomUp ? rawHeight : -rawHeight;
    // BMP rows are padded to 4 bytes: 100 pixels of 1 bit take 131 / 32 * 4 = 16 bytes.
    const size_t rowBytes = (size_t(width) * bits + 31) / 32 * 4;
    // The loops below index the rows without further tests, so all of them have to lie within the
    // file.
    if (offset + rowBytes * height > s.size()) throw std::runtime_error("BMP pixel data too short");
    const auto* data = reinterpret_cast<const unsigned char*>(s.data());
    // A palette entry counts as ink when it is not white.
    auto paletteInk = [&](int index) {
        // The palette is taken to start at byte 54, right after a 14-byte file header and a
        // 40-byte info header. Entries are four bytes long, and the fourth is ignored.
        const size_t at = 54 + size_t(index) * 4;
        return !(data[at] == 255 && data[at + 1] == 255 && data[at + 2] == 255);
    };
    BitImage image(width, height);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) throw std::runtime_error("BMP bit count not read");
    // 1-bit rows are copied a word at a time: as they stand when index 1 is ink, inverted when
    // index 0 is, all black or all white when both or neither are.
    const bool ink0 = bits == 1 && paletteInk(0), ink1 = bits == 1 && paletteInk(1);
    std::vector<unsigned char> row(rowBytes);
    for (int line = 0; line < height; ++line) {
        const int y = bottomUp ? height - 1 - line : line;
        const unsigned char* base = data + offset + rowBytes * size_t(line);
        if (bits == 1) {
            // Inverting also turns the unused bits of the last pixel byte into ink; ClearPad after
            // the loop takes them out again.
            for (size_t i = 0; i < rowBytes; ++i)
                row[i] = ink0 ? (ink1 ? 0xFF : uint8_t(~base[i])) : (ink1 ? base[i] : 0);
            PackRow(row.data(), (size_t(width) + 7) / 8, image.row(y), image.words);
            continue;
        }
        uint64_t* words = image.row(y);
        for (int x = 0; x < width; ++x) {
            bool ink;
            switch (bits) {
                // Two pixels share a byte, the left one in the high half.
                case 4: ink = paletteInk((base[x / 2] >> (x % 2 ? 0 : 4)) & 15); break;
                case 8: ink = paletteInk(base[x]); break;
                default:
                    ink = !(base[3 * x] == 255 && base[3 * x + 1] == 255 && base[3 * x + 2] == 255);
                    break;
            }
            if (ink) words[x / 64] |= uint64_t(1) << (63 - x % 64);
        }
    }
    ClearPad(image);
    RecordPage("bmp", image);
    return image;
}

BitImage ReadPbm(const std::filesystem::path& path) {
    const std::string s = ReadFile(path);
    std::istringstream in(s.substr(0, kHeaderBytes));  // the header, not a copy of the pixels
    std::string magic;
    int width = 0, height = 0;
    in >> magic >> width >> height;
    // A comment line among the header fields is not supported: reading the number fails and leaves
    // a 0, which is refused here.
    if (magic != "P4" || width <= 0 || height <= 0)
        throw std::runtime_error("not a P4 PBM file: " + path.string());
    // Exactly one byte is skipped, since the first pixel byte may itself have the value of a
    // whitespace character.
    in.get();  // the one whitespace before the pixels
    const size_t start = size_t(in.tellg());
    const size_t rowBytes = (size_t(width) + 7) / 8;
    if (start + rowBytes * height > s.size()) throw std::runtime_error("PBM pixel data too short");
    BitImage image =
        FromPackedRows(reinterpret_cast<const unsigned char*>(s.data()) + start, width, height, rowBytes);
    RecordPage("pbm", image);
    return image;
}

std::string SmallPaperUev() {
    return MakeUev("<Paper><Size>Custom</Size><Custom><ShortEdge>60</ShortEdge><LongEdge>70</LongEdge></Custom></Paper>");
}

std::string MakeUev(const std::string& common, const std::string& job) {
    return "<?xml version=\"1.0\"?><JobUEV><RIPConfig><Common>" + common +
           "</Common><PCL></PCL></RIPConfig><JobConfig>" + job + "</JobConfig></JobUEV>";
}

// Narrows a window of the message by one path step at a time, so each name is sought only inside
// the element before it: A/B on <A><B>7</B></A> gives first <B>7</B>, then 7. This is plain text
// search, so an opening tag with attributes is not found and the first matching closing tag ends
// an element. A missing step gives the same empty string as an empty element.
std::string XmlValue(const std::string& message, const std::string& path) {
    size_t from = 0, to = message.size();
    std::stringstream parts(path);
    std::string name;
    while (std::getline(parts, name, '/')) {
        const std::string open = "<" + name + ">", close = "</" + name + ">";
        const size_t a = message.find(open, from);
        if (a == std::string::npos || a >= to) return "";
        const size_t b = message.find(close, a);
        if (b == std::string::npos || b > to) return "";
        from = a + open.size();
        to = b;
    }
    return message.substr(from, to - from);
}

JobPages RunJobPages(const JobRequest& request) {
    TempDir dir;
    const auto job = dir.Write("job.pcl", request.pcl);
    const auto uev = dir.Write("job.xml", request.uev.empty() ? MakeUev() : request.uev);
    const auto out = dir / "out";
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(dir / "store");
    JobPages result;
    if (request.output == PageOutput::kBmp) {
        std::vector<std::string> args = {"-uev",
                                         uev.string(),
                                         "-input-port",
                                         "FILE",
                                         job.string(),
                                         "-output-port",
                                         "BMP",
                                         "-output-path",
                                         out.string(),
                                         "-output-filename-prefix",
                                         "page",
                                         "-store-path",
                                         (dir / "store").string() + "/"};
        args.insert(args.end(), request.extraArgs.begin(), request.extraArgs.end());
        result.process = RunPcl5e(args);
        for (const auto& entry : std::filesystem::directory_iterator(out))
            if (entry.path().extension() == ".bmp") result.files.push_back(entry.path());
        // A directory is listed in no particular order, so the names are sorted before reading;
        // pages[i] then belongs to files[i].
        std::sort(result.files.begin(), result.files.end());
        for (const auto& file : result.files) result.pages.push_back(ReadBmp(file));
        return result;
    }
    std::vector<std::string> hostArgs = {"--job", job.string()};
    hostArgs.insert(hostArgs.end(), request.hostArgs.begin(), request.hostArgs.end());
    std::vector<std::string> programArgs = {"-uev", uev.string()};
    programArgs.insert(programArgs.end(), request.extraArgs.begin(), request.extraArgs.end());
    const JobHostRun run = RunJobHost(dir, hostArgs, programArgs);
    result.process = run.host;
    for (const std::string& line : run.transcript) {
        // Lines of interest start with "< ", which is cut off so that the stored message begins
        // with its tag. If several end-of-job messages come, the last one is kept.
        if (line.rfind("< <ripSendPage>", 0) == 0) result.pageMessages.push_back(line.substr(2));
        if (line.rfind("< <ripEndOfJob>", 0) == 0) result.endOfJob = line.substr(2);
    }
    // File names are built from the number of page messages instead of listing the folder, so a
    // missing plane is reported under its page number. Its name still enters files while pages
    // gets nothing, so after a gap the two lists no longer match by index.
    for (size_t n = 1; n <= result.pageMessages.size(); ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "page-%03zu-black.pbm", n);
        const auto file = run.pages / name;
        result.files.push_back(file);
        if (std::filesystem::exists(file))
            result.pages.push_back(ReadPbm(file));
        else
            ADD_FAILURE() << "no black plane for page " << n;
    }
    return result;
}

std::vector<BitImage> PlotPages(const std::vector<std::string>& hpgl, const std::vector<std::string>& extraArgs,
                                const std::string& setup) {
    std::string pcl = kEsc + "E" + setup;
    // Each entry becomes a page of its own: ESC %0B enters HP-GL/2, ESC %0A returns to PCL, and
    // the form feed ejects the page.
    for (const std::string& h : hpgl) pcl += kEsc + "%0B" + h + kEsc + "%0A\f";
    const JobPages job = RunJobPages(JobRequest{.pcl = pcl, .extraArgs = extraArgs});
    EXPECT_EQ(job.process.exitStatus, 0) << job.process.err;
    // EXPECT is used because the fatal ASSERT forms need a function returning void. The test
    // therefore goes on after a failure, and the caller may get fewer pages than it asked for.
    EXPECT_EQ(job.pages.size(), hpgl.size());
    return job.pages;
}

}  // namespace testsupport

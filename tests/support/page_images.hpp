// Page images for end-to-end tests: runs a PCL job through the real program (stand-alone into
// BMP files, or under the job host into PBM planes) and reads the pages back as bit matrices,
// with ink boxes and exact-pixel checks.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/run_job.hpp"

namespace testsupport {

// A monochrome page: width x height pixels, black = ink; row 0 is the top of the page. Rows are
// packed in 64-bit words, the leftmost pixel of a word in its most significant bit; the pad bits
// after the last pixel of a row are always 0, so whole words can be compared, counted and merged.
struct BitImage {
    int width = 0, height = 0;
    int words = 0;                // words per row: (width + 63) / 64
    std::vector<uint64_t> rows;   // height rows of `words` words, top row first

    BitImage() = default;
    BitImage(int w, int h) : width(w), height(h), words((w + 63) / 64), rows(size_t(words) * size_t(h)) {}
    bool at(int x, int y) const { return (rows[size_t(y) * size_t(words) + size_t(x) / 64] >> (63 - x % 64)) & 1; }
    void set(int x, int y, bool ink = true) {
        uint64_t& w = rows[size_t(y) * size_t(words) + size_t(x) / 64];
        const uint64_t bit = uint64_t(1) << (63 - x % 64);
        w = ink ? w | bit : w & ~bit;
    }
    const uint64_t* row(int y) const { return rows.data() + size_t(y) * size_t(words); }
    uint64_t* row(int y) { return rows.data() + size_t(y) * size_t(words); }
    // The same size and the same pixels.
    bool operator==(const BitImage&) const = default;
};

// The smallest rectangle holding every black pixel (inclusive corners), none for a white page.
struct InkBox {
    int x0, y0, x1, y1;
    bool operator==(const InkBox&) const = default;
};
std::optional<InkBox> FindInkBox(const BitImage& image);
// The same for the black pixels inside a rectangle (inclusive corners, cut to the page).
std::optional<InkBox> FindInkBox(const BitImage& image, const InkBox& region);
// Black pixels inside a rectangle (inclusive corners), or on the whole page.
size_t CountInk(const BitImage& image, const InkBox& box);
size_t CountInk(const BitImage& image);
// True when exactly the pixels of the rectangle are black (every other pixel white).
bool IsExactlyRectangle(const BitImage& image, const InkBox& box);
// Makes every pixel of a rectangle (inclusive corners, cut to the page) black, or white.
void FillBox(BitImage& image, const InkBox& box, bool ink = true);
// The pixels of a rectangle (inclusive corners, inside the page) as a page of their own.
BitImage Crop(const BitImage& image, const InkBox& box);
// Black where either page is black (the size of a; b cut or padded white to it).
BitImage Overlaid(const BitImage& a, const BitImage& b);
// The same size and the same pixels.
bool SamePixels(const BitImage& a, const BitImage& b);
// Pixels in which two pages of the same size differ (every pixel of the larger when sizes differ).
size_t CountDifferences(const BitImage& a, const BitImage& b);
// The same inside a rectangle (inclusive corners, cut to the page; every pixel of it when the
// sizes differ).
size_t CountDifferences(const BitImage& a, const BitImage& b, const InkBox& box);
// For assertions: the same size and pixels, or how many dots differ and the first of them (in
// row order).
::testing::AssertionResult SamePage(const BitImage& got, const BitImage& want);
// Pixels x0 to x1 (inclusive) of row y as '0' (white) and '1' (black).
std::string RowText(const BitImage& image, int y, int x0, int x1);
// A box for a test's message: "{x0, y0, x1, y1}", "none" without one.
std::string Show(const std::optional<InkBox>& box);

// A dot of a page, or a displacement between dots.
struct PagePoint {
    int x, y;
};
// A displacement on the logical page as it lands on the physical page after q quarter turns of the
// print direction counter-clockwise.
PagePoint TurnOnPage(int q, int dx, int dy);

// The page's digest in the canonical form of page digests (support/page_digest.hpp).
uint64_t PageDigest(const BitImage& image);
// Adds the page's line when page digests are recorded; `reader` names who decoded it.
void RecordPage(const char* reader, const BitImage& image);

// A page from 1-bit rows of `rowBytes` bytes each (top row first, most significant bit first, 1 =
// black; bits past the width are ignored).
BitImage FromPackedRows(const unsigned char* bytes, int width, int height, size_t rowBytes);

// The most a PBM or PGM header may take (magic number, sizes, maximum value).
inline constexpr size_t kHeaderBytes = 4096;

// Readers: BMP files of 1, 4, 8 or 24 bits (any pixel that is not white counts as ink; either row
// order), PBM files (P4).
BitImage ReadBmp(const std::filesystem::path& path);
BitImage ReadPbm(const std::filesystem::path& path);

// How the job is run.
enum class PageOutput { kBmp, kHost };

struct JobRequest {
    std::string pcl = {};  // the job's bytes
    std::string uev = {};  // job configuration (XML); empty: a Letter mono job
    PageOutput output = PageOutput::kBmp;
    std::vector<std::string> extraArgs = {};  // further options of the program
    std::vector<std::string> hostArgs = {};   // further options of the job host
};

struct JobPages {
    ProcessResult process;
    std::vector<BitImage> pages;               // in page order
    std::vector<std::string> pageMessages;     // "ripSendPage" texts (host mode)
    std::string endOfJob;                      // "ripEndOfJob" text (host mode)
    std::vector<std::filesystem::path> files;  // page files written (BMP mode)
};

// A job configuration with the given elements under RIPConfig/Common (e.g. "<Paper><Size>A4</Size>
// </Paper>") and JobConfig.
std::string MakeUev(const std::string& common = "", const std::string& job = "");

// A job configuration for a small custom paper (60 x 70 mm), for jobs checked dot by dot.
std::string SmallPaperUev();

// Runs the job in a scratch folder and returns its pages.
JobPages RunJobPages(const JobRequest& request);

// Pages of one HP-GL/2 job: ESC E and `setup` (PCL), then every entry of `hpgl` as one page, its
// commands between ESC % 0 B and ESC % 0 A and a form feed after them; `extraArgs` are further
// options of the program. Expects a clean exit and a page per entry (non-fatal checks).
std::vector<BitImage> PlotPages(const std::vector<std::string>& hpgl, const std::vector<std::string>& extraArgs = {},
                                const std::string& setup = "");

// The text of an element in a message ("" when absent); path as "a/b/c" from the root element.
std::string XmlValue(const std::string& message, const std::string& path);

}  // namespace testsupport

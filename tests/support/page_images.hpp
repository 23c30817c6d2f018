// Page images for end-to-end tests: runs a PCL job through the real program (stand-alone into
// BMP files, or under the job host into PBM planes) and reads the pages back as bit matrices,
// with ink boxes and exact-pixel checks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/run_job.hpp"

namespace testsupport {

// A monochrome page: width x height pixels, true = black; row 0 is the top of the page.
struct BitImage {
    int width = 0, height = 0;
    std::vector<bool> bits;
    bool at(int x, int y) const { return bits[size_t(y) * width + x]; }
};

// The smallest rectangle holding every black pixel (inclusive corners), none for a white page.
struct InkBox {
    int x0, y0, x1, y1;
    bool operator==(const InkBox&) const = default;
};
std::optional<InkBox> FindInkBox(const BitImage& image);
// Black pixels inside a rectangle (inclusive corners).
size_t CountInk(const BitImage& image, const InkBox& box);
// True when exactly the pixels of the rectangle are black (every other pixel white).
bool IsExactlyRectangle(const BitImage& image, const InkBox& box);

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

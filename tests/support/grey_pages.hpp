// The grey pages of object-list jobs ("-output-color-space" GRAY): the page files written
// stand-alone, the image enhancer's files under the job host, and the job-host run that makes them.
#pragma once
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/page_images.hpp"
#include "support/run_job.hpp"
#include "support/run_jobhost.hpp"

namespace testsupport {

// One byte a pixel, rows top first.
struct GreyImage {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    int at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// An 8-bit BMP as the stand-alone grey pages are written (rows bottom first).
GreyImage ReadGreyBmp(const std::filesystem::path& path);
// A PGM (P5) as the image enhancer writes grey levels and tags; a failure and an empty image when
// the file does not hold its pixels.
GreyImage ReadPgm(const std::filesystem::path& path);

// The pixels that are not white (255) as the black of a 1-bit page.
BitImage InkOf(const GreyImage& image);
// The values (e.g. the tags) at the black pixels of a page of the same size.
std::set<int> ValuesAt(const GreyImage& image, const BitImage& where);
// The first pixel, in row order, whose value is none of `levels`; none when all are.
std::optional<PagePoint> FirstPixelNotIn(const GreyImage& image, std::initializer_list<int> levels);

// Runs the job stand-alone onto grey pages (8-bit BMP files, "-output-color-space" GRAY) with the
// request's configuration and further options: the pages' grey levels in page order, with the run.
struct GreyPages {
    ProcessResult process;
    std::vector<GreyImage> pages;
};
GreyPages RunGreyPages(const JobRequest& request);

// Runs the job under the job host onto grey pages, with further options of the program and of the
// host; the image enhancer writes its files into dir/out.
JobHostRun RunGreyHost(const TempDir& dir, const std::string& job, const std::vector<std::string>& options = {},
                       const std::vector<std::string>& hostOptions = {});

}  // namespace testsupport

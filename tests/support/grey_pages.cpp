/*
 * Runs jobs onto grey pages and turns the resulting files into GreyImage values that tests can
 * query. Both readers end in the same top-first pixel layout and record a digest when digests are
 * on. The queries work on that layout alone, and InkOf links it to the 1-bit page helpers.
 * RunGreyPages reads its pages itself, while RunGreyHost leaves the files in the caller's
 * directory.
 */
#include "support/grey_pages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>

#include "support/page_digest.hpp"
#include "support/page_images.hpp"

namespace testsupport {
namespace {

void RecordGrey(const char* reader, const GreyImage& image) {
    if (PageDigestsOn())
        RecordPageDigest(reader, image.width, image.height, Fnv1a(image.pixels.data(), image.pixels.size()));
}

}  // namespace

GreyImage ReadGreyBmp(const std::filesystem::path& path) {
    const std::string s = ReadFile(path);
    // Little-endian, with each byte made unsigned first so that a char above 0x7F does not spread
    // its sign: 60 09 00 00 (hex) gives 0x960, or 2400.
    auto u32 = [&](size_t at) { return unsigned(uint8_t(s[at])) | unsigned(uint8_t(s[at + 1])) << 8 |
                                       unsigned(uint8_t(s[at + 2])) << 16 | unsigned(uint8_t(s[at + 3])) << 24; };
    GreyImage image{int(u32(18)), int(u32(22)), {}};
    const size_t offset = u32(10);
    // The file holds the bottom row first, so going from the last row to the first stores the top
    // row first.
    for (int y = image.height - 1; y >= 0; --y)
        image.pixels.insert(image.pixels.end(), s.begin() + offset + size_t(y) * image.width,
                            s.begin() + offset + size_t(y + 1) * image.width);
    RecordGrey("grey-bmp", image);
    return image;
}

GreyImage ReadPgm(const std::filesystem::path& path) {
    const std::string s = ReadFile(path);
    std::istringstream in(s.substr(0, kHeaderBytes));  // the header, not a copy of the pixels
    std::string magic;
    GreyImage image;
    int maximum = 0;
    in >> magic >> image.width >> image.height >> maximum;
    // One whitespace byte separates the maximum from the pixels. After a failed parse tellg()
    // gives -1, so start wraps to 0 and the size check below has to judge the result.
    const size_t start = size_t(in.tellg()) + 1;
    if (start <= s.size()) image.pixels.assign(s.begin() + std::ptrdiff_t(start), s.end());
    if (image.pixels.size() != size_t(image.width) * image.height) {
        // This marks the test as failed without stopping it, so the caller goes on with an empty
        // image, whose digest is still recorded.
        ADD_FAILURE() << path << " does not hold " << image.width << " x " << image.height << " pixels";
        image = {};
    }
    RecordGrey("pgm", image);
    return image;
}

// The leftmost pixel is the top bit of its word: x = 70 sets bit 57 of word 1. Even a level of 254
// counts as ink.
BitImage InkOf(const GreyImage& image) {
    BitImage out(image.width, image.height);
    for (int y = 0; y < image.height; ++y) {
        const unsigned char* row = image.pixels.data() + size_t(y) * size_t(image.width);
        uint64_t* words = out.row(y);
        for (int x = 0; x < image.width; ++x)
            if (row[x] != 0xFF) words[x / 64] |= uint64_t(1) << (63 - x % 64);
    }
    return out;
}

std::set<int> ValuesAt(const GreyImage& image, const BitImage& where) {
    std::set<int> values;
    const auto box = FindInkBox(where);
    // The box only narrows the scan, and its edges are inclusive. A page without ink has no box,
    // so the loop never starts and the set stays empty.
    for (int y = box ? box->y0 : 0; box && y <= box->y1; ++y)
        for (int x = box->x0; x <= box->x1; ++x)
            if (where.at(x, y)) values.insert(image.at(x, y));
    return values;
}

std::optional<PagePoint> FirstPixelNotIn(const GreyImage& image, std::initializer_list<int> levels) {
    // A table of the 256 byte values makes each pixel one lookup. Levels outside 0 to 255 are
    // dropped, as no pixel can equal them.
    bool in[256] = {};
    for (const int level : levels)
        if (level >= 0 && level < 256) in[level] = true;
    // The index gives the position back: with a width of 300, index 1000 is x = 100, y = 3. An
    // empty image never reaches the division.
    for (size_t i = 0; i < image.pixels.size(); ++i)
        if (!in[image.pixels[i]]) return PagePoint{int(i % size_t(image.width)), int(i / size_t(image.width))};
    return std::nullopt;
}

GreyPages RunGreyPages(const JobRequest& request) {
    // The directory belongs to this call, so the pages are loaded into memory before it returns.
    TempDir dir;
    const auto out = dir / "out";
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(dir / "store");
    std::vector<std::string> args = {
        "-uev",
        dir.Write("job.xml", request.uev.empty() ? MakeUev() : request.uev).string(),
        "-input-port",
        "FILE",
        dir.Write("job.pcl", request.pcl).string(),
        "-output-port",
        "BMP",
        "-output-color-space",
        "GRAY",
        "-output-path",
        out.string(),
        "-output-filename-prefix",
        "page",
        "-store-path",
        (dir / "store").string() + "/"};
    args.insert(args.end(), request.extraArgs.begin(), request.extraArgs.end());
    GreyPages result;
    result.process = RunPcl5e(args);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(out))
        if (entry.path().extension() == ".bmp") files.push_back(entry.path());
    // Directory iteration has no defined order; page order comes from the file names sorting as
    // text.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) result.pages.push_back(ReadGreyBmp(file));
    return result;
}

// The directory is the caller's because the files are read after the run. The fixed grey and
// output-path options follow the caller's own.
JobHostRun RunGreyHost(const TempDir& dir, const std::string& job, const std::vector<std::string>& options,
                       const std::vector<std::string>& hostOptions) {
    const auto out = dir / "out";
    std::filesystem::create_directories(out);
    std::vector<std::string> host = {"--job", dir.Write("job.pcl", job).string()};
    host.insert(host.end(), hostOptions.begin(), hostOptions.end());
    std::vector<std::string> program = {"-uev", dir.Write("job.xml", MakeUev()).string()};
    program.insert(program.end(), options.begin(), options.end());
    program.insert(program.end(), {"-output-color-space", "GRAY", "-output-path", out.string()});
    return RunJobHost(dir, host, program);
}

}  // namespace testsupport

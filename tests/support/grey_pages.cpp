#include "support/grey_pages.hpp"

#include <gtest/gtest.h>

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
    auto u32 = [&](size_t at) { return unsigned(uint8_t(s[at])) | unsigned(uint8_t(s[at + 1])) << 8 |
                                       unsigned(uint8_t(s[at + 2])) << 16 | unsigned(uint8_t(s[at + 3])) << 24; };
    GreyImage image{int(u32(18)), int(u32(22)), {}};
    const size_t offset = u32(10);
    for (int y = image.height - 1; y >= 0; --y)
        image.pixels.insert(image.pixels.end(), s.begin() + offset + size_t(y) * image.width,
                            s.begin() + offset + size_t(y + 1) * image.width);
    RecordGrey("grey-bmp", image);
    return image;
}

GreyImage ReadPgm(const std::filesystem::path& path) {
    const std::string s = ReadFile(path);
    std::istringstream in(s);
    std::string magic;
    GreyImage image;
    int maximum = 0;
    in >> magic >> image.width >> image.height >> maximum;
    const size_t start = size_t(in.tellg()) + 1;
    if (start <= s.size()) image.pixels.assign(s.begin() + std::ptrdiff_t(start), s.end());
    if (image.pixels.size() != size_t(image.width) * image.height) {
        ADD_FAILURE() << path << " does not hold " << image.width << " x " << image.height << " pixels";
        image = {};
    }
    RecordGrey("pgm", image);
    return image;
}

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

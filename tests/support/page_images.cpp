#include "support/page_images.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "support/page_digest.hpp"
#include "support/run_jobhost.hpp"

namespace testsupport {
namespace {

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

PagePoint TurnOnPage(int q, int dx, int dy) {
    switch (q & 3) {
        case 0: return {dx, dy};
        case 1: return {dy, -dx};
        case 2: return {-dx, -dy};
        default: return {-dy, dx};
    }
}

std::optional<InkBox> FindInkBox(const BitImage& image) {
    InkBox box{image.width, image.height, -1, -1};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y)) {
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x);
                box.y1 = std::max(box.y1, y);
            }
    if (box.x1 < 0) return std::nullopt;
    return box;
}

size_t CountInk(const BitImage& image, const InkBox& box) {
    size_t n = 0;
    for (int y = std::max(box.y0, 0); y <= std::min(box.y1, image.height - 1); ++y)
        for (int x = std::max(box.x0, 0); x <= std::min(box.x1, image.width - 1); ++x) n += image.at(x, y);
    return n;
}

bool IsExactlyRectangle(const BitImage& image, const InkBox& box) {
    const auto ink = FindInkBox(image);
    if (!ink || !(*ink == box)) return false;
    return CountInk(image, box) == size_t(box.x1 - box.x0 + 1) * size_t(box.y1 - box.y0 + 1);
}

uint64_t PageDigest(const BitImage& image) {
    uint64_t hash = kFnvBasis;
    std::vector<uint8_t> row((size_t(image.width) + 7) / 8);
    for (int y = 0; y < image.height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y)) row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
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
    const bool bottomUp = rawHeight > 0;
    const int height = bottomUp ? rawHeight : -rawHeight;
    const size_t rowBytes = (size_t(width) * bits + 31) / 32 * 4;
    if (offset + rowBytes * height > s.size()) throw std::runtime_error("BMP pixel data too short");
    // A palette entry counts as ink when it is not white.
    auto paletteInk = [&](int index) {
        const size_t at = 54 + size_t(index) * 4;
        return !(uint8_t(s[at]) == 255 && uint8_t(s[at + 1]) == 255 && uint8_t(s[at + 2]) == 255);
    };
    BitImage image{width, height, std::vector<bool>(size_t(width) * height)};
    for (int row = 0; row < height; ++row) {
        const int y = bottomUp ? height - 1 - row : row;
        const size_t base = offset + rowBytes * row;
        for (int x = 0; x < width; ++x) {
            bool ink;
            switch (bits) {
                case 1: ink = paletteInk((uint8_t(s[base + x / 8]) >> (7 - x % 8)) & 1); break;
                case 4: ink = paletteInk((uint8_t(s[base + x / 2]) >> (x % 2 ? 0 : 4)) & 15); break;
                case 8: ink = paletteInk(uint8_t(s[base + x])); break;
                case 24:
                    ink = !(uint8_t(s[base + 3 * x]) == 255 && uint8_t(s[base + 3 * x + 1]) == 255 &&
                            uint8_t(s[base + 3 * x + 2]) == 255);
                    break;
                default: throw std::runtime_error("BMP bit count not read");
            }
            image.bits[size_t(y) * width + x] = ink;
        }
    }
    RecordPage("bmp", image);
    return image;
}

BitImage ReadPbm(const std::filesystem::path& path) {
    const std::string s = ReadFile(path);
    std::istringstream in(s);
    std::string magic;
    int width = 0, height = 0;
    in >> magic >> width >> height;
    if (magic != "P4" || width <= 0 || height <= 0)
        throw std::runtime_error("not a P4 PBM file: " + path.string());
    in.get();  // the one whitespace before the pixels
    const size_t start = size_t(in.tellg());
    const size_t rowBytes = (size_t(width) + 7) / 8;
    if (start + rowBytes * height > s.size()) throw std::runtime_error("PBM pixel data too short");
    BitImage image{width, height, std::vector<bool>(size_t(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.bits[size_t(y) * width + x] = (uint8_t(s[start + rowBytes * y + x / 8]) >> (7 - x % 8)) & 1;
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
        if (line.rfind("< <ripSendPage>", 0) == 0) result.pageMessages.push_back(line.substr(2));
        if (line.rfind("< <ripEndOfJob>", 0) == 0) result.endOfJob = line.substr(2);
    }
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
    const std::string esc = "\x1b";
    std::string pcl = esc + "E" + setup;
    for (const std::string& h : hpgl) pcl += esc + "%0B" + h + esc + "%0A\f";
    const JobPages job = RunJobPages(JobRequest{.pcl = pcl, .extraArgs = extraArgs});
    EXPECT_EQ(job.process.exitStatus, 0) << job.process.err;
    EXPECT_EQ(job.pages.size(), hpgl.size());
    return job.pages;
}

}  // namespace testsupport

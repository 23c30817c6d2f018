/*
 * Records an enhancer job as files and checks the order of its bands on the way. IE_Create resets
 * the shared ImageEnhancer state, IE_JobStart writes the job record, and IE_SetPageInfo opens a
 * page that IE_BandCheckIn fills in memory band by band. The page's files are written by
 * ClosePage, reached through the band flagged last, the next IE_SetPageInfo, IE_JobEnd, or at once
 * for a page of no bands. Breaches of the band order become lines from Problem and leave the
 * return values alone.
 */
#include "platform/image_enhancer.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/hooks.hpp"
#include "host/startup.hpp"

namespace {

std::filesystem::path OutputFile(const char* name) {
    return Startup.uba_output_path[0] != '\0' ? std::filesystem::path(Startup.uba_output_path) / name
                                      : std::filesystem::path(name);
}

bool WriteFile(const std::filesystem::path& path, const void* bytes, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    // The file is closed even after a short write, and the close must succeed too, since buffered
    // bytes may fail only when flushed.
    return std::fclose(file) == 0 && written;
}

}  // namespace

U32 IE_Create(U32 bandBuffers) {
    IE_ResetState();
    ImageEnhancer.ie_BandBuffers = bandBuffers;
    return 1;
}

int IE_JobStart(const IEJobInfoRecord* info) {
    if (info == nullptr) return 0;
    // The group id may fill its 16 bytes without a terminator, so its length is bounded by the
    // array.
    std::string text =
        "groupId " + std::string(info->groupId, strnlen(info->groupId, sizeof info->groupId)) + "\n";
    for (int i = 0; i < kIeJobFieldCount; ++i)
        text += std::string(kIeJobFieldNames[i]) + " " + std::to_string(info->field[i]) + "\n";
    const bool ok = WriteFile(OutputFile("ie_job.bin"), info, sizeof *info) &&
                    WriteFile(OutputFile("ie_job.txt"), text.data(), text.size());
    ImageEnhancer.ie_JobStarted = 1;
    return ok ? 1 : 0;
}

namespace {

constexpr int kBuffers = ImageEnhancerState::kBuffers;

void Problem(const std::string& what) {
    const std::string line = "page " + std::to_string(ImageEnhancer.g_page.number) + ": " + what + "\n";
    // Opened for appending at each call, so earlier lines stay; when it cannot be opened the line
    // is dropped.
    if (FILE* file = std::fopen(OutputFile("ie_problems.txt").c_str(), "ab")) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fclose(file);
    }
}

std::string PageName(const char* suffix) {
    char name[32];
    // Page 7 with "_grey.pgm" gives "ie_007_grey.pgm"; from page 1000 on the number simply grows
    // wider.
    std::snprintf(name, sizeof name, "ie_%03u%s", ImageEnhancer.g_page.number, suffix);
    return name;
}

void WritePgm(const char* suffix, const std::vector<U8>& pixels) {
    std::string bytes = "P5\n" + std::to_string(ImageEnhancer.g_page.width) + " " +
                        std::to_string(ImageEnhancer.g_page.lines) + "\n255\n";
    bytes.append(pixels.begin(), pixels.end());
    WriteFile(OutputFile(PageName(suffix).c_str()), bytes.data(), bytes.size());
}

void ClosePage() {
    // Several paths may close the same page; the open flag lets only the first one write and
    // report.
    if (!ImageEnhancer.g_page.open) return;
    if (ImageEnhancer.g_page.nextBand != ImageEnhancer.g_page.bands)
        Problem("ended after " + std::to_string(ImageEnhancer.g_page.nextBand) + " of " +
                std::to_string(ImageEnhancer.g_page.bands) + " bands");
    WritePgm("_grey.pgm", ImageEnhancer.g_page.grey);
    WritePgm("_tag.pgm", ImageEnhancer.g_page.tag);
    WriteFile(OutputFile(PageName(".txt").c_str()), ImageEnhancer.g_page.text.data(),
              ImageEnhancer.g_page.text.size());
    ImageEnhancer.g_page.open = false;
}

// The band's rows into the page images (grey from the high byte of each pixel, tag from the low).
void CopyBand(const IEBandRecord& r) {
    const U32 pixelBytes = ImageEnhancer.g_page.info.field[kIeInputFormat] == kIeInputColour ? 4 : 2;
    // With 132 lines per band, band 3 fills the page from row 396.
    const U32 first = r.band * ImageEnhancer.g_page.bandLines;
    for (U32 row = 0; row < ImageEnhancer.g_page.bandLines && first + row < ImageEnhancer.g_page.lines;
         ++row) {
        const U8* in = r.data + size_t(row) * ImageEnhancer.g_page.width * pixelBytes;
        const size_t at = size_t(first + row) * ImageEnhancer.g_page.width;
        for (U32 x = 0; x < ImageEnhancer.g_page.width; ++x) {
            ImageEnhancer.g_page.tag[at + x] = in[x * pixelBytes];
            ImageEnhancer.g_page.grey[at + x] = in[x * pixelBytes + 1];
        }
    }
}

// The rotation of the shared buffers: bands with data take the buffers in turn, and a buffer
// keeps its address.
void CheckBuffer(const IEBandRecord& r) {
    // Returning here keeps the number from indexing g_bufferAddress and leaves the expected
    // rotation as it was.
    if (r.buffer >= kBuffers) return Problem("band " + std::to_string(r.band) + ": no buffer " + std::to_string(r.buffer));
    // Buffer 3 is followed by 0. Before the first band with data g_lastBuffer is -1, and any
    // buffer may begin.
    if (ImageEnhancer.g_lastBuffer >= 0 && int(r.buffer) != (ImageEnhancer.g_lastBuffer + 1) % kBuffers)
        Problem("band " + std::to_string(r.band) + ": buffer " + std::to_string(r.buffer) + " after buffer " +
                std::to_string(ImageEnhancer.g_lastBuffer));
    for (int i = 0; i < kBuffers; ++i)
        if (ImageEnhancer.g_bufferAddress[i] == r.data && i != int(r.buffer))
            Problem("band " + std::to_string(r.band) + ": buffer " + std::to_string(r.buffer) +
                    " at the address of buffer " + std::to_string(i));
    if (ImageEnhancer.g_bufferAddress[r.buffer] && ImageEnhancer.g_bufferAddress[r.buffer] != r.data)
        Problem("band " + std::to_string(r.band) + ": buffer " + std::to_string(r.buffer) + " moved");
    ImageEnhancer.g_bufferAddress[r.buffer] = r.data;
    // Taken over even after a mismatch, so buffers 0, 2, 3 give one report, at 2, and not a second
    // at 3.
    ImageEnhancer.g_lastBuffer = int(r.buffer);
}

}  // namespace

int IE_SetPageInfo(const IEPageInfo* pageInfo) {
    if (pageInfo == nullptr) return 0;
    // Must come before the state is cleared: an unfinished page is written and reported under its
    // own number.
    ClosePage();
    ImageEnhancer.g_page = {};
    ImageEnhancer.g_page.open = true;
    ImageEnhancer.g_page.number = ++ImageEnhancer.g_pages;
    ImageEnhancer.g_page.info = *pageInfo;
    ImageEnhancer.g_page.width = pageInfo->field[kIePageWidth];
    ImageEnhancer.g_page.lines = pageInfo->field[kIeImageHeight];
    ImageEnhancer.g_page.bands = pageInfo->field[kIeTotalBandNum];
    // 6600 lines in 50 bands give 132 lines each; a page of no bands must not reach the division.
    ImageEnhancer.g_page.bandLines =
        ImageEnhancer.g_page.bands ? ImageEnhancer.g_page.lines / ImageEnhancer.g_page.bands : 0;
    ImageEnhancer.g_page.grey.assign(size_t(ImageEnhancer.g_page.width) * ImageEnhancer.g_page.lines, 0xFF);
    ImageEnhancer.g_page.tag.assign(size_t(ImageEnhancer.g_page.width) * ImageEnhancer.g_page.lines, 0xFF);
    for (int i = 0; i < kIePageFieldCount; ++i)
        ImageEnhancer.g_page.text +=
            std::string(kIePageFieldNames[i]) + " " + std::to_string(pageInfo->field[i]) + "\n";
    if (ImageEnhancer.g_page.bands == 0) ClosePage();
    return 1;
}

int IE_BandCheckIn(const IEBandRecord* bandRecord) {
    if (bandRecord == nullptr) return 0;
    const IEBandRecord& r = *bandRecord;
    if (!ImageEnhancer.g_page.open) {
        Problem("band " + std::to_string(r.band) + " outside a page");
        return 1;
    }
    ImageEnhancer.g_page.text += "band " + std::to_string(r.band) + " buffer " + std::to_string(r.buffer) +
                                 " data " + (r.data ? "yes" : "no") + " blank " + std::to_string(r.blank) +
                                 " last " + std::to_string(r.last) + "\n";
    if (r.band != ImageEnhancer.g_page.nextBand)
        Problem("band " + std::to_string(r.band) + " where band " +
                std::to_string(ImageEnhancer.g_page.nextBand) + " was due");
    if (r.band >= ImageEnhancer.g_page.bands)
        Problem("band " + std::to_string(r.band) + " beyond the page's bands");
    // Of 50 bands only band 49 may carry the flag. Set on band 10 it is reported here, and again
    // by ClosePage as ended after 11 of 50 bands.
    if ((r.last != 0) != (r.band + 1 == ImageEnhancer.g_page.bands))
        Problem("band " + std::to_string(r.band) + ": last-band flag " + std::to_string(r.last));
    if ((r.data == nullptr) != (r.blank != 0))
        Problem("band " + std::to_string(r.band) + ": blank flag " + std::to_string(r.blank));
    if (r.data) {
        CheckBuffer(r);
        // A band number below the page's count also keeps the row product in CopyBand within the
        // page's lines.
        if (r.band < ImageEnhancer.g_page.bands) CopyBand(r);
    }
    // Counting resumes from the band received, so one skipped band is reported once and not again
    // for each band after it.
    ImageEnhancer.g_page.nextBand = r.band + 1;
    if (r.last) ClosePage();
    // A refused band has still been checked, copied and logged; only the result differs.
    return ImageEnhancer.ie_RefuseBands ? 0 : 1;
}

int IE_CheckIERStatus() {
    // Without this, buffers allocated anew would be reported as moved. g_lastBuffer is kept, so
    // the rotation carries on across the change.
    for (const U8*& address : ImageEnhancer.g_bufferAddress) address = nullptr;
    return 1;
}

int IE_JobEnd(U32 reason, U32 pages, U32 elapsed, U32 flag) {
    // The page count is not reset here: after a job of three pages, the next job's first page is
    // number 4.
    ClosePage();
    ImageEnhancer.ie_JobStarted = 0;
    return 1;
}

void IE_ResetState() {
    // A page still open is discarded without its files being written, unlike in IE_JobEnd.
    ImageEnhancer.g_page = {};
    ImageEnhancer.g_pages = 0;
    IE_CheckIERStatus();
    ImageEnhancer.g_lastBuffer = -1;
    ImageEnhancer.ie_RefuseBands = 0;
}

const ModuleHooks kHooks("image_enhancer", {
    FRESH_HOOK(ImageEnhancer),
    HOOK(kFresh, kFreshSetUp, IE_ResetState),
});

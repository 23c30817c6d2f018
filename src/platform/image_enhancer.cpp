#include "platform/image_enhancer.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/startup.hpp"

namespace {

std::filesystem::path OutputFile(const char* name) {
    return uba_output_path[0] != '\0' ? std::filesystem::path(uba_output_path) / name
                                      : std::filesystem::path(name);
}

bool WriteFile(const std::filesystem::path& path, const void* bytes, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

}  // namespace

U32 IE_Create(U32 bandBuffers) {
    ie_BandBuffers = bandBuffers;
    return 1;
}

int IE_JobStart(const IEJobInfoRecord* info) {
    if (info == nullptr) return 0;
    std::string text =
        "groupId " + std::string(info->groupId, strnlen(info->groupId, sizeof info->groupId)) + "\n";
    for (int i = 0; i < kIeJobFieldCount; ++i)
        text += std::string(kIeJobFieldNames[i]) + " " + std::to_string(info->field[i]) + "\n";
    const bool ok = WriteFile(OutputFile("ie_job.bin"), info, sizeof *info) &&
                    WriteFile(OutputFile("ie_job.txt"), text.data(), text.size());
    ie_JobStarted = 1;
    return ok ? 1 : 0;
}

int IE_SetPageInfo(const void* pageInfo) { return 1; }
int IE_BandCheckIn(const void* bandRecord) { return 1; }
int IE_CheckIERStatus() { return 1; }

int IE_JobEnd(U32 reason, U32 pages, U32 elapsed, U32 flag) {
    ie_JobStarted = 0;
    return 1;
}

#include "host/ct_tables.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/arena.hpp"
#include "host/job_record.hpp"
#include "host/startup.hpp"
#include "platform/tavilo.hpp"

namespace {

constexpr U32 kParameterBytes = 10;
constexpr U32 kServiceMode = 1;

struct Buffer {
    U32 address = 0;  // arena
    U32 size = 0;
};
struct Table3D {
    U32 address;
    U8 grid[3];
    U8 outputs;
};

Buffer stTaviloPrint1D[kGammaTables];
Buffer staDitherPack[kDitherTables];
Buffer stTaviloPrint3D[kColorTables];
Table3D st3DLUT[kColorTables];
Buffer sta1DLUT[kFileGammaTables];
Buffer staDitherFile[kDitherTables];
Buffer sta3DFile[kColorTables];
Table3D sta3DLUT[kColorTables];
U32 g_generation = 0;

constexpr U8 kGammaPairs[kGammaTables][2] = {{3, 0}, {2, 0}, {1, 0}, {4, 0}, {5, 0}, {5, 1}, {5, 2}, {3, 1},
                                             {3, 2}, {2, 1}, {2, 2}, {1, 1}, {1, 2}, {4, 1}, {4, 2}};
constexpr U8 kDitherPairs[kDitherTables][2] = {{3, 255}, {2, 255}, {1, 255}, {4, 255}, {4, 255}};
const char* const kPlaneNames[] = {"yellow", "magenta", "cyan", "black", "gray"};
const char* const kObjectNames[] = {"p", "t", "g"};
const char* const kModeNames[] = {"default", "std", "vivid", "device", "asia", "america", "europe", "custom"};
const char* const kDensityNames[] = {"simplex", "duplex", "curl"};

// Tables of an earlier arena are forgotten, not freed.
void CheckArena() {
    if (g_generation == ar_Generation()) return;
    g_generation = ar_Generation();
    for (Buffer& b : stTaviloPrint1D) b = {};
    for (Buffer& b : staDitherPack) b = {};
    for (Buffer& b : stTaviloPrint3D) b = {};
    for (Buffer& b : sta1DLUT) b = {};
    for (Buffer& b : staDitherFile) b = {};
    for (Buffer& b : sta3DFile) b = {};
    gub_gamma_table = gub_dither_table = gub_color_table = kNoFileTables;
}

U8 ResolutionByte(U32 code) { return code == 21 || code == 22 || code == 30 || code == 31 ? U8(code) : 20; }

const char* ResolutionName(U32 code) {
    switch (code) {
        case 10: return "300";
        case 21: return "600_2bit";
        case 22: return "600_4bit";
        case 30: return "1200";
        case 31: return "1200_600";
        default: return "600_1bit";
    }
}

void Release(Buffer& b) {
    if (b.address) ar_Free(b.address, b.size);
    b = {};
}

// One service table into its kept buffer (reused when large enough); false when the service has none.
bool ServiceTable(U32 transform, const U8* parameters, Buffer& kept, const char* kind, U32 index) {
    TaviloRequest request{transform, parameters, kParameterBytes};
    const U32 size = Tavilo_GetTransformService(kServiceMode, &request, nullptr, 0);
    if (size == 0) return false;
    if (kept.address && kept.size < size) {
        std::fprintf(stderr, "FREE %s %u : %u\n", kind, index, kept.size);
        Release(kept);
    }
    if (!kept.address) {
        std::fprintf(stderr, "MALLOC %s %u : %u\n", kind, index, size);
        kept.address = ar_Alloc(size);
        if (!kept.address) return false;
        kept.size = size;
    }
    U8* buffer = ar_Ptr(kept.address, kept.size);
    std::memset(buffer, 0, kept.size);
    const U32 filled = Tavilo_GetTransformService(kServiceMode, &request, buffer, kept.size);
    std::fprintf(stderr, "[%u] nBuffSize : %u, Address : %x\n", index, filled, kept.address);
    return filled != 0;
}

bool CM_IF_Tavilo_GetCONVTbl(const LutRequest& r) {
    U8 p[kParameterBytes] = {};
    for (U32 i = 0; i < kGammaTables; ++i) {
        p[0] = kGammaPairs[i][1];
        p[1] = 20;
        p[2] = U8(r.gammaSelector);
        p[3] = kGammaPairs[i][0];
        p[4] = 0xFF;
        p[5] = gubEpEnv;
        const U32 bits = r.flags & 3;
        const bool bit5 = (r.flags & 0x20) != 0;
        p[6] = (bits == 1 && !bit5) || (bits == 3 && bit5) ? 1 : 0;
        p[7] = r.gammaParam ? 1 : 0;
        if (!ServiceTable(kTaviloGammaTables, p, stTaviloPrint1D[i], "1D", i)) return false;
        staGammaTable[i] = stTaviloPrint1D[i].address;
    }
    return true;
}

bool CM_IF_Tavilo_GetDITHERTbl(LutRequest& r) {
    U8 p[kParameterBytes] = {};
    r.field7 = 16;
    for (U32 i = 0; i < kDitherTables; ++i) {
        p[0] = U8(r.ditherSelector);
        p[1] = ResolutionByte(r.resolution);
        p[3] = kDitherPairs[i][0];
        p[4] = kDitherPairs[i][1];
        p[5] = gubEpEnv;
        if (!ServiceTable(kTaviloDitherMatrices, p, staDitherPack[i], "Dither", i)) return false;
        const U8* b = ar_Ptr(staDitherPack[i].address, staDitherPack[i].size);
        U16 width, height;
        std::memcpy(&width, b, 2);
        std::memcpy(&height, b + 2, 2);
        // A matrix the buffer does not hold is none.
        if (U64(width) * height + kTaviloDitherHeader > staDitherPack[i].size) width = height = 0;
        staHalftoneTable[i] = {width, height, staDitherPack[i].address + kTaviloDitherHeader};
        std::fprintf(stderr, "[%u] width : %u, height :  %u,  Address : %x\n", i, width, height,
                     staHalftoneTable[i].address);
    }
    return true;
}

bool CM_IF_Tavilo_Get3DLUT(const LutRequest& r) {
    U8 p[kParameterBytes] = {};
    for (U32 i = 0; i < kColorTables; ++i) {
        p[0] = U8(i);
        p[1] = ResolutionByte(r.resolution);
        p[2] = r.ditherSelector == 2 || r.ditherSelector == 3 || r.ditherSelector == 7 ? U8(r.ditherSelector)
                                                                                       : 1;
        p[5] = gubEpEnv;
        if (!ServiceTable(kTaviloColorMatching, p, stTaviloPrint3D[i], "3D", i)) return false;
        st3DLUT[i] = {stTaviloPrint3D[i].address + 6, {17, 17, 17}, 4};
    }
    return true;
}

// ---- Table files ----

// A table file's payload (after its 4-byte big-endian length); a missing file ends the process.
Buffer RipBridge_If_Table_Fileload(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "\nCMS File %s is not found!\n", path.c_str());
        std::exit(1);
    }
    U8 head[4];
    Buffer b;
    if (std::fread(head, 1, 4, f) == 4) {
        const U32 length = (U32(head[0]) << 24) | (U32(head[1]) << 16) | (U32(head[2]) << 8) | head[3];
        if (length) b.address = ar_Alloc(length);
        if (b.address) {
            b.size = length;
            if (std::fread(ar_Ptr(b.address, length), 1, length, f) != length) Release(b);
        }
    }
    std::fclose(f);
    return b;
}

std::string Folder() { return uba_cms_files_dir[0] ? uba_cms_files_dir : "./cms/"; }

enum class TableKind { kGamma, kDither, kColor };

// Loads one table file, its name made from the kind, the colour mode (colour-matching tables), the
// resolution code, the plane (gamma and dither tables), the object and the density (gamma tables).
Buffer RipBridge_If_Loading_Table(U32 mode, TableKind kind, U32 resolution, U32 plane, U32 object,
                                  U32 density) {
    char name[256];
    const std::string folder = Folder();
    switch (kind) {
        case TableKind::kGamma:
            std::snprintf(name, sizeof name, "%s%s_%s_%s_%s_%s.bin", folder.c_str(), "1dlut",
                          kDensityNames[std::min<U32>(density, 2)], ResolutionName(resolution),
                          kObjectNames[object % 3], kPlaneNames[plane % 5]);
            break;
        case TableKind::kDither:
            std::snprintf(name, sizeof name, "%s%s_%s_%s_%s.bin", folder.c_str(), "dither",
                          ResolutionName(resolution), kObjectNames[object % 3], kPlaneNames[plane % 5]);
            break;
        case TableKind::kColor:
            std::snprintf(name, sizeof name, "%s%s_%s_%s_%s.bin", folder.c_str(), "3dlut",
                          kModeNames[mode & 7], ResolutionName(resolution), kObjectNames[object % 3]);
            break;
    }
    return RipBridge_If_Table_Fileload(name);
}

void LoadGammaFiles(const LutRequest& r) {
    for (U32 p = 0; p < kFileGammaTables; ++p)
        sta1DLUT[p] = RipBridge_If_Loading_Table(0, TableKind::kGamma, r.resolution, p, 0, r.flags ? 1 : 0);
}

void LoadDitherFiles(LutRequest& r) {
    for (U32 p = 0; p < kDitherTables; ++p) {
        staDitherFile[p] = RipBridge_If_Loading_Table(0, TableKind::kDither, r.resolution, p, 0, 0);
        const Buffer& b = staDitherFile[p];
        HalftoneEntry e{0, 0, 0};
        if (b.size >= 4) {
            const U8* d = ar_Ptr(b.address, b.size);
            e = {U16((d[0] << 8) | d[1]), U16((d[2] << 8) | d[3]), b.address + 4};
            if (U64(e.width) * e.height + 4 > b.size) e.width = e.height = 0;
        }
        staHalftoneTable[p] = e;
    }
    if (r.resolution == 21 || r.resolution == 22) r.field7 = 16;
}

void LoadColorFiles(const LutRequest& r) {
    for (U32 o = 0; o < kColorTables; ++o) {
        sta3DFile[o] = RipBridge_If_Loading_Table(r.ditherSelector, TableKind::kColor, r.resolution, 0, o, 0);
        const Buffer& b = sta3DFile[o];
        const U8* d = b.size >= 3 ? ar_Ptr(b.address, b.size) : nullptr;
        sta3DLUT[o] = d ? Table3D{b.address + 3, {d[0], d[0], d[0]}, d[1]} : Table3D{0, {0, 0, 0}, 0};
    }
}

LutRequest& RequestOf(KcArg request) { return *reinterpret_cast<LutRequest*>(request); }

void ReleaseService(Buffer* buffers, U32 count, const char* kind) {
    for (U32 i = 0; i < count; ++i)
        if (buffers[i].address) {
            // Standard output carries the host's messages only.
            std::fprintf(stderr, "FREE %s %u : %u\n", kind, i, buffers[i].size);
            Release(buffers[i]);
        }
}

}  // namespace

void InitLoadTable() { gub_gamma_table = gub_dither_table = gub_color_table = kNoFileTables; }

KcArg Rip_GetGammaCorrectionTable(KcArg request, KcArg, KcArg, KcArg, KcArg) {
    CheckArena();
    LutRequest& r = RequestOf(request);
    if (CM_IF_Tavilo_GetCONVTbl(r)) return reinterpret_cast<KcArg>(staGammaTable);
    std::fprintf(stderr, "[ERROR] Tavilo Gamma Table is not loaded !!\n");
    if (gub_gamma_table != U8(r.resolution)) {
        ClearLoadingGammaTable();
        LoadGammaFiles(r);
        gub_gamma_table = U8(r.resolution);
    }
    for (U32 i = 0; i < kGammaTables; ++i) staGammaTable[i] = i < kFileGammaTables ? sta1DLUT[i].address : 0;
    return reinterpret_cast<KcArg>(staGammaTable);
}

KcArg Rip_GetHalftoneTable(KcArg request, KcArg, KcArg, KcArg, KcArg) {
    CheckArena();
    LutRequest& r = RequestOf(request);
    if (CM_IF_Tavilo_GetDITHERTbl(r)) return reinterpret_cast<KcArg>(staHalftoneTable);
    std::fprintf(stderr, "[ERROR] Tavilo Halftone Table is not loaded !!\n");
    if (gub_dither_table != U8(r.resolution)) {
        ClearLoadingHalftoneTable();
        LoadDitherFiles(r);
        gub_dither_table = U8(r.resolution);
    }
    return reinterpret_cast<KcArg>(staHalftoneTable);
}

KcArg Rip_GetColorMatchingTable(KcArg request, KcArg, KcArg, KcArg, KcArg) {
    CheckArena();
    LutRequest& r = RequestOf(request);
    if (CM_IF_Tavilo_Get3DLUT(r)) return reinterpret_cast<KcArg>(st3DLUT);
    std::fprintf(stderr, "[ERROR] Tavilo ColorMatching Table is not loaded !!\n");
    if (gub_color_table != U8(r.resolution)) {
        ClearLoadingColorTable();
        LoadColorFiles(r);
        gub_color_table = U8(r.resolution);
    }
    return reinterpret_cast<KcArg>(sta3DLUT);
}

void ClearLoadingGammaTable() {
    CheckArena();
    for (U32& a : staGammaTable) a = 0;
    if (gub_gamma_table == kNoFileTables) return ReleaseService(stTaviloPrint1D, kGammaTables, "1D");
    for (Buffer& b : sta1DLUT) Release(b);
    gub_gamma_table = kNoFileTables;
}

void ClearLoadingHalftoneTable() {
    CheckArena();
    if (gub_dither_table == kNoFileTables) return ReleaseService(staDitherPack, kDitherTables, "Dither");
    for (Buffer& b : staDitherFile) Release(b);
    gub_dither_table = kNoFileTables;
}

void ClearLoadingColorTable() {
    CheckArena();
    if (gub_color_table == kNoFileTables) return ReleaseService(stTaviloPrint3D, kColorTables, "3D");
    for (Buffer& b : sta3DFile) Release(b);
    gub_color_table = kNoFileTables;
}

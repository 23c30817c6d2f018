/*
 * Answers the kernel calls for gamma, dither and colour-matching tables, all along one path:
 * forget tables of an earlier arena, ask the colour service, and when it fails for one index fall
 * back to files named after the request. An answer is the address of an array inside the shared
 * state CtTables, so a later call of the same kind can overwrite it. Service buffers are kept and
 * refilled from call to call, while file tables are kept until another resolution code is asked
 * for. The clear functions free the file tables or the service buffers, depending on whether file
 * tables are marked as loaded.
 */
#include "host/ct_tables.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/arena.hpp"
#include "base/hooks.hpp"
#include "host/job_record.hpp"
#include "host/startup.hpp"
#include "platform/color_transform.hpp"

namespace {

constexpr U32 kParameterBytes = 10;
constexpr U32 kServiceMode = 1;

// One arena allocation. Address 0 means none, and ar_Free needs the size back, so both are cleared
// together.
struct Buffer {
    U32 address = 0;  // arena
    U32 size = 0;
};
// The address points past the table's leading bytes, so it must not be freed; the Buffer of the
// same index holds the address to free.
struct Table3D {
    U32 address;
    U8 grid[3];
    U8 outputs;
};

struct CtTablesState {
    // The answers: gamma table addresses (the fifth is the transfer table of grey), the dither matrices.
    U32 staGammaTable[kGammaTables] = {};
    HalftoneEntry staHalftoneTable[kDitherTables] = {};
    // The resolution code whose file tables are loaded, per kind, kNoFileTables when none.
    U8 gub_gamma_table = kNoFileTables, gub_dither_table = kNoFileTables, gub_color_table = kNoFileTables;

    // The service's tables, kept so that ServiceTable can refill them without allocating again.
    Buffer stTaviloPrint1D[kGammaTables] = {};
    Buffer staDitherPack[kDitherTables] = {};
    Buffer stTaviloPrint3D[kColorTables] = {};
    // The colour answer when the service has tables; its addresses point into stTaviloPrint3D.
    Table3D st3DLUT[kColorTables] = {};
    // Whole file payloads. The answers only point into them, so they must stay allocated while an
    // answer is in use.
    Buffer sta1DLUT[kFileGammaTables] = {};
    Buffer staDitherFile[kDitherTables] = {};
    Buffer sta3DFile[kColorTables] = {};
    // The colour answer when files are used, separate from st3DLUT.
    Table3D sta3DLUT[kColorTables] = {};
    // The arena generation to which the addresses above belong.
    U32 g_generation = 0;
};
constinit CtTablesState CtTables;

// The first number goes to parameter byte 3, the second to byte 0. The order decides what each
// index of the gamma answer holds: index 5 is {5, 1}, asked for with byte 3 = 5 and byte 0 = 1.
constexpr U8 kGammaPairs[kGammaTables][2] = {{3, 0}, {2, 0}, {1, 0}, {4, 0}, {5, 0}, {5, 1}, {5, 2}, {3, 1},
                                             {3, 2}, {2, 1}, {2, 2}, {1, 1}, {1, 2}, {4, 1}, {4, 2}};
// Parameter bytes 3 and 4. The last two entries are equal, so the service is asked the same
// question for both.
constexpr U8 kDitherPairs[kDitherTables][2] = {{3, 255}, {2, 255}, {1, 255}, {4, 255}, {4, 255}};
const char* const kPlaneNames[] = {"yellow", "magenta", "cyan", "black", "gray"};
const char* const kObjectNames[] = {"p", "t", "g"};
const char* const kModeNames[] = {"default", "std", "vivid", "device", "asia", "america", "europe", "custom"};
const char* const kDensityNames[] = {"simplex", "duplex", "curl"};

// Tables of an earlier arena are forgotten, not freed.
void CheckArena() {
    if (CtTables.g_generation == ar_Generation()) return;
    CtTables.g_generation = ar_Generation();
    for (Buffer& b : CtTables.stTaviloPrint1D) b = {};
    for (Buffer& b : CtTables.staDitherPack) b = {};
    for (Buffer& b : CtTables.stTaviloPrint3D) b = {};
    for (Buffer& b : CtTables.sta1DLUT) b = {};
    for (Buffer& b : CtTables.staDitherFile) b = {};
    for (Buffer& b : CtTables.sta3DFile) b = {};
    // Without this the next fallback would take the file tables for loaded and answer with
    // addresses of the old arena.
    CtTables.gub_gamma_table = CtTables.gub_dither_table = CtTables.gub_color_table = kNoFileTables;
}

// Codes 21, 22, 30 and 31 pass through and the rest become 20. Code 10 is therefore 20 for the
// service, although ResolutionName has a file name of its own for it.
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

// An empty buffer is left alone, so a second release frees nothing.
void Release(Buffer& b) {
    if (b.address) ar_Free(b.address, b.size);
    b = {};
}

// One service table into its kept buffer (reused when large enough); false when the service has none.
bool ServiceTable(U32 transform, const U8* parameters, Buffer& kept, const char* kind, U32 index) {
    TaviloRequest request{transform, parameters, kParameterBytes};
    // Without a buffer the service only tells the size it needs; the same request is then repeated
    // to fill the buffer.
    const U32 size = Tavilo_GetTransformService(kServiceMode, &request, nullptr, 0);
    if (size == 0) return false;
    // Only growth costs a new allocation: a kept buffer of 100 bytes serves a table of 80, but for
    // 120 it is freed and replaced.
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
    // Clears the whole buffer, not just the new size, so that a smaller table is not followed by
    // the tail of the one before.
    std::memset(buffer, 0, kept.size);
    const U32 filled = Tavilo_GetTransformService(kServiceMode, &request, buffer, kept.size);
    std::fprintf(stderr, "[%u] nBuffSize : %u, Address : %x\n", index, filled, kept.address);
    // When nothing was filled the buffer stays in kept, for a later call or a clear to deal with.
    return filled != 0;
}

// Stops at the first index the service cannot fill. Earlier answer entries then already hold
// service addresses, which is why the file fallback rewrites all of staGammaTable.
bool CM_IF_Tavilo_GetCONVTbl(const LutRequest& r) {
    U8 p[kParameterBytes] = {};
    for (U32 i = 0; i < kGammaTables; ++i) {
        p[0] = kGammaPairs[i][1];
        p[1] = 20;
        p[2] = U8(r.gammaSelector);
        p[3] = kGammaPairs[i][0];
        p[4] = 0xFF;
        p[5] = JobRecord.gubEpEnv;
        const U32 bits = r.flags & 3;
        const bool bit5 = (r.flags & 0x20) != 0;
        // Set when the low two bits are 1 with bit 5 clear, or 3 with bit 5 set: flags 0x01 and
        // 0x23 give 1, 0x21 and 0x03 give 0.
        p[6] = (bits == 1 && !bit5) || (bits == 3 && bit5) ? 1 : 0;
        p[7] = r.gammaParam ? 1 : 0;
        if (!ServiceTable(kTaviloGammaTables, p, CtTables.stTaviloPrint1D[i], "1D", i)) return false;
        CtTables.staGammaTable[i] = CtTables.stTaviloPrint1D[i].address;
    }
    return true;
}

bool CM_IF_Tavilo_GetDITHERTbl(LutRequest& r) {
    U8 p[kParameterBytes] = {};
    // Written into the caller's own request before the service is asked, so it holds even when the
    // service has no matrix.
    r.field7 = 16;
    for (U32 i = 0; i < kDitherTables; ++i) {
        p[0] = U8(r.ditherSelector);
        p[1] = ResolutionByte(r.resolution);
        p[3] = kDitherPairs[i][0];
        p[4] = kDitherPairs[i][1];
        p[5] = JobRecord.gubEpEnv;
        if (!ServiceTable(kTaviloDitherMatrices, p, CtTables.staDitherPack[i], "Dither", i)) return false;
        const U8* b = ar_Ptr(CtTables.staDitherPack[i].address, CtTables.staDitherPack[i].size);
        U16 width, height;
        // The service's header is in the host's byte order, unlike the dither files, which
        // LoadDitherFiles reads as big-endian.
        std::memcpy(&width, b, 2);
        std::memcpy(&height, b + 2, 2);
        // A matrix the buffer does not hold is none.
        if (U64(width) * height + kTaviloDitherHeader > CtTables.staDitherPack[i].size) width = height = 0;
        // The address is set even for a matrix counted as none, so users must go by width and
        // height.
        CtTables.staHalftoneTable[i] = {width, height,
                                        CtTables.staDitherPack[i].address + kTaviloDitherHeader};
        std::fprintf(stderr, "[%u] width : %u, height :  %u,  Address : %x\n", i, width, height,
                     CtTables.staHalftoneTable[i].address);
    }
    return true;
}

bool CM_IF_Tavilo_Get3DLUT(const LutRequest& r) {
    U8 p[kParameterBytes] = {};
    for (U32 i = 0; i < kColorTables; ++i) {
        p[0] = U8(i);
        p[1] = ResolutionByte(r.resolution);
        // Modes 2, 3 and 7 are passed on and the others become 1, whereas the file fallback uses
        // the low three bits of the same selector.
        p[2] = r.ditherSelector == 2 || r.ditherSelector == 3 || r.ditherSelector == 7 ? U8(r.ditherSelector)
                                                                                       : 1;
        p[5] = JobRecord.gubEpEnv;
        if (!ServiceTable(kTaviloColorMatching, p, CtTables.stTaviloPrint3D[i], "3D", i)) return false;
        // The grid of 17 by 17 by 17 points with 4 outputs is fixed here, not read from the
        // service's buffer as it is from a colour file.
        CtTables.st3DLUT[i] = {CtTables.stTaviloPrint3D[i].address + 6, {17, 17, 17}, 4};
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
        // Big-endian whatever the host: bytes 00 00 12 34 give 4660.
        const U32 length = (U32(head[0]) << 24) | (U32(head[1]) << 16) | (U32(head[2]) << 8) | head[3];
        // A length of 0 or a failed allocation returns an empty buffer; unlike a missing file, it
        // does not end the process.
        if (length) b.address = ar_Alloc(length);
        if (b.address) {
            b.size = length;
            // A file shorter than its announced length gives an empty buffer, not a half-read
            // table.
            if (std::fread(ar_Ptr(b.address, length), 1, length, f) != length) Release(b);
        }
    }
    std::fclose(f);
    return b;
}

// File names are appended directly, so a configured folder must end with its separator, as the
// default does.
std::string Folder() { return Startup.uba_cms_files_dir[0] ? Startup.uba_cms_files_dir : "./cms/"; }

enum class TableKind { kGamma, kDither, kColor };

// Loads one table file, its name made from the kind, the colour mode (colour-matching tables), the
// resolution code, the plane (gamma and dither tables), the object and the density (gamma tables).
Buffer RipBridge_If_Loading_Table(U32 mode, TableKind kind, U32 resolution, U32 plane, U32 object,
                                  U32 density) {
    char name[256];
    const std::string folder = Folder();
    switch (kind) {
        case TableKind::kGamma:
            // Density is clamped and object and plane wrap, which keeps the indexes inside the
            // name arrays. Resolution 20, density 1, object 0 and plane 3 give
            // 1dlut_duplex_600_1bit_p_black.bin.
            std::snprintf(name, sizeof name, "%s%s_%s_%s_%s_%s.bin", folder.c_str(), "1dlut",
                          kDensityNames[std::min<U32>(density, 2)], ResolutionName(resolution),
                          kObjectNames[object % 3], kPlaneNames[plane % 5]);
            break;
        case TableKind::kDither:
            std::snprintf(name, sizeof name, "%s%s_%s_%s_%s.bin", folder.c_str(), "dither",
                          ResolutionName(resolution), kObjectNames[object % 3], kPlaneNames[plane % 5]);
            break;
        case TableKind::kColor:
            // Mode 2, resolution 30 and object 1 give 3dlut_vivid_1200_t.bin.
            std::snprintf(name, sizeof name, "%s%s_%s_%s_%s.bin", folder.c_str(), "3dlut",
                          kModeNames[mode & 7], ResolutionName(resolution), kObjectNames[object % 3]);
            break;
    }
    return RipBridge_If_Table_Fileload(name);
}

// Overwrites the entries without freeing them, so the old tables must be released first; the same
// holds for the two loaders below.
void LoadGammaFiles(const LutRequest& r) {
    for (U32 p = 0; p < kFileGammaTables; ++p)
        CtTables.sta1DLUT[p] =
            RipBridge_If_Loading_Table(0, TableKind::kGamma, r.resolution, p, 0, r.flags ? 1 : 0);
}

void LoadDitherFiles(LutRequest& r) {
    for (U32 p = 0; p < kDitherTables; ++p) {
        CtTables.staDitherFile[p] = RipBridge_If_Loading_Table(0, TableKind::kDither, r.resolution, p, 0, 0);
        const Buffer& b = CtTables.staDitherFile[p];
        HalftoneEntry e{0, 0, 0};
        if (b.size >= 4) {
            const U8* d = ar_Ptr(b.address, b.size);
            // The payload starts with width and height, both big-endian. Bytes 00 80 00 40 mean
            // 128 by 64, which needs 8192 + 4 bytes; a smaller payload has its dimensions set to
            // 0.
            e = {U16((d[0] << 8) | d[1]), U16((d[2] << 8) | d[3]), b.address + 4};
            if (U64(e.width) * e.height + 4 > b.size) e.width = e.height = 0;
        }
        CtTables.staHalftoneTable[p] = e;
    }
    if (r.resolution == 21 || r.resolution == 22) r.field7 = 16;
}

void LoadColorFiles(const LutRequest& r) {
    for (U32 o = 0; o < kColorTables; ++o) {
        CtTables.sta3DFile[o] =
            RipBridge_If_Loading_Table(r.ditherSelector, TableKind::kColor, r.resolution, 0, o, 0);
        const Buffer& b = CtTables.sta3DFile[o];
        // Byte 0 is the grid size for all three axes, byte 1 the number of outputs, and the table
        // starts at byte 3. A shorter payload gives an all-zero entry.
        const U8* d = b.size >= 3 ? ar_Ptr(b.address, b.size) : nullptr;
        CtTables.sta3DLUT[o] =
            d ? Table3D{b.address + 3, {d[0], d[0], d[0]}, d[1]} : Table3D{0, {0, 0, 0}, 0};
    }
}

// The call argument carries the request's address, so changes such as field7 reach the caller.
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

// Resets the markers only; no buffer is freed.
void InitLoadTable() {
    CtTables.gub_gamma_table = CtTables.gub_dither_table = CtTables.gub_color_table = kNoFileTables;
}

KcArg Rip_GetGammaCorrectionTable(KcArg request, KcArg, KcArg, KcArg, KcArg) {
    CheckArena();
    LutRequest& r = RequestOf(request);
    if (CM_IF_Tavilo_GetCONVTbl(r)) return reinterpret_cast<KcArg>(CtTables.staGammaTable);
    std::fprintf(stderr, "[ERROR] ColorTransform Gamma Table is not loaded !!\n");
    if (CtTables.gub_gamma_table != U8(r.resolution)) {
        // Has to run before the load, which overwrites the entries. With no file tables marked, it
        // frees the service buffers that a partly successful service pass left behind.
        ClearLoadingGammaTable();
        LoadGammaFiles(r);
        CtTables.gub_gamma_table = U8(r.resolution);
    }
    // Files cover only the first five tables; entries 5 to 14 become 0, which also removes service
    // addresses from the failed pass.
    for (U32 i = 0; i < kGammaTables; ++i)
        CtTables.staGammaTable[i] = i < kFileGammaTables ? CtTables.sta1DLUT[i].address : 0;
    return reinterpret_cast<KcArg>(CtTables.staGammaTable);
}

KcArg Rip_GetHalftoneTable(KcArg request, KcArg, KcArg, KcArg, KcArg) {
    CheckArena();
    LutRequest& r = RequestOf(request);
    if (CM_IF_Tavilo_GetDITHERTbl(r)) return reinterpret_cast<KcArg>(CtTables.staHalftoneTable);
    std::fprintf(stderr, "[ERROR] ColorTransform Halftone Table is not loaded !!\n");
    // LoadDitherFiles fills staHalftoneTable itself, so there is no copying step as for gamma.
    if (CtTables.gub_dither_table != U8(r.resolution)) {
        ClearLoadingHalftoneTable();
        LoadDitherFiles(r);
        CtTables.gub_dither_table = U8(r.resolution);
    }
    return reinterpret_cast<KcArg>(CtTables.staHalftoneTable);
}

KcArg Rip_GetColorMatchingTable(KcArg request, KcArg, KcArg, KcArg, KcArg) {
    CheckArena();
    LutRequest& r = RequestOf(request);
    if (CM_IF_Tavilo_Get3DLUT(r)) return reinterpret_cast<KcArg>(CtTables.st3DLUT);
    std::fprintf(stderr, "[ERROR] ColorTransform ColorMatching Table is not loaded !!\n");
    if (CtTables.gub_color_table != U8(r.resolution)) {
        ClearLoadingColorTable();
        LoadColorFiles(r);
        CtTables.gub_color_table = U8(r.resolution);
    }
    return reinterpret_cast<KcArg>(CtTables.sta3DLUT);
}

void ClearLoadingGammaTable() {
    // Comes first, so that addresses of an earlier arena are dropped and not passed to ar_Free.
    CheckArena();
    for (U32& a : CtTables.staGammaTable) a = 0;
    if (CtTables.gub_gamma_table == kNoFileTables)
        return ReleaseService(CtTables.stTaviloPrint1D, kGammaTables, "1D");
    for (Buffer& b : CtTables.sta1DLUT) Release(b);
    CtTables.gub_gamma_table = kNoFileTables;
}

// Frees one set per call. With the files of code 20 loaded, the file buffers go and the marker
// returns to 255; a second call would then free the service's buffers.
void ClearLoadingHalftoneTable() {
    CheckArena();
    if (CtTables.gub_dither_table == kNoFileTables)
        return ReleaseService(CtTables.staDitherPack, kDitherTables, "Dither");
    for (Buffer& b : CtTables.staDitherFile) Release(b);
    CtTables.gub_dither_table = kNoFileTables;
}

void ClearLoadingColorTable() {
    CheckArena();
    if (CtTables.gub_color_table == kNoFileTables)
        return ReleaseService(CtTables.stTaviloPrint3D, kColorTables, "3D");
    for (Buffer& b : CtTables.sta3DFile) Release(b);
    CtTables.gub_color_table = kNoFileTables;
}

const ModuleHooks kHooks("ct_tables", {
    FRESH_HOOK(CtTables),
});

/*
 * Answers colour table requests from tables computed at compile time: an identity gamma table, a
 * square of dither thresholds and a grid of colour samples with their grey. SizeOf gives a table's
 * length and Fill copies it, so Tavilo_GetTransformService can serve both the size query and the
 * copy that follows. The folder and the running flag are recorded in ColorTransform but not
 * consulted when a table is requested; tavilo_FailRequests is.
 */
#include "platform/color_transform.hpp"

#include <array>
#include <cstring>

#include "base/hooks.hpp"

namespace {

constexpr uint32_t kSide = 16;
constexpr uint32_t kGrid = 17;
constexpr uint32_t kOutputs = 4;
constexpr uint32_t kMatchingHeader = 6;

// A 16 x 16 Bayer order (0 to 255) spread over the thresholds 1 to 255.
constexpr std::array<uint8_t, kSide* kSide> kThresholds = [] {
    std::array<uint8_t, kSide * kSide> t{};
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
            uint32_t v = 0;
            for (uint32_t bit = 0; bit < 4; ++bit) {
                const uint32_t xb = (x >> bit) & 1, yb = (y >> bit) & 1;
                // The lowest coordinate bits land in the highest bits of v, so neighbouring cells
                // get thresholds far apart. For x = 1, y = 0 the exclusive-or sets bit 7, so v and
                // the threshold are 128; for x = 1, y = 1 just bit 6 is set and both are 64.
                v |= ((xb ^ yb) << (2 * (3 - bit) + 1)) | (yb << (2 * (3 - bit)));
            }
            t[y * kSide + x] = uint8_t(1 + v * 254 / 255);
        }
    return t;
}();

uint32_t SizeOf(uint32_t transform) {
    switch (transform) {
        case kTaviloGammaTables: return 256;
        case kTaviloDitherMatrices: return kTaviloDitherHeader + kSide * kSide;
        case kTaviloColorMatching: return kMatchingHeader + kGrid * kGrid * kGrid * kOutputs;
        default: return 0;
    }
}

// The answers depend on the transform alone: made once, copied for every request (a job asks for
// fifteen gamma tables and three colour-matching tables at every power-up).
constexpr std::array<uint8_t, 256> kGammaTable = [] {
    std::array<uint8_t, 256> t{};
    for (uint32_t g = 0; g < 256; ++g) t[g] = uint8_t(g);
    return t;
}();

constexpr std::array<uint8_t, kMatchingHeader + kGrid * kGrid * kGrid * kOutputs> kColorMatching = [] {
    std::array<uint8_t, kMatchingHeader + kGrid * kGrid * kGrid * kOutputs> t{};
    t[0] = kGrid;
    t[1] = kOutputs;
    uint32_t at = kMatchingHeader;
    // Blue varies fastest, so the entry of (r, g, b) starts at 6 + 4 * (289 r + 17 g + b). Index 8
    // stands for 127 and index 16 for exactly 255.
    for (uint32_t r = 0; r < kGrid; ++r)
        for (uint32_t g = 0; g < kGrid; ++g)
            for (uint32_t b = 0; b < kGrid; ++b) {
                const uint32_t R = r * 255 / 16, G = g * 255 / 16, B = b * 255 / 16;
                t[at++] = uint8_t(R), t[at++] = uint8_t(G), t[at++] = uint8_t(B);
                t[at++] = uint8_t((30 * R + 59 * G + 11 * B) / 100);
            }
    return t;
}();

void Fill(uint32_t transform, uint8_t* buffer) {
    switch (transform) {
        case kTaviloGammaTables: std::memcpy(buffer, kGammaTable.data(), kGammaTable.size()); break;
        case kTaviloDitherMatrices: {
            const uint16_t side = kSide;
            // Bytes 4 to 127 of the caller's buffer are not written here and keep what they held.
            std::memcpy(buffer, &side, 2);
            std::memcpy(buffer + 2, &side, 2);
            std::memcpy(buffer + kTaviloDitherHeader, kThresholds.data(), kThresholds.size());
            break;
        }
        default: std::memcpy(buffer, kColorMatching.data(), kColorMatching.size()); break;
    }
}

}  // namespace

int Tavilo_SetCTSMainFolder(const char* folder, int) {
    const size_t length = folder != nullptr ? std::strlen(folder) : 0;
    // The terminating zero must fit too, so 255 characters is the longest folder accepted; on
    // refusal the earlier folder stays.
    if (length >= sizeof ColorTransform.tavilo_MainFolder) return -1;
    std::memcpy(ColorTransform.tavilo_MainFolder, folder != nullptr ? folder : "", length + 1);
    return 0;
}

int Tavilo_StartCTSService(int, int) {
    ColorTransform.tavilo_Running = 1;
    return 0;
}

int Tavilo_CloseCTSService() {
    ColorTransform.tavilo_Running = 0;
    return 0;
}

uint32_t Tavilo_GetTransformService(int, const TaviloRequest* request, uint8_t* buffer, uint32_t size) {
    if (ColorTransform.tavilo_FailRequests || !request) return 0;
    const uint32_t need = SizeOf(request->transformId);
    if (!buffer || size == 0) return need;
    if (size < need) return 0;
    Fill(request->transformId, buffer);
    return need;
}

const uint8_t* tavilo_Thresholds() { return kThresholds.data(); }

const ModuleHooks kHooks("tavilo", {
    FRESH_HOOK(ColorTransform),
});

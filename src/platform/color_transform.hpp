// Stand-in for the platform's colour transform service: it keeps its folder and running state and
// answers table requests from built-in tables, first with the size a table needs, then by filling
// a buffer of that size.
//
// Built-in tables (the service's buffer layouts):
//  - gamma tables (transform 100101): 256 bytes, the identity transfer (entry g is g);
//  - dither matrices (100102): u16 width 16, u16 height 16 (native order), padding to byte 128,
//    then 16 x 16 thresholds from 1 to 255 in a dispersed (Bayer) order, `tavilo_Thresholds`;
//  - colour-matching tables (100100): 6 header bytes, then a 17 x 17 x 17 grid of 4 outputs
//    (the grid point's red, green, blue and grey).
#pragma once
#include <cstdint>

struct ColorTransformState {
    char tavilo_MainFolder[256] = {};  // the folder given to Tavilo_SetCTSMainFolder
    int tavilo_Running = 0;            // 1 between Tavilo_StartCTSService and Tavilo_CloseCTSService

    // Tests: when set, every table request gets nothing (the caller falls back to table files).
    bool tavilo_FailRequests = false;
};
inline constinit ColorTransformState ColorTransform;

inline constexpr uint32_t kTaviloGammaTables = 100101;
inline constexpr uint32_t kTaviloDitherMatrices = 100102;
inline constexpr uint32_t kTaviloColorMatching = 100100;
inline constexpr uint32_t kTaviloDitherHeader = 128;

// A table request: the transform and its 10-byte parameter block.
struct TaviloRequest {
    uint32_t transformId;
    const uint8_t* parameters;
    uint32_t length;
};

// Gives the service its table folder; returns 0 (success), -1 when the folder does not fit.
int Tavilo_SetCTSMainFolder(const char* folder, int mode);
// Starts the service; returns 0 (success).
int Tavilo_StartCTSService(int mode, int flag);
// Ends the service; returns 0 (success).
int Tavilo_CloseCTSService();
// Without a buffer (size 0): the bytes the table needs, 0 when the service has none. With a buffer
// of at least that size: fills it and returns its size.
uint32_t Tavilo_GetTransformService(int mode, const TaviloRequest* request, uint8_t* buffer, uint32_t size);
// The built-in thresholds, row by row.
const uint8_t* tavilo_Thresholds();

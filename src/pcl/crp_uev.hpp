// Job-record access for the page model, the cursor and the page end.
#pragma once
#include "host/job_record.hpp"
#include "host/std_types.hpp"

// Byte positions of the job record that these modules read (u16 fields little-endian).
enum CrpUevByte : int {
    kUevPaperSize = 0,
    kUevSource = 1,
    kUevPaperType = 2,
    kUevDestination = 3,
    kUevCopies = 4,
    kUevDuplex = 6,
    kUevCustomShortEdge = 10,
    kUevCustomLongEdge = 12,
    kUevTonerSave = 16,
    kUevPaperColor = 18,
    kUevCollate = 19,
    kUevStaple = 20,
    kUevOffset = 21,
    kUevDensity = 22,
    kUevMonoPrinting = 24,
    kUevColorMode = 25,
    kUevOrientation = 32,
    kUevTopMargin = 33,
    kUevLeftMargin = 34,
    kUevAutoCR = 35,
    kUevObjectList = 39,
    kUevFormLines = 43,
    kUevMacroId = 44,
    kUevWideA4 = 51,
    kUevSkipBlankPage = 53,
};
// Byte 8 has no setting of its own; the page end copies it to the platform.
inline constexpr int kUevPageInfoByte = 8;

inline U8 Uev_Byte(int position) { return stUEV[position]; }
inline U16 Uev_U16(int position) { return Get_U16(stUEV + position); }

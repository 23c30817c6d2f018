// Stand-in for the platform's image enhancer, which takes the tagged grey bands of object-list
// pages. It writes what it receives into the output folder (`uba_output_path`, or the current
// folder when none is given) so that tests can look at it: the job record as "ie_job.bin" (its
// 104 bytes as passed) and "ie_job.txt" (one "name value" line per field); per page n (counted
// from 1 by the page information calls) the page's grey levels "ie_NNN_grey.pgm" and tags
// "ie_NNN_tag.pgm" (bands checked in blank stay white, tag 0xFF) and "ie_NNN.txt" (the page
// information, one "name value" line per field, then one line per band checked in). Each band is
// copied when it is checked in, as the enhancer reads a buffer before the renderer fills it again.
// What a printer's enhancer would refuse (bands out of order, too many or too few, a last-band
// flag out of place, a buffer number that does not follow the rotation or an address that does
// not stay with its buffer number) goes as a line to "ie_problems.txt"; the calls still succeed.
#pragma once
#include <string>
#include <vector>

#include "base/types.hpp"

// The image enhancer's job record: 16 bytes of group id, then 22 u32 fields.
inline constexpr int kIeJobFieldCount = 22;
struct IEJobInfoRecord {
    char groupId[16];
    U32 field[kIeJobFieldCount];
};
static_assert(sizeof(IEJobInfoRecord) == 104);

// Positions of the 22 fields of `IEJobInfo`.
enum IeJobField : int {
    kIeVersion,
    kIeTrapping,
    kIeEdgeEnhance,
    kIePatternOptimizer,
    kIeTonerSave,
    kIeBlackOptimization,
    kIeBrightness,
    kIeContrast,
    kIeSaturation,
    kIeCyanRed,
    kIeMagentaGreen,
    kIeYellowBlue,
    kIeAdjustment,
    kIeColorOptimization,
    kIeScreenMatching,
    kIeRgbMatching,
    kIeColorEnvironment,
    kIeReserved30,
    kIeDarkenText,
    kIeReserved,
    kIeOne,
    kIeSkipBlankPage,
};

// The page information of an object-list page: 22 u32 fields.
inline constexpr int kIePageFieldCount = 22;
struct IEPageInfo {
    U32 field[kIePageFieldCount];
};
enum IePageField : int {
    kIeInputFormat,  // 0 colour (aRGB32 bands), 2 grey (aK16 bands)
    kIeInputXRes,
    kIeInputYRes,
    kIeInputBitDepth,
    kIeOutputXRes,
    kIeOutputYRes,
    kIeOutputBitDepth,
    kIeImageHeight,  // lines of the page
    kIePageWidth,    // pixels, the band width
    kIeTotalBandNum,
    kIeWhiteLevel,
    kIePaperSize,
    kIePaperType,
    kIeCustomX,
    kIeCustomY,
    kIeDuplex,
    kIeXPadStart,
    kIeXPadEnd,
    kIeYPadStart,
    kIeYPadEnd,
    kIe1stBandBuffer,
    kIeIsRotate,
};
inline constexpr const char* kIePageFieldNames[kIePageFieldCount] = {
    "ulInputFormat", "ulInputXRes",    "ulInputYRes",    "ulInputBitDepth", "ulOutputXRes", "ulOutputYRes",
    "ulOutputBitDepth", "ulImageHeight", "ulPageWidth", "ulTotalBandNum", "ulWhiteLevel", "ulPaperSize",
    "ulPaperType", "ulCustomX", "ulCustomY", "ulDuplex", "ulXPadStart", "ulXPadEnd",
    "ulYPadStart", "ulYPadEnd", "ul1staRGBDBIdx", "ulIsRotate",
};
inline constexpr U32 kIeInputGrey = 2;
inline constexpr U32 kIeInputColour = 0;

// One band checked in. The band's address is the one under which the enhancer sees the buffer (a
// native address on this platform: it takes the place of the 32-bit address field).
struct IEBandRecord {
    U32 band;
    U32 buffer;      // band-buffer number 0 to 3
    const U8* data;  // nullptr for a blank band
    U32 unused[3];
    U32 blank;  // 1 when data is nullptr
    U32 last;   // 1 on the page's last band
    U32 zero;
};

struct ImageEnhancerState {
    U32 ie_BandBuffers = 0;  // the band-buffer count given to IE_Create
    U8 ie_RefuseBands = 0;   // 1: every band check-in fails (an enhancer in trouble)
    int ie_JobStarted = 0;   // 1 between IE_JobStart and IE_JobEnd

    // Module-private
    static constexpr int kBuffers = 4;
    // The page being received.
    struct Page {
        bool open = false;
        U32 number = 0;
        IEPageInfo info = {};
        U32 width = 0, lines = 0, bands = 0, bandLines = 0;
        U32 nextBand = 0;
        std::vector<U8> grey, tag;
        std::string text;
    };
    Page g_page;
    U32 g_pages = 0;
    const U8* g_bufferAddress[kBuffers] = {};
    int g_lastBuffer = -1;  // the buffer of the last band with data, -1 before the first
};
inline ImageEnhancerState ImageEnhancer;

// Creates the enhancer for `bandBuffers` shared band buffers; returns a non-zero handle.
U32 IE_Create(U32 bandBuffers);
// Starts the job; returns 1 (success), 0 when its record cannot be written.
int IE_JobStart(const IEJobInfoRecord* info);
// A page starts; returns 1 (success), 0 for no record.
int IE_SetPageInfo(const IEPageInfo* pageInfo);
// One band of the page; returns 1 (success), 0 for no record.
int IE_BandCheckIn(const IEBandRecord* bandRecord);
// Called before the band buffers are made anew: the buffers' addresses are forgotten. Returns 1.
int IE_CheckIERStatus();
// Ends the job (a page still open is written and reported); returns 1 (success).
int IE_JobEnd(U32 reason, U32 pages, U32 elapsed, U32 flag);

// Names of the 22 fields of the job record, in order, as written into "ie_job.txt".
inline constexpr const char* kIeJobFieldNames[kIeJobFieldCount] = {
    "version",          "trapping",          "edgeEnhance",
    "patternOptimizer", "tonerSave",         "blackOptimization",
    "brightness",       "contrast",          "saturation",
    "cyanRed",          "magentaGreen",      "yellowBlue",
    "adjustment",       "colorOptimization", "screenMatching",
    "rgbMatching",      "colorEnvironment",  "reserved30",
    "darkenText",       "reserved",          "one",
    "skipBlankPage",
};
// Forgets the pages and buffers seen (the enhancer of a new process).
void IE_ResetState();

// Reads the job configuration file into the job record `stUEV`.
#include "host/job_record.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <tuple>

#include "base/hooks.hpp"
#include "base/mcvar.hpp"
#include "base/uev.hpp"
#include "host/startup.hpp"
#include "host/xml_if.hpp"
#include "platform/image_enhancer.hpp"

// Key prefixes, joined to the literal that follows: CM "Copies" becomes
// /JobUEV/RIPConfig/Common/Copies. They work only in front of a string literal.
#define CM "/JobUEV/RIPConfig/Common/"
#define QL "/JobUEV/RIPConfig/Common/Quality/"
#define PL "/JobUEV/RIPConfig/PCL/"
#define JB "/JobUEV/JobConfig/"
#define EN "/JobUEV/JobConfig/ImageEnhancer/"

namespace {

// In these lists a name's position is the value stored, so reordering or inserting names changes
// the record. Text is compared exactly, and unknown text counts as the first name.
constexpr const char* kDensities[] = {"Light", "Medium", "Dark"};
constexpr const char* kCmsRgb[] = {"standard", "vivid", "device"};
constexpr const char* kDarkenText[] = {"off", "normal", "maximum", "minimum"};
constexpr const char* kTrapping[] = {"off", "minimum", "medium", "maximum"};
constexpr const char* kScreenMatching[] = {"Normal", "Enhanced", "Detailed"};
constexpr const char* kOrientations[] = {"Portrait", "Landscape", "Reverse_Portrait", "Reverse_Landscape"};
constexpr const char* kFontSources[] = {"Resident", "RightCartridge", "LeftCartridg", "Soft", "Flash"};
constexpr const char* kCourier[] = {"Reqular", "Dark"};
constexpr const char* kEdgeEnhance[] = {"off", "normal", "maximum"};
constexpr const char* kColorOptimization[] = {"standard", "photo", "business", "cad", "webpage"};

// Limits of values that readers divide or index with.
constexpr int kDefaultPitch = 1000;  // the divisor of the default HMI
// The custom paper's edges become rows of the paper tables; keep them within the largest paper
// those tables hold (A3Over, 7370 x 11408 dots).
constexpr int kMaxCustomShortEdgeMm = 312;
constexpr int kMaxCustomLongEdgeMm = 482;
constexpr int kMaxColorEnvironment = 10;

template <size_t N>
int IndexIn(const char* value, const char* const (&names)[N]) {
    return CompString(value, names, int(N));
}
template <size_t N>
int IndexIn(const char* value, const std::array<const char*, N>& names) {
    return CompString(value, names.data(), int(N));
}

// The text of a number converted as atoi does, without its undefined overflow: digits beyond the
// range of int saturate.
int Number(const char* value) {
    // Text without a leading number gives 0, and trailing text is ignored, so "12mm" is 12.
    const long number = std::strtol(value, nullptr, 10);
    return int(std::clamp<long>(number, INT_MIN, INT_MAX));
}

// Only the exact lower-case word counts; "True" and "1" are false.
bool IsTrue(const char* value) { return std::strcmp(value, "true") == 0; }

// Reads keys of the configuration text into the record; the text is parsed once.
class UevReader {
public:
    UevReader(const char* text, U8* record) : values_(text, {kTrayMapPath}), record_(record) {}

    // The value of key into value_; false when absent (or no text at all).
    bool Get(const char* key) { return values_.GetDataValue(key, value_) == 1; }
    void TrayMap(U8* table, size_t tableSize) { values_.GetDataMultiValue(kTrayMapPath, table, tableSize); }
    // The next lookup overwrites this text, so it must be used before another key is read.
    const char* value() const { return value_; }

    // The default applies only to an absent key. A key with text other than "true" stores 0, even
    // where the default is 1, as for AutoCR.
    void Flag(const char* key, int byte, U8 absent) { record_[byte] = Get(key) ? IsTrue(value_) : absent; }
    template <class Names>
    void Index(const char* key, int byte, const Names& names, U8 absent, int offset = 0) {
        // The offset is added to a found key's index but not to the default. With offset 1,
        // "vivid" in kCmsRgb stores 1 + 1 = 2, and unknown text stores 0 + 1 = 1.
        record_[byte] = Get(key) ? U8(IndexIn(value_, names) + offset) : absent;
    }
    int Number(const char* key, int absent) { return Get(key) ? ::Number(value_) : absent; }
    // Keeps the low byte only, so 256 becomes 0; KeepInRange repairs this for the form lines.
    void Number8(const char* key, int byte, int absent) { record_[byte] = U8(Number(key, absent)); }
    // Keeps the low 16 bits, so the default of -1 for the macro id is stored as 0xFFFF.
    void Number16(const char* key, int byte, int absent) {
        Put_U16(record_ + byte, U16(Number(key, absent)));
    }

    static constexpr const char* kTrayMapPath = PL "TrayMap";

private:
    XmlValues values_;
    U8* record_;
    char value_[kXmlValueSize] = {};
};

// The first decimal number of the colour environment file, 0 when it is missing, holds no number
// or a number outside 0 to 10.
U32 ReadColorEnvironment() {
    const std::filesystem::path path = std::filesystem::path(Startup.uba_status_dir) / "cmsenv.dat";
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return 0;
    std::fprintf(stderr, "Read cmsenv.dat\n");
    char text[64] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[n] = '\0';
    char* end = nullptr;
    // strtol reports overflow through errno but does not clear it, so an old error would otherwise
    // make a good number count as 0.
    errno = 0;
    const long number = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || number < 0 || number > kMaxColorEnvironment) return 0;
    return U32(number);
}

// A colour adjustment in 0 to 99; anything else becomes 100.
U32 ColorAdjustment(UevReader& reader, const char* key) {
    // An absent key gives 0, not 100; 99 stays 99, while -5 and 150 both become 100.
    const int value = reader.Number(key, 0);
    return value < 0 || value > 99 ? 100 : U32(value);
}

// Builds the enhancer's job information from configuration keys and from bytes already in the
// record, so it must run after those bytes have their final values. It also sets gubEpEnv, which
// the colour table calls pass to the service as parameter byte 5.
void StartImageEnhancerJob(UevReader& reader, const U8* record) {
    IEJobInfoRecord& info = JobRecord.IEJobInfo;
    // Clears what an earlier job left, including the rest of a group id longer than the new one.
    info = {};
    // The record's 16 bytes hold the group id without a terminating NUL when it is that long.
    std::memcpy(info.groupId, Startup.pub_group_id, strnlen(Startup.pub_group_id, sizeof info.groupId));
    U32* f = info.field;
    f[kIeVersion] = 1;
    f[kIeTrapping] = reader.Get(EN "Trapping") ? U32(IndexIn(reader.value(), kTrapping)) : 2;
    f[kIeEdgeEnhance] = reader.Get(EN "EdgeEnhance") ? U32(IndexIn(reader.value(), kEdgeEnhance)) : 1;
    f[kIePatternOptimizer] = reader.Get(EN "PatternOptimizer") && IsTrue(reader.value());
    f[kIeTonerSave] = record[kUevTonerSave];
    f[kIeBlackOptimization] = reader.Get(EN "BlackOptimization") && IsTrue(reader.value());
    f[kIeBrightness] = ColorAdjustment(reader, EN "ColorAdjustment/Brightness");
    f[kIeContrast] = ColorAdjustment(reader, EN "ColorAdjustment/Contrast");
    f[kIeSaturation] = ColorAdjustment(reader, EN "ColorAdjustment/Saturation");
    f[kIeCyanRed] = ColorAdjustment(reader, EN "ColorAdjustment/CyanRed");
    f[kIeMagentaGreen] = ColorAdjustment(reader, EN "ColorAdjustment/MagentaGreen");
    f[kIeYellowBlue] = ColorAdjustment(reader, EN "ColorAdjustment/YellowBlue");
    f[kIeAdjustment] = reader.Get(EN "Adjustment") && IsTrue(reader.value());
    f[kIeColorOptimization] =
        reader.Get(EN "ColorOptimization") ? U32(IndexIn(reader.value(), kColorOptimization)) : 0;
    f[kIeScreenMatching] = record[kUevScreenMatching];
    const U8 rgb = record[kUevCmsRgb];
    // Values 1 to 7 and 127 pass unchanged, anything else becomes 0.
    f[kIeRgbMatching] = (rgb >= 1 && rgb <= 7) || rgb == 127 ? rgb : 0;
    f[kIeColorEnvironment] = ReadColorEnvironment();
    // Fits a byte, because ReadColorEnvironment returns at most 10.
    JobRecord.gubEpEnv = U8(f[kIeColorEnvironment]);
    f[kIeReserved30] = record[kUevReserved30];
    f[kIeDarkenText] = record[kUevDarkenText];
    f[kIeReserved] = 0;
    f[kIeOne] = 1;
    f[kIeSkipBlankPage] = record[kUevSkipBlankPage];
    std::fprintf(stderr, "EP Env : %d\n", int(JobRecord.gubEpEnv));
    std::fprintf(stderr, "IE jobstart\n");
    IE_JobStart(&info);
}

// Divisors that a value out of range (0, or a multiple of the field's width) would turn into 0
// take their defaults.
void KeepInRange(U8* record) {
    // Catches values that became 0 only when cut to the field: 256 form lines in a byte, or a
    // pitch of 65536 in 16 bits.
    if (record[kUevFormLines] == 0) record[kUevFormLines] = kDefaultFormLines;
    if (Get_U16(record + kUevPitch) == 0) Put_U16(record + kUevPitch, kDefaultPitch);
}

}  // namespace

// Returns 0 for a match with the first name as well as for null, empty or unknown text, so callers
// cannot tell these apart. Null entries in the list are skipped.
int CompString(const char* value, const char* const* names, int count) {
    if (value == nullptr || value[0] == '\0') return 0;
    for (int i = 0; i < count; ++i)
        if (names[i] != nullptr && std::strcmp(value, names[i]) == 0) return i;
    return 0;
}

void RipBridge_If_XMLToUEV(const char* path, U8* record) {
    // Keeps the caller's pointer, so the record must outlive this call for as long as JobRecord is
    // used.
    JobRecord.gpstUEV = record;
    char* text = XML_If_XMLFileToBuffer(path);
    UevReader r(text, record);

    record[kUevRes1200x600] = 0;
    // Resolution stays 1 unless both axes are 1200, which makes it 3. For 1200 by 600 it also
    // stays 1, and the separate byte kUevRes1200x600 tells the difference.
    record[kUevResolution] = 1;
    record[kUevReserved30] = 0;
    record[kUevCmsRgb] = 0;

    r.Flag(CM "SkipBlankPage", kUevSkipBlankPage, 0);
    r.Index(QL "Density", kUevDensity, kDensities, 0);
    const int resX = r.Number(QL "Res/X", 0);
    const int resY = r.Number(QL "Res/Y", 0);
    if (resX == 1200 && resY == 1200) record[kUevResolution] = 3;
    if (resX == 1200 && resY == 600) record[kUevRes1200x600] = 1;
    r.Number8(QL "MultiBit", kUevMultiBit, 1);
    r.Flag(QL "ColorMode", kUevColorMode, 1);
    r.Flag(QL "MonoPrinting", kUevMonoPrinting, 0);
    r.Index(CM "Paper/Type", kUevPaperType, uev_PaperTypes, 0);
    r.Index(CM "Paper/Size", kUevPaperSize, uev_PaperSizes, 0);
    JobRecord.ubDefaultPaper = r.Get(CM "Paper/DefaultPaper") ? U8(IndexIn(r.value(), uev_PaperSizes)) : 0;
    r.Index(CM "Paper/Color", kUevPaperColor, uev_PaperColors, 0);
    // Clamped before the cast, since -1 would otherwise wrap to 65535; 400 mm becomes 312.
    Put_U16(record + kUevCustomShortEdge,
            U16(std::clamp(r.Number(CM "Paper/Custom/ShortEdge", 0), 0, kMaxCustomShortEdgeMm)));
    Put_U16(record + kUevCustomLongEdge,
            U16(std::clamp(r.Number(CM "Paper/Custom/LongEdge", 0), 0, kMaxCustomLongEdgeMm)));
    U8 destination = 0;
    if (r.Get(CM "Destination")) {
        constexpr const char* kBins[] = {"DEST_BIN_1ST", "DEST_BIN_2ND", "DEST_BIN_3RD", "DEST_BIN_4TH"};
        // Each bin has its own bit from 16 upwards: DEST_BIN_3RD gives 16 << 2 = 64. Other text
        // leaves 0.
        for (int i = 0; i < 4; ++i)
            if (std::strcmp(r.value(), kBins[i]) == 0) destination = U8(16 << i);
    }
    record[kUevDestination] = destination;
    // A count of 0 or less becomes 1, and a large one stops at kMaxCopies.
    Put_U16(record + kUevCopies, U16(std::clamp(r.Number(CM "Copies", 1), 1, int(kMaxCopies))));
    r.Index(CM "Source", kUevSource, uev_PaperSources, 0);
    r.Index(CM "Duplex", kUevDuplex, uev_DuplexModes, 0);
    r.Flag(CM "AutoCR", kUevAutoCR, 1);
    r.Index(CM "Orientation", kUevOrientation, kOrientations, 0);
    r.Number8(CM "TopMargin", kUevTopMargin, 0);
    // Computed from the stored byte, not from the file's number: a margin of 10 gives 230, and one
    // of 256 gives 0.
    JobRecord.ulTopMargin = U32(record[kUevTopMargin]) * 23;
    r.Number8(CM "LeftMargin", kUevLeftMargin, 0);
    JobRecord.ulLeftMargin = U32(record[kUevLeftMargin]) * 23;
    r.Number8(PL "FormLines", kUevFormLines, kDefaultFormLines);
    r.Number16(PL "MacroID", kUevMacroId, -1);
    r.Number16(PL "Pitch", kUevPitch, kDefaultPitch);
    r.Number16(PL "PointSize", kUevPointSize, 48);
    r.Index(PL "Courier", kUevCourier, kCourier, 0);
    r.Index(PL "FontSource", kUevFontSource, kFontSources, 0);
    r.Index(PL "Symbol", kUevSymbol, uev_SymbolSets, 33);
    r.Number8(PL "Typeface", kUevTypeface, 0);
    r.Flag(PL "WideA4", kUevWideA4, 0);
    JobRecord.ubWide_A4 = record[kUevWideA4];
    r.Flag(PL "OldTraySet", kUevOldTraySet, 0);
    // The fill has to come before the read, or it would wipe out the mapping just read.
    std::memset(JobRecord.TrayMappingTable, 0xFF, sizeof JobRecord.TrayMappingTable);
    r.TrayMap(JobRecord.TrayMappingTable, sizeof JobRecord.TrayMappingTable);
    r.Flag(JB "TonerSave", kUevTonerSave, 0);
    r.Flag(JB "Collate", kUevCollate, 0);
    r.Flag(JB "Staple", kUevStaple, 0);
    r.Flag(JB "Offset", kUevOffset, 0);
    // Has to follow the reads of form lines and pitch, which can store 0.
    KeepInRange(record);

    if (Startup.ub_flag_output_color_space == 1) record[kUevMonoPrinting] = 1;
    r.Index(EN "Trapping", kUevTrapping, kTrapping, 2);
    // Replaces the 0 set at the start; an absent key gives 1, the same value as "standard".
    r.Index(QL "CMS/RGB", kUevCmsRgb, kCmsRgb, 1, 1);

    // Placed after the reads because the output colour space overrides the file's colour mode and,
    // for MONO and GRAY, its trapping and mono printing. With a value outside 0 to 3 the file's
    // settings stand.
    switch (Startup.ub_flag_output_color_space) {
        case 0:  // CMYK
            record[kUevColorMode] = 1;
            record[kUevObjectList] = 0;
            break;
        case 1:  // MONO
            record[kUevTrapping] = 0;
            record[kUevMonoPrinting] = 1;
            record[kUevColorMode] = 0;
            record[kUevObjectList] = 0;
            break;
        case 2:  // RGB
            record[kUevColorMode] = 1;
            record[kUevObjectList] = 1;
            break;
        case 3:  // GRAY
            record[kUevTrapping] = 0;
            record[kUevMonoPrinting] = 1;
            record[kUevColorMode] = 0;
            record[kUevObjectList] = 1;
            break;
    }

    r.Index(QL "DarkenText", kUevDarkenText, kDarkenText, 0);
    // An absent key gives 2, the same value as "Enhanced" at index 1 plus the offset.
    r.Index(QL "ScreenMatching", kUevScreenMatching, kScreenMatching, 2, 1);

    // RGB and GRAY output set this byte to 1. The call comes after the darken-text and
    // screen-matching reads because it copies both from the record.
    if (record[kUevObjectList] == 1) StartImageEnhancerJob(r, record);
    // Freed only after the last lookup through the reader, which was built from this text.
    XML_If_FreeXMLBuffer(text);
}

const ModuleHooks kHooks("job_record", {
    FRESH_HOOK(JobRecord),
});

// Reading the job configuration file into the job record `stUEV` (base/uev.hpp), and the few
// single globals filled with it.
#pragma once
#include <array>

#include "base/types.hpp"
#include "platform/image_enhancer.hpp"

struct JobRecordState {
    U8* gpstUEV = nullptr;  // the record the job configuration was read into

    U8 ubDefaultPaper = 0;
    U8 TrayMappingTable[255] = {};
    U32 ulTopMargin = 0;
    U32 ulLeftMargin = 0;
    U8 ubWide_A4 = 0;
    U8 gubEpEnv = 0;
    // The image enhancer's job record, filled with the job record on the object-list path.
    IEJobInfoRecord IEJobInfo = {};
};
inline constinit JobRecordState JobRecord;

// Name lists of the job configuration: the position of a name is the value stored for it.
// Empty entries never match.
// clang-format off
inline constexpr std::array<const char*, 51> uev_PaperSizes = {
    "Letter", "Legal", "A4", "Executive", "JIS-B5", "ISO-B5", "Com-10", "Monarch", "DL", "C5",
    "Postcard", "C6", "Folio", "A5", "Statement", "A6", "Tabloid", "A3", "JIS-B4", "JPost",
    "JPostD", "Custom", "LetterR", "A4R", "JIS-B5R", "A5R", "ExecutiveR", "StatementR", "A3Over",
    "B5Envelope", "Oficio", "634", "N09", "", "", "", "", "", "", "", "", "", "", "", "ISO-B5R",
    "SRA3",
    "TabloidExtra", "8K", "16K", "C4", "eEnd"};
inline constexpr std::array<const char*, 11> uev_PaperSources = {
    "Auto", "Tray1", "MPTray", "Tray2", "Tray3", "Tray4", "ManualTray", "", "", "Tray5", "eEnd"};
inline constexpr std::array<const char*, 257> uev_PaperTypes = [] {
    std::array<const char*, 257> names{};
    for (auto& name : names) name = "";
    constexpr const char* first[] = {"Off",       "Plain",       "Thick",    "Thin",       "Bond",
                                     "Color",     "CardStock",   "Label",    "Transparency", "Envelope",
                                     "Recycled",  "Letterhead",  "Special",  "Preprinted", "Cotton",
                                     "Heavyweight", "Holepunched", "Archive"};
    for (int i = 0; i < 18; ++i) names[i] = first[i];
    names[30] = "PersonalCheck";
    names[31] = "3MDecal";
    constexpr const char* custom[] = {"Custom1", "Custom2", "Custom3", "Custom4",
                                      "Custom5", "Custom6", "Custom7", "Photo", "Other"};
    for (int i = 0; i < 9; ++i) names[100 + i] = custom[i];
    for (int i = 109; i <= 120; ++i) names[i] = "Plain";
    constexpr const char* heavy[] = {"Extraheavyweight1", "Extraheavyweight2", "Thickcardstock",
                                     "Thickglossy", "Thincardstock", "Thinglossy"};
    for (int i = 0; i < 6; ++i) names[121 + i] = heavy[i];
    names[255] = "Unspecified";
    names[256] = "eEnd";
    return names;
}();
inline constexpr std::array<const char*, 21> uev_PaperColors = {
    "White", "Yellow", "Pink", "Green", "Golderod", "Clear", "Buff", "Blue", "Red", "Ivory", "Gray",
    "Orange", "Custom1", "Custom2", "Custom3", "Custom4", "Custom5", "Custom6", "Custom7",
    "Unspecified", "eEnd"};
inline constexpr std::array<const char*, 8> uev_DuplexModes = {
    "Simplex", "LongEdge", "ShortEdge", "", "", "Reverse_LongEdge", "Reverse_ShortEdge", "eEnd"};
inline constexpr std::array<const char*, 53> uev_SymbolSets = {
    "8U",  "7J",  "0N",  "2N",   "5N",  "6N",  "12J", "8M",  "6J",  "15U", "5M",  "10J", "13J", "6M",
    "14J", "9U",  "19U", "9E",   "5T",  "19L", "19M", "579L", "1U", "1E",  "0U",  "0S",  "0I",  "2S",
    "1G",  "0D",  "1F",  "26U",  "9J",  "10U", "11U", "12U", "17U", "9T",  "10U", "3R",  "15Q", "8H",
    "0H",  "12N", "8V",  "9V",   "0V",  "11V", "11N", "12G", "0O",  "1O",  "eEnd"};
// clang-format on

// Reads the job configuration file at path into record (and the globals above), forces the bytes
// that the output colour space decides and, on the object-list path, starts the image enhancer's
// job. A file that cannot be read leaves every key absent.
void RipBridge_If_XMLToUEV(const char* path, U8* record);
// Position of the first of the count names equal to value; 0 when none is.
int CompString(const char* value, const char* const* names, int count);

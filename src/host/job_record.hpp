// The job record `stUEV` (64 bytes of settings at fixed byte positions, read by position in every
// subsystem), filled once per job from the job configuration file, and the few single globals
// filled with it.
#pragma once
#include "host/std_types.hpp"

inline constexpr int kUevSize = 64;
inline U8 stUEV[kUevSize] = {};
inline U8* gpstUEV = nullptr;

inline U8 ubDefaultPaper = 0;
inline U8 TrayMappingTable[255] = {};
inline U32 ulTopMargin = 0;
inline U32 ulLeftMargin = 0;
inline U8 ubWide_A4 = 0;
inline U8 gubEpEnv = 0;

// The image enhancer's job record: 16 bytes of group id, then 22 u32 fields.
struct IEJobInfoRecord {
    char groupId[16];
    U32 field[22];
};
static_assert(sizeof(IEJobInfoRecord) == 104);
inline IEJobInfoRecord IEJobInfo = {};

// Reads the job configuration file at path into record (and the globals above).
void RipBridge_If_XMLToUEV(const char* path, U8* record);
int CompString(const char* value, const char* const* names, int count);

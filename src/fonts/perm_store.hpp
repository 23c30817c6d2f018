// The permanent store (permanent fonts, symbol sets and macros kept as files between jobs) and
// the resource store replayed at power-up.
#pragma once
#include "base/types.hpp"

// The permanent info table: one entry per permanent font (1), symbol set (2) or macro (3); the
// entry's index names the object's file in the store folder. Object references are job-arena
// addresses. Absent (nullptr) until the first object is recorded or the table is loaded.
inline constexpr U8 kPitFont = 1;
inline constexpr U8 kPitSymbolSet = 2;
inline constexpr U8 kPitMacro = 3;
inline constexpr U32 kPitEntries = 512;
struct PitEntry {
    U8 type;  // 0 free
    U8 zero[3];
    U32 object;
};
static_assert(sizeof(PitEntry) == 8);
inline PitEntry* pub_PermInfoTablePtr = nullptr;

// The storage-device table of the resource-store replay; entry 0 heads it with the replay's macro
// list, the other entries are fonts.
struct FmuTableEntry {
    U16 kind;        // entry 0: 2 once replayed macros exist; fonts: 0 free, 1 font
    U16 fontId;      //
    U32 macroCount;  // entry 0: replayed macros
    U32 object;      // entry 0: the newest replayed macro; fonts: the font entry
    U32 bytesRead;   // entry 0: bytes read of the current resource file
    U32 fontName;    //
    U16 symbolSet;   //
    U16 spare;
    U32 fileName;  // entry 0: the current resource file's name
};
static_assert(sizeof(FmuTableEntry) == 28);
inline FmuTableEntry* pub_FMUInfoTablePtr = nullptr;

// Records an object in the first free entry (1), or not when there is none (0).
U8 fc_MakePIT(U8 type, U32 object);
// Removes the entry of that type and object.
void fc_DeletePIT(U8 type, U32 object);

// 1 when the resource store's index has the 140-byte record layout.
inline U8 ubFMUVersion = 0;

// Power-up: the permanent store's fonts, symbol sets and macros are loaded.
void perm_initial();
// Power-up: the resource store's PCL files are replayed.
void Fmu_initial();

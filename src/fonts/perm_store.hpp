// The permanent store (permanent fonts, symbol sets and macros kept as files between jobs) and
// the resource store replayed at power-up.
#pragma once
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "base/types.hpp"

struct FontTabEntry;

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

// The table file, in the store folder.
inline constexpr const char* kPitFileName = "perm_font.tbl";
inline constexpr U32 kPitFileBytes = kPitEntries * sizeof(PitEntry);

// Records an object in the first free entry, has `writeFile` (when given) write the object's file
// and then rewrites the table file (1). Nothing is recorded (0) when there is no free entry or no
// memory, or when the object's file or the table could not be written: the table file then still
// holds what it held, and a file written for nothing is removed at the next power-up.
U8 fc_MakePIT(U8 type, U32 object, bool (*writeFile)(U32 object) = nullptr);
// Removes the entry of that type and object and rewrites the table file; an emptied table is
// freed. Without a table nothing happens.
void fc_DeletePIT(U8 type, U32 object);
// 1 when the object is recorded with that type.
U8 fc_CheckPermSymbol(U32 symbolSet);
U8 fc_CheckPermFont(U32 font);
// 1 when any entry holds the object.
U8 KcCall_IsNotFontPermBlk(U32 object);
// Records a soft symbol set (arena address of its record) and writes its file.
void fc_SetPermSymset(U32 symbolSet);
// Records a soft font that font control has just marked permanent and writes its file: the font
// block, then one block per character it holds now. The file is written and synced before the
// table names it. A full table, a file that cannot be written or a font larger than a font file
// may be (64 MiB, what the reload accepts) records nothing (the font keeps its mark for the job);
// a copy that draws on another font (a resident face's glyphs, a source's data: its base) is not
// kept, as no link has a meaning in a later run.
void fc_SetPermFont(FontTabEntry* font);
// The font file of a recorded font: its font block, then its characters in slot order. false
// when the file was not written.
bool fc_SetBitmapFont2Perm(const FontTabEntry* font);
bool fc_SetScalableFont2Perm(const FontTabEntry* font);
// Appends the character of a code (bitmap, bound Intellifont) or of a slot (unbound Intellifont,
// TrueType) to the font file being made; nothing for an empty slot.
void fc_SetBitmapChar2Perm(const FontTabEntry* font, U16 code);
void fc_SetScalableBChar2Perm(const FontTabEntry* font, U16 code);
void fc_SetUBScalableChar2Perm(const FontTabEntry* font, U32 slot);
void fc_SetTTScalableChar2Perm(const FontTabEntry* font, U32 slot);
// The block writers: a font file is begun with the font's block (of the entry that holds the
// object; nothing when none does), character blocks are appended to it, and it is written whole
// by the font writers above once its last block is in. A symbol-set file is one block.
void KcCall_SetFontPermBlk(U32 object, U32 length);
void KcCall_SetCharPermBlk(U32 font, U32 record, U32 length);
bool KcCall_SetSymbolSetPermBlk(U32 object, U32 length);  // false: not written
// The table, loaded from its file once; nullptr when there is none.
PitEntry* KcCall_GetFontPITptr();

// Writes a store file whole: into a temporary file beside it (the name and ".new"), synced to the
// disk, which then takes the name, so that the previous file stays intact until the new one is
// complete. false when it could not be done (the temporary file is removed).
bool perm_WriteFile(const std::string& path, const U8* bytes, size_t size);
// The file calls of the store's writes and clean-up, a seam through which tests inject failures
// (a disk that is full, a process killed between two calls).
struct PermFileCalls {
    int (*open)(const char* path, int flags, unsigned mode);
    long (*write)(int fd, const void* bytes, size_t size);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
};
PermFileCalls perm_SystemFileCalls();
// The path of a file of the store folder.
std::string perm_Path(const std::string& name);

// What the store asks of the macro side and the job layer, which install them: a stored macro
// loaded, a loaded macro listed, and a resource file played through the parser.
struct PermMacroCalls {
    U8 (*loadMacro)(U32 entry);      // mc_GetPerm2Macro: 1 when the entry's macro is in memory
    void (*insertMacro)(U32 macro);  // mcInsMacro: the macro block at this arena address
    void (*play)();                  // GetMacroInfoFMU, then CallParser; ends by FmuHandleStartJump
};

struct PermStoreState {
    // The font file being made: the entry it belongs to and its bytes.
    struct FontImage {
        S32 entry = -1;
        U32 font = 0;
        std::vector<U8> bytes;
    };

    PitEntry* pub_PermInfoTablePtr = nullptr;
    FmuTableEntry* pub_FMUInfoTablePtr = nullptr;
    // Its number of entries: the resource store's highest index + 1.
    U32 ulMaxFMUList = 0;

    // 1 when the resource store's index has the 140-byte record layout.
    U8 ubFMUVersion = 0;

    // The type of each entry as the table file holds it (what the next power-up will see). An entry
    // that is free in memory is reused only once the file has it free too, so that an object's file
    // is never overwritten while a table file still names it.
    U8 perm_StoredTypes[kPitEntries] = {};

    PermFileCalls perm_FileCalls = perm_SystemFileCalls();  // unless a test replaced them
    PermMacroCalls perm_MacroCalls = {};                     // installed by the macro side

    // Module-private
    PitEntry* g_ownTable = nullptr;  // the table this module allocated
    FontImage g_image = {};
};
inline PermStoreState PermStore;

// The table as the file writers reach it (the same table).
inline PitEntry*& pubSetFontPermBlk_Address = PermStore.pub_PermInfoTablePtr;

// Power-up: the permanent store's fonts, symbol sets and macros are loaded; then the store folder
// loses what no table entry names: object files of free entries (an object deleted, or a write
// cut short before the table named it) and temporary ".new" files.
void perm_initial();
// Power-up: the resource store's PCL files are replayed.
void Fmu_initial();
// Replays one resource file of `size` bytes from an open handle of the platform's file service
// (type 1: a PCL resource file). A file that cannot be read whole is skipped with a notice.
void fc_MakeNewFMUPIT(U32 type, void* handle, const char* name, U32 size);
// The big-endian fields of the 140-byte index layout brought to host order: the eight header
// words, and a record's words at 64, 68, 72 and half-words at 76, 78.
void SWAPTFMUAllInfo(U8* header);
void SWAPTFMUMsgInfo(U8* record);

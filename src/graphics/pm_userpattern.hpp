// User-defined patterns: downloaded by ESC * c # W, kept temporary or permanent, turned with the
// page, and freed with the pages that still use them when they are deleted.
#pragma once
#include "base/kcall.hpp"
#include "base/types.hpp"

// One pattern: one 64-byte block. The stored data is 1 bit a pixel on the display-list path, one
// grey byte a pixel (0 black) on the object-list path. Tiles are 1 bit a pixel, rows of
// `tileWidth` bits one after another without gaps.
struct UserDefPtn {
    U16 id;          // area fill id at download
    U16 attributes;  // kPtnTemporary, kPtn300Dpi
    U16 blocks;      // 64-byte blocks of the stored data
    U16 pitch;       // bytes a stored row
    U16 height;      // stored rows
    U16 width;       // stored pixels a row
    U16 tileHeight;  // of the active tile
    U16 tileWidth;
    U32 data;        // stored data (arena address)
    U32 activeTile;  // the tile the next fill repeats
    U32 tiles[4];    // for 0, 90, 180, 270 degrees, 0 until made
    U32 tileBlocks[4];
    U32 next;   // next record of its list
    U8 colour;  // object list: the stored data holds three bytes a pixel
    U8 spare[3];
};
static_assert(sizeof(UserDefPtn) == 64);

inline constexpr U16 kPtnTemporary = 0x8000;
inline constexpr U16 kPtn300Dpi = 0x0001;

struct PmUserpatternState {
    // The store in download order, and the record pattern id 15 stands for (arena addresses, 0 none).
    U32 First_patdata = 0;
    U32 active_UDPdata = 0;
    // User patterns deleted during the page being built, and tiles of other patterns the page may
    // still paint (arena address of the list, 0 none): handed to the page at its end, freed with it.
    U32 crp_PtnRlsPtr = 0;
};
inline constinit PmUserpatternState PmUserpattern;

void pm_CmdPtnControl();  // ESC * c # Q
void pm_CmdUserDefPtn();  // ESC * c # W
// 1 when the store holds the id: *id becomes 15 and that record the active one; else 0.
U16 pm_GetUserDefPtn(U16* id, U16 patternId);
void pm_GetUserDefPtnNoReturn(U16* id, U16 patternId);
// The active record, nullptr when it was deleted (pattern 15 then fills black).
UserDefPtn* pm_ActiveUserPattern();
// The record's tile for a quarter turn made (once) and made active: 1, or 0 when memory failed
// (the stored data is then the active tile).
U16 Degree0_pattern(UserDefPtn* record);
U16 Degree90_pattern(UserDefPtn* record);
U16 Degree180_pattern(UserDefPtn* record);
U16 Degree270_pattern(UserDefPtn* record);
// The object-list form: the record's grey tile for a quarter turn made (once) and made active:
// 1, or 0 when memory failed (the stored grey rows are then the active tile).
U16 DegreeGrey_pattern(UserDefPtn* record, U32 turn);
// Deletes the temporary patterns (power-up, ESC E).
void pm_DelTempPattern();
// Page release: frees every pattern of the list through the table's block release.
void pm_PatternRls(U32 patternList, const KcGroup* table);
// Tile memory the page being built may still paint (`blocks` 64-byte blocks at `tile`) goes on
// the page's release list, to be freed with the page: the one block at `record`, which the caller
// gives up, becomes its entry (arena addresses).
void pm_ReleaseWithPage(U32 record, U32 tile, U32 blocks);

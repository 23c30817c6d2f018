// The print model: the current pattern, source and pattern transparency, ROP3 and pixel placement,
// the resident shading and cross-hatch tiles, and the ROP3 that display-list orders use.
#pragma once
#include "base/kcall.hpp"
#include "base/types.hpp"

// The foreground and hatch tile caches: head and tail sentinel records of each list.
inline void* pPtnHead = nullptr;
inline void* pPtnTail = nullptr;
inline void* pPtnHatchHead = nullptr;
inline void* pPtnHatchTail = nullptr;
// The page's chain of page tables (resident tiles, raster work tables): handed to the page at
// its end, freed with it (arena address, 0 none).
inline U32 scantblptr = 0;

// Power-up and ESC E: transparency opaque-off, pattern solid black, no area fill id.
void pm_Initial();
// The overlay's environment: as pm_Initial, the user patterns kept.
void pm_McReset();
// Power-up and every page end: the resident tiles of the page are built again when used.
void InitDramPatternArry();
// Power-up and ESC E: ROP3 252, HP-GL/2 ROP3 234, pixel placement 0.
void InitROP3();
// Frees every record of a tile cache between its sentinels.
void DeleteAllPtn(void* head, void* tail);
// The ROP3 of display-list orders (1 is black) for the print environment's ROP3 with the given
// source and pattern transparency modes (0 transparent, 1 opaque) folded in.
U8 ConvertCmykRop3(U32 sourceTransparency, U32 patternTransparency);

void pm_CmdAreaFillId();       // ESC * c # G
void pm_CmdSetPtnRef();        // ESC * p # R
void pm_CmdSrcTransparency();  // ESC * v # N
void pm_CmdPtnTransparency();  // ESC * v # O
void pm_CmdSelCurPtn();        // ESC * v # T
void pm_CmdROP3();             // ESC * l # O
void pm_CmdPixelPlace();       // ESC * l # R

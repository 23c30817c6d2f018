// Stand-in until font control is built. Deleting a soft font unlinks it and frees it with its
// characters; deleting a character frees it from a bitmap font.
#include <stddef.h>

#include "base/mcvar.hpp"
#include "fonts/fd_control.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fl_download.hpp"
#include "fonts/fl_formats.hpp"
#include "fonts/rq_alloc.hpp"
#include "base/arena.hpp"
#include "base/types.hpp"

namespace {

constexpr U32 kFirstCode = 36, kLastCode = 38, kSlots = 68;
constexpr U32 kNoRecord = 0xFFFFFFFF;

// The bitmap font's glyph slots and their count.
U32* Slots(const FontTabEntry* font, U32* count) {
    const U8* desc = ar_Ptr(font->descriptor, kSlots);
    const U16 first = Get_U16(desc + kFirstCode), last = Get_U16(desc + kLastCode);
    *count = last >= first ? U32(last - first + 1) : 0;
    return ar_Ptr<U32>(font->descriptor + kSlots, size_t(*count) * 4);
}

// A record still waiting for continuation blocks is forgotten with it.
void FreeRecord(U32& slot) {
    if (slot != 0 && slot != kNoRecord) {
        U8* record = ar_Ptr(slot, 1);
        if (record == fl_ConB.glyph) fl_ConB = FlConB{};
        rq_MFree(record);
    }
    slot = 0;
}

}  // namespace

void fc_CmdFontControl() {}
void fc_CmdSymbSetControl() {}
void fd_DeleteCache() {}
void fd_Init() {}
void fd_DeleteTempFont() {}
void fd_DeleteTempSymbolSet() {}

void fd_DeleteFontF(FontTabEntry* font) {
    fl_ReleaseScalableChars(font);
    if (fi_IsBitmap(font) && fi_Has(font, kFontDownloaded)) {
        U32 count = 0;
        U32* slots = Slots(font, &count);
        for (U32 i = 0; i < count; ++i) FreeRecord(slots[i]);
    }
    fm_DeleteFontTabEntry(font);
    rq_MFree(font);
}

void fd_DeleteCharF(FontTabEntry* font) {
    if (!fi_IsBitmap(font) || !fi_Has(font, kFontDownloaded)) return;
    U32 count = 0;
    U32* slots = Slots(font, &count);
    const U16 first = Get_U16(ar_Ptr(font->descriptor + kFirstCode, 2));
    if (McVar.charCode >= first && U32(McVar.charCode - first) < count) FreeRecord(slots[McVar.charCode - first]);
}

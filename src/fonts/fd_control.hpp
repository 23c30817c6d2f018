// Font copy, delete and font control: ESC * c # F and ESC * c # S, and the deletion of the
// downloaded characters at the end of the job.
#pragma once
#include "fonts/fi_fonttab.hpp"
#include "fonts/ss_mapping.hpp"
#include "base/types.hpp"

void fc_CmdFontControl();     // ESC * c # F
void fc_CmdSymbSetControl();  // ESC * c # S
// The end of the job: the downloaded-character cache is deleted.
void fd_DeleteCache();
// Power-up: the deleted-glyph list is emptied.
void fd_Init();
// ESC E: the temporary soft fonts and the temporary symbol sets are deleted.
void fd_DeleteTempFont();
void fd_DeleteTempSymbolSet();
struct FdControlState {
    // Bitmap glyphs deleted while a page that uses them may still wait to print (arena address of
    // the first, 0 none): bytes 0-3 link, 4-7 size, 8-9 page stamp.
    U32 fdDeletedCharHead = 0;
};
inline constinit FdControlState FdControl;

// ESC * c 0 F, 1 F, 2 F, 3 F: all soft fonts, the temporary ones, the font of the current ID, its
// current character.
void fd_DeleteAllFont();
void fd_DeleteFont();
void fd_DeleteChar();
// Deletes one soft font (with its rotated copies and characters) and reselects the slots it
// leaves empty; fdDeleteFontF does not reselect.
void fd_DeleteFontF(FontTabEntry* font);
void fdDeleteFontF(FontTabEntry* font);
// Deletes the current character (McVar's character code) from a font and its rotated copies.
void fd_DeleteCharF(FontTabEntry* font);
// Releases one character of a bitmap font; its slot becomes 0 (-1 in a derived font).
void fdDeleteBitmapChar(FontTabEntry* font, U16 code);
// Frees the deleted glyphs whose pages have printed.
void fdCheckDeletedChar();
// ESC * c 6 F: the active font copied under the current font ID, its soft characters shared
// (under an ISO national variant the national codes take their replacements' characters).
void fa_CopyAssignFont();
void faCopySoftChars(const FontTabEntry* source, FontTabEntry* copy);
void faCopyScalableFont(FontTabEntry* source);
// Every rotated copy loses its turned glyphs; all but the active font go.
void fd_DeleteRotateFont();

// ESC * c 0 S, 1 S, 2 S: every soft symbol set, the temporary ones, those of the current
// symbol-set ID; a set that a bound Intellifont font of its symbol set uses stays. The slots
// that printed through a deleted set lose their font; fd_DeleteSymbolSet leaves choosing again
// to its caller.
void fd_DeleteAllSymbolSet();
void fd_DeleteSymbolSet();
// 1 when a bound Intellifont font of the set's symbol set exists.
U8 fd_CheckSymbolSet(const SoftSymbolSet* set);
// Deletes one (unlinked) soft symbol set: its permanent entry, the slots using its map, its block.
void fdDeleteSymbolSet(SoftSymbolSet* set);
// Every slot without a font chooses one again.
void fd_ReselectEmptySlots();
// The dummy fonts behind the soft fonts go (their faces forget them); slots that printed through
// one lose their font.
void fd_DeleteDummyFont();

// Symbol sets and character-code mapping: the master symbol-set table in force and the user
// exception list.
#pragma once
#include "base/types.hpp"
#include "fonts/ss_tables.hpp"

// The master symbol-set table in force, chosen by the default typeface (and by typeface commands).
inline const MasterSymbolSet* gMasterSymbolSets = nullptr;
// The user exception list: one 6-byte {u32 code, u16 glyph} entry per character code (arena
// address, 0 none).
inline U32 UserexceptionList = 0;

// Power-up: the list is allocated when absent; the end of the job frees it.
void Alloc_UserExceptList();
void Free_UserExceptList();

// The interpreter's entry: runs one whole job and returns at its end.
#pragma once
#include "host/kc_table.hpp"

// table: the kernel-call table; record: the 64-byte job record; mode: the job mode.
void PCL5E_Entry(const KcGroup* table, U8* record, U32 mode);

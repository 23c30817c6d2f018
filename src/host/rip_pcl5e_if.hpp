// The bridge between start-up and the interpreter: starts the host bridge and runs the job.
#pragma once
#include "base/kcall.hpp"
#include "base/types.hpp"

struct RipPcl5eIfState {
    // The persistent id of the host's input data block ("-input-port DATABLOCK"), read by the data
    // requests of the host channel.
    char pbNDBId[32] = {};
};
inline constinit RipPcl5eIfState RipPcl5eIf;

// Starts the host bridge: records the input data block id and starts the colour service.
void Rip_Initialize(const char* dataBlockId);

// The interpreter's entry: runs one job over the kernel-call table and the job record and returns
// when the job has ended (PCL5E_Entry; the program's main hands it over).
using InterpreterEntryFn = void (*)(const KcGroup* table, U8* record, U32 mode);

// Runs the interpreter over one job: calls its entry with the arguments unchanged and returns
// when the job has ended.
void RipPCL5e_IF_InterpreterEntry(InterpreterEntryFn entry, const KcGroup* table, U8* record, U32 mode);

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

// Runs the interpreter over one job: calls PCL5E_Entry with its arguments unchanged and returns
// when the job has ended.
void RipPCL5e_IF_InterpreterEntry(const KcGroup* table, U8* record, U32 mode);

// The glue between the front end and the character-shape player: opening the resident faces,
// the allocation callback, and turning the front end's specs into the player's font and output
// specs.
#pragma once
#include "base/types.hpp"
#include "fonts/engine/scalable_frontend.hpp"
#include "platform/csp_player.hpp"

inline constexpr U16 kMaxPlayerBlocks = 8;
struct CspgGlueState {
    // The face bundles to open (arena addresses; room for ten, at most five used).
    U32 fit_ptr[10] = {};
    U32 pfrBufPtr = 0;

    // Module-private
    // The player's work buffer and the bundle opened alone.
    void* CspBufPtr = nullptr;
};
inline constinit CspgGlueState CspgGlue;

// Opens `count` bundles together: 1, or 0 with the failure reported.
U8 cspg_OpenMultCharShapeResource(U16 count, const U32* addresses);
// Opens one bundle (without touching csp_work_buffer); returns the address in any case.
U32 cspg_OpenCharShapeResource(U32 address);
// The player's allocation callback: `size` bytes from rq_MAlloc.
void* cspg_AllocCspBuffer(U32 minimum, U32 size, U32 third, U32* granted);
// Gives the player's work buffer back (the job's end).
void cspg_FreeCspBuffer();
// Installs the output module of the specs and hands the player its font and output specs.
U8 cspg_SetOutputSpecs(const SpSpecs* specs);
// The curve operation handed to the player when the specs pass curves on.
void cspg_CurveTo(CspPoint p1, CspPoint p2, CspPoint p3, S16 depth);
// Three bytes big-endian.
U32 ReadLong(const U8* p);

// The transformation block rules: a 16.16 matrix element as a multiplier with `mult_shift`
// fraction bits per outline unit (rounded half away from zero), an offset likewise.
S16 cspg_setup_mult(S32 m);
S32 cspg_setup_offset(S32 o);
void cspg_setup_tcb(SpTcb* tcb, const SpSpecs* specs);
void cspg_type_tcb(SpTcb* tcb);

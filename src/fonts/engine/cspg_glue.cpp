/*
 * Connects the front end's shared globals with the character-shape player: it opens font bundles
 * from memory, supplies the player's work buffer and turns one set of specs into the player's font
 * specs and output specs. Opening goes through OpenBlocks, whose allocation callback leaves the
 * buffer in CspgGlue for the code that records or frees it. cspg_SetOutputSpecs works on the
 * player's current font and copies the player's scaling into sp_globals, because the multiplier
 * helpers read their shifts there.
 */
#include "fonts/engine/cspg_glue.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "base/arena.hpp"
#include "base/hooks.hpp"
#include "base/rq_alloc.hpp"
#include "fonts/engine/glyph_output.hpp"

namespace {

constexpr S32 kOne = 65536;  // 1.0 in 16.16

S32 FixDiv(S32 a, S32 b) { return S32((S64(a) * kOne) / b); }

// A player failure: reported as 1000 + code.
U8 PlayerFailed(S16 code) {
    ScalableFrontend.sp_callbacks.sp_report_error(S16(kErrPlayerBase + code));
    // The fixed 0 lets a caller report and fail in a single return.
    return 0;
}

void CopyScaling() {
    const CspScaling& s = CspGetScaling();
    ScalableFrontend.sp_globals.mult_shift = s.mult_shift;
    ScalableFrontend.sp_globals.pixel_shift = s.pixel_shift;
    ScalableFrontend.sp_globals.pos_shift = s.pos_shift;
    ScalableFrontend.sp_globals.mult_pixel_shift = s.mult_pixel_shift;
    ScalableFrontend.sp_globals.mult_round = s.mult_round;
    ScalableFrontend.sp_globals.pixel_mask = s.pixel_mask;
    ScalableFrontend.sp_globals.half_pixel = s.half_pixel;
    ScalableFrontend.sp_globals.mult_pixel_round = s.mult_pixel_round;
    ScalableFrontend.sp_globals.one_pixel = s.one_pixel;
}

// The caller keeps count within kMaxPlayerBlocks, the size of entries;
// cspg_OpenMultCharShapeResource tests it before coming here.
S16 OpenBlocks(U16 count, const U32* addresses) {
    CspFontEntry entries[kMaxPlayerBlocks];
    for (U16 i = 0; i < count; ++i) entries[i] = {kCspKindMemory, addresses[i]};
    return CspOpenAlt1(600, count, entries, cspg_AllocCspBuffer);
}

}  // namespace

U32 ReadLong(const U8* p) { return U32(p[0]) << 16 | U32(p[1]) << 8 | p[2]; }

U8 cspg_OpenMultCharShapeResource(U16 count, const U32* addresses) {
    if (count > kMaxPlayerBlocks) return 0;
    const S16 code = OpenBlocks(count, addresses);
    // The allocation callback sets CspBufPtr during the open, so the address can only be taken
    // afterwards. It is recorded before the code is tested, so a failed open updates it too.
    ScalableFrontend.sp_globals.csp_work_buffer = CspgGlue.CspBufPtr ? ar_Addr(CspgGlue.CspBufPtr) : 0;
    return code == kCspOk ? 1 : PlayerFailed(code);
}

U32 cspg_OpenCharShapeResource(U32 address) {
    CspgGlue.pfrBufPtr = address;
    if (const S16 code = OpenBlocks(1, &address); code != kCspOk) PlayerFailed(code);
    return address;
}

// Sizes above 0x7FFFFFFF would not fit the S32 passed to rq_MAlloc, so they count as a failed
// allocation: null comes back and *granted is 0. Only the latest buffer is remembered.
void* cspg_AllocCspBuffer(U32, U32 size, U32, U32* granted) {
    CspgGlue.CspBufPtr = size <= 0x7FFFFFFF ? rq_MAlloc(S32(size)) : nullptr;
    *granted = CspgGlue.CspBufPtr ? size : 0;
    return CspgGlue.CspBufPtr;
}

// Clears the pointer and the arena address together, so that neither outlives the memory.
void cspg_FreeCspBuffer() {
    rq_MFree(CspgGlue.CspBufPtr);
    CspgGlue.CspBufPtr = nullptr;
    ScalableFrontend.sp_globals.csp_work_buffer = 0;
}

void cspg_CurveTo(CspPoint p1, CspPoint p2, CspPoint p3, S16 depth) {
    ScalableFrontend.sp_globals.output_ops.curve(p1, p2, p3, depth);
}

// Computes m * 2^mult_shift / (65536 * resolution), with both sides halved. For m = 65536,
// resolution 1000 and mult_shift 14, d is 2000 and (32768 + 1000) / 2000 gives 16. Negative values
// are rounded on their magnitude, so -65536 gives -16.
S16 cspg_setup_mult(S32 m) {
    const U16 s = U16(15 - std::min<U16>(ScalableFrontend.sp_globals.mult_shift, 15));
    const S64 d = S64(ScalableFrontend.sp_globals.outline_resolution) << s;
    if (d == 0) return 0;
    const S64 half = S64(m >> 1);
    const S64 v = m >= 0 ? (half + d / 2) / d : -((d / 2 - half) / d);
    return S16(v);  // only the sign of products is kept from blocks the player does not use
}

// With mult_shift 14, an offset of 65536 becomes 16384, which is 1.0 with 14 fraction bits.
// mult_pixel_round is already included here, whereas eo_setup_offset leaves it to eo_do_trans.
S32 cspg_setup_offset(S32 o) {
    const U16 s = U16(15 - std::min<U16>(ScalableFrontend.sp_globals.mult_shift, 15));
    return S32(((S64(o) >> 1) + ((S64(1) << s) >> 1)) >> s) + S32(ScalableFrontend.sp_globals.mult_pixel_round);
}

void cspg_setup_tcb(SpTcb* tcb, const SpSpecs* specs) {
    tcb->xx_mult = cspg_setup_mult(specs->xx);
    tcb->xy_mult = cspg_setup_mult(specs->xy);
    tcb->x_offset = cspg_setup_offset(specs->x_offset);
    tcb->yx_mult = cspg_setup_mult(specs->yx);
    tcb->yy_mult = cspg_setup_mult(specs->yy);
    tcb->y_offset = cspg_setup_offset(specs->y_offset);
}

void cspg_type_tcb(SpTcb* tcb) {
    const S64 det = S64(tcb->yy_mult) * tcb->xx_mult - S64(tcb->xy_mult) * tcb->yx_mult;
    // A zero determinant counts as not mirrored.
    tcb->mirror = det < 0 ? -1 : 1;
    tcb->xtype = tcb->ytype = tcb->xpos_type = tcb->ypos_type = kTcbGeneral;
}

U8 cspg_SetOutputSpecs(const SpSpecs* specs) {
    // Stays 0 on each early return below, so only a complete run marks the specs valid.
    ScalableFrontend.sp_globals.specs_valid = 0;
    ScalableFrontend.sp_globals.specs = *specs;
    ScalableFrontend.sp_globals.specs_ptr = &ScalableFrontend.sp_globals.specs;
    ScalableFrontend.sp_globals.output_mode = U16(specs->flags & kSpecsModeMask);
    ScalableFrontend.sp_globals.curves_out = (specs->flags & kSpecsCurves) ? 1 : 0;
    ScalableFrontend.sp_globals.bbox_exact = 1;

    const SpOutputOps* module = sp_OutputModule(ScalableFrontend.sp_globals.output_mode);
    if (module == nullptr) {
        ScalableFrontend.sp_callbacks.sp_report_error(kErrBadOutputMode);
        return 0;
    }
    ScalableFrontend.sp_globals.output_ops = *module;
    if (!ScalableFrontend.sp_globals.output_ops.init(ScalableFrontend.sp_globals.specs_ptr)) {
        ScalableFrontend.sp_callbacks.sp_report_error(kErrModuleRefused);
        return 0;
    }

    U32 fontRef = 0;
    CspFontInfo info{};
    CspFontSpecs fontSpecs{};
    if (const S16 code = CspSetFont(CspGetLogicalFontIndex()); code != kCspOk) return PlayerFailed(code);
    if (const S16 code = CspGetFontSpecs(&fontRef, &info, &fontSpecs); code != kCspOk) return PlayerFailed(code);
    ScalableFrontend.sp_globals.outline_resolution = info.outlineResolution;
    ScalableFrontend.sp_globals.metrics_resolution = info.metricsResolution;
    // cspg_setup_tcb reads mult_shift, mult_pixel_round and outline_resolution, so these must be
    // current before it runs.
    CopyScaling();

    SpTcb block{};
    cspg_setup_tcb(&block, specs);
    cspg_type_tcb(&block);
    // Only the mirror sign of the block is kept.
    ScalableFrontend.sp_globals.cur_tcb.mirror = ScalableFrontend.sp_globals.base_tcb.mirror = block.mirror;

    S32* m = fontSpecs.matrix;  // xx, yx, xy, yy
    // INT32_MIN has no positive counterpart in 32 bits, so it is replaced by the largest value.
    m[3] = m[3] == INT32_MIN ? INT32_MAX : std::abs(m[3]);
    CspOutputSpecs output{};
    output.kind = kCspOutputWalk;
    output.matrix[0] = specs->xx, output.matrix[1] = specs->yx;
    output.matrix[2] = specs->xy, output.matrix[3] = specs->yy;
    output.ops = ScalableFrontend.sp_globals.output_ops;
    // Changes only the player's copy; the module's own curve stays in sp_globals, where
    // cspg_CurveTo looks it up on each call.
    output.ops.curve = ScalableFrontend.sp_globals.curves_out ? cspg_CurveTo : nullptr;

    const auto magnitude = [](S32 v) { return v == INT32_MIN ? S64(1) << 31 : S64(std::abs(v)); };
    // When xy or yy exceeds 1.0, each pair is divided by its own larger magnitude, which brings
    // that element to 1.0 or -1.0. With yy = 131072 and xy = 0, yy becomes 65536. The first pair
    // may be all zero and is then left alone; the second cannot be, given the condition.
    if (std::max(magnitude(m[2]), magnitude(m[3])) > kOne) {
        const S64 first = std::max(magnitude(m[0]), magnitude(m[1]));
        const S64 second = std::max(magnitude(m[2]), magnitude(m[3]));
        if (first != 0) m[0] = FixDiv(m[0], S32(std::min<S64>(first, INT32_MAX))), m[1] = FixDiv(m[1], S32(std::min<S64>(first, INT32_MAX)));
        m[2] = FixDiv(m[2], S32(std::min<S64>(second, INT32_MAX)));
        m[3] = FixDiv(m[3], S32(std::min<S64>(second, INT32_MAX)));
    }
    if (const S16 code = CspSetFontSpecs(&fontSpecs); code != kCspOk) return PlayerFailed(code);
    if (const S16 code = CspSetOutputSpecs(&output); code != kCspOk) return PlayerFailed(code);
    // Takes the scaling as it stands once the player has accepted the new specs, replacing the
    // copy used above.
    CopyScaling();
    ScalableFrontend.sp_globals.specs_valid = 1;
    return 1;
}

const ModuleHooks kHooks("cspg_glue", {
    FRESH_HOOK(CspgGlue),
});

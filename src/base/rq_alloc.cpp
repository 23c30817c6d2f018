/*
 * Turns byte requests into whole 64-byte blocks of platform memory. An allocation writes its
 * length into the first four bytes and returns the address just past them; a free steps back over
 * those bytes and works out from them how many blocks to give back. The fill and copy helpers
 * stand apart and share no state with the allocators.
 */
#include "base/rq_alloc.hpp"

#include <algorithm>
#include <cstring>

#include "base/hooks.hpp"
#include "base/kcall.hpp"
#include "base/mm_memory.hpp"

namespace {

constexpr U32 kHeader = 4;
constexpr U32 kBlock = 64;
constexpr S32 kPiece = 32000;

// Blocks for n caller bytes and the header: (n + 67) / 64.
constexpr U64 BlocksFor(U64 bytes) { return (bytes + kHeader + kBlock - 1) / kBlock; }
// Sizes whose block count no longer fits the platform's 32-bit byte counts are refused.
constexpr U64 kLargest = 0xFFFFFFFFull - kBlock - kHeader;

U8* HeaderOf(void* memory) { return static_cast<U8*>(memory) - kHeader; }

}  // namespace

void* MAlloc(U32 bytes) {
    if (bytes > kLargest) return nullptr;
    // 60 bytes need (60 + 67) / 64 = 1 block and 61 need 2; a request for 0 still takes one block
    // for the header.
    const U32 blocks = U32(BlocksFor(bytes));
    U8* memory = static_cast<U8*>(mm_ReqBlk(blocks));
    if (memory == nullptr) return nullptr;
    Put_U32(memory, blocks);
    return memory + kHeader;
}

void MFree(void* memory) {
    if (memory == nullptr) return;
    U8* header = HeaderOf(memory);
    mm_RlsBlk(header, Get_U32(header));
}

U8* MBlocks(void* memory, U32* blocks) {
    U8* header = HeaderOf(memory);
    *blocks = Get_U32(header);
    return header;
}

void* rq_MAlloc(S32 bytes) {
    if (bytes < 0 || U64(bytes) > kLargest) return nullptr;
    const U32 blocks = U32(BlocksFor(U64(bytes)));
    U8* memory = static_cast<U8*>(mm_ReqBlk(blocks));
    if (memory == nullptr) {
        // The eject can give blocks back, so the same request is made once more; a second failure
        // goes to the caller.
        hk_Run(HookEvent::kMemoryEject);
        memory = static_cast<U8*>(mm_ReqBlk(blocks));
        if (memory == nullptr) return nullptr;
    }
    Put_U32(memory, U32(bytes) + kHeader);
    return memory + kHeader;
}

void* rq_TryMAlloc(S32 bytes) {
    if (bytes < 0 || U64(bytes) > kLargest) return nullptr;
    U8* memory = static_cast<U8*>(mm_TryReqBlk(U32(BlocksFor(U64(bytes)))));
    if (memory == nullptr) return nullptr;
    Put_U32(memory, U32(bytes) + kHeader);
    return memory + kHeader;
}

void rq_MFree(void* memory) {
    if (memory == nullptr) return;
    U8* header = HeaderOf(memory);
    // Rounds the stored length up to the count first requested: 61 bytes store 65, and (65 + 63) /
    // 64 = 2 blocks.
    const U32 blocks = U32((U64(Get_U32(header)) + kBlock - 1) / kBlock);
    if (U8(KcCall(KcPerm::PermCheckPermanentBlk, header, blocks)) != 0)
        KcCall(KcPerm::PermReleasePermanentBlk, header, blocks);
    else
        mm_RlsBlk(header, blocks);
}

void rq_SetPermBlk(void* memory) {
    if (memory == nullptr) return;
    U8* header = HeaderOf(memory);
    KcCall(KcPerm::PermSetPermanentBlk, header, U32((U64(Get_U32(header)) + kBlock - 1) / kBlock));
}

void rq_Memset(void* destination, U8 value, S32 n) {
    U8* p = static_cast<U8*>(destination);
    for (S32 piece; n > 0; n -= piece, p += piece) {
        // 70000 bytes go as 32000, 32000 and 6000.
        piece = std::min(n, kPiece);
        std::memset(p, value, size_t(piece));
    }
}

void rq_Memcpy(void* destination, const void* source, S32 n) {
    U8* d = static_cast<U8*>(destination);
    const U8* s = static_cast<const U8*>(source);
    for (S32 piece; n > 0; n -= piece, d += piece, s += piece) {
        piece = std::min(n, kPiece);
        std::memcpy(d, s, size_t(piece));
    }
}

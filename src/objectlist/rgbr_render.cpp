// The band render loop of object-list pages.
#include "objectlist/rgbr_render.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "base/endcode.hpp"
#include "base/fatal.hpp"
#include "base/kcall.hpp"
#include "contone/ak16_kernels.hpp"
#include "host/tobmp.hpp"
#include "host/zul_handover.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/crp_page.hpp"

namespace {

constexpr U32 kRequestBytes = 64;
constexpr U32 kGreyPixelShift = 1;    // aK16: two bytes a pixel
constexpr U32 kColourPixelShift = 2;  // aRGB32
constexpr U32 kDescriptorNext = 16;   // byte of an image descriptor that links the next one

bool g_rendering = false;  // a page is being rendered: a page eject meanwhile renders nothing

// Marks the render for its length, also when a cancel leaves it.
struct RenderingScope {
    RenderingScope() { g_rendering = true; }
    ~RenderingScope() { g_rendering = false; }
    RenderingScope(const RenderingScope&) = delete;
    RenderingScope& operator=(const RenderingScope&) = delete;
};

bool IsBitSource(U8 type) {
    return type == kObjectGlyph || type == kObjectRaster1 || type == 0x11 || type == kObjectRaster1Pattern ||
           type == kObjectGlyphPattern;
}

U32 Wrap(U32 value, U32 modulus) { return modulus ? value % modulus : value; }

using Kernel = void (*)(ObjectRecord*, U8*);

// The kernel of a grey-page object type; nullptr for a type that draws nothing.
Kernel KernelFor(U8 type) {
    switch (type) {
        case 0x00:
        case 0x01:
        case 0x11: return Q3V_CRP_S1HD_TO_aK16_CLIP;
        case 0x02:
        case 0x09: return Q3V_CRP_S1HD_TO_aK16_CLIP_R;
        case 0x05:
        case 0x15: return Q3V_CRP_HD_TO_aK16_CLIP;
        case 0x06: return Q3V_CRP_HD_TO_aK16_RasterPattern;
        case 0x10: return CRP_S_S8HD_TO_aK16_noscale;
        case 0x22:
        case 0x23: return CRP_New_ScanLine_TO_aK16;
        case 0x40:
        case 0xC0: return nullptr;
        default: FatalAssertFailed("an object type that no kernel draws", __FILE__, __LINE__);
    }
}

void QueueBand(U32 band, const U8* data, U32 bytes, U32 last) {
    KcCall(KcCommon::Zul_QueueBand, band, data, bytes, gub_frame_color, last);
}

}  // namespace

void ObjectList_Render_Sender(U32) {
    if (g_rendering) return;
    ObjectPageRequest request = {};
    request.size = kRequestBytes;
    request.bandWidth = puwBandWidth ? *puwBandWidth : 0;
    request.bandHeight = puwBandHeight ? *puwBandHeight : 0;
    request.pixelShift = kGreyPixelShift;
    request.bandCount = pulBandNumber ? *pulBandNumber : 0;
    request.renderList = GetRenderListPointer();
    request.freeList = GetFreeListPointer();
    Rip_ObjectListPageRender(&request, GetObjectListPointer());
}

void Rip_ObjectListPageRender(const ObjectPageRequest* request, ObjectListHead* head) {
    RenderingScope rendering;
    gul_bandWi = request->bandWidth;
    gul_bandHi = request->bandHeight;
    gul_maxband = request->bandCount;
    BandBlockList* renderList = request->renderList;
    BandBlockList* freeList = request->freeList;
    gpub_render_objectlist = head;
    gpub_render_band_render_list = renderList;
    gpub_render_memory_free_list = freeList;
    const U32 shift = request->pixelShift;
    gul_band_size = (gul_bandWi << shift) * gul_bandHi;
    gub_frame_color = shift == kColourPixelShift ? 1 : 0;

    crp__EndPage();  // announces the page; the host's answer may cancel the job
    render_from_band_list_all(0, gul_band_size, renderList, freeList);
    Objectlist_FreeList(renderList, freeList);
    RGBR_OBJL_ReleaseObjectList(head);
}

void render_from_band_list_all(U32, U32 bandBytes, BandBlockList* renderList, BandBlockList* freeList) {
    ubBandDataCheck = 1;
    bool bufferMissed = false;
    const U32 count = gul_maxband;
    for (U32 b = 0; b < count; ++b) {
        // The cancel word is read before a band's list is taken: a cancel frees it with the rest.
        if (slIntStatus != 0) JumpHandleStart(kEndCancel);
        const bool listed = b < kObjectListBands;
        const U32 first = listed && renderList ? std::exchange(renderList->head[b], 0) : 0;
        const U32 i = ul_band_global_idx & 3;
        const U32 last = b == count - 1 ? 1 : 0;
        U8* buffer = g_pub_destination[i];
        if (first != 0 && buffer && bandBytes <= sb_ObjectBufferBytes()) {
            std::memset(buffer, 0xFF, bandBytes);
            render_from_band_list(0, first, renderList->entryBytes, renderList->blockBytes, buffer, b);
            const U32 blank = CheckBlankPage(ubBandDataCheck, gub_frame_color, buffer, bandBytes);
            ubBandDataCheck = U8(blank);
            QueueBand(b, blank ? nullptr : pDataBlockKernVirtAddr[i], bandBytes, last);
        } else {
            if (first != 0) {
                if (!std::exchange(bufferMissed, true))
                    std::fprintf(stderr, "PCL5e : no band buffer for band %u: bands without one go blank\n", b);
                Free_from_band_list(first, renderList->entryBytes, renderList->blockBytes);
            }
            QueueBand(b, nullptr, bandBytes, last);
        }
        if (listed && freeList)
            free_double_param(std::exchange(freeList->head[b], 0), freeList->entryBytes, freeList->blockBytes);
    }
    // Objects reaching below the last band were listed in bands the page does not have.
    for (U32 b = count; b < kObjectListBands; ++b) {
        if (renderList)
            Free_from_band_list(std::exchange(renderList->head[b], 0), renderList->entryBytes,
                                renderList->blockBytes);
        if (freeList)
            free_double_param(std::exchange(freeList->head[b], 0), freeList->entryBytes, freeList->blockBytes);
    }
}

void render_from_band_list(U32, U32 firstBlock, U32 entryBytes, U32 blockBytes, U8* band, U32 bandIndex) {
    RGBR_WalkBandList(firstBlock, entryBytes, blockBytes, [&](U32 object) {
        SW_RGBR_CRPIP_Distributer_objectlist(0, ar_Ptr<ObjectRecord>(object), band, bandIndex);
    });
}

void SW_RGBR_CRPIP_Distributer_objectlist(U32, ObjectRecord* object, U8* band, U32 bandIndex) {
    U8 type = object->type;
    if (gub_frame_color == 0 && (type & kObjectTypeColour)) type ^= kObjectTypeColour;
    const Kernel kernel = KernelFor(type);
    object->destinationBytesPerRow = U16(gul_bandWi << (gub_frame_color + 1));
    const bool cut = !(type & kObjectTypeOneBand);
    if (cut) {
        // The object starts in this band at the earliest: rows above it (and above the page)
        // belong to bands drawn before.
        const S32 bandTop = S32(bandIndex) * S32(object->bandHeight);
        if (object->currentRow >= bandTop + S32(object->bandHeight)) return;
        if (object->currentRow < bandTop) object->currentRow = S16(bandTop);
        Convert(object);
    }
    if (kernel) kernel(object, band);
    if (cut) DeConvert(object);
    if ((type & kObjectTypeDescriptors) && object->descriptors != 0)
        object->descriptors = Get_U32(ar_Ptr(object->descriptors + kDescriptorNext, 4));
}

void Convert(ObjectRecord* object) {
    st_in_back = *object;
    ObjectRecord& o = *object;
    const S32 bandHeight = o.bandHeight;
    const S32 cur = std::max<S32>(o.currentRow, 0);  // rows above the page are not drawn
    const S32 skippedRows = std::max<S32>(cur - o.y, 0);
    if (bandHeight == 0) {
        o.height = 0;
        return;
    }
    if (o.descriptors == 0) o.source += U32(o.sourceBytesPerRow) * U32(skippedRows);
    const S32 rowsLeft = bandHeight - cur % bandHeight;
    o.height = U16(std::clamp<S32>(S32(o.y) + o.height - cur, 0, rowsLeft));
    o.phaseY = U16(Wrap(U32(o.phaseY) + U32(skippedRows), o.tileHeight));
    o.y = S16(cur);
    o.currentRow = S16(cur);

    // Columns left of the page and right of the band are not drawn.
    const S32 bandWidth = o.destinationBytesPerRow / 2;
    if (o.x < 0) {
        const S32 skipped = std::min<S32>(-S32(o.x), o.width);
        o.width = U16(o.width - skipped);
        o.x = 0;
        if (IsBitSource(o.type & U8(~kObjectTypeColour)))
            o.firstBit = U16(o.firstBit + skipped);
        else if ((o.type & U8(~kObjectTypeColour)) == kObjectRaster8)
            o.source += U32(skipped);
        o.phaseX = U16(Wrap(U32(o.phaseX) + U32(skipped), o.tileWidth));
    }
    if (S32(o.x) + o.width > bandWidth) o.width = U16(std::max<S32>(bandWidth - o.x, 0));
}

void DeConvert(ObjectRecord* object) {
    const S32 cur = object->currentRow;
    const S32 bandHeight = object->bandHeight;
    *object = st_in_back;
    object->currentRow = S16(bandHeight ? cur + bandHeight - cur % bandHeight : cur);
}

void MallocPageList() {
    // The renderer keeps no band buffers of its own (they are the band store's): only its flags.
    ubBandDataCheck = 0;
    gub_frame_color = 0;
}

U32 CheckBlankPage(U32 check, U32 colour, const U8* band, U32 bandBytes) {
    if (check != 1) return 0;
    if (colour) {
        for (U32 i = 0; i + 4 <= bandBytes; i += 4)
            if (!(band[i] & 0x80) || band[i + 1] != 0xFF || band[i + 2] != 0xFF || band[i + 3] != 0xFF) return 0;
        return 1;
    }
    // Grey bytes are the odd bytes; the tags are not looked at.
    constexpr U64 kGreyBytes = 0xFF00FF00FF00FF00u;
    U32 i = 0;
    for (; i + 8 <= bandBytes; i += 8) {
        U64 word;
        std::memcpy(&word, band + i, 8);
        if ((word & kGreyBytes) != kGreyBytes) return 0;
    }
    for (; i + 2 <= bandBytes; i += 2)
        if (band[i + 1] != 0xFF) return 0;
    return 1;
}

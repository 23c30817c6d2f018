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
#include "base/hooks.hpp"
#include "base/kcall.hpp"
#include "contone/ak16_kernels.hpp"
#include "contone/k8_images.hpp"
#include "contone/object_clip.hpp"
#include "contone/rgb_images.hpp"
#include "host/objectlist_handover.hpp"
#include "host/tobmp.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/crp_page.hpp"

namespace {

constexpr U32 kRequestBytes = 64;
constexpr U32 kGreyPixelShift = 1;    // aK16: two bytes a pixel
constexpr U32 kColourPixelShift = 2;  // aRGB32
constexpr U32 kDescriptorNext = 16;   // byte of an image descriptor that links the next one

// Marks the render for its length, also when a cancel leaves it.
struct RenderingScope {
    RenderingScope() { RgbrRender.g_rendering = true; }
    ~RenderingScope() { RgbrRender.g_rendering = false; }
    RenderingScope(const RenderingScope&) = delete;
    RenderingScope& operator=(const RenderingScope&) = delete;
};

bool IsBitSource(U8 type) {
    return type == kObjectGlyph || type == kObjectRaster1 || type == 0x11 || type == kObjectRaster1Pattern ||
           type == kObjectGlyphPattern;
}
bool IsGreySource(U8 type) { return type == kObjectRaster8 || type == 0x41 || type == 0x42 || type == 0x51 || type == 0x52; }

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
        case 0x41:
        case 0x42:
        case 0x51:
        case 0x52: return Q3V_CRP_S8HD_TO_aK16_CLIP;  // without an image descriptor
        case 0x40:
        case 0xC0: return nullptr;
        default: FatalAssertFailed("an object type that no kernel draws", __FILE__, __LINE__);
    }
}

// The kernel of an object type on a colour band (type with bit 7 for colour objects; converted:
// a grey object); nullptr for a type that draws nothing.
Kernel ColourKernelFor(U8 type, bool converted) {
    switch (type) {
        case 0x80: return Q3V_CRP_S1HDFont_TO_aRGB32;
        case 0x81:
        case 0x82:
        case 0x89:
        case 0x91: return converted ? Q3V_CRP_S1HD_TO_aRGB32_CLIP_RasterPattern_K : Q3V_CRP_S1HD_TO_aRGB32_CLIP;
        case 0x85:
        case 0x95: return Q3V_CRP_HD_TO_aRGB32_CLIP;
        case 0x86: return converted ? Q3V_CRP_HD_TO_aRGB32_RasterPattern_K : Q3V_CRP_HD_TO_aRGB32_RasterPattern;
        case 0x90:
        case 0xC3:
        case 0xC4:
        case 0xD3:
        case 0xD4: return converted ? Q3V_CRP_S8HD_TO_aRGB32_CLIP : Q3V_CRP_S32HD_TO_aRGB32_CLIP;
        case 0xC1:
        case 0xC2:
        case 0xD1:
        case 0xD2: return converted ? Q3V_CRP_S8HD_TO_aRGB32_CLIP : Q3V_CRP_S24HD_TO_aRGB32_CLIP;
        case 0xA2: return CRP_New_ScanLine_TO_aRGB32;
        case 0xA3: return converted ? CRP_New_ScanLine_TO_aRGB32_RasterPattern_K : CRP_New_ScanLine_TO_aRGB32_RasterPattern;
        case 0xC0: return nullptr;
        default: FatalAssertFailed("an object type that no kernel draws", __FILE__, __LINE__);
    }
}

bool ClipSelected(const ObjectRecord& o) {
    return (U8(o.firstBit >> 8) & (kClipSelectSpans | kClipSelectFrame)) != 0;  // record byte 61
}

// An image with an image descriptor (scaled, turned, converted): the descriptor's first 52 bytes
// are kept over the kernel, so that what it changes does not reach the next band. type is the
// type as the band sees it (bit 7 on colour bands); converted: a grey image on a colour band or a
// colour one on a grey band.
void DrawDescribedImage(ObjectRecord* object, U8* band, U8 type, bool converted) {
    U8* descriptor = ar_Ptr(object->descriptors, sizeof(ImageDescriptor));
    U8 kept[sizeof(ImageDescriptor)];
    std::memcpy(kept, descriptor, sizeof kept);
    const bool clipped = (type & 0x10) != 0;
    if (RgbrRender.gub_frame_color == 0) {
        if (converted)
            clipped ? CRP_S_S8HD_TO_aK16_CLIP_new_noscale(object, band, CRP_RS_RGB24TOK8(object))
                    : CRP_S_S8HD_TO_aK16_new_noscale(object, band, CRP_RS_RGB24TOK8(object));
        else if (!clipped)
            CRP_RSR_K8TOaK16_new(object, band);
        else if (!ClipSelected(*object))
            CRP_RSR_K8TOaK16_new_CLIP(object, band);
        else
            CRP_S_S8HD_TO_aK16_CLIP_new_noscale(object, band, CRP_RS_K8TOK8(object));
    } else if (converted) {  // grey on colour: always built
        const int built = CRP_RS_K8TOaRGB32(object);
        clipped ? CRP_S_S32HD_TO_aRGB32_CLIP_new_noscale(object, band, built)
                : CRP_S_S32HD_TO_aRGB32_new_noscale(object, band, built);
    } else if (type == 0xC1 || type == 0xC2) {
        CRP_RSR_RGB24TOaRGB32_new(object, band);
    } else if (type == 0xD1 || type == 0xD2) {
        if (!ClipSelected(*object)) {
            CRP_RSR_RGB24TOaRGB32_new_CLIP(object, band);
        } else {
            const int built = CRP_RS_RGB24TOaRGB32(object);
            built == 0 ? CRP_S_S24HD_TO_aRGB32_CLIP_new_noscale(object, band, built)
                       : CRP_S_S32HD_TO_aRGB32_CLIP_new_noscale(object, band, built);
        }
    } else {  // colour words
        const int built = CRP_RS_aRGB32TOaRGB32(object);
        clipped ? CRP_S_S32HD_TO_aRGB32_CLIP_new_noscale(object, band, built)
                : CRP_S_S32HD_TO_aRGB32_new_noscale(object, band, built);
    }
    std::memcpy(descriptor, kept, sizeof kept);
}

void QueueBand(U32 band, const U8* data, U32 bytes, U32 last) {
    KcCall(KcCommon::Zul_QueueBand, band, data, bytes, RgbrRender.gub_frame_color, last);
}

}  // namespace

void ObjectList_Render_Sender(U32) {
    if (RgbrRender.g_rendering) return;
    hk_Run(HookEvent::kPageRender);  // marks still being collected belong to this page
    ObjectPageRequest request = {};
    request.size = kRequestBytes;
    request.bandWidth = CrpPage.puwBandWidth ? *CrpPage.puwBandWidth : 0;
    request.bandHeight = CrpPage.puwBandHeight ? *CrpPage.puwBandHeight : 0;
    request.pixelShift = kGreyPixelShift;
    request.bandCount = SbBandstore.pulBandNumber ? *SbBandstore.pulBandNumber : 0;
    request.renderList = GetRenderListPointer();
    request.freeList = GetFreeListPointer();
    Rip_ObjectListPageRender(&request, GetObjectListPointer());
}

void Rip_ObjectListPageRender(const ObjectPageRequest* request, ObjectListHead* head) {
    RenderingScope rendering;
    RgbrRender.gul_bandWi = request->bandWidth;
    RgbrRender.gul_bandHi = request->bandHeight;
    RgbrStore.gul_maxband = request->bandCount;
    BandBlockList* renderList = request->renderList;
    BandBlockList* freeList = request->freeList;
    RgbrStore.gpub_render_objectlist = head;
    RgbrStore.gpub_render_band_render_list = renderList;
    RgbrStore.gpub_render_memory_free_list = freeList;
    const U32 shift = request->pixelShift;
    Tobmp.gul_band_size = (RgbrRender.gul_bandWi << shift) * RgbrRender.gul_bandHi;
    RgbrRender.gub_frame_color = shift == kColourPixelShift ? 1 : 0;

    crp__EndPage();  // announces the page; the host's answer may cancel the job
    render_from_band_list_all(0, Tobmp.gul_band_size, renderList, freeList);
    Objectlist_FreeList(renderList, freeList);
    RGBR_OBJL_ReleaseObjectList(head);
}

void render_from_band_list_all(U32, U32 bandBytes, BandBlockList* renderList, BandBlockList* freeList) {
    RgbrRender.ubBandDataCheck = 1;
    bool bufferMissed = false;
    const U32 count = RgbrStore.gul_maxband;
    for (U32 b = 0; b < count; ++b) {
        // The cancel word is read before a band's list is taken: a cancel frees it with the rest.
        if (Endcode.slIntStatus != 0) JumpHandleStart(kEndCancel);
        const bool listed = b < kObjectListBands;
        const U32 first = listed && renderList ? std::exchange(renderList->head[b], 0) : 0;
        const U32 i = ObjectlistHandover.ul_band_global_idx & 3;
        const U32 last = b == count - 1 ? 1 : 0;
        U8* buffer = SbBandstore.g_pub_destination[i];
        if (first != 0 && buffer && bandBytes <= sb_ObjectBufferBytes()) {
            std::memset(buffer, 0xFF, bandBytes);
            render_from_band_list(0, first, renderList->entryBytes, renderList->blockBytes, buffer, b);
            const U32 blank =
                CheckBlankPage(RgbrRender.ubBandDataCheck, RgbrRender.gub_frame_color, buffer, bandBytes);
            RgbrRender.ubBandDataCheck = U8(blank);
            QueueBand(b, blank ? nullptr : SbBandstore.pDataBlockKernVirtAddr[i], bandBytes, last);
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
    bool converted;
    Kernel kernel;
    if (RgbrRender.gub_frame_color == 0) {
        converted = (type & kObjectTypeColour) != 0;  // a colour object on a grey band
        if (converted) type ^= kObjectTypeColour;
        kernel = KernelFor(type);
    } else {
        converted = !(type & kObjectTypeColour);  // a grey object on a colour band
        type |= kObjectTypeColour;
        kernel = ColourKernelFor(type, converted);
    }
    object->destinationBytesPerRow = U16(RgbrRender.gul_bandWi << (RgbrRender.gub_frame_color + 1));
    const bool cut = !(type & kObjectTypeOneBand);
    if (cut) {
        // The object starts in this band at the earliest: rows above it (and above the page)
        // belong to bands drawn before.
        const S32 bandTop = S32(bandIndex) * S32(object->bandHeight);
        if (object->currentRow >= bandTop + S32(object->bandHeight)) return;
        if (object->currentRow < bandTop) object->currentRow = S16(bandTop);
        Convert(object);
    }
    if (kernel && (type & kObjectTypeDescriptors) && object->descriptors != 0)
        DrawDescribedImage(object, band, type, converted);
    else if (kernel)
        kernel(object, band);
    if (cut) DeConvert(object);
    if ((type & kObjectTypeDescriptors) && object->descriptors != 0)
        object->descriptors = Get_U32(ar_Ptr(object->descriptors + kDescriptorNext, 4));
}

void Convert(ObjectRecord* object) {
    RgbrRender.st_in_back = *object;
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
    if (o.x < 0 && o.descriptors == 0) {  // described images are cut as they are drawn
        const S32 skipped = std::min<S32>(-S32(o.x), o.width);
        o.width = U16(o.width - skipped);
        o.x = 0;
        if (IsBitSource(o.type & U8(~kObjectTypeColour)))
            o.firstBit = U16(o.firstBit + skipped);
        else if (IsGreySource(o.type & U8(~kObjectTypeColour)))
            o.source += U32(skipped);
        o.phaseX = U16(Wrap(U32(o.phaseX) + U32(skipped), o.tileWidth));
    }
    if (S32(o.x) + o.width > bandWidth) o.width = U16(std::max<S32>(bandWidth - o.x, 0));
}

void DeConvert(ObjectRecord* object) {
    const S32 cur = object->currentRow;
    const S32 bandHeight = object->bandHeight;
    *object = RgbrRender.st_in_back;
    object->currentRow = S16(bandHeight ? cur + bandHeight - cur % bandHeight : cur);
}

void MallocPageList() {
    // The renderer keeps no band buffers of its own (they are the band store's): only its flags.
    RgbrRender.ubBandDataCheck = 0;
    RgbrRender.gub_frame_color = 0;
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

namespace {

// kObjectListEject: the page is rendered first, then the store starts anew (objectlist/rgbr_store).
void ObjectList_EjectPage() { ObjectList_Render_Sender(0); }
constexpr S32 kRankRenderPage = 100;

}  // namespace

const ModuleHooks kHooks("rgbr_render", {
    FRESH_HOOK(RgbrRender),
    HOOK(kObjectListEject, kRankRenderPage, ObjectList_EjectPage),
});

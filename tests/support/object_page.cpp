#include "support/object_page.hpp"

#include <cstring>

#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "base/color_job.hpp"
#include "base/geometry.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "base/page_control.hpp"
#include "base/uev.hpp"
#include "graphics/color_commands.hpp"
#include "graphics/pm_printmodel.hpp"
#include "host/objectlist_handover.hpp"
#include "host/startup.hpp"
#include "objectlist/rgbr_store.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/crp_page.hpp"
#include "support/page_digest.hpp"
#include "support/power_on.hpp"

namespace testsupport {
namespace {

ObjectPage* g_page = nullptr;
void* g_pcb = nullptr;

void ReleasePage() {
    if (!g_pcb) return;
    if (const TY_PAGE_RELEASE release = pcb_PageReleaseOf(pcb_PMemOf(g_pcb)->releasePage)) release(g_pcb);
    g_pcb = nullptr;
}

}  // namespace

ObjectPage::ObjectPage(U32 w, U32 n) : width(w), bands(n) {
    g_page = this;
    g_pcb = nullptr;
    RestorePowerOnState();  // a fresh arena and no address of an earlier page left in any module
    ar_Create(size_t(256) << 20);
    std::memset(UevRecord.stUEV, 0, sizeof UevRecord.stUEV);
    UevRecord.pstUEV = UevRecord.stUEV;
    UevRecord.stUEV[kUevObjectList] = 1;
    Startup.ub_flag_output_type = 1;  // heap band buffers
    McVar = {};
    McVar.printableWidth = S16(w);
    McVar.printableHeight = S16(n * kBandLines);
    kc_.Override(KcCommon::Zul_StartPage,
                 [](KcArg pcb, KcArg, KcArg, KcArg, KcArg) {
                     ++g_page->announced;
                     g_pcb = reinterpret_cast<void*>(pcb);
                     if (pcb_PMemOf(g_pcb)->bandCount == 0) ReleasePage();
                     return KcArg(0);
                 })
        .Override(KcCommon::Zul_QueueBand, [](KcArg band, KcArg data, KcArg bytes, KcArg, KcArg last) {
            if (g_page->beforeBand) g_page->beforeBand(U32(band));
            HandedBand h{U32(band),
                         reinterpret_cast<const U8*>(data),
                         ObjectlistHandover.ul_band_global_idx & 3,
                         U32(bytes),
                         U32(last),
                         {}};
            if (h.data) {
                h.pixels.assign(h.data, h.data + h.bytes);
                ++ObjectlistHandover.ul_band_global_idx;
            }
            // Tag and grey, two bytes a pixel; a blank band has no rows.
            if (PageDigestsOn())
                RecordPageDigest("object-band", int(g_page->width), int(h.pixels.size() / 2 / g_page->width),
                                 Fnv1a(h.pixels.data(), h.pixels.size()));
            g_page->handed.push_back(std::move(h));
            if (last) ReleasePage();
            return KcArg(0);
        });
    kc_.Install();
    sb_ResetJobState();
    sb_Initial();
    sb_InitFlexBandWidth(U16(w));
    crp_AllocPageRecords();
    *CrpPage.puwBandWidth = U16(w);
    *CrpPage.puwBandHeight = U16(kBandLines);
    *SbBandstore.pulBandNumber = n;
    AllocateBandMemory_obj(ColorJob.ubIsColor);
    CrpEject.g_objectBandWidth2 = 2 * w;  // the page's ejects keep these buffers
    RGB_Page_Initial();
    PmPrintmodel.scantblptr = 0;         // the chain of the arena just destroyed
    InitDramPatternArry();  // the page's pattern tiles, as power-up and every page end make them
}

ObjectPage::~ObjectPage() {
    ReleaseBandMemory_obj();
    g_pcb = nullptr;
    g_page = nullptr;
}

void ObjectPage::Eject() {
    crp__FfPage();
    // The page model of the next page: the page end set it up from the platform's page call.
    *CrpPage.puwBandWidth = U16(width);
    *CrpPage.puwBandHeight = U16(kBandLines);
    *SbBandstore.pulBandNumber = bands;
}

void ObjectPage::Abandon() { ReleasePage(); }

std::vector<U16> ObjectPage::Page() const {
    std::vector<U16> page(size_t(width) * bands * kBandLines, 0xFFFF);
    if (handed.size() < bands) return page;
    for (size_t k = handed.size() - bands; k < handed.size(); ++k) {
        const HandedBand& h = handed[k];
        if (h.pixels.empty()) continue;
        for (size_t i = 0; i < h.pixels.size() / 2 && i < size_t(width) * kBandLines; ++i)
            page[size_t(h.band) * width * kBandLines + i] = Get_U16(&h.pixels[2 * i]);
    }
    return page;
}

U16 ObjectPage::Pixel(int x, int y) const {
    // As Page() has it, without assembling the whole page for one pixel.
    U16 value = 0xFFFF;
    if (handed.size() < bands) return value;
    const size_t i = size_t(y % kBandLines) * width + size_t(x);
    for (size_t k = handed.size() - bands; k < handed.size(); ++k) {
        const HandedBand& h = handed[k];
        if (h.pixels.empty() || h.band != U32(y) / kBandLines) continue;
        if (i < h.pixels.size() / 2 && i < size_t(width) * kBandLines) value = Get_U16(&h.pixels[2 * i]);
    }
    return value;
}

}  // namespace testsupport

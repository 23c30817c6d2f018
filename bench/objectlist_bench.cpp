// Object-list pages: each aK16 kernel over a full Letter band (4928 x 128 pixels) beside memset
// and memcpy of the same bytes, the ROP3 evaluators per call, recording glyph objects, and a
// whole Letter page of 5000 glyph-size objects recorded and rendered. Kernel rates are pixels per
// second (items/s), record rates objects per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "base/color_job.hpp"
#include "base/geometry.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "base/page_control.hpp"
#include "base/types.hpp"
#include "base/uev.hpp"
#include "contone/ak16_kernels.hpp"
#include "contone/k8_images.hpp"
#include "contone/object_record.hpp"
#include "contone/rgb_rop3.hpp"
#include "graphics/color_commands.hpp"
#include "host/kc_table.hpp"
#include "host/startup.hpp"
#include "objectlist/rgbr_builders.hpp"
#include "objectlist/rgbr_render.hpp"
#include "objectlist/rgbr_store.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/crp_page.hpp"

namespace {

constexpr U16 kBandWidth = 4928;  // Letter at 600 dpi
constexpr U32 kBands = 50;
constexpr U32 kRows = kBandLines;
// Two bytes a pixel: 4928 * 2 * 128 = 1,261,568 bytes for 630,784 pixels.
constexpr U32 kBandBytes = kBandWidth * 2u * kRows;
constexpr U32 kPixels = kBandWidth * kRows;

// The fixed seed repeats the same sequence in each process, but the benchmarks share the
// generator, so the data one of them gets depends on which ran before it.
std::mt19937 g_random(23);

// Returns an arena address, not a pointer: object records hold such addresses, and ar_Ptr turns
// one into memory that can be written.
U32 ArenaRandomBytes(U32 n) {
    const U32 address = ar_Alloc(n);
    U8* p = ar_Ptr(address, n);
    for (U32 i = 0; i < n; ++i) p[i] = U8(g_random());
    return address;
}

// The 1 GiB arena is created once per process and shared; every benchmark that allocates from it
// calls this first, and repeated calls return at once.
void StartArena() {
    static bool started = false;
    if (started) return;
    started = true;
    ar_Create(size_t(1) << 30);
}

// A record covering the whole band.
ObjectRecord BandRecord(U8 type, U8 rop) {
    ObjectRecord r = {};
    r.type = type;
    r.tag = kTagFill;
    r.rop = rop;
    r.width = kBandWidth;
    r.height = kRows;
    // A one-pixel tile is the default; the pattern benchmarks replace it with 32 x 32.
    r.tileWidth = r.tileHeight = 1;
    r.destinationBytesPerRow = kBandWidth * 2;
    r.bandHeight = kRows;
    r.paintMode = kPaintBoth;
    r.paperColour = 0xFF;
    return r;
}

void RunKernel(benchmark::State& state, void (*kernel)(ObjectRecord*, U8*), ObjectRecord r) {
    std::vector<U8> band(kBandBytes, 0xFF);
    for (auto _ : state) {
        // The kernel takes a writable record, so each iteration gets a fresh copy. The band is not
        // reset: with a code that uses the destination, an iteration works on the result of the
        // one before.
        ObjectRecord copy = r;
        kernel(&copy, band.data());
        benchmark::DoNotOptimize(band.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}

void Memset(benchmark::State& state) {
    std::vector<U8> band(kBandBytes);
    for (auto _ : state) {
        std::memset(band.data(), 0xFB, band.size());
        benchmark::DoNotOptimize(band.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}
BENCHMARK(Memset);

void Memcpy(benchmark::State& state) {
    std::vector<U8> band(kBandBytes), source(kPixels);
    for (auto _ : state) {
        // Only 630,784 bytes move here, half of what Memset writes for the same pixel count.
        std::memcpy(band.data(), source.data(), source.size());  // one grey byte a pixel in
        benchmark::DoNotOptimize(band.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}
BENCHMARK(Memcpy);

void RectSolid(benchmark::State& state) {
    StartArena();
    RunKernel(state, Q3V_CRP_HD_TO_aK16_CLIP, BandRecord(kObjectRect, U8(state.range(0))));
}
// In ROP3 codes the pattern is 0xF0, the source 0xCC and the destination 0xAA. So 0xF0 copies the
// pattern, while 0xA0 = 0xF0 & 0xAA also depends on the destination.
BENCHMARK(RectSolid)->Arg(0xF0)->Arg(0xA0);

void RectPattern(benchmark::State& state) {
    StartArena();
    ObjectRecord r = BandRecord(kObjectRectPattern, U8(state.range(0)));
    r.tileWidth = r.tileHeight = 32;
    // One byte a tile pixel, 1024 bytes in all.
    r.tile = ArenaRandomBytes(32 * 32);
    RunKernel(state, Q3V_CRP_HD_TO_aK16_RasterPattern, r);
}
BENCHMARK(RectPattern)->Arg(0xF0)->Arg(0xA0);

void Bits(benchmark::State& state) {
    StartArena();
    const bool patterned = state.range(1) != 0;
    // The second argument picks the record type here and the kernel below; the two have to change
    // together.
    ObjectRecord r = BandRecord(patterned ? kObjectGlyphPattern : kObjectGlyph, U8(state.range(0)));
    r.sourceBytesPerRow = kBandWidth / 8;
    // One bit a pixel: 616 bytes a row, 78,848 for the band.
    r.source = ArenaRandomBytes(kBandWidth / 8 * kRows);
    if (patterned) {
        r.tileWidth = r.tileHeight = 32;
        r.tile = ArenaRandomBytes(32 * 32);
    }
    RunKernel(state, patterned ? Q3V_CRP_S1HD_TO_aK16_CLIP_R : Q3V_CRP_S1HD_TO_aK16_CLIP, r);
}
// 0xCC copies the source; 0xA8 = 0xAA & (0xF0 | 0xCC) keeps the destination only where pattern or
// source is set.
BENCHMARK(Bits)->Args({0xCC, 0})->Args({0xA8, 0})->Args({0xCC, 1});

void Grey(benchmark::State& state) {
    StartArena();
    ObjectRecord r = BandRecord(kObjectRaster8, U8(state.range(0)));
    r.sourceBytesPerRow = kBandWidth;
    r.source = ArenaRandomBytes(kPixels);
    RunKernel(state, CRP_S_S8HD_TO_aK16_noscale, r);
}
// 0x88 = 0xCC & 0xAA, source and destination, against the plain copy 0xCC.
BENCHMARK(Grey)->Arg(0xCC)->Arg(0x88);

// One run a row over the whole band width.
void Runs(benchmark::State& state) {
    StartArena();
    // The width goes in low byte first: 4928 is 0x1340, so 0x40 and then 0x13. These seven bytes
    // open the stream, and one byte for each of the other 127 rows makes it 134 long.
    std::vector<U8> stream = {0xA8, 0, 0, U8(kBandWidth), U8(kBandWidth >> 8), 0, 0};
    stream.insert(stream.end(), kRows - 1, 0x04);
    ObjectRecord r = BandRecord(kObjectRuns, U8(state.range(0)));
    r.source = ar_Alloc(U32(stream.size()));
    std::memcpy(ar_Ptr(r.source, stream.size()), stream.data(), stream.size());
    // For a run record this field carries the stream's length in bytes.
    r.firstBit = U16(stream.size());
    RunKernel(state, CRP_New_ScanLine_TO_aK16, r);
}
BENCHMARK(Runs)->Arg(0xF0)->Arg(0xA0);

void EvaluatorShdWord(benchmark::State& state) {
    U32 s = 0x1234, p = 0x5678, d = 0x9ABC, code = 0;
    for (auto _ : state) {
        // The result is the next call's destination, so the calls form a chain and none can be
        // dropped; the code steps through all 256 values.
        d = DoROP_SHD_WORD(s, p, d, code);
        code = (code + 1) & 0xFF;
        benchmark::DoNotOptimize(d);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EvaluatorShdWord);

void EvaluatorHdU16(benchmark::State& state) {
    // These are the 16 codes whose result does not depend on the source: in each hex digit bit 0
    // equals bit 2 and bit 1 equals bit 3, which leaves 0, 5, A and F. The evaluator accordingly
    // takes no source.
    static const U8 kCodes[16] = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                  0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
    U16 p = 0x5678, d = 0x9ABC;
    U32 i = 0;
    for (auto _ : state) {
        d = ARGB_DoROP_HD_U16(p, d, kCodes[i++ & 15]);
        benchmark::DoNotOptimize(d);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EvaluatorHdU16);

// ---- Scan runs and grey images ----

// The grey converter into a full band of grey bytes: 1:1, turned once, and doubled.
void GreyConverter(benchmark::State& state) {
    const U32 turns = U32(state.range(0)), scale = U32(state.range(1));
    const bool across = turns & 1;
    const U32 ow = kBandWidth, oh = kRows;
    // Sizes are worked back from the fixed output: a quarter turn swaps the sides and doubling
    // halves them. Arguments {1, 1} give a source of 128 x 4928, {0, 2} one of 2464 x 64.
    const U32 w = (across ? oh : ow) / scale, h = (across ? ow : oh) / scale;
    std::vector<U8> source(size_t(w) * h, 0x80), out(size_t(ow) * oh);
    for (auto _ : state) {
        RGBR_RS_K8_TO_K8(turns, out.data(), ow, source.data(), w, 0, 0, w, h, ow, oh, 1, 1, scale, scale);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ow * oh);
}
BENCHMARK(GreyConverter)->Args({0, 1})->Args({1, 1})->Args({0, 2})->Args({1, 2});

// The K8 image routines over a full band: placement 0 1:1, 1 turned once, 2 doubled both ways;
// code 0x66, 0xCC or a general one (0xB8); clipped (a leading column and row skipped) or not.
void K8Kernels(benchmark::State& state) {
    const U32 placement = U32(state.range(0)), code = U32(state.range(1));
    const bool clipped = state.range(2) != 0;
    const bool turned = placement == 1, doubled = placement == 2;
    const U32 w = (turned ? kRows : kBandWidth) / (doubled ? 2 : 1), h = (turned ? kBandWidth : kRows) / (doubled ? 2 : 1);
    std::vector<U8> source(size_t(w) * h), band(kBandBytes, 0xFF);
    for (U8& b : source) b = U8(g_random());
    K8Draw d;
    d.place.source = source.data();
    d.place.stride = w;
    d.place.width = w;
    d.place.height = h;
    d.place.turns = turned ? 1 : 0;
    if (doubled) d.place.x = d.place.y = {0, 1, 2};
    d.place.outputWidth = kBandWidth;
    d.place.outputHeight = kRows;
    if (clipped) d.place.skipColumns = d.place.skipRows = 1;
    d.band = band.data();
    d.destinationBytesPerRow = kBandWidth * 2;
    d.bandHeight = kRows;
    d.patternWord = 0x8000;
    d.rop = U8(code);
    d.tag = kTagRaster;
    using Routine = void (*)(const K8Draw&);
    // Rows follow `placement` and columns follow `form`, in both tables; a new routine has to keep
    // that order.
    static const Routine kPlain[3][3] = {
        {RGBR_ROP_K8_TO_aK16_66, RGBR_ROP_K8_TO_aK16_CC, RGBR_ROP_K8_TO_aK16},
        {RGBR_RR_K8_TO_aK16_66, RGBR_RR_K8_TO_aK16_CC, RGBR_RR_K8_TO_aK16},
        {RGBR_SR_K8_TO_aK16_66, RGBR_SR_K8_TO_aK16_CC, RGBR_SR_K8_TO_aK16},
    };
    static const Routine kClipped[3][3] = {
        {RGBR_ROP_K8_TO_aK16_66_CLIP, RGBR_ROP_K8_TO_aK16_CC_CLIP, RGBR_ROP_K8_TO_aK16_CLIP},
        {RGBR_RR_K8_TO_aK16_66_CLIP, RGBR_RR_K8_TO_aK16_CC_CLIP, RGBR_RR_K8_TO_aK16_CLIP},
        {RGBR_SR_K8_TO_aK16_66_CLIP, RGBR_SR_K8_TO_aK16_CC_CLIP, RGBR_SR_K8_TO_aK16_CLIP},
    };
    // Any code but 0x66 and 0xCC takes the general routine. Arguments {1, 0xCC, 1} give form 1 and
    // so kClipped[1][1], RGBR_RR_K8_TO_aK16_CC_CLIP.
    const U32 form = code == 0x66 ? 0 : code == 0xCC ? 1 : 2;
    const Routine routine = (clipped ? kClipped : kPlain)[placement][form];
    for (auto _ : state) {
        routine(d);
        benchmark::DoNotOptimize(band.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}
BENCHMARK(K8Kernels)->ArgsProduct({{0, 1, 2}, {0x66, 0xCC, 0xB8}, {0, 1}});

// ---- Whole pages ----

KcArg DropPage(KcArg pcb, KcArg, KcArg, KcArg, KcArg) {
    void* block = reinterpret_cast<void*>(pcb);
    if (const TY_PAGE_RELEASE release = pcb_PageReleaseOf(pcb_PMemOf(block)->releasePage)) release(block);
    return 0;
}
KcArg TakeBand(KcArg, KcArg, KcArg, KcArg, KcArg) { return 0; }

// The real table, but pages go nowhere.
const KcGroup* PageTable() {
    // Only the common group is copied, since only its entries change; the other groups keep
    // pointing at the real ones. Both objects are static because the interpreter holds the table
    // after this returns.
    static std::vector<KcFn> common(size_t(KcGroupSize(kKcCommon)));
    static KcGroup groups[kKcGroupCount];
    for (int g = 0; g < kKcGroupCount; ++g) groups[g] = apfnRip_IF_KcCalls[g];
    for (size_t s = 0; s < common.size(); ++s) common[s] = apfnRip_IF_KcCalls[kKcCommon][s];
    common[int(KcCommon::Zul_StartPage)] = DropPage;
    common[int(KcCommon::Zul_QueueBand)] = TakeBand;
    groups[kKcCommon] = common.data();
    return groups;
}

// Sets up the interpreter state once per process for the page benchmarks, which share it; each
// calls this before SetPage.
void StartPages() {
    static bool started = false;
    if (started) return;
    started = true;
    StartArena();
    Kcall.pfaOsCall = PageTable();
    UevRecord.pstUEV = UevRecord.stUEV;
    UevRecord.stUEV[kUevObjectList] = 1;
    Startup.ub_flag_output_type = 1;  // heap band buffers
    sb_ResetJobState();
    sb_InitFlexBandWidth(kBandWidth);
    sb_Initial();
    crp_AllocPageRecords();
    McVar.printableWidth = kBandWidth;
    // 50 * 128 = 6400 rows, which fits the signed 16-bit field; many more bands would not.
    McVar.printableHeight = S16(kBands * kRows);
    AllocateBandMemory_obj(ColorJob.ubIsColor);
    RGB_Page_Initial();
}

void SetPage() {
    *CrpPage.puwBandWidth = kBandWidth;
    *CrpPage.puwBandHeight = U16(kRows);
    *SbBandstore.pulBandNumber = kBands;
}

// 5000 glyphs of 32 x 40 pixels (12-point text) at random places.
struct Glyphs {
    U32 bitmap;
    std::vector<std::pair<S32, S32>> at;
    Glyphs() {
        // 32 pixels at one bit each are 4 bytes a row, over 40 rows. All 5000 objects share this
        // one bitmap.
        bitmap = ArenaRandomBytes(4 * 40);
        // The remainders keep each glyph wholly on the page: x is at most 4895 and y at most 6359.
        // The places are drawn once, so every iteration records the same page.
        for (int i = 0; i < 5000; ++i)
            at.emplace_back(S32(g_random() % (kBandWidth - 32)), S32(g_random() % (kBands * kRows - 40)));
    }
    void Record() const {
        for (const auto& [x, y] : at)
            RGBR_ObjectCaller_Font_objectlist(32, x, y, 32, 40, bitmap, 0xA8, 40, 0, 1, 1, 0, 0, 0, 0, 0);
    }
};

// Ends one page and opens the next. The recorded objects are rendered before the page is
// initialised again, and the geometry is written anew afterwards.
void RenderPage() {
    ObjectList_Render_Sender(0);
    Objectlist_PageInit(0);
    SetPage();
}

void RecordGlyphs(benchmark::State& state) {
    StartPages();
    SetPage();
    const Glyphs glyphs;
    for (auto _ : state) {
        glyphs.Record();
        // Rendering is kept out of the time but still happens in each iteration, so that every
        // recording starts on a new page.
        state.PauseTiming();
        RenderPage();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 5000);
}
BENCHMARK(RecordGlyphs)->Unit(benchmark::kMillisecond);

void LetterPageOf5000Glyphs(benchmark::State& state) {
    StartPages();
    SetPage();
    const Glyphs glyphs;
    for (auto _ : state) {
        glyphs.Record();
        // Inside the timed part here, unlike in RecordGlyphs: the figure covers recording,
        // rendering and opening the next page.
        RenderPage();
    }
}
BENCHMARK(LetterPageOf5000Glyphs)->Unit(benchmark::kMillisecond);

// A filled band as the HP-GL/2 filler gives it: one run a row across most of the band, collected,
// coded and recorded (runs/s; the stream's bytes per run as a counter).
void CollectRuns(benchmark::State& state) {
    StartPages();
    SetPage();
    U64 runs = 0, bytes = 0;
    // Solid black in the print environment's code, opaque unless HP-GL/2's TR says otherwise.
    const U32 opaque = McVar.hpglState[0] != 0 ? 0 : 1;
    RunFill fill;
    fill.rop = SetRGBROP3(U8(McVar.rop3), opaque, opaque);
    for (auto _ : state) {
        for (U32 y = 0; y < kRows; ++y) {
            // The ends shift from row to row (left 0 to 6, right 4923 to 4927), so neighbouring
            // runs differ. The rows are 128 to 255, the page's second band.
            RGBR_PutRun(S32(y % 7), S32(kBandWidth - 1 - y % 5), S32(kRows + y), 0, kBandWidth, fill);
            // Keeps the last length that was not zero, read before the flush. It is one band's
            // stream and not a sum, hence the division by kRows below: 512 bytes would give 4 a
            // run.
            bytes = RgbrBuilders.stRunPool.streamLength ? RgbrBuilders.stRunPool.streamLength : bytes;
        }
        runs += kRows;
        // The collected runs have to be flushed into the page before RenderPage; this coding and
        // recording is part of the time measured.
        RGBR_FlushRuns(fill);
        state.PauseTiming();
        RenderPage();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(runs));
    state.counters["bytes/run"] = double(bytes) / kRows;
}
BENCHMARK(CollectRuns);

}  // namespace

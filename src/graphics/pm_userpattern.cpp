#include "graphics/pm_userpattern.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "band/sb_bandstore.hpp"
#include "band/sp_spool.hpp"
#include "base/arena.hpp"
#include "base/hooks.hpp"
#include "base/mcvar.hpp"
#include "base/mm_memory.hpp"
#include "base/page_control.hpp"
#include "base/pa_value.hpp"
#include "base/pattern.hpp"
#include "base/rq_alloc.hpp"
#include "base/uev.hpp"
#include "contone/k8_images.hpp"
#include "graphics/color_commands.hpp"
#include "graphics/pm_printmodel.hpp"
#include "graphics/prs_scale.hpp"
#include "graphics/xl_image_scale.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/pa_parser.hpp"

namespace {

constexpr U32 kHeaderBytes = 8;
constexpr U32 kResolutionBytes = 4;
constexpr U8 kFormatMono = 0;
constexpr U8 kFormatColour = 1;
constexpr U8 kFormatResolution = 20;
constexpr U32 kWidthKept = 7000;  // wider rows are repeated as they are
constexpr U32 kMaxField = 0xFFFF;
constexpr U8 kGreyWhite = 255;
constexpr U8 kGreyBlack = 0;

enum Control : U16 {
    kDeleteAll = 0,
    kDeleteTemporary = 1,
    kDeleteOne = 2,
    kMakeTemporary = 4,
    kMakePermanent = 5
};

UserDefPtn* Record(U32 address) { return address ? ar_Ptr<UserDefPtn>(address) : nullptr; }
U32 Blocks(U64 bytes) { return U32((bytes + 63) / 64); }
U16 BigEndian16(const U8* p) { return U16((p[0] << 8) | p[1]); }
U32 RowBytes(U32 pixels) { return (pixels + 7) / 8; }

// `wrCon_150`: a byte with every pixel doubled, its left four pixels in the first byte.
U16 DoubleByte(U8 b) {
    U16 r = 0;
    for (U32 k = 0; k < 8; ++k)
        if (b & (1u << k)) r = U16(r | (3u << (2 * k)));
    return r;
}

void Drop(U32 count) {
    if (count) PaValue.pi__GetS(0, nullptr, count);
}

// Reads up to `count` payload bytes into buffer (at most `room`); returns the bytes read.
U32 ReadSome(U8* buffer, U32 room, U32& count) {
    const U32 n = std::min(room, count);
    if (n) PaValue.pi__GetS(1, buffer, n);
    count -= n;
    return n;
}

// Blocks for a record, its data or a tile: the block request (which ejects a page holding marks
// and asks again), then one more eject and request.
void* request_rotmem(U32 blocks) {
    if (void* memory = mm_ReqBlk(blocks)) return memory;
    if (!sb_DataExist()) return nullptr;
    crp__FfPage();
    return mm_ReqBlk(blocks);
}

// ---- The store ------------------------------------------------------------------------------

U32* LinkTo(U32 address) {
    U32* link = &PmUserpattern.First_patdata;
    while (*link && *link != address) link = &Record(*link)->next;
    return link;
}

// Removes a record from the store onto the release list; an active record stops being active.
void Release(U32 address) {
    U32* link = LinkTo(address);
    if (!*link) return;
    UserDefPtn* r = Record(address);
    *link = r->next;
    r->next = PmUserpattern.crp_PtnRlsPtr;
    PmUserpattern.crp_PtnRlsPtr = address;
    if (PmUserpattern.active_UDPdata == address) PmUserpattern.active_UDPdata = 0;
}

// After a deletion: a current pattern 15 whose record went is black.
void ForgetCurrentIfGone() {
    if (McVar.patternId == kPatternUser && !PmUserpattern.active_UDPdata) McVar.patternId = kPatternBlack;
}

U32 Search(U16 id) {
    for (U32 a = PmUserpattern.First_patdata; a; a = Record(a)->next)
        if (Record(a)->id == id) return a;
    return 0;
}

void Insert_Pattern(U32 address) { *LinkTo(0) = address; }

// Deletes the pattern with the id; true when it was the active one.
bool pm_DelPattern(U16 id, bool keepCurrent) {
    const U32 address = Search(id);
    if (!address) return false;
    const bool active = address == PmUserpattern.active_UDPdata;
    Release(address);
    if (!keepCurrent) ForgetCurrentIfGone();
    return active;
}

void pm_SetPatAttri(U16 id, bool temporary) {
    if (UserDefPtn* r = Record(Search(id)))
        r->attributes = U16(temporary ? r->attributes | kPtnTemporary : r->attributes & ~kPtnTemporary);
}

// ---- Download -------------------------------------------------------------------------------

struct Header {
    U8 format, continuation, bitsPerPixel, reserved;
    U16 height, width;
    bool dpi300;
};

// Reads and checks the header; false when the download is refused (its payload all read).
bool ReadHeader(Header& h, U32& count, bool greyForm) {
    U8 b[kHeaderBytes];
    PaValue.pi__GetS(1, b, kHeaderBytes);
    count -= kHeaderBytes;
    h = {b[0], b[1], b[2], b[3], BigEndian16(b + 4), BigEndian16(b + 6), true};
    const bool colourForm = greyForm || McVar.colorMode == 1;
    bool ok = h.height && h.width && h.continuation == 0 && count != 0 && h.reserved == 0;
    ok = ok && (h.format == kFormatMono || h.format == kFormatResolution ||
                (h.format == kFormatColour && colourForm));
    if (ok && h.format == kFormatResolution) {
        if (count <= kResolutionBytes) {
            ok = false;
        } else {
            U8 r[kResolutionBytes];
            PaValue.pi__GetS(1, r, kResolutionBytes);
            count -= kResolutionBytes;
            const U16 x = BigEndian16(r), y = BigEndian16(r + 2);
            ok = x == y && (x == 300 || x == 600);
            h.dpi300 = x == 300;
        }
    }
    // A conversion divides 8 by the bits a pixel; the 1-bit form takes 1 only.
    if (colourForm)
        ok = ok && h.bitsPerPixel >= 1 && h.bitsPerPixel <= 8;
    else
        ok = ok && h.bitsPerPixel == 1;
    if (!ok) Drop(count);
    return ok;
}

struct Layout {
    U32 pitch, height, width, tileHeight, tileWidth;
    U64 room;
};

// The stored form of the 1-bit download: pixels doubled both ways at 300 dpi.
Layout BitLayout(const Header& h) {
    const U32 f = h.dpi300 ? 2 : 1;
    const U32 w = h.width * f, rows = h.height * f;
    return {RowBytes(h.width) * f, rows, w, rows, w, U64(rows) * 4 * ((w + 31) / 32)};
}

// The stored form of the grey download: one byte a pixel; formats 0 and 20 doubled at 300 dpi,
// format 1 kept at its size with its tile doubled.
Layout GreyLayout(const Header& h) {
    const bool doubled = h.dpi300 && h.format != kFormatColour;
    const U32 f = doubled ? 2 : 1, t = h.dpi300 ? 2 : 1;
    return {h.width * f,  h.height * f, h.width * f,
            h.height * t, h.width * t,  U64(h.width) * h.height * f * f};
}

// A layout whose fields or block count a 16-bit field can't hold, or whose room passes 32 bits.
bool Fits(const Layout& l) {
    return l.pitch <= kMaxField && l.height <= kMaxField && l.width <= kMaxField &&
           l.tileHeight <= kMaxField && l.tileWidth <= kMaxField && l.room <= 0xFFFFFFFFull &&
           Blocks(l.room) <= kMaxField;
}

// 1-bit data: the payload rows in order at 600 dpi, every pixel doubled both ways at 300 dpi.
void StoreBits(const Header& h, const Layout& l, U8* data, U32& count) {
    const U32 rowBytes = RowBytes(h.width);
    if (!h.dpi300) {
        ReadSome(data, rowBytes * h.height, count);
        return;
    }
    U8 row[(kMaxField + 7) / 8];
    for (U32 y = 0; y < h.height && count; ++y) {
        const U32 n = ReadSome(row, rowBytes, count);
        U8* out = data + size_t(2 * y) * l.pitch;
        for (U32 k = 0; k < n; ++k) {
            const U16 d = DoubleByte(row[k]);
            out[2 * k] = U8(d >> 8);
            out[2 * k + 1] = U8(d);
        }
        std::memcpy(out + l.pitch, out, l.pitch);
    }
}

// The grey of a pixel value: its entry of the active palette (0 white, any other black without one).
U8 PixelGrey(U32 value) {
    if (ColorCommands.pActivePalData && value < kPaletteEntries)
        return ColorCommands.pActivePalData->entries[value][3];
    return value ? kGreyBlack : kGreyWhite;
}

// Palette entries 0 and 1 as white and the foreground grey while a pattern of formats 0 and 20 is
// converted in a colour palette mode; restored when the conversion ends.
class TwoColourPalette {
    U8 saved_[2][4] = {};
    bool set_ = false;

public:
    TwoColourPalette(const Header& h, U8 blackGrey) {
        if (h.format == kFormatColour || !ColorCommands.pActivePalData) return;
        std::memcpy(saved_, ColorCommands.pActivePalData->entries, sizeof saved_);
        set_ = true;
        SetPalValue(255, 255, 255, ColorCommands.pActivePalData->entries[0]);
        SetPalValue(blackGrey, blackGrey, blackGrey, ColorCommands.pActivePalData->entries[1]);
    }
    ~TwoColourPalette() {
        if (set_ && ColorCommands.pActivePalData)
            std::memcpy(ColorCommands.pActivePalData->entries, saved_, sizeof saved_);
    }
    TwoColourPalette(const TwoColourPalette&) = delete;
    TwoColourPalette& operator=(const TwoColourPalette&) = delete;
};

U8 ForegroundGrey() {
    return ColorCommands.ColorInfo.paletteMode != 0 ? U8(ColorCommands.CurPtnInfo.color) : kGreyBlack;
}

// The colour form: the 1-bit form's size, rows at the halftoner's stride of whole 32-bit words.
Layout ColourLayout(const Header& h) {
    Layout l = BitLayout(h);
    l.pitch = 4 * ((l.width + 31) / 32);
    return l;
}

// The colour form: palette greys of the payload's pixels, scaled and halftoned into the data.
void StoreColour(const Header& h, const Layout& l, U8* data, U32& count) {
    const TwoColourPalette palette(h, ForegroundGrey());
    const U32 b = h.bitsPerPixel, perByte = 8 / b, mask = (1u << b) - 1;
    const U32 stride = (U32(h.width) + 3) & ~3u, payloadRow = (U32(h.width) * b + 7) / 8;
    void* image = MAlloc(stride * h.height);
    if (!image) return;  // the pattern is stored white
    U8* grey = static_cast<U8*>(image);
    std::memset(grey, 0, size_t(stride) * h.height);
    // A pixel is taken within one byte (8 / b pixels a byte), while a row's payload is its pixels
    // packed: with 3, 5, 6 or 7 bits a pixel the last pixels lie past the payload row, and read 0.
    std::vector<U8> row(std::max(payloadRow, (U32(h.width) + perByte - 1) / perByte));
    for (U32 y = 0; y < h.height && count; ++y) {
        const U32 n = ReadSome(row.data(), payloadRow, count);
        std::fill(row.begin() + n, row.end(), 0);
        for (U32 x = 0; x < h.width; ++x)
            grey[size_t(y) * stride + x] =
                PixelGrey((row[x / perByte] >> (8 - b * (x % perByte + 1))) & mask);
    }
    prs_HalftoneUpright(ar_Addr(image), h.width, h.height, stride, l.width, l.height, data);
    MFree(image);
}

// Grey data from a 1-bit (formats 0, 20) or b-bit (format 1) payload.
bool StoreGrey(const Header& h, const Layout& l, U8* data, U32& count) {
    const U32 b = h.bitsPerPixel;
    const bool colourFormat = h.format == kFormatColour;
    const U32 payloadPitch = colourFormat ? (h.width * b + 7) / 8 : RowBytes(h.width);
    const U64 bufferBytes = colourFormat ? U64(h.width) * h.height : U64(RowBytes(h.width)) * h.height;
    const U32 bufferBlocks = Blocks(bufferBytes);
    U8* buffer = static_cast<U8*>(mm_ReqBlk(bufferBlocks));
    if (!buffer) return false;
    std::memset(buffer, 0, size_t(bufferBytes));
    ReadSome(buffer, U32(bufferBytes), count);

    const U8* bits = buffer;
    U32 bitsPitch = payloadPitch;
    U8* doubled = nullptr;
    U32 doubledBlocks = 0;
    const bool expand = h.dpi300 && !colourFormat;
    if (expand) {
        bitsPitch = 2 * RowBytes(h.width);
        doubledBlocks = Blocks(U64(bitsPitch) * l.height);
        doubled = static_cast<U8*>(mm_ReqBlk(doubledBlocks));
        if (!doubled) {
            mm_RlsBlk(buffer, bufferBlocks);
            return false;
        }
        std::memset(doubled, 0, size_t(bitsPitch) * l.height);
        ExpandBinImage(buffer, doubled, h.width, h.height, 2 * h.width, 2 * h.height, payloadPitch,
                       bitsPitch);
        bits = doubled;
    }
    const TwoColourPalette palette(h, ForegroundGrey());
    const U32 perByte = 8 / b, mask = (1u << b) - 1;
    for (U32 y = 0; y < l.height; ++y) {
        const U8* in = bits + size_t(y) * bitsPitch;
        U8* out = data + size_t(y) * l.pitch;
        for (U32 x = 0; x < l.width; ++x) {
            const U32 shift = 8 - b * (x % perByte + 1);
            out[x] = PixelGrey((in[x / perByte] >> shift) & mask);
        }
    }
    if (doubled) mm_RlsBlk(doubled, doubledBlocks);
    mm_RlsBlk(buffer, bufferBlocks);
    return true;
}

// ---- Turned tiles ---------------------------------------------------------------------------

// `search_tilebits`: the widened width of n pixels, a whole number of words where that fits.
U32 search_tilebits(U32 n) {
    if (n > kWidthKept || n % 8 == 0) return n;
    const U32 widened = std::lcm(n, 32u);
    return widened > kMaxField ? n : widened;
}

// Appends `bits` pixels (at most 8, left-aligned in `chunk`) at bit position `at`.
void PutBits(U8* out, U64 at, U32 chunk, U32 bits) {
    const U32 shift = U32(at & 7);
    U8* p = out + (at >> 3);
    const U32 v = (chunk & (0xFF00u >> bits)) << (8 - shift);
    p[0] = U8(p[0] | (v >> 8));
    if (shift + bits > 8) p[1] = U8(p[1] | v);
}

// `Pattern_Expand`: every tile row is its source row's pixels repeated end to end; rows of the
// tile follow each other without gaps.
void Pattern_Expand(const U8* src, U32 srcPitch, U32 srcWidth, U32 rows, U8* tile, U32 tileWidth) {
    std::memset(tile, 0, size_t((U64(tileWidth) * rows + 7) / 8));
    if (tileWidth == srcWidth && srcWidth % 8 == 0) {
        for (U32 y = 0; y < rows; ++y)
            std::memcpy(tile + size_t(y) * (tileWidth / 8), src + size_t(y) * srcPitch, tileWidth / 8);
        return;
    }
    const U32 whole = srcWidth / 8, rest = srcWidth % 8;
    for (U32 y = 0; y < rows; ++y) {
        const U8* in = src + size_t(y) * srcPitch;
        U64 at = U64(y) * tileWidth;
        const U64 end = at + tileWidth;
        while (at < end) {  // `expand_data`: the row in chunks of up to eight pixels
            for (U32 k = 0; k <= whole && at < end; ++k) {
                const U32 bits = U32(std::min<U64>(k < whole ? 8 : rest, end - at));
                if (!bits) break;
                PutBits(tile, at, in[k], bits);
                at += bits;
            }
        }
    }
}

U16 MakeTile(UserDefPtn* r, U32 q) {
    const bool quarter = q & 1;
    const U32 srcWidth = quarter ? r->height : r->width, rows = quarter ? r->width : r->height;
    const U32 tileWidth = search_tilebits(srcWidth);
    r->tileHeight = U16(rows);
    r->tileWidth = U16(tileWidth);
    if (r->tiles[q]) {
        r->activeTile = r->tiles[q];
        return 1;
    }
    const U8* stored = ar_Ptr(r->data, size_t(r->pitch) * r->height);
    const U8* src = stored;
    U32 srcPitch = r->pitch;
    void* turned = nullptr;
    U32 turnedBlocks = 0;
    if (q) {
        srcPitch = quarter ? RowBytes(r->height) : r->pitch;
        turnedBlocks = Blocks(U64(srcPitch) * rows);
        turned = request_rotmem(turnedBlocks);
        if (turned) {
            static constexpr void (*kTurn[4])(const U8*, U8*, U32, U32, U32, U32) = {nullptr, rotate_090,
                                                                                     rotate_180, rotate_270};
            kTurn[q](stored, static_cast<U8*>(turned), r->width, r->height, r->pitch, 0);
            src = static_cast<const U8*>(turned);
        }
    }
    const U32 tileBlocks = Blocks((U64(tileWidth) * rows + 7) / 8);
    void* tile = (turned || !q) ? request_rotmem(tileBlocks) : nullptr;
    if (!tile) {
        mm_RlsBlk(turned, turnedBlocks);
        // The stored rows as they are: a tile as wide as their pitch (spare pixels white).
        r->activeTile = r->data;
        r->tileHeight = r->height;
        r->tileWidth = U16(std::min<U32>(U32(r->pitch) * 8, kMaxField));
        return 0;
    }
    Pattern_Expand(src, srcPitch, srcWidth, rows, static_cast<U8*>(tile), tileWidth);
    mm_RlsBlk(turned, turnedBlocks);
    r->tiles[q] = ar_Addr(tile);
    r->tileBlocks[q] = tileBlocks;
    r->activeTile = r->tiles[q];
    return 1;
}

}  // namespace

// ---- Commands -------------------------------------------------------------------------------

void pm_CmdUserDefPtn() {
    if (PaValue.pi__ValField.integer >= 32768) return;
    U32 count = pa_PayloadCount(kEntryUserDefPtn);
    if (count < kHeaderBytes) return Drop(count);
    const bool greyForm = Uev_ObjectList();
    const bool colourForm = !greyForm && McVar.colorMode == 1;
    Header h;
    if (!ReadHeader(h, count, greyForm)) return;
    const Layout l = greyForm ? GreyLayout(h) : colourForm ? ColourLayout(h) : BitLayout(h);
    if (!Fits(l)) return Drop(count);

    const U16 id = McVar.areaFillId;
    const bool wasActive = pm_DelPattern(id, true);
    void* block = request_rotmem(1);
    const U32 dataBlocks = Blocks(l.room);
    U8* data = block ? static_cast<U8*>(request_rotmem(dataBlocks)) : nullptr;
    if (!data) {
        mm_RlsBlk(block, 1);
        return Drop(count);
    }
    std::memset(data, 0, size_t(l.room));  // rows the payload leaves out are white
    bool stored = true;
    if (greyForm)
        stored = StoreGrey(h, l, data, count);
    else if (colourForm)
        StoreColour(h, l, data, count);
    else
        StoreBits(h, l, data, count);
    Drop(count);
    if (!stored) {
        mm_RlsBlk(data, dataBlocks);
        mm_RlsBlk(block, 1);
        return;
    }
    UserDefPtn* r = static_cast<UserDefPtn*>(block);
    *r = {};
    r->id = id;
    r->attributes = U16(kPtnTemporary | (h.dpi300 ? kPtn300Dpi : 0));
    r->blocks = U16(dataBlocks);
    r->pitch = U16(l.pitch);
    r->height = U16(l.height);
    r->width = U16(l.width);
    r->tileHeight = U16(l.tileHeight);
    r->tileWidth = U16(l.tileWidth);
    r->data = ar_Addr(data);
    const U32 address = ar_Addr(r);
    Insert_Pattern(address);
    if (wasActive) PmUserpattern.active_UDPdata = address;  // pattern 15 now stands for the new download
}

void pm_CmdPtnControl() {
    const U16 id = McVar.areaFillId;
    switch (PaValue.pi__ValField.integer) {
        case kDeleteAll:
            while (PmUserpattern.First_patdata) Release(PmUserpattern.First_patdata);
            ForgetCurrentIfGone();
            break;
        case kDeleteTemporary: pm_DelTempPattern(); break;
        case kDeleteOne: pm_DelPattern(id, false); break;
        case kMakeTemporary: pm_SetPatAttri(id, true); break;
        case kMakePermanent: pm_SetPatAttri(id, false); break;
        default: break;
    }
}

void pm_DelTempPattern() {
    for (U32 a = PmUserpattern.First_patdata; a;) {
        const U32 next = Record(a)->next;
        if (Record(a)->attributes & kPtnTemporary) Release(a);
        a = next;
    }
    ForgetCurrentIfGone();
}

U16 pm_GetUserDefPtn(U16* id, U16 patternId) {
    const U32 address = Search(patternId);
    if (!address) return 0;
    PmUserpattern.active_UDPdata = address;
    *id = kPatternUser;
    return 1;
}

void pm_GetUserDefPtnNoReturn(U16* id, U16 patternId) { pm_GetUserDefPtn(id, patternId); }

UserDefPtn* pm_ActiveUserPattern() { return Record(PmUserpattern.active_UDPdata); }

U16 DegreeGrey_pattern(UserDefPtn* r, U32 turn) {
    const U32 q = turn & 3;
    const bool quarter = q & 1;
    r->tileHeight = quarter ? r->width : r->height;
    r->tileWidth = quarter ? r->height : r->width;
    if (!r->tiles[q]) {
        const U32 blocks = Blocks(U64(r->tileWidth) * r->tileHeight);
        void* tile = request_rotmem(blocks);
        if (!tile) {  // the stored grey rows as they are
            r->activeTile = r->data;
            r->tileHeight = r->height;
            r->tileWidth = r->pitch;
            return 0;
        }
        RGBR_RS_K8_TO_K8(q, static_cast<U8*>(tile), r->tileWidth, ar_Ptr(r->data, size_t(r->pitch) * r->height),
                         r->pitch, 0, 0, r->width, r->height, r->tileWidth, r->tileHeight, 1, 1, 1, 1);
        r->tiles[q] = ar_Addr(tile);
        r->tileBlocks[q] = blocks;
    }
    r->activeTile = r->tiles[q];
    return 1;
}

U16 Degree0_pattern(UserDefPtn* record) { return MakeTile(record, 0); }
U16 Degree90_pattern(UserDefPtn* record) { return MakeTile(record, 1); }
U16 Degree180_pattern(UserDefPtn* record) { return MakeTile(record, 2); }
U16 Degree270_pattern(UserDefPtn* record) { return MakeTile(record, 3); }

void pm_ReleaseWithPage(U32 record, U32 tile, U32 blocks) {
    UserDefPtn* r = Record(record);
    *r = {};
    r->tiles[0] = tile;
    r->tileBlocks[0] = blocks;
    r->next = PmUserpattern.crp_PtnRlsPtr;
    PmUserpattern.crp_PtnRlsPtr = record;
}

void pm_PatternRls(U32 patternList, const KcGroup* table) {
    while (patternList) {
        const UserDefPtn r = *Record(patternList);
        sp_FreeBlocks(table, r.data, r.blocks);
        for (U32 q = 0; q < 4; ++q)
            if (r.tiles[q]) sp_FreeBlocks(table, r.tiles[q], r.tileBlocks[q]);
        sp_FreeBlocks(table, patternList, 1);
        patternList = r.next;
    }
}

namespace {

// A page's deleted user patterns are released after its raster blocks.
constexpr S32 kRankReleasePatterns = 200;

// The job's end: what was left for a page that never ended goes after the job's last page
// (band/sb_bandstore), before the print model's tile lists.
constexpr S32 kRankJobEnd = 220;
void ReleaseUnrecorded() {
    pm_PatternRls(PmUserpattern.crp_PtnRlsPtr, nullptr);
    PmUserpattern.crp_PtnRlsPtr = 0;
}

// kPageRecord rank: after graphics/prb_blocks, before pm_printmodel. kPageLists rank: after HP-GL/2
// and the page end (hpgl/sl_output, pcl/crp_eject), before the print model.
constexpr S32 kRankRecordPatterns = 200;
constexpr S32 kRankForgetPatterns = 300;

}  // namespace

const ModuleHooks kHooks(
    "pm_userpattern",
    {
        FRESH_HOOK(PmUserpattern),
        {HookEvent::kPageRelease, kRankReleasePatterns, "pm_PatternRls",
         [](const HookArgs& args) { pm_PatternRls(args.pageMemory->patternList, args.pageMemory->kcTable); }},
        {HookEvent::kPageRecord, kRankRecordPatterns, "pm_RecordPatterns",
         [](const HookArgs& args) { args.pageRecord->dl.patternRelease = PmUserpattern.crp_PtnRlsPtr; }},
        {HookEvent::kPageLists, kRankForgetPatterns, "pm_ForgetPatterns",
         [](const HookArgs&) { PmUserpattern.crp_PtnRlsPtr = 0; }},
        {HookEvent::kJobEnd, kRankJobEnd, "pm_ReleaseUnrecorded",
         [](const HookArgs&) { ReleaseUnrecorded(); }},
    });

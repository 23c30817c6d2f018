// The font table: the order of the list, twins, internal and panel numbers, soft counters, the
// font-pointer stack on deletion and dummy fonts.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "base/arena.hpp"
#include "base/fontrom_layout.hpp"
#include "base/mcvar.hpp"
#include "base/uev.hpp"
#include "fonts/fi_fonttab.hpp"
#include "fonts/fm_current.hpp"
#include "fonts/fm_select.hpp"
#include "pcl/hc_input.hpp"
#include "support/font_env.hpp"

namespace {

using testsupport::FontEnv;


FontTabEntry* Make(U16 flags, S16 id, U16 symbolSet = 277) {
    FontTabEntry* e = fi_NewEntry();
    e->flags = flags;
    e->fontId = id;
    e->sel.symbolSet = symbolSet;
    return e;
}

// The list as the names given to its entries (by their font IDs' order of making).
std::string ListOrder(const std::vector<std::pair<char, FontTabEntry*>>& names) {
    std::string order;
    for (FontTabEntry* e = FiFonttab.fi_FirstFont; e; e = fi_Next(e))
        for (const auto& [name, entry] : names)
            if (entry == e) order += name;
    return order;
}

TEST(FontTable, SoftFontsBeforeResidentOnesInTheirSections) {
    FontEnv env(std::vector<U8>{});
    constexpr U16 kSoftBitmap = kFontBitmap | kFontDownloaded, kSoftScalable = kFontPfr | kFontDownloaded;
    constexpr U16 kDummy = kFontPfr | kFontDummy;
    std::vector<std::pair<char, FontTabEntry*>> names;
    auto add = [&](char name, FontTabEntry* e, bool resident) {
        names.push_back({name, e});
        resident ? fiInsertRes(e) : fi_InsertFont(e);
    };
    add('R', Make(kFontResidentBitmap, 0), true);
    add('s', Make(kSoftScalable, 7), false);
    add('b', Make(kSoftBitmap, 5), false);
    add('d', Make(kDummy, 3), false);
    add('a', Make(kSoftBitmap, 2), false);
    add('c', Make(kSoftBitmap, 9), false);
    add('A', Make(kSoftBitmap, 2), false);   // an equal bitmap ID goes behind
    add('t', Make(kSoftScalable, 1), false);
    add('T', Make(kSoftScalable, 1), false);  // an equal scalable ID goes in front
    add('e', Make(kDummy, 1), false);
    add('S', Make(kFontResidentBitmap, 0, 14), true);
    add('Q', Make(kFontResidentBitmap, 0), true);  // equal in all keys: behind its equal
    EXPECT_EQ(ListOrder(names), "aAbcTtsedRQS");
}

// Where fi_InsertFont puts an entry, found by walking the list as the table's order says: the
// entry that will follow it.
FontTabEntry* WalkedPlace(const FontTabEntry* entry) {
    FontTabEntry* e = FiFonttab.fi_FirstFont;
    const auto bitmapSoft = [](const FontTabEntry* f) { return fi_IsBitmap(f) && fi_Has(f, kFontSoftOrCopy); };
    if (!e || !fi_Has(e, kFontSoftSection)) return e;
    if (fi_IsBitmap(entry)) {
        if (bitmapSoft(e))
            while (e && bitmapSoft(e) && entry->fontId >= e->fontId) e = fi_Next(e);
        return e;
    }
    while (e && bitmapSoft(e)) e = fi_Next(e);
    if (fi_Has(entry, kFontDummy)) {
        while (e && fi_IsScalable(e) && fi_Has(e, kFontDownOrCopy)) e = fi_Next(e);
        while (e && fi_Has(e, kFontDummy) && e->fontId < entry->fontId) e = fi_Next(e);
    } else if (e && fi_Has(e, kFontSoftOrCopy)) {
        while (e && fi_Has(e, kFontSoftOrCopy) && e->fontId < entry->fontId) e = fi_Next(e);
    }
    return e;
}

// The font list is indexed by font ID and by the ends of its soft runs: in any mix of soft
// bitmap, soft scalable, rotated-copy, dummy and resident entries made and deleted in any order,
// every entry lands where a walk of the list puts it, and a font ID finds the first entry of that
// ID in the list.
TEST(FontTable, TheIndexAgreesWithAWalkOfTheList) {
    FontEnv env(std::vector<U8>{});
    constexpr U16 kKinds[] = {kFontBitmap | kFontDownloaded, kFontPfr | kFontDownloaded,
                              kFontBitmap | kFontRotated, kFontPfr | kFontDummy, kFontResidentBitmap,
                              kFontBitmap | kFontCopy};
    std::vector<FontTabEntry*> linked;
    U32 seed = 7;
    const auto next = [&seed](U32 n) { return ((seed = seed * 1103515245u + 12345u) >> 8) % n; };
    for (int step = 0; step < 3000; ++step) {
        if (!linked.empty() && next(4) == 0) {
            const size_t at = next(U32(linked.size())) % linked.size();
            fm_DeleteFontTabEntry(linked[at]);
            linked.erase(linked.begin() + std::ptrdiff_t(at));
            continue;
        }
        const U16 kind = kKinds[next(6) % 6];
        FontTabEntry* e = Make(kind, kind & kFontRotated ? S16(-1) : S16(next(40) % 40));
        if (kind == kFontResidentBitmap) {
            fiInsertRes(e);
        } else {
            FontTabEntry* place = WalkedPlace(e);
            fi_InsertFont(e);
            ASSERT_EQ(fi_Next(e), place) << "step " << step;
        }
        linked.push_back(e);
        // A few steps ascend far past every ID, as a long download does.
        if (step % 500 == 499)
            for (S16 id = 100; id < 400; ++id) {
                FontTabEntry* f = Make(kKinds[id % 2], id);
                FontTabEntry* place = WalkedPlace(f);
                fi_InsertFont(f);
                ASSERT_EQ(fi_Next(f), place) << "id " << id;
                linked.push_back(f);
            }
    }
    for (U16 id = 0; id < 400; ++id) {
        FontTabEntry* first = nullptr;
        for (FontTabEntry* e = FiFonttab.fi_FirstFont; e && !first; e = fi_Next(e))
            if (e->fontId == S16(id)) first = e;
        EXPECT_EQ(fm_GetFontId(id), first) << id;
    }
}

TEST(FontTable, ResidentOrderBySymbolSetGroupThenAttributes) {
    FontEnv env(std::vector<U8>{});
    std::vector<std::pair<char, FontTabEntry*>> names;
    auto add = [&](char name, U16 set, U8 spacing, U16 typeface, U16 pitch) {
        FontTabEntry* e = Make(kFontResidentBitmap, 0, set);
        e->sel.spacing = spacing;
        e->sel.typefaceLow = U8(typeface);
        e->sel.typefaceHigh = U8(typeface >> 8);
        e->sel.pitch = pitch;
        names.push_back({name, e});
        fiInsertRes(e);
    };
    add('x', 999, 0, 0, 0);      // group 7
    add('p', 277, 1, 0, 0);      // group 1, proportional
    add('l', 14, 0, 0, 0);       // group 2
    add('w', 277, 0, 0x1003, 0);  // group 1, typeface high byte 0x10
    add('r', 277, 0, 3, 200);
    add('q', 277, 0, 3, 100);    // bitmap fonts: pitch before style
    EXPECT_EQ(ListOrder(names), "qrwplx");
}

TEST(FontTable, TwinsDifferOnlyInOrientation) {
    FontEnv env(std::vector<U8>{});
    FontTabEntry* fonts[3];
    for (U8 i = 0; i < 3; ++i) {
        fonts[i] = Make(kFontResidentBitmap, 0);
        fonts[i]->sel.orientation = i == 0 ? 0 : 1;
        fiInsertRes(fonts[i]);
    }
    FontTabEntry* other = Make(kFontResidentBitmap, 0);
    other->sel.cpi = 5;
    other->sel.orientation = 1;
    fiInsertRes(other);
    fiRLink();
    EXPECT_EQ(fonts[0]->twin, fi_Addr(fonts[1]));
    EXPECT_EQ(fonts[1]->twin, fi_Addr(fonts[0]));
    EXPECT_EQ(fonts[2]->twin, 0u);
    EXPECT_EQ(other->twin, 0u);
}

TEST(FontTable, ResidentFontsNumberedScalableFirst) {
    FontEnv env;
    // Pass 1 numbers the scalable faces, pass 2 the bitmap fonts; panel numbers name them.
    U16 alternate = 9;
    FontTabEntry* first = fiGetFontNumber(0, kSourceResident, &alternate);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(alternate, 0);
    EXPECT_TRUE(fi_Has(first, kFontPfr));
    EXPECT_EQ(U16(first->fontId), 0xFF00);
    // The Arabic faces take no number while the Arabic block is there.
    int scalable = 0;
    for (FontTabEntry* e = FiFonttab.fi_FirstFont; e; e = fi_Next(e))
        scalable += fi_Has(e, kFontPfr) && !(HcInput.ArabicExist && e->complement[0] == fontrom::kArabicComplement[0] &&
                                             e->complement[1] == fontrom::kArabicComplement[1]);
    FontTabEntry* lp = fiGetFontNumber(U16(scalable), kSourceResident, &alternate);
    ASSERT_NE(lp, nullptr);
    EXPECT_TRUE(fi_HasAll(lp, kFontResidentBitmap));
    EXPECT_EQ(fiGetFontNumber(500, kSourceResident, &alternate), nullptr);
    EXPECT_EQ(fiGetFontNumber(0, kSourceRightCart, &alternate), nullptr);
    EXPECT_EQ(fiGetFontNumber(0, 54, &alternate), nullptr);
}

TEST(FontTable, PermanentSoftFontsTakePanelNumbersFromOne) {
    FontEnv env(std::vector<U8>{}, {{kUevSymbol, 6}});  // a panel set that lists Roman-8 fonts twice
    FontTabEntry* roman = Make(kFontBitmap | kFontDownloaded | kFontPermanent, 4, 277);
    FontTabEntry* latin = Make(kFontPfr | kFontDownloaded | kFontPermanent, 2, 14);
    FontTabEntry* temporary = Make(kFontBitmap | kFontDownloaded, 1, 14);
    for (FontTabEntry* e : {roman, latin, temporary}) fi_InsertFont(e);
    fi_SetFontNoRange();
    EXPECT_EQ(FiFonttab.fi_LocInfo[kSourceSoft].count, 2);
    EXPECT_EQ(FiFonttab.fi_LocInfo[kSourceSoft].count277, 1);
    EXPECT_EQ(FiFonttab.fi_LocInfo[kSourceSoft].firstPanel, 1);

    // By ascending ID over both runs: 2 (latin) is number 1; 4 (Roman-8) numbers 2 and 3.
    U16 alternate = 9;
    EXPECT_EQ(fiGetFontNumber(1, kSourceSoft, &alternate), latin);
    EXPECT_EQ(alternate, 0);
    EXPECT_EQ(fiGetFontNumber(2, kSourceSoft, &alternate), roman);
    EXPECT_EQ(alternate, 0);
    EXPECT_EQ(fiGetFontNumber(3, kSourceSoft, &alternate), roman);
    EXPECT_EQ(alternate, 1);
    EXPECT_EQ(fiGetFontNumber(4, kSourceSoft, &alternate), nullptr);  // past the soft section: none
}

TEST(FontTable, SoftCountersFollowFontsMadePermanent) {
    FontEnv env(std::vector<U8>{});
    const U16 roman8 = 277, latin1 = 14;
    EXPECT_EQ(FiFonttab.fi_LocInfo[kSourceSoft].firstPanel, 0);
    EXPECT_EQ(fi_IncSoftCount(&roman8), 1);
    EXPECT_EQ(FiFonttab.fi_LocInfo[kSourceSoft].firstPanel, 1);  // as a later recount would give it
    fi_IncSoftCount(&latin1);
    EXPECT_EQ(FiFonttab.fi_LocInfo[kSourceSoft].count, 2);
    EXPECT_EQ(FiFonttab.fi_LocInfo[kSourceSoft].count277, 1);
    fi_DecSoftCount(&roman8);
    EXPECT_EQ(FiFonttab.fi_LocInfo[kSourceSoft].count277, 0);
    fi_DecSoftCount(&latin1);
    EXPECT_EQ(FiFonttab.fi_LocInfo[kSourceSoft].count, 0);
    EXPECT_EQ(FiFonttab.fi_LocInfo[kSourceSoft].firstPanel, 0);
    fi_DecSoftCount(&latin1);  // never below zero
    EXPECT_EQ(FiFonttab.fi_LocInfo[kSourceSoft].count, 0);
}

TEST(FontTable, DeletionClearsTheFontPointerStack) {
    FontEnv env(std::vector<U8>{});
    FontTabEntry* a = Make(kFontBitmap | kFontDownloaded, 1);
    FontTabEntry* b = Make(kFontBitmap | kFontDownloaded, 2);
    fi_InsertFont(a);
    fi_InsertFont(b);
    FmSelect.fmFptrStack[30] = a;
    FmSelect.fmFptrStack[31] = b;
    fm_DeleteFontTabEntry(a);
    EXPECT_EQ(FiFonttab.fi_FirstFont, b);
    EXPECT_EQ(b->previous, 0u);
    EXPECT_EQ(FmSelect.fmFptrStack[30], nullptr);
    EXPECT_EQ(FmSelect.fmFptrStack[31], b);
    fm_DeleteFontTabEntry(b);
    EXPECT_EQ(FiFonttab.fi_FirstFont, nullptr);
}

TEST(FontTable, DummyFontsStandForAFaceInAnotherSet) {
    FontEnv env;
    FontTabEntry* face = FmCurrent.fm_Fptr;
    ASSERT_NE(face, nullptr);
    FmCurrent.fm_SymbolSet = 341;
    fm_MakeDummyFont();
    FontTabEntry* dummy = fi_Entry(McVar.activeFont[kSlotPrimary].dummy);
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(FiFonttab.fi_FirstFont, dummy);  // the soft section starts with it
    EXPECT_EQ(dummy->flags, (face->flags & ~kFontResident) | kFontDummy);
    EXPECT_EQ(dummy->sel.symbolSet, 341);
    EXPECT_EQ(dummy->descriptor, face->descriptor);
    EXPECT_EQ(dummy->complement[0], face->complement[0]);
    EXPECT_EQ(dummy->complement[1], face->complement[1]);
    EXPECT_EQ(dummy->dummyLink, fi_Addr(face));
    EXPECT_EQ(dummy->cache, 0u);
    EXPECT_EQ(dummy->twin, 0u);
    EXPECT_EQ(face->dummyLink, fi_Addr(dummy));
    EXPECT_NE(dummy->uniqueId, face->uniqueId);

    // The same set again finds it; another set gets a second dummy in front of the first.
    McVar.activeFont[kSlotPrimary].dummy = 0;
    fm_MakeDummyFont();
    EXPECT_EQ(McVar.activeFont[kSlotPrimary].dummy, fi_Addr(dummy));
    FmCurrent.fm_SymbolSet = 14;
    fm_MakeDummyFont();
    FontTabEntry* second = fi_Entry(McVar.activeFont[kSlotPrimary].dummy);
    ASSERT_NE(second, dummy);
    EXPECT_EQ(second->next, fi_Addr(dummy));
    EXPECT_EQ(face->dummyLink, fi_Addr(second));
}

TEST(FontTable, CopiesOfABitmapFontCarryItsHeader) {
    namespace h = bitmap_header;
    FontEnv env;
    FontTabEntry* lp = nullptr;
    for (FontTabEntry* e = FiFonttab.fi_FirstFont; e && !lp; e = fi_Next(e))
        if (fi_HasAll(e, kFontResidentBitmap) && e->sel.symbolSet == 277) lp = e;
    ASSERT_NE(lp, nullptr);
    const U8* rom = ar_Ptr(lp->descriptor + kRomBitmapHeader, h::kSize);

    FmCurrent.fm_SymbolSet = 14;
    FontTabEntry* copy = fm_CopyFontTabAndDesc(lp, 0, kFontBitmap | kFontCopy, 12);
    ASSERT_NE(copy, nullptr);
    const U8* header = ar_Ptr(copy->descriptor, h::kSize + 4 * 256);
    EXPECT_EQ(copy->descriptor, fi_Addr(copy) + sizeof(FontTabEntry));
    EXPECT_EQ(copy->sel.symbolSet, 14);
    EXPECT_EQ(copy->fontId, 12);
    EXPECT_EQ(copy->base, fi_Addr(lp));
    EXPECT_EQ(copy->matchMask, 0);
    EXPECT_EQ(copy->next, 0u);
    EXPECT_EQ(Get_U16(header + h::kFirstCode), 0);
    EXPECT_EQ(Get_U16(header + h::kLastCode), 255);
    EXPECT_EQ(Get_U16(header + h::kSymbolSet), 0);  // no ISO variant in force
    EXPECT_EQ(Get_U16(header + h::kCellHeight), Get_U16(rom + h::kCellHeight));
    EXPECT_EQ(header[h::kUnderline], rom[h::kUnderline]);
    EXPECT_EQ(Get_U32(header + h::kSize + 4 * 255), 0u);

    FontTabEntry* turned = fm_CopyFontTabAndDesc(lp, 1, kFontResidentBitmap | kFontRotated, -1);
    ASSERT_NE(turned, nullptr);
    const U8* turnedHeader = ar_Ptr(turned->descriptor, h::kSize);
    EXPECT_EQ(turned->matchMask, kMatchNever);
    EXPECT_EQ(turned->sel.symbolSet, 277);
    EXPECT_EQ(turned->sel.orientation, 1);
    EXPECT_EQ(turnedHeader[h::kOrientation], 1);
    EXPECT_EQ(Get_U16(turnedHeader + h::kFirstCode), Get_U16(rom + h::kFirstCode));
    EXPECT_EQ(Get_U16(turnedHeader + h::kLastCode), Get_U16(rom + h::kLastCode));
    EXPECT_EQ(Get_U16(turnedHeader + h::kSymbolSet), 277);
    EXPECT_NE(turned->uniqueId, copy->uniqueId);
}

}  // namespace

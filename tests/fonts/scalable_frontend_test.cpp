// The scalable-font front end and its glue to the character-shape player: opening the ROM's
// faces, engine and protocol resets, specs, characters, widths and errors; and every resident
// face rendered through the front end against FreeType's own rendering of the same outline.
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/arena.hpp"
#include "base/fontrom_layout.hpp"
#include "base/rq_alloc.hpp"
#include "fonts/engine/cspg_glue.hpp"
#include "fonts/engine/scalable_frontend.hpp"
#include "fonts/fi_romscan.hpp"
#include "fonts/rq_callbacks.hpp"
#include "fonts/ss_mapping.hpp"
#include "pcl/hc_input.hpp"
#include "platform/csp_player.hpp"
#include "support/font_rom.hpp"
#include "support/kc_double.hpp"

namespace {

// The request layer's matrix for a size in quarter points and an orientation (quarter turns).
SpSpecs Specs(U16 quarterPoints, U16 orientation, U32 flags) {
    const S32 p = S32(quarterPoints * 150 / 72) << 16;
    SpSpecs s{};
    switch (orientation) {
        case 0: s.xx = p, s.yy = p; break;
        case 1: s.xy = -p, s.yx = p; break;
        case 2: s.xx = -p, s.yy = -p; break;
        default: s.xy = p, s.yx = -p; break;
    }
    s.flags = flags;
    return s;
}
// The output mode the request layer asks for at a size.
U32 ModeFor(U16 quarterPoints) { return quarterPoints < 40 ? kOutput2d : quarterPoints < 72 ? kOutputScreen : kOutputBlack; }

class FrontEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        rom_ = LoadFontRom();
        kc_.Install();
        ScalableFrontend.sp_globals = {};
        RqCallbacks.rqError = 0;
        RqCallbacks.rq_Buf = nullptr;
        HcInput.ArabicExist = CheckArabicFont();  // as the platform's hand-over of the ROM does
        ASSERT_EQ(fi_init_rfb(&rom_.scalable, rom_.scalableLength), 1);
    }
    void TearDown() override {
        Kcall.pfaOsCall = nullptr;
        HcInput.ArabicExist = 0;
        HcInput.FontArabicStartAddress = 0;
    }

    U8 SetSpecs(const SpSpecs& specs) {
        pspecs_ = specs;
        request_.specs = &pspecs_;
        return fi_set_specs(&request_);
    }
    // Renders one character ID of a face; the record in rq_Buf (the caller frees it).
    U8 Make(U16 face, U16 id, const SpSpecs& specs) {
        rf_select_typeface(face);
        if (!SetSpecs(specs)) return 0;
        RqCallbacks.rq_Buf = nullptr;
        return fi_make_char(&id);
    }

    LoadedRom rom_;
    KcDouble kc_;
    SpSpecs pspecs_{};
    SpRequest request_{};
};

TEST_F(FrontEndTest, OpensTheResidentFacesAndResetsToThePlayer) {
    // The main faces, then the Arabic block's, numbered on from them.
    EXPECT_EQ(ScalableFrontend.resLogFontCount, fontrom::kMainFaces + fontrom::kArabicFaces);
    EXPECT_EQ(CspGetFontCount(), ScalableFrontend.resLogFontCount);
    EXPECT_EQ(CspgGlue.fit_ptr[0], rom_.bundle);
    ASSERT_EQ(HcInput.ArabicExist, 1);
    const U32 end = GetArabicFontAddress() + Get_U32(ar_Ptr(GetArabicFontAddress() + 4, 4));
    EXPECT_EQ(CspgGlue.fit_ptr[1], end - fontrom::Be24(ar_Ptr(end - 8, 3)));
    EXPECT_NE(ScalableFrontend.sp_globals.csp_work_buffer, 0u);
    EXPECT_EQ(ScalableFrontend.sp_globals.font_engine, kEnginePlayer);
    EXPECT_EQ(ScalableFrontend.sp_globals.caller_protocol, kProtoCharId);
    EXPECT_EQ(ScalableFrontend.sp_globals.engine_protocol, kProtoCharId);
    EXPECT_EQ(ScalableFrontend.sp_globals.translate_codes, 0);
    EXPECT_EQ(ScalableFrontend.font_protocol, kProtoCharId);
    EXPECT_EQ(ScalableFrontend.font_type, kEnginePlayer);
}

TEST_F(FrontEndTest, ADamagedBlockOpensNoFaceAndNeverReadsPastIt) {
    struct Case {
        U32 length;
        const char* what;
    };
    const U32 real = rom_.scalableLength;
    const Case cases[] = {{0, "empty"}, {20, "shorter than its trailer"}, {real - 4, "trailer moved"},
                          {real / 2, "cut in half"}};
    for (const Case& c : cases) {
        ScalableFrontend.resLogFontCount = 7;
        EXPECT_EQ(fi_init_rfb(&rom_.scalable, c.length), 1) << c.what;
        EXPECT_EQ(ScalableFrontend.resLogFontCount, 0) << c.what;
        EXPECT_EQ(ScalableFrontend.sp_globals.font_engine, kEnginePlayer);
    }
}

TEST_F(FrontEndTest, ABadScriptBlockLeavesTheMainFacesAlone) {
    // A Hebrew block whose trailer names 40 bytes that are no bundle.
    const U32 block = rom_.base + 0x100000;
    U8* b = ar_Ptr(block, 64);
    std::fill(b, b + 64, 0);
    Put_U32(b, 0xFF000009);
    Put_U32(b + 4, 64);
    b[56] = 0, b[57] = 0, b[58] = 40;
    HcInput.HebrewExist = 1;
    HcInput.FontHebrewStartAddress = block;
    RqCallbacks.rqError = 0;
    EXPECT_EQ(fi_init_rfb(&rom_.scalable, rom_.scalableLength), 1);
    EXPECT_EQ(CspgGlue.fit_ptr[1], block + 24);
    EXPECT_EQ(RqCallbacks.rqError, -11001);  // the player refused the list
    EXPECT_EQ(ScalableFrontend.resLogFontCount, fontrom::kMainFaces);
    EXPECT_EQ(CspgGlue.pfrBufPtr, rom_.bundle);
    HcInput.HebrewExist = 0;
    HcInput.FontHebrewStartAddress = 0;
}

TEST_F(FrontEndTest, ResetSetsTheEngineProtocolAndTranslation) {
    struct Case {
        U16 protocol, type, engineProtocol;
        U8 translate;
    };
    const Case cases[] = {
        {0, 0, 4, 0}, {2, 0, 4, 1}, {3, 0, 4, 1}, {7, 0, 4, 0},
        {3, 1, 3, 0}, {2, 1, 3, 1}, {4, 1, 3, 1}, {7, 1, 3, 0},
        {2, 4, 2, 0}, {0, 4, 2, 1}, {3, 4, 2, 1}, {7, 4, 2, 1},
    };
    for (const Case& c : cases) {
        fi_reset(c.protocol, c.type);
        EXPECT_EQ(ScalableFrontend.sp_globals.engine_protocol, c.engineProtocol) << c.protocol << " " << c.type;
        EXPECT_EQ(ScalableFrontend.sp_globals.translate_codes, c.translate) << c.protocol << " " << c.type;
    }
    EXPECT_EQ(RqCallbacks.rqError, 0);
    fi_reset(2, 2);  // no such engine: every dispatching call reports 5000
    EXPECT_EQ(RqCallbacks.rqError, -15000);
    RqCallbacks.rqError = 0;
    const U16 code = 'A';
    EXPECT_EQ(fi_make_char(&code), 0);
    EXPECT_EQ(RqCallbacks.rqError, -15000);
    RqCallbacks.rqError = 0;
    EXPECT_EQ(SetSpecs(Specs(48, 0, kOutputBlack)), 0);
    EXPECT_EQ(RqCallbacks.rqError, -15000);
}

TEST_F(FrontEndTest, SpecsAreRefusedWithTheirErrorCodes) {
    struct Case {
        U32 flags;
        U16 quarterPoints;
        U8 accepted;
        S16 error;
    };
    const Case cases[] = {
        {kOutputBlack, 48, 1, 0},
        {kOutputOutline | kSpecsCurves, 48, 1, 0},
        {5, 48, 0, -10008},
        {7, 48, 0, -10008},
        {kOutputBlack | kSpecsCurves, 48, 0, -10005},  // the black module takes no curves
        {kOutputBlack, 0, 0, -11008},                  // a size of 0: the player refuses the matrix
        {kOutputBlack, 3999, 1, 0},                     // 999.75 points
    };
    for (const Case& c : cases) {
        RqCallbacks.rqError = 0;
        rf_select_typeface(64);
        EXPECT_EQ(SetSpecs(Specs(c.quarterPoints, 0, c.flags)), c.accepted) << c.flags << " " << c.quarterPoints;
        EXPECT_EQ(ScalableFrontend.sp_globals.specs_valid, c.accepted);
        EXPECT_EQ(RqCallbacks.rqError, c.error) << c.flags << " " << c.quarterPoints;
        if (c.accepted) {
            EXPECT_EQ(ScalableFrontend.sp_globals.outline_resolution, 1000);
            EXPECT_EQ(ScalableFrontend.sp_globals.metrics_resolution, 1000);
            EXPECT_EQ(ScalableFrontend.sp_globals.pixel_shift, CspGetScaling().pixel_shift);
        }
    }
    // A refused specs makes no character, and says why.
    EXPECT_EQ(SetSpecs(Specs(0, 0, kOutputBlack)), 0);
    RqCallbacks.rqError = 0;
    const U16 code = 'A';
    EXPECT_EQ(fi_make_char(&code), 0);
    EXPECT_EQ(RqCallbacks.rqError, -11008);
    // A mirroring transformation is recorded as such.
    SpSpecs mirrored = Specs(48, 0, kOutputBlack);
    mirrored.xx = -mirrored.xx;
    ASSERT_EQ(SetSpecs(mirrored), 1);
    EXPECT_EQ(ScalableFrontend.sp_globals.cur_tcb.mirror, -1);
    EXPECT_EQ(ScalableFrontend.sp_globals.base_tcb.mirror, -1);
    ASSERT_EQ(SetSpecs(Specs(48, 1, kOutputBlack)), 1);
    EXPECT_EQ(ScalableFrontend.sp_globals.cur_tcb.mirror, 1);
}

TEST_F(FrontEndTest, AbsentCharactersAreSilentAndWidthsExact) {
    rf_select_typeface(86);  // Letter Gothic: every advance 500 units
    ASSERT_EQ(SetSpecs(Specs(48, 0, kOutputBlack)), 1);
    const U16 a = 'A', arabic = 19500, space = ' ';
    EXPECT_EQ(fi_get_char_width(&a), 32768);
    EXPECT_EQ(fi_get_char_width(&arabic), 0);
    U16 glyph = 0, font = 77;
    EXPECT_EQ(fi_get_phys_char_index(&a, &font, &glyph), 1);
    EXPECT_EQ(glyph, 'A');
    EXPECT_EQ(font, 77);
    EXPECT_EQ(fi_get_phys_char_index(&arabic, &font, &glyph), 0);
    EXPECT_EQ(fi_make_char(&arabic), 0);
    EXPECT_EQ(RqCallbacks.rq_Buf, nullptr);
    EXPECT_EQ(RqCallbacks.rqError, 0);

    rf_select_typeface(0);
    ASSERT_EQ(SetSpecs(Specs(48, 0, kOutputBlack)), 1);
    EXPECT_EQ(fi_get_char_width(&space), (295 * 65536 + 500) / 1000);  // CG Times: the printer's space
    // The space makes an empty bitmap, so that its escapement can be kept.
    ASSERT_EQ(fi_make_char(&space), 1);
    ASSERT_NE(RqCallbacks.rq_Buf, nullptr);
    EXPECT_EQ(RqCallbacks.rq_Buf->width, 0);
    EXPECT_EQ(RqCallbacks.rq_Buf->height, 0);
    rq_MFree(RqCallbacks.rq_Buf);
}

TEST_F(FrontEndTest, CodesGoThroughTheSymbolSetOrTheGlyphTable) {
    // Unbound codes of an Intellifont font go through the code map, then to MSL numbers; the
    // front end confirms only that the translation succeeds.
    fi_reset(0, kEngineIntellifont);
    U16* map = fi_CodeMap();
    map['A'] = 'A';
    map['B'] = 0xFFFF;
    const U16 a = 'A', b = 'B';
    U16 glyph = 0, font = 0;
    ASSERT_EQ(fi_get_phys_char_index(&a, &font, &glyph), 1);
    U16 msl = 0;
    ASSERT_EQ(fi_CharCodeXLate('A', &msl, kProtoCharId, kProtoMsl), 1);
    EXPECT_EQ(glyph, msl);
    EXPECT_EQ(fi_get_phys_char_index(&b, &font, &glyph), 0);
    EXPECT_EQ(fi_get_char_width(&b), 0);
    EXPECT_EQ(RqCallbacks.rqError, 0);
    // Unicode codes to the player are translated to character IDs.
    fi_reset(kProtoUnicode, kEnginePlayer);
    rf_select_typeface(64);
    ASSERT_EQ(SetSpecs(Specs(48, 0, kOutputBlack)), 1);
    const U16 eAcute = 0xE9;
    U16 id = 0;
    ASSERT_EQ(fi_CharCodeXLate(0xE9, &id, kProtoUnicode, kProtoCharId), 1);
    ASSERT_EQ(fi_get_phys_char_index(&eAcute, &font, &glyph), 1);
    EXPECT_EQ(glyph, id);
}

// ---- Every face through the front end against FreeType ----

// Black pixels in device coordinates (x right, y up): `top` is the y of the first row.
struct Ink {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> px;
    Ink() = default;
    Ink(int l, int t, int w, int h) : left(l), top(t), width(w), height(h), px(size_t(w) * size_t(h)) {}
    bool At(int x, int y) const {
        return x >= left && x < left + width && y <= top && y > top - height &&
               px[size_t(top - y) * size_t(width) + size_t(x - left)];
    }
    int Count() const { return int(std::count(px.begin(), px.end(), 1)); }
};

Ink InkOfRecord(const CachedChar* c) {
    Ink ink(c->left, c->top, c->width, c->height);
    const U8* rows = reinterpret_cast<const U8*>(c) + kCachedCharHeader;
    const int rowBytes = ((c->width + 15) >> 4) * 2;
    for (int y = 0; y < c->height; ++y)
        for (int x = 0; x < c->width; ++x)
            ink.px[size_t(y) * c->width + size_t(x)] = (rows[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
    return ink;
}

// FreeType's own rendering of the face's outline under the same transformation.
// The face's glyph metrics entry of a character ID (the printer's advance and the placement of the
// outline in it), or nullptr.
const U8* GlyphMetric(const U8* bundle, U16 faceIndex, U16 id) {
    const U32 extensions = fontrom::Le32(bundle + fontrom::kBundleExtensionTable);
    if (extensions == 0) return nullptr;
    const U8* x = bundle + extensions + U32(faceIndex) * fontrom::kBundleExtension;
    const U8* table = bundle + fontrom::Le32(x);
    for (U16 k = 0; k < fontrom::Le16(x + 4); ++k)
        if (fontrom::Le16(table + k * fontrom::kGlyphMetric) == id) return table + k * fontrom::kGlyphMetric;
    return nullptr;
}

Ink InkOfFreeType(FT_Face face, const U8* bundle, const fontrom::BundleFace& bf, U16 id, const SpSpecs& s) {
    FT_UInt glyph = 0;
    if (bf.flags & fontrom::kFaceSymbolEncoded) {
        for (U16 k = 0; k < bf.remapCount && !glyph; ++k)
            if (fontrom::Le16(bundle + bf.remapOffset + 4 * k) == id)
                glyph = FT_Get_Char_Index(face, fontrom::Le16(bundle + bf.remapOffset + 4 * k + 2));
    } else {
        for (const GlyphCodeRow& row : CgMasterGlyphCodes)
            if (!glyph && row.bcid == id && row.unicode != 0xFFFF) glyph = FT_Get_Char_Index(face, row.unicode);
    }
    if (!glyph || FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0) return Ink();
    FT_Outline* o = &face->glyph->outline;
    if (const U8* m = GlyphMetric(bundle, bf.fitIndex, id)) {
        const double scale = fontrom::Le16(m + 6) / double(fontrom::kScaleOne);
        const double offset = double(S16(fontrom::Le16(m + 4))) * face->units_per_EM / 1000;
        for (short k = 0; k < o->n_points; ++k) o->points[k].x = FT_Pos(std::lround(double(o->points[k].x) * scale + offset));
    }
    if (bf.styleMode != 0) FT_Outline_Embolden(o, FT_Pos(bf.thickness) * face->units_per_EM / 1000);
    // Device = output matrix x face matrix, in 26.6 pixels per font unit.
    const double k = 64.0 / face->units_per_EM / 65536.0;
    const double fxx = bf.matrix[0] / 65536.0, fyx = bf.matrix[1] / 65536.0;
    const double fxy = bf.matrix[2] / 65536.0, fyy = bf.matrix[3] / 65536.0;
    FT_Matrix m;
    m.xx = FT_Fixed((s.xx * fxx + s.xy * fyx) * k * 65536.0);
    m.xy = FT_Fixed((s.xx * fxy + s.xy * fyy) * k * 65536.0);
    m.yx = FT_Fixed((s.yx * fxx + s.yy * fyx) * k * 65536.0);
    m.yy = FT_Fixed((s.yx * fxy + s.yy * fyy) * k * 65536.0);
    FT_Outline_Transform(o, &m);
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) return Ink();
    const FT_Bitmap& b = face->glyph->bitmap;
    Ink ink(face->glyph->bitmap_left, face->glyph->bitmap_top - 1, int(b.width), int(b.rows));
    for (unsigned r = 0; r < b.rows; ++r)
        for (unsigned x = 0; x < b.width; ++x)
            ink.px[size_t(r) * b.width + x] = (b.buffer[int(r) * b.pitch + int(x / 8)] >> (7 - x % 8)) & 1;
    return ink;
}

// Pixels of `a` with no pixel of `b` at most one pixel away; and pixels black in both.
int Strays(const Ink& a, const Ink& b) {
    int n = 0;
    for (int y = a.top; y > a.top - a.height; --y)
        for (int x = a.left; x < a.left + a.width; ++x) {
            if (!a.At(x, y)) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) near = b.At(x + dx, y + dy);
            n += !near;
        }
    return n;
}
int Same(const Ink& a, const Ink& b) {
    int n = 0;
    for (int y = a.top; y > a.top - a.height; --y)
        for (int x = a.left; x < a.left + a.width; ++x) n += a.At(x, y) && b.At(x, y);
    return n;
}

TEST_F(FrontEndTest, EveryFaceMatchesFreeTypeAtEverySizeAndOrientation) {
    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    std::map<std::pair<const U8*, U16>, FT_Face> faces;  // FreeType's faces of the bundles' files
    int compared = 0;
    ASSERT_EQ(ScalableFrontend.resLogFontCount, fontrom::kMainFaces + fontrom::kArabicFaces);
    for (U16 face = 0; face < ScalableFrontend.resLogFontCount; ++face) {
        // The main bundle's faces, then the Arabic bundle's.
        const bool arabic = face >= fontrom::kMainFaces;
        const U8* bundle = ar_Ptr(CspgGlue.fit_ptr[arabic ? 1 : 0], fontrom::kBundleHeader);
        const U32 faceTable = fontrom::Le32(bundle + 12), fileTable = fontrom::Le32(bundle + 16);
        const U32 local = arabic ? face - fontrom::kMainFaces : face;
        const fontrom::BundleFace bf =
            fontrom::DecodeBundleFace(bundle + faceTable + local * fontrom::kBundleFace);
        FT_Face& ft = faces[{bundle, bf.file}];
        if (!ft) {
            const fontrom::BundleFile file =
                fontrom::DecodeBundleFile(bundle + fileTable + bf.file * fontrom::kBundleFile);
            ASSERT_EQ(FT_New_Memory_Face(lib, bundle + file.offset, FT_Long(file.length), 0, &ft), 0);
        }
        // A letter of every text face; a symbol from the middle of a symbol face's table.
        const U16 id = (bf.flags & fontrom::kFaceSymbolEncoded)
                           ? fontrom::Le16(bundle + bf.remapOffset + 4 * (bf.remapCount / 2))
                           : U16('R');
        for (U16 quarterPoints : {16, 48, 288})
            for (U16 orientation = 0; orientation < 4; ++orientation) {
                const SpSpecs s = Specs(quarterPoints, orientation, ModeFor(quarterPoints));
                ASSERT_EQ(Make(face, id, s), 1) << face << " " << quarterPoints << " " << orientation;
                ASSERT_NE(RqCallbacks.rq_Buf, nullptr);
                const Ink ours = InkOfRecord(RqCallbacks.rq_Buf);
                rq_MFree(RqCallbacks.rq_Buf);
                RqCallbacks.rq_Buf = nullptr;
                const Ink theirs = InkOfFreeType(ft, bundle, bf, id, s);
                const std::string where = "face " + std::to_string(face) + " at " +
                                          std::to_string(quarterPoints) + " quarter points, orientation " +
                                          std::to_string(orientation);
                ASSERT_GT(theirs.Count(), 0) << where;
                EXPECT_EQ(Strays(ours, theirs), 0) << where;
                EXPECT_EQ(Strays(theirs, ours), 0) << where;
                EXPECT_GE(Same(ours, theirs), theirs.Count() * 9 / 10) << where;  // mostly the very same pixels
                ++compared;
            }
    }
    EXPECT_EQ(compared, int(fontrom::kMainFaces + fontrom::kArabicFaces) * 12);
    FT_Done_FreeType(lib);  // and its faces
}

}  // namespace

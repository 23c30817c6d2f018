// The page helpers work on whole words; each is checked here against the plain pixel-by-pixel
// form of what it computes, on random pages whose widths fall on both sides of word ends and on
// rectangles that cross them (or the page's edges). The readers of page files are checked through
// the page digests of the whole suite.
#include "support/page_images.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/page_digest.hpp"

namespace {

using testsupport::BitImage;
using testsupport::InkBox;

// Sets each pixel black with a chance of density percent. It writes only through set within the
// width, so the pad bits stay 0 as in a freshly built page.
BitImage RandomPage(std::mt19937& rng, int w, int h, unsigned density) {
    BitImage page(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rng() % 100 < density) page.set(x, y);
    return page;
}

// Draws corners from -4 to n + 3, so for a width of 64 x runs from -4 to 67, and boxes may hang
// over an edge or lie wholly off the page. The swaps keep x0 <= x1 and y0 <= y1, which the area
// computed in the test relies on.
InkBox RandomBox(std::mt19937& rng, int w, int h) {
    auto in = [&](int n) { return int(rng() % unsigned(n + 8)) - 4; };  // a little past either edge
    int x0 = in(w), x1 = in(w), y0 = in(h), y1 = in(h);
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    return {x0, y0, x1, y1};
}

bool Inside(int x, int y, const InkBox& b) { return x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1; }

// Visits page pixels only, so a box reaching past the page is cut to it without clamping. The
// result stays empty when no black pixel lies inside.
std::optional<InkBox> PlainInkBox(const BitImage& p, const InkBox& r) {
    std::optional<InkBox> box;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            if (!p.at(x, y) || !Inside(x, y, r)) continue;
            // The first black pixel seeds all four corners, and later ones can only widen the box.
            if (!box) box = InkBox{x, y, x, y};
            box->x0 = std::min(box->x0, x), box->x1 = std::max(box->x1, x);
            box->y0 = std::min(box->y0, y), box->y1 = std::max(box->y1, y);
        }
    return box;
}

size_t PlainCount(const BitImage& p, const InkBox& r) {
    size_t n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) n += p.at(x, y) && Inside(x, y, r);
    return n;
}

// Every pad bit of every row is 0.
bool PadClear(const BitImage& p) {
    // A full last word has no pad bits. Without this return the shift would be 0 and the mask
    // would cover real pixels.
    if (p.width % 64 == 0) return true;
    // At width 65 the second word holds one pixel in its top bit, and the mask ~0 >> 1 picks the
    // 63 pad bits below it.
    for (int y = 0; y < p.height; ++y)
        if (p.row(y)[p.words - 1] & (~uint64_t(0) >> (p.width % 64))) return false;
    return true;
}

TEST(PageImages, WordHelpersAgreeWithThePixels) {
    // The fixed seed makes every run draw the same pages and boxes, so a failure can be repeated.
    std::mt19937 rng(5);
    for (const int w : {1, 7, 63, 64, 65, 127, 128, 130, 200}) {
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE(testing::Message() << "width " << w << ", round " << round);
            const int h = 1 + int(rng() % 9);
            // Rounds 0, 4 and 8 use 1 percent ink, which gives nearly or wholly white pages and so
            // reaches the cases without an ink box. The other rounds use 30 percent.
            const unsigned density = round % 4 == 0 ? 1 : 30;
            const BitImage a = RandomPage(rng, w, h, density), b = RandomPage(rng, w, h, density);
            const InkBox whole{0, 0, w - 1, h - 1};
            EXPECT_EQ(FindInkBox(a), PlainInkBox(a, whole));
            EXPECT_EQ(CountInk(a), PlainCount(a, whole));
            const InkBox r = RandomBox(rng, w, h);
            EXPECT_EQ(FindInkBox(a, r), PlainInkBox(a, r));
            EXPECT_EQ(CountInk(a, r), PlainCount(a, r));

            // One pass over the pixels builds the expected result of each helper checked below,
            // using only at, set and Inside.
            size_t differ = 0, differIn = 0;
            std::optional<testsupport::PagePoint> first;
            BitImage filled = a, cleared = a, both(w, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const bool d = a.at(x, y) != b.at(x, y);
                    differ += d, differIn += d && Inside(x, y, r);
                    // Rows are the outer loop, so this keeps the first difference in row order,
                    // the one SamePage has to name.
                    if (d && !first) first = testsupport::PagePoint{x, y};
                    filled.set(x, y, a.at(x, y) || Inside(x, y, r));
                    cleared.set(x, y, a.at(x, y) && !Inside(x, y, r));
                    both.set(x, y, a.at(x, y) || b.at(x, y));
                }
            EXPECT_EQ(CountDifferences(a, b), differ);
            EXPECT_EQ(CountDifferences(a, b, r), differIn);
            const auto same = testsupport::SamePage(a, b);
            EXPECT_EQ(bool(same), differ == 0);
            if (first) {
                const std::string at = "first (" + std::to_string(first->x) + ", " + std::to_string(first->y) + ")";
                EXPECT_NE(std::string(same.message()).find(at), std::string::npos) << same.message();
            }
            // FillBox changes its page in place, so it works on copies and a stays intact for the
            // later checks.
            BitImage f = a, c = a;
            FillBox(f, r);
            FillBox(c, r, false);
            EXPECT_TRUE(f == filled && PadClear(f));
            EXPECT_TRUE(c == cleared && PadClear(c));
            const BitImage o = testsupport::Overlaid(a, b);
            EXPECT_TRUE(o == both && PadClear(o));
            // The area is that of the whole box, including any part off the page. A box with x0 =
            // -2 can't match anyway, because the plain ink box never starts below 0.
            const size_t area = size_t(r.x1 - r.x0 + 1) * size_t(r.y1 - r.y0 + 1);
            // The page filled also keeps the ink of a, so the answer is true only when no black
            // pixel lies outside r. Equal corners alone don't prove a solid box, hence the count
            // as well.
            EXPECT_EQ(IsExactlyRectangle(filled, r),
                      PlainInkBox(filled, whole) == std::optional<InkBox>(r) && PlainCount(filled, whole) == area);
            // With nothing but the box on the page, the answer depends on position alone: a box
            // cut by an edge leaves a smaller rectangle than the one asked about.
            BitImage only(w, h);
            FillBox(only, r);
            EXPECT_EQ(IsExactlyRectangle(only, r), r.x0 >= 0 && r.y0 >= 0 && r.x1 < w && r.y1 < h);

            // Crop and RowText are given only boxes that lie inside the page, as Crop requires.
            if (r.x0 >= 0 && r.y0 >= 0 && r.x1 < w && r.y1 < h) {
                const BitImage cut = Crop(a, r);
                // The size checks are fatal because the loops below run over the size of cut and
                // index a with it.
                ASSERT_EQ(cut.width, r.x1 - r.x0 + 1);
                ASSERT_EQ(cut.height, r.y1 - r.y0 + 1);
                for (int y = 0; y < cut.height; ++y) {
                    std::string row;
                    for (int x = 0; x < cut.width; ++x) {
                        EXPECT_EQ(cut.at(x, y), a.at(r.x0 + x, r.y0 + y));
                        row += a.at(r.x0 + x, r.y0 + y) ? '1' : '0';
                    }
                    EXPECT_EQ(RowText(a, r.y0 + y, r.x0, r.x1), row);
                }
                EXPECT_TRUE(PadClear(cut));
            }
        }
    }
}

// The digest is FNV-1a of the page as packed bytes, (width + 7) / 8 a row, pad bits 0; the readers
// take rows of bytes, whatever lies past the width, and keep the pad bits 0.
TEST(PageImages, PackedRowsReadAndDigestAsTheirBytes) {
    std::mt19937 rng(9);
    for (const int w : {1, 8, 9, 64, 65, 100}) {
        const int h = 3;
        // At width 9 a row has 2 bytes of pixels and 3 more, so the stride differs from the packed
        // width and a reader that mixed them up would fail from the second row on.
        const size_t rowBytes = (size_t(w) + 7) / 8 + 3;  // padded rows with junk past the width
        std::vector<unsigned char> bytes(rowBytes * h);
        for (auto& b : bytes) b = (unsigned char)(rng());
        const BitImage page = testsupport::FromPackedRows(bytes.data(), w, h, rowBytes);
        EXPECT_TRUE(PadClear(page)) << w;
        std::vector<unsigned char> canonical;
        for (int y = 0; y < h; ++y) {
            // Copies only the bytes that hold pixels, leaving out the 3 extra ones of each row.
            for (size_t i = 0; i < (size_t(w) + 7) / 8; ++i) {
                unsigned char b = bytes[size_t(y) * rowBytes + i];
                // Clears the junk bits of a partly used last byte. At width 9 the second byte gets
                // 0xFF00 >> 1 = 0x7F80, whose low byte 0x80 keeps the single pixel. Widths
                // divisible by 8 never get here, so the mask is never 0.
                if (8 * (i + 1) > size_t(w)) b &= (unsigned char)(0xFF00 >> (w % 8));
                canonical.push_back(b);
            }
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(page.at(x, y), bool(bytes[size_t(y) * rowBytes + size_t(x) / 8] & (0x80 >> (x % 8))));
        }
        EXPECT_EQ(testsupport::PageDigest(page), testsupport::Fnv1a(canonical.data(), canonical.size())) << w;
    }
}

}  // namespace

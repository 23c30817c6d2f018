// Raster graphics end to end: images sent in every compression method print their source pixels
// scaled at the start point, dot by dot; rows land where fills at the same cursor land in every
// orientation and print direction; skipped and owed rows whiten; malformed payloads end cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/page_images.hpp"
#include "support/pcl_commands.hpp"
#include "support/run_job.hpp"

namespace {

using testsupport::BitImage;
using testsupport::Cmd;
using testsupport::FindInkBox;
using testsupport::JobPages;
using testsupport::JobRequest;
using testsupport::kEsc;
using testsupport::MoveTo;
using testsupport::RunJobPages;
using testsupport::SamePage;

const std::string kSmallPaper = testsupport::SmallPaperUev();

using Row = std::vector<unsigned char>;
std::string Bytes(const Row& r) { return std::string(r.begin(), r.end()); }
// The command states the exact payload size because the bytes after it are raw and may hold any
// value, even an escape. An empty payload gives a count of zero.
std::string Transfer(const Row& payload) { return Cmd("*b", int(payload.size()), 'W') + Bytes(payload); }

// ---- Encoders of the compression methods ----

Row RunLength(const Row& row) {
    Row out;
    // Each run becomes two bytes, its length less one and its value, and the cap of 256 keeps that
    // length within a byte. AA AA AA 07 becomes 02 AA 00 07.
    for (size_t i = 0; i < row.size();) {
        size_t n = 1;
        while (i + n < row.size() && row[i + n] == row[i] && n < 256) ++n;
        out.push_back((unsigned char)(n - 1));
        out.push_back(row[i]);
        i += n;
    }
    return out;
}

Row PackBits(const Row& row) {
    Row out;
    for (size_t i = 0; i < row.size();) {
        size_t n = 1;
        while (i + n < row.size() && row[i + n] == row[i] && n < 128) ++n;
        // A run of 2 to 128 equal bytes is stored as 257 - n and the value, so the control byte
        // stays within 129 to 255, apart from the 0 to 127 of literals. Three times AA gives FE
        // AA.
        if (n >= 2) {
            out.push_back((unsigned char)(257 - n));
            out.push_back(row[i]);
            i += n;
            continue;
        }
        // The byte at i differs from the next one or ends the row, so it is always literal. The
        // literal grows until two equal bytes follow, which the next pass stores as a run: 07 AA
        // AA AA becomes 00 07 FE AA.
        size_t lit = 1;
        while (i + lit < row.size() && lit < 128 &&
               !(i + lit + 1 < row.size() && row[i + lit] == row[i + lit + 1]))
            ++lit;
        out.push_back((unsigned char)(lit - 1));
        out.insert(out.end(), row.begin() + long(i), row.begin() + long(i + lit));
        i += lit;
    }
    return out;
}

// Encodes only the bytes that differ from the seed row, in groups of one to eight. A seed shorter
// than the row counts as zeros from its end on, so an empty seed stands for a white row. A row
// equal to its seed gives no bytes at all.
Row DeltaRow(const Row& row, const Row& seed) {
    Row out;
    size_t pos = 0;
    for (size_t i = 0; i < row.size();) {
        if (row[i] == (i < seed.size() ? seed[i] : 0)) {
            ++i;
            continue;
        }
        size_t n = 1;
        while (n < 8 && i + n < row.size() && row[i + n] != (i + n < seed.size() ? seed[i + n] : 0)) ++n;
        size_t offset = i - pos;
        // The upper three bits hold the group length less one, the lower five the unchanged bytes
        // skipped since the last group. The value 31 there means that more offset bytes follow.
        out.push_back((unsigned char)(((n - 1) << 5) | std::min<size_t>(offset, 31)));
        if (offset >= 31) {
            // The extra offset bytes add up, and one below 255 ends them, so a zero must be sent
            // when nothing is left. An offset of 300 becomes 31, 255, 14; an offset of 31 becomes
            // 31, 0.
            offset -= 31;
            while (offset >= 255) out.push_back(255), offset -= 255;
            out.push_back((unsigned char)offset);
        }
        out.insert(out.end(), row.begin() + long(i), row.begin() + long(i + n));
        i += n;
        // The next offset counts from the end of this group, so a change longer than eight bytes
        // goes on in a new group with offset 0.
        pos = i;
    }
    return out;
}

// An image of w x h pixels with runs, white rows and repeated rows; the spare bits of each row's
// last byte are set (the declared width masks them).
struct Image {
    int w, h;
    std::vector<Row> rows;
    // The highest bit of a byte is its leftmost pixel: x = 10 reads bit 5 of byte 1. There is no
    // range check, so callers keep x below w and y below h.
    bool at(int x, int y) const { return (rows[size_t(y)][size_t(x / 8)] >> (7 - x % 8)) & 1; }
};
// The same arguments give the same image, as the generator is seeded here. The white test comes
// before the repeat test, so row 4 copies the white row 3 and gives the encoders two white rows
// together.
Image MakeImage(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    Image img{w, h, {}};
    const size_t bytes = size_t(w + 7) / 8;
    for (int y = 0; y < h; ++y) {
        Row r(bytes);
        if (y % 7 == 3) {
            img.rows.push_back(Row(bytes, 0));  // white
            continue;
        }
        if (y % 5 == 4 && y > 0) {
            img.rows.push_back(img.rows.back());  // repeated
            continue;
        }
        for (size_t k = 0; k < bytes;) {
            const size_t run = 1 + rng() % 4;
            const unsigned char v = (rng() % 3 == 0) ? 0xFF : (unsigned char)rng();
            for (size_t j = 0; j < run && k < bytes; ++j) r[k++] = v;
        }
        // With w = 37 the last byte has five used bits and 0x07 sets the other three. A raster
        // that ignores the declared width would print them as extra dots. White rows leave before
        // this step and stay all zero.
        if (w % 8) r.back() |= (unsigned char)(0xFF >> (w % 8));  // spare bits
        img.rows.push_back(r);
    }
    return img;
}

// The rows of an image in one method (5: one adaptive block); methods change between rows
// when `method` is -1.
std::string Encode(const Image& img, int method) {
    std::string pcl;
    Row seed;
    if (method == 5) {
        Row block;
        for (int y = 0; y < img.h;) {
            const Row& r = img.rows[size_t(y)];
            // Only white and repeated rows use this count. Another row with equal rows after it is
            // sent alone, and the next pass sends those as one repeat record.
            int same = 0;  // rows that repeat this one, or white rows
            const bool white = std::all_of(r.begin(), r.end(), [](unsigned char b) { return b == 0; });
            while (y + 1 + same < img.h && img.rows[size_t(y + 1 + same)] == r) ++same;
            Row data;
            // Rows cycle through methods 0 to 3, so one block mixes them all; white rows (4) and
            // repeats (5) override the cycle.
            int m = y % 4;
            if (white) {
                m = 4;
            } else if (y > 0 && r == img.rows[size_t(y - 1)]) {
                m = 5;
            }
            int rows = 1;
            if (m == 4 || m == 5) rows = same + 1;
            if (m == 0) data = r;
            if (m == 1) data = RunLength(r);
            if (m == 2) data = PackBits(r);
            if (m == 3) data = DeltaRow(r, seed);
            // The 16-bit count, high byte first, means rows for methods 4 and 5 but data bytes for
            // 0 to 3.
            const int count = m >= 4 ? rows : int(data.size());
            block.push_back((unsigned char)m);
            block.push_back((unsigned char)(count >> 8));
            block.push_back((unsigned char)count);
            block.insert(block.end(), data.begin(), data.end());
            seed = m == 4 ? Row(r.size(), 0) : r;
            y += rows;
        }
        return Cmd("*b", 5, 'M') + Transfer(block);
    }
    // No method has the value -1, so the first row always selects its method. Later rows send the
    // command only when the method changes.
    int current = -1;
    for (int y = 0; y < img.h; ++y) {
        const Row& r = img.rows[size_t(y)];
        const int m = method >= 0 ? method : y % 4;
        if (m != current) pcl += Cmd("*b", m, 'M'), current = m;
        if (m == 0) pcl += Transfer(r);
        if (m == 1) pcl += Transfer(RunLength(r));
        if (m == 2) pcl += Transfer(PackBits(r));
        if (m == 3)
            pcl +=
                Transfer(y > 0 && r == seed ? Row{} : DeltaRow(r, seed));  // a zero-length delta row repeats
        // The seed follows every row, whatever its method, because a delta row builds on the row
        // before it even if that one was sent in another method.
        seed = r;
    }
    return pcl;
}

// A job of pages; the first has a dot at the raster's start point.
JobPages RunRaster(const std::string& setup, const std::string& pages) {
    // A rectangle of one by one unit, which is one dot at 600 units per inch. It fills page 0, so
    // the caller's pages start at index 1. The setup is sent after the reset, which would
    // otherwise undo it.
    const std::string dot = Cmd("*c", 1, 'a') + Cmd("*c", 1, 'b') + Cmd("*c", 0, 'P');
    return RunJobPages(
        JobRequest{.pcl = kEsc + "E" + Cmd("&u", 600, 'D') + setup + MoveTo(100, 100) + dot + "\f" + pages,
                   .uev = kSmallPaper});
}

TEST(RasterE2E, EveryMethodPrintsTheSourceScaledAtEachResolution) {
    const Image img = MakeImage(37, 23, 9);
    const int kDeclaredRows = 21;  // ESC * r # T stops the last two rows
    for (const int dpi : {75, 100, 150, 200, 300, 600}) {
        // Each resolution divides 600, so a source pixel is a whole number of dots wide, from 8 at
        // 75 dpi to 1 at 600.
        const int s = 600 / dpi;
        std::string pages;
        for (const int method : {0, 1, 2, 3, 5, -1})
            pages += Cmd("*t", dpi, 'R') + Cmd("*r", img.w, 'S') + Cmd("*r", kDeclaredRows, 'T') +
                     MoveTo(100, 100) + Cmd("*r", 1, 'A') + Encode(img, method) + Cmd("*r", 0, 'B') + "\f";
        const JobPages job = RunRaster("", pages);
        ASSERT_EQ(job.pages.size(), 7u) << job.process.err;
        const auto dot = FindInkBox(job.pages[0]);
        ASSERT_TRUE(dot);
        // One expected page serves all six methods. At 75 dpi, pixel (2, 1) covers dots 16 to 23
        // across and 8 to 15 down from the marker dot.
        BitImage want(job.pages[1].width, job.pages[1].height);
        for (int y = 0; y < kDeclaredRows; ++y)
            for (int x = 0; x < img.w; ++x)
                if (img.at(x, y))
                    for (int v = 0; v < s; ++v)
                        for (int u = 0; u < s; ++u)
                            want.set(dot->x0 + x * s + u, dot->y0 + y * s + v);
        // The names follow the order of the method list above, which is also the page order.
        const char* names[] = {"0", "1", "2", "3", "5", "changing"};
        for (size_t m = 0; m < 6; ++m)
            EXPECT_TRUE(SamePage(job.pages[m + 1], want)) << dpi << " dpi, method " << names[m];
    }
}

TEST(RasterE2E, BlackRowsCoverTheRectangleFilledAtTheCursorInEveryTurn) {
    struct Turn {
        int orientation, direction;
    };
    constexpr int kW = 37, kH = 19;
    // Five bytes hold 40 set bits for 37 declared pixels, so a raster printing the spare three
    // would be wider than the fill.
    const Row ones(size_t(kW + 7) / 8, 0xFF);
    for (const Turn t : {Turn{0, 0}, Turn{1, 0}, Turn{2, 0}, Turn{3, 0}, Turn{0, 90}, Turn{0, 180},
                         Turn{0, 270}, Turn{1, 90}}) {
        std::string pages;
        // Each resolution adds two pages, the fill and then the raster from the same cursor, so
        // the fill for k is page 1 + 2k and its raster page 2 + 2k.
        for (const int dpi : {600, 300, 75}) {
            const int s = 600 / dpi;
            pages +=
                MoveTo(200, 300) + Cmd("*c", kW * s, 'a') + Cmd("*c", kH * s, 'b') + Cmd("*c", 0, 'P') + "\f";
            pages += MoveTo(200, 300) + Cmd("*r", 0, 'F') + Cmd("*t", dpi, 'R') + Cmd("*r", kW, 'S') +
                     Cmd("*r", 1, 'A');
            for (int y = 0; y < kH; ++y) pages += Transfer(ones);
            pages += Cmd("*r", 0, 'C') + "\f";
        }
        const JobPages job = RunRaster(
            Cmd("&l", t.orientation, 'O') + Cmd("&a", t.direction, 'P') + Cmd("&u", 600, 'D'), pages);
        ASSERT_EQ(job.pages.size(), 7u) << job.process.err;
        for (size_t k = 0; k < 3; ++k) {
            // Without ink on the fill page, two blank pages would compare as equal.
            ASSERT_TRUE(FindInkBox(job.pages[1 + 2 * k]));
            EXPECT_TRUE(SamePage(job.pages[2 + 2 * k], job.pages[1 + 2 * k]))
                << "orientation " << t.orientation << ", direction " << t.direction << ", factor "
                << (k ? 2 + 6 * (k - 1) : 1);
        }
    }
}

TEST(RasterE2E, PhysicalPresentationLaysRowsAlongThePaperOnLandscapePages) {
    const Image img = MakeImage(29, 13, 4);
    for (const int presentation : {3, 0}) {
        const std::string pages = Cmd("*r", presentation, 'F') + Cmd("*t", 600, 'R') + Cmd("*r", img.w, 'S') +
                                  Cmd("*r", 1, 'A') + Encode(img, 0) + Cmd("*r", 0, 'B') + "\f";
        const JobPages job = RunRaster(Cmd("&l", 1, 'O') + Cmd("&u", 600, 'D'), pages);
        ASSERT_EQ(job.pages.size(), 2u);
        // Pixels are located from the ink box, so the test does not fix where the raster starts.
        // This needs ink in the image's first row and first column.
        const auto box = FindInkBox(job.pages[1]);
        ASSERT_TRUE(box);
        // Presentation 3: source row y is physical row y; presentation 0 turns it with the page.
        const bool along = presentation == 3;
        int bad = 0;
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x) {
                // With presentation 0 the row runs up the paper: pixel (28, 0) lands 28 dots above
                // the bottom of the box, in its leftmost column.
                const int px = along ? box->x0 + x : box->x0 + y, py = along ? box->y0 + y : box->y1 - x;
                bad += job.pages[1].at(px, py) != img.at(x, y);
            }
        EXPECT_EQ(bad, 0) << "presentation " << presentation;
        EXPECT_EQ(box->x1 - box->x0 + 1, along ? img.w : img.h) << "presentation " << presentation;
    }
}

using Point = testsupport::PagePoint;

TEST(RasterE2E, RastersStartingAtTheLogicalPageCornerKeepEveryVisiblePixelInPlace) {
    struct Turn4 {
        int orientation, direction;
    };
    const Image img = MakeImage(45, 30, 21);
    // The raster starts at the page corner, where a dot might not print, so the reference dot lies
    // further in.
    const Point kMarker = {400, 100};
    for (const Turn4 t :
         {Turn4{0, 0}, Turn4{1, 0}, Turn4{2, 0}, Turn4{3, 0}, Turn4{0, 90}, Turn4{0, 180}, Turn4{0, 270}})
        for (const int s : {1, 3}) {
            // The top margin is set to zero so that the cursor position (0, 0) is the corner of
            // the logical page.
            const std::string setup = Cmd("&l", t.orientation, 'O') + Cmd("&a", t.direction, 'P') +
                                      Cmd("&l", 0, 'E') + Cmd("&u", 600, 'D');
            const std::string dot = Cmd("*c", 1, 'a') + Cmd("*c", 1, 'b') + Cmd("*c", 0, 'P');
            const std::string pcl = kEsc + "E" + setup + MoveTo(kMarker.x, kMarker.y) + dot + "\f" +
                                    MoveTo(0, 0) + Cmd("*r", 0, 'F') + Cmd("*t", 600 / s, 'R') +
                                    Cmd("*r", img.w, 'S') + Cmd("*r", 1, 'A') + Encode(img, 2) +
                                    Cmd("*r", 0, 'B') + "\f" + MoveTo(0, 0) + Cmd("*c", 9000, 'a') +
                                    Cmd("*c", 9000, 'b') + Cmd("*c", 0, 'P') + "\f";
            const JobPages job = RunJobPages(JobRequest{.pcl = pcl, .uev = kSmallPaper});
            ASSERT_EQ(job.pages.size(), 3u) << job.process.err;
            const auto marker = FindInkBox(job.pages[0]);
            const auto page = FindInkBox(job.pages[2]);  // the logical page's printable part
            ASSERT_TRUE(marker && page);
            const int q = (t.orientation + t.direction / 90) & 3;
            BitImage want(job.pages[1].width, job.pages[1].height);
            for (int y = 0; y < img.h * s; ++y)
                for (int x = 0; x < img.w * s; ++x) {
                    if (!img.at(x / s, y / s)) continue;
                    // The distance to the marker is taken in the job's own axes and then turned
                    // onto the paper. The raster's first dot is at (-400, -100) from the marker
                    // before the turn.
                    const Point d = testsupport::TurnOnPage(q, x - kMarker.x, y - kMarker.y);
                    const int px = marker->x0 + d.x, py = marker->y0 + d.y;
                    // Dots outside the printable part are not expected on the page, and the test
                    // also keeps them out of the bitmap.
                    if (px >= page->x0 && py >= page->y0 && px <= page->x1 && py <= page->y1)
                        want.set(px, py);
                }
            EXPECT_TRUE(SamePage(job.pages[1], want))
                << "orientation " << t.orientation << ", direction " << t.direction << ", factor " << s;
        }
}

TEST(RasterE2E, RowsStillBufferedWhenTheJobEndsPrintTheirPage) {
    // Ten rows of 32 black dots at 600 dpi and no form feed: the end of the data and a universal
    // exit print the page they are on, in monochrome and colour raster mode.
    std::string rows;
    for (int i = 0; i < 10; ++i) rows += Cmd("*b", 4, 'W') + std::string(4, '\xFF');
    struct Case {
        const char* what;
        std::string job;
    };
    // No raster width or height is declared, and no case sends an end-raster command, so only the
    // end of the job can finish the rows.
    const std::string start = kEsc + "E" + Cmd("&u", 600, 'D') + MoveTo(100, 100) + Cmd("*t", 600, 'R');
    const Case kCases[] = {
        {"end of data", start + Cmd("*r", 1, 'A') + rows},
        {"universal exit", start + Cmd("*r", 1, 'A') + rows + kEsc + "%-12345X"},
        {"colour raster, end of data", start + Cmd("*r", 1, 'U') + Cmd("*r", 1, 'A') + rows},
    };
    for (const Case& c : kCases) {
        const JobPages job = RunJobPages(JobRequest{.pcl = c.job, .uev = kSmallPaper});
        ASSERT_EQ(job.pages.size(), 1u) << c.what << ": " << job.process.err;
        const auto box = FindInkBox(job.pages[0]);
        ASSERT_TRUE(box) << c.what;
        EXPECT_EQ(box->x1 - box->x0 + 1, 32) << c.what;
        EXPECT_EQ(box->y1 - box->y0 + 1, 10) << c.what;
        // The box sizes alone would also fit rows with gaps inside, so the area must be solid too.
        EXPECT_TRUE(testsupport::IsExactlyRectangle(job.pages[0], *box)) << c.what;
    }
}

}  // namespace

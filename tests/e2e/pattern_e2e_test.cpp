// Patterned rectangles, end to end: every dot of a filled area is checked against the tile it must
// repeat, anchored at the pattern reference point and turned with the page.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "graphics/pm_printmodel.hpp"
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
using testsupport::MoveTo;  // in dots: the jobs set the unit of measure to 600
using testsupport::RunJobPages;
using testsupport::SamePage;

using Point = testsupport::PagePoint;

int Mod(int a, int n) { return ((a % n) + n) % n; }

// One page under test: a marker dot seen at a known logical point places every other point.
struct PageFrame {
    int q;  // print direction + orientation
    Point marker, markerLogical;
    Point ref;  // physical dot of the reference point
    Point Physical(int lx, int ly) const {
        const Point d = testsupport::TurnOnPage(q, lx - markerLogical.x, ly - markerLogical.y);
        return {marker.x + d.x, marker.y + d.y};
    }
};

// Paints into `want` a rectangle at logical (lx, ly) of w x h dots whose pixels repeat a tile of
// tw x th, anchored at the reference point: tile column (x - X0 + ox) mod tw, row
// (y - Y0 + oy) mod th, with the one-dot offsets of the turned frames.
template <class TilePixel>
void PaintExpected(BitImage& want, const PageFrame& f, int lx, int ly, int w, int h, int tw, int th,
                   TilePixel tile) {
    const int ox = f.q >= 2 ? -1 : 0, oy = f.q == 1 || f.q == 2 ? -1 : 0;
    for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u) {
            const Point p = f.Physical(lx + u, ly + v);
            if (p.x < 0 || p.y < 0 || p.x >= want.width || p.y >= want.height) continue;
            want.set(p.x, p.y, tile(Mod(p.x - f.ref.x + ox, tw), Mod(p.y - f.ref.y + oy, th)));
        }
}

// The resident tile of an id: its source doubled.
auto ResidentTile(int id) {
    return [id](int col, int row) { return bool((PM_PtnAry[id][row / 2] >> (15 - col / 2)) & 1); };
}

// The id's area fill id and the fill type (2 shading, 3 cross-hatch) or selection kind that gives it.
struct IdSource {
    int areaFill, kind;
};
IdSource SourceOf(int id) {
    static const int kPercent[] = {2, 10, 20, 35, 55, 80, 99};
    if (id <= 6) return {kPercent[id], 2};
    if (id <= 12) return {id - 6, 3};
    if (id == 13) return {100, 2};
    return {0, 1};  // white
}

// A small custom paper keeps the pages small.
const std::string kSmallPaper = testsupport::SmallPaperUev();

enum class RefMode { kDefault, kMode0, kMode1 };

struct TurnCase {
    int orientation, direction;  // direction in quarter turns
};

TEST(PatternE2E, ResidentPatternsRepeatTheirTilesAnchoredAtTheReferencePoint) {
    constexpr int kW = 70, kH = 50, kStep = 90, kOrigin = 300;
    const Point kMarker = {400, 100};  // seen on every turned page
    const TurnCase kTurns[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 1}};
    for (const RefMode mode : {RefMode::kDefault, RefMode::kMode0, RefMode::kMode1})
        for (const TurnCase& t : kTurns) {
            // The default reference point is the origin (the top margin's left end).
            const Point refLogical = mode == RefMode::kDefault ? Point{0, 0} : Point{61, 45};
            std::string pcl = kEsc + "E" + Cmd("&l", t.orientation, 'O') + Cmd("&a", t.direction * 90, 'P') +
                              Cmd("&u", 600, 'D') + MoveTo(refLogical.x, refLogical.y);
            if (mode != RefMode::kDefault) pcl += Cmd("*p", mode == RefMode::kMode1 ? 1 : 0, 'R');
            pcl += MoveTo(kMarker.x, kMarker.y) + Cmd("*c", 1, 'a') + Cmd("*c", 1, 'b') + Cmd("*c", 0, 'P') +
                   "\f";
            pcl += Cmd("*c", kW, 'a') + Cmd("*c", kH, 'b');
            std::string selected;
            for (int id = 0; id < kResidentPatterns; ++id) {
                const IdSource s = SourceOf(id);
                const std::string at = MoveTo(kOrigin + id % 5 * kStep, kOrigin + id / 5 * kStep);
                pcl += at + Cmd("*c", s.areaFill, 'G') + Cmd("*c", s.kind, 'P');
                selected += at + Cmd("*c", s.areaFill, 'G') + Cmd("*v", s.kind, 'T') + Cmd("*c", 5, 'P');
            }
            pcl += "\f" + selected + "\f";
            const JobPages job = RunJobPages(JobRequest{.pcl = pcl, .uev = kSmallPaper});
            ASSERT_EQ(job.pages.size(), 3u) << job.process.err;
            const auto dot = FindInkBox(job.pages[0]);
            ASSERT_TRUE(dot && dot->x0 == dot->x1 && dot->y0 == dot->y1)
                << (dot ? std::to_string(dot->x0) + "," + std::to_string(dot->y0) + " " +
                              std::to_string(dot->x1) + "," + std::to_string(dot->y1)
                        : "none")
                << t.orientation << t.direction << int(mode);

            PageFrame frame{(t.orientation + t.direction) & 3, {dot->x0, dot->y0}, kMarker, {}};
            frame.ref = frame.Physical(refLogical.x, refLogical.y);
            const int swapTurn = mode == RefMode::kMode1 ? t.orientation : t.orientation + t.direction;
            BitImage want(job.pages[1].width, job.pages[1].height);
            for (int id = 0; id < kResidentPatterns; ++id) {
                const int turned = swapTurn % 2 && id <= kLastHatchPattern ? PM__LandPtnCvAry[id] : id;
                PaintExpected(want, frame, kOrigin + id % 5 * kStep, kOrigin + id / 5 * kStep, kW, kH, 32, 32,
                              ResidentTile(turned));
            }
            const std::string what = "orientation " + std::to_string(t.orientation) + ", direction " +
                                     std::to_string(t.direction) + ", reference mode " +
                                     std::to_string(int(mode));
            EXPECT_TRUE(SamePage(job.pages[1], want)) << what << ", fill types 2 and 3";
            EXPECT_TRUE(SamePage(job.pages[2], want)) << what << ", fill type 5";
        }
}

TEST(PatternE2E, UserPatternsTurnWithThePageAndRepeatFromTheReferencePoint) {
    // 12 x 5 at 600 dpi without symmetry: pixel (x, y) is black when x == 2y or x == 11.
    constexpr int kPw = 12, kPh = 5, kW = 150, kH = 70;
    const auto stored = [](int x, int y) { return x == 2 * y || x == kPw - 1; };
    std::string rows;
    for (int y = 0; y < kPh; ++y) {
        unsigned bits = 0;
        for (int x = 0; x < kPw; ++x)
            if (stored(x, y)) bits |= 0x8000u >> x;
        rows += char(bits >> 8), rows += char(bits & 0xFF);
    }
    const std::string header =
        std::string("\x14\0\x01\0\0\x05\0\x0c\x02\x58\x02\x58", 12);  // format 20, 600 dpi
    const std::string download =
        Cmd("*c", 7, 'G') + Cmd("*c", int(header.size() + rows.size()), 'W') + header + rows;
    const Point kMarker = {400, 100}, kRef = {61, 45}, kAt = {300, 300};
    const TurnCase kTurns[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {0, 3}, {1, 1}};
    for (const RefMode mode : {RefMode::kMode0, RefMode::kMode1})
        for (const TurnCase& t : kTurns) {
            const std::string pcl = kEsc + "E" + download + Cmd("&l", t.orientation, 'O') +
                                    Cmd("&a", t.direction * 90, 'P') + Cmd("&u", 600, 'D') +
                                    MoveTo(kRef.x, kRef.y) + Cmd("*p", mode == RefMode::kMode1 ? 1 : 0, 'R') +
                                    MoveTo(kMarker.x, kMarker.y) + Cmd("*c", 1, 'a') + Cmd("*c", 1, 'b') +
                                    Cmd("*c", 0, 'P') + "\f" + MoveTo(kAt.x, kAt.y) + Cmd("*c", kW, 'a') +
                                    Cmd("*c", kH, 'b') + Cmd("*c", 4, 'P') + "\f";
            const JobPages job = RunJobPages(JobRequest{.pcl = pcl, .uev = kSmallPaper});
            ASSERT_EQ(job.pages.size(), 2u) << job.process.err;
            const auto dot = FindInkBox(job.pages[0]);
            ASSERT_TRUE(dot && dot->x0 == dot->x1 && dot->y0 == dot->y1);
            PageFrame frame{(t.orientation + t.direction) & 3, {dot->x0, dot->y0}, kMarker, {}};
            frame.ref = frame.Physical(kRef.x, kRef.y);
            // The tile is the pattern turned for the pattern's quarter turn, its rows repeated to a
            // whole number of words: 96 wide upright, 160 turned a quarter.
            const int turn = (mode == RefMode::kMode1 ? t.orientation : t.orientation + t.direction) & 3;
            const int tw = turn & 1 ? 160 : 96, th = turn & 1 ? kPw : kPh;
            const auto tile = [&](int col, int row) {
                switch (turn) {
                    case 0: return stored(col % kPw, row);
                    case 1: return stored(kPw - 1 - row, col % kPh);
                    case 2: return stored(kPw - 1 - col % kPw, kPh - 1 - row);
                    default: return stored(row, kPh - 1 - col % kPh);
                }
            };
            BitImage want(job.pages[1].width, job.pages[1].height);
            PaintExpected(want, frame, kAt.x, kAt.y, kW, kH, tw, th, tile);
            EXPECT_TRUE(SamePage(job.pages[1], want))
                << "orientation " << t.orientation << ", direction " << t.direction << ", mode " << int(mode);
        }
}

}  // namespace

// The HP-GL/2 polygon buffer across jobs: a job that ends with its path spilled over chunks of
// arena memory leaves nothing of it to the next job, whose arena is another.
#include "hpgl/gpm_path.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/page_images.hpp"
#include "support/pcl_job.hpp"

namespace {

using testsupport::Esc;
using testsupport::PclJobResult;
using testsupport::RunPclJob;
using testsupport::SamePixels;

std::string Hpgl(const std::string& commands) { return Esc("E") + Esc("%1B") + commands + Esc("%1A"); }

// A path of `points` vertices gathered in polygon mode and left there.
std::string OpenPath(int points) {
    std::string s = "IN;SP1;PA1000,1000;PM0;PD";
    for (int i = 0; i < points; ++i) {
        if (i) s += ',';
        s += std::to_string(400 + i) + "," + std::to_string(400 + (i % 2) * 300);
    }
    return Hpgl(s + ";");
}

TEST(HpglPathAcrossJobs, TheNextJobStartsWithoutTheChunksOfTheLast) {
    const std::string wedge = Hpgl("IN;SP1;PA1200,1200;WG500,0,90;");
    const PclJobResult alone = RunPclJob(wedge);
    ASSERT_EQ(alone.pages.size(), 1u);
    ASSERT_GT(testsupport::CountInk(alone.pages[0]), 0u);  // the wedge printed

    for (const int points : {600, 1500}) {  // two and three chunks
        SCOPED_TRACE(points);
        RunPclJob(OpenPath(points));
        EXPECT_NE(GpmPath.staVertexTP[1].vertices, nullptr);  // the job ended with its path in the arena
        const PclJobResult after = RunPclJob(wedge);  // the wedge starts a new path first
        EXPECT_EQ(after.endCode, alone.endCode);
        ASSERT_EQ(after.pages.size(), 1u);
        EXPECT_TRUE(SamePixels(after.pages[0], alone.pages[0]));
    }
}

}  // namespace

// HP-GL/2 on bytes of a test, in-process: the input hook reads the bytes, and a read past their
// end ends the job as the end of data does.
#pragma once
#include <string>

#include "base/geometry.hpp"
#include "base/types.hpp"
#include "pcl/crp_page.hpp"

namespace testsupport {

// The bytes become the input.
void FeedHpgl(const std::string& bytes);
// What the scanner has not taken yet: its pushed-back character first, then the input not read.
std::string UnreadHpgl();
// The bytes as a handler's readers see them right after its dispatch: the scanner in its dispatched
// state, a separator taken, nothing pushed back, no error.
void FeedAfterDispatch(const std::string& bytes);
// Runs HP-GL/2 commands from the start of the scanner up to the return to PCL.
void RunHpgl(const std::string& commands);

// The logical page and picture frame HP-GL/2 takes over, 1/7200 inch.
struct HpglPageGeometry {
    CrpPoint lp1{0, 0}, lp2{57600, 79200};
    CrpPoint pf1{0, 3600}, pf2{57600, 75600};
};
// HP-GL/2 entered on a portrait 4800 x 6600-dot page with an 8 x 10-inch plot size, with the
// change level given.
void EnterHpgl(U32 level, const HpglPageGeometry& geometry = {});

}  // namespace testsupport

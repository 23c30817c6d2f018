// Stand-in until raster blocks are built.
#include "graphics/prb_blocks.hpp"

void reset_allcount() {}
void ResetImageCountTable() {}

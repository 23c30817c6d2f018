// Stand-in until raster decoding is built.
#include "graphics/prc_decode.hpp"

void Alloc_SeedRow() {}
void Free_SeedRow() {}

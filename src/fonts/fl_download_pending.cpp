// Stand-in until the downloads are built.
#include "fonts/fl_download.hpp"

void fl_Init() {}

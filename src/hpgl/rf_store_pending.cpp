// Stand-in until the raster-fill store is built.
#include "hpgl/rf_store.hpp"

void cpi_rlsRFpage() {}

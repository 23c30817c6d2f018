// Stand-in until selection by attributes is built.
#include "fonts/fm_select.hpp"

void fm_ChangePclDir() {}

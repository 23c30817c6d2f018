// Stand-in until the current font state is built.
#include "fonts/fm_current.hpp"

void fmUpdateFontInfo() {}

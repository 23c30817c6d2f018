// Stand-in until the band render loop is built: object-list pages are dropped.
#include "objectlist/rgbr_render.hpp"

void ObjectList_Render_Sender(U32) {}

// Stand-in until the band render loop is built: object-list pages are dropped.
#include "base/types.hpp"
#include "objectlist/rgbr_render.hpp"

void ObjectList_Render_Sender(U32) {}

// Stand-in until the object list is built: object-list pages hold no objects.
#include "base/types.hpp"
#include "objectlist/rgbr_store.hpp"

void RGB_Page_Initial() {}
void Objectlist_PageInit(U32) {}
void ObjectList_Cancel() {}

// The object store of object-list pages: one record per mark, listed in every band it touches,
// and the page's band lists.
#pragma once
#include "base/types.hpp"

// Power-up on the object-list path: the first page's object list.
void RGB_Page_Initial();
// Starts the next page's object list for the given number of bands.
void Objectlist_PageInit(U32 bands);
// A cancelled job: the object list of the page being rendered (or built) is freed.
void ObjectList_Cancel();

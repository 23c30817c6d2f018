// The band render loop of object-list pages: the page ends, then its bands are rendered one by
// one and handed to the platform.
#pragma once
#include "base/types.hpp"

// The page eject on the object-list path (the argument is not read).
void ObjectList_Render_Sender(U32 argument);

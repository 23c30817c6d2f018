// Stand-in until status readback is built: inquiries are not answered.
#include "pcl/rback_readback.hpp"

void rback_Initial() {}
void rback_FlushAllPage() {}
void rback_LocationType() {}
void rback_LocationUnit() {}
void rback_InquireEntity() {}
void rback_FreeSpace() {}
void rback_Echo() {}

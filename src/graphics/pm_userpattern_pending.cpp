// Stand-in until user patterns are built: a pattern download is read and dropped.
#include "base/kcall.hpp"
#include "base/pa_value.hpp"
#include "base/types.hpp"
#include "graphics/pm_userpattern.hpp"
#include "pcl/pa_actions.hpp"
#include "pcl/pa_parser.hpp"

void pm_CmdPtnControl() {}
void pm_CmdUserDefPtn() { pi__GetS(0, nullptr, pa_PayloadCount(kEntryUserDefPtn)); }
void pm_PatternRls(U32, const KcGroup*) {}

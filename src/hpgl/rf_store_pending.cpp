// Stand-in until the raster-fill store is built: every slot is empty. The PCL user pattern is
// prepared by the user-pattern store itself.
#include "base/types.hpp"
#include "graphics/pm_userpattern.hpp"
#include "hpgl/rf_store.hpp"
#include "hpgl/sl_output.hpp"

namespace {
U16 old_sort_angle = 0;
}  // namespace

U32 rf_getRFptr(U16, U16) { return 0; }
U32 rf_getRFptr_obj(U16, U16) { return 0; }

U32 rf_getPCLRFptr(U16, U16 angle) {
    UserDefPtn* record = pm_ActiveUserPattern();
    if (!record || record->width == 0 || record->height == 0) return 0;
    if (angle != old_sort_angle) {
        CloseCurQpSLT();  // the open order still repeats the previous tile
        old_sort_angle = angle;
    }
    static constexpr U16 (*kTurns[4])(UserDefPtn*) = {Degree0_pattern, Degree90_pattern, Degree180_pattern,
                                                      Degree270_pattern};
    kTurns[(angle / 90) & 3](record);
    return active_UDPdata;
}

U32 GetPCLUserDefPat(U16) { return 0; }
U16 MakeRFPattern(U16) { return 0; }
void cpi_rlsRFpage() {}

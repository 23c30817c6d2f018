// Stand-in until the scaling driver is built: no request is served.
#include "base/kcall.hpp"
#include "host/rsh/rsh_driver.hpp"

KcArg Rip_RunRSH(KcArg, KcArg, KcArg, KcArg, KcArg) { return 0; }

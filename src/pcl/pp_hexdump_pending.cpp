// Stand-in until the hex dump and the built-in text are built: the dump reads the job to its end
// and prints nothing; built-in text prints nothing.
#include "base/pa_value.hpp"
#include "base/types.hpp"
#include "pcl/pp_hexdump.hpp"

void pp_HexDumpProcess() {
    for (;;) pi__GetC();  // the end of the data ends the job
}
void PrintString(U32, U32, const char*) {}
void PrintFooter() {}

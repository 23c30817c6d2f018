// The program: the host's start-up runs the one job of the process through the interpreter's
// entry, which this file, linking everything, hands to it.
#include "host/startup.hpp"
#include "pcl/job/emu_entry.hpp"

int main(int argc, char** argv) { return Startup_Main(argc, argv, {PCL5E_Entry, InstallCancelHandler}); }

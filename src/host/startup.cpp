#include "host/startup.hpp"

#include <cstdio>
#include <cstring>

int Startup_Main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-version") == 0) {
            std::printf("<version>%s</version>\n", uba_version_string);
            return 0;
        }
    }
    return 0;
}

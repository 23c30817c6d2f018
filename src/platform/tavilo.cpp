/*
 * Records the folder and a running flag in the header's inline variables; a null folder counts as
 * an empty name, and 255 characters still fit.
 */
#include "platform/tavilo.hpp"

#include <cstring>

int Tavilo_SetCTSMainFolder(const char* folder, int mode) {
    const size_t length = folder != nullptr ? std::strlen(folder) : 0;
    if (length >= sizeof tavilo_MainFolder) return -1;
    std::memcpy(tavilo_MainFolder, folder != nullptr ? folder : "", length + 1);
    return 0;
}

int Tavilo_StartCTSService(int mode, int flag) {
    tavilo_Running = 1;
    return 0;
}

int Tavilo_CloseCTSService() {
    tavilo_Running = 0;
    return 0;
}

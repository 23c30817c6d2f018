// libFuzzer target: see Fuzz_Raster in fuzz_jobs.hpp for what an input is.
#include <cstddef>
#include <cstdint>

#include "fuzz_jobs.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz_Setup(PCL5E_FUZZ_ROM);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return Fuzz_Raster(data, size); }

#!/usr/bin/env bash
# Checks the include layers and that every source file includes what it uses, builds everything
# with AddressSanitizer and UBSan, warnings as errors, checks that the interpreter's writable globals
# are registered module states, and runs every test; then, when clang can build them, runs every
# fuzz target for FUZZ_SECONDS (default 20; 0 skips them) on its seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
python3 scripts/check_layers.py
jobs=${JOBS:-$(nproc)}
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPCL5E_SANITIZE=ON -DPCL5E_WERROR=ON \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
bash scripts/check_includes.sh build-test
cmake --build build-test -j "$jobs"
python3 scripts/check_state.py build-test
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-test --output-on-failure -j "$jobs"

fuzz_seconds=${FUZZ_SECONDS:-20}
if [ "$fuzz_seconds" != 0 ]; then
    if bash scripts/fuzz.sh --check; then
        JOBS=$jobs bash scripts/fuzz.sh all "$fuzz_seconds"
    else
        echo "clang++ with libFuzzer not found: the fuzz targets were not run"
    fi
fi

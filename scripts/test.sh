#!/usr/bin/env bash
# Checks the include layers and that every source file includes what it uses, builds everything
# with AddressSanitizer and UBSan, warnings as errors, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
python3 scripts/check_layers.py
jobs=${JOBS:-$(nproc)}
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPCL5E_SANITIZE=ON -DPCL5E_WERROR=ON \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
bash scripts/check_includes.sh build-test
cmake --build build-test -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-test --output-on-failure -j "$jobs"

#!/usr/bin/env bash
# Builds and runs the libFuzzer targets of fuzz/ (docs/fuzzing.md).
#   scripts/fuzz.sh TARGET [SECONDS]   one target; SECONDS 0 runs until stopped (default 60)
#   scripts/fuzz.sh all [SECONDS]      every target in turn, each on a fresh copy of its seeds
#   scripts/fuzz.sh --check            exit 0 when clang can build libFuzzer targets here
# Targets: pcl_job, job_record, host_replies, font_rom, soft_font, truetype, raster, hpgl, downloads.
# The build goes to build-fuzz/ (clang, AddressSanitizer and UBSan). A TARGET run keeps what it finds in build-fuzz/corpus/TARGET (new
# inputs) and build-fuzz/findings/TARGET/ (crashes, leaks, hangs over 10 s); it exits 1 on a
# finding. Extra libFuzzer options may follow in FUZZ_ARGS, e.g. FUZZ_ARGS="-jobs=2 -workers=2".
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(pcl_job job_record host_replies font_rom soft_font truetype raster hpgl downloads)
build=build-fuzz
jobs=${JOBS:-3}

clang_ready() {
    command -v clang++ >/dev/null 2>&1 || return 1
    local probe
    probe=$(mktemp -d)
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
        > "$probe/probe.cpp"
    clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1
    local status=$?
    rm -rf "$probe"
    return $status
}

usage() {
    echo "usage: $0 TARGET|all [SECONDS] | --check  (targets: ${targets[*]})" >&2
    exit 2
}

[ $# -ge 1 ] || usage
if [ "$1" = "--check" ]; then
    clang_ready
    exit
fi
target=$1
seconds=${2:-60}
if [ "$target" != all ] && [[ ! " ${targets[*]} " =~ " $target " ]]; then usage; fi
clang_ready || { echo "$0: clang++ with libFuzzer is not available" >&2; exit 2; }

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pwd)}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER=clang++ -DPCL5E_FUZZ=ON -DPCL5E_TESTS=OFF -DPCL5E_BENCH=OFF >/dev/null
if [ "$target" = all ]; then
    cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"
else
    cmake --build "$build" -j "$jobs" --target "fuzz_$target"
fi

# A quarantine of 16 MB rather than 256: the heap blocks a job frees come back to the next jobs
# while their pages are still mapped, instead of every input faulting in fresh pages (a quarter
# to a third of an input's time). A use after free is still caught within the next 16 MB freed.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:quarantine_size_mb=16}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# run TARGET SECONDS CORPUS: fuzzes with CORPUS as the folder of new inputs, the seeds and the
# kept findings read beside it.
run() {
    local name=$1 time=$2 corpus=$3
    local findings="$build/findings/$name"
    mkdir -p "$corpus" "$findings"
    local dict=()
    [ -f "fuzz/$name.dict" ] && dict=("-dict=fuzz/$name.dict")
    local seeds=("fuzz/corpus/$name")
    [ -d "tests/fuzz/$name" ] && seeds+=("tests/fuzz/$name")
    echo "== fuzz_$name for ${time}s"
    # The entropic schedule counts a feature as rare until it has been seen 32 times rather than
    # 255: libFuzzer looks every feature of a run up in its list of rare ones (a linear search),
    # which with the default took a tenth to a third of the process; the inputs reach as many
    # edges for as many executions.
    # shellcheck disable=SC2086
    "$build/fuzz/fuzz_$name" -max_total_time="$time" -timeout=10 -rss_limit_mb=4096 \
        -max_len=65536 -close_fd_mask=3 -print_final_stats=1 -entropic_feature_frequency_threshold=32 \
        "${dict[@]}" \
        -artifact_prefix="$findings/" ${FUZZ_ARGS:-} "$corpus" "${seeds[@]}"
}

if [ "$target" = all ]; then
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    for name in "${targets[@]}"; do run "$name" "$seconds" "$scratch/$name"; done
else
    run "$target" "$seconds" "$build/corpus/$target"
fi

#!/usr/bin/env bash
# Runs the built test suite with page digests on (tests/support/page_digest.hpp) and then every
# benchmark once, and writes every page's line, sorted, into OUT_FILE. Two runs, before and after a
# change, are compared with diff: an empty diff means no page changed.
#   scripts/page_digests.sh BUILD_DIR OUT_FILE
# JOBS: tests run at once (default: the number of cores). TESTS=0 leaves the tests out, BENCH=0
# the benchmarks.
# Exits with status 1 when a test or a benchmark failed (OUT_FILE is written all the same).
set -euo pipefail
build="$(cd "${1:?usage: $0 BUILD_DIR OUT_FILE}" && pwd)"
out="${2:?usage: $0 BUILD_DIR OUT_FILE}"
jobs=${JOBS:-$(nproc)}
# Tests whose pages differ from run to run; their lines are left out (a regex on the test name).
nondeterministic_tests='^$'

work="$(mktemp -d /tmp/pcl5e-digests-XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/tests" "$work/bench"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0

touch "$work/lines"
if [ "${TESTS:-1}" != 0 ]; then
    PCL5E_PAGE_DIGESTS="$work/tests" ctest --test-dir "$build" --output-on-failure -j "$jobs" \
        > "$work/ctest.log" 2>&1 || { status=1; tail -n 40 "$work/ctest.log"; }
    cat "$work"/tests/*.txt > "$work/lines" 2>/dev/null || true
fi

# Each benchmark alone, one iteration (a minimum time of 0), its lines named after it.
bench="$build/bench/pcl5e_bench"
if [ "${BENCH:-1}" != 0 ] && [ -x "$bench" ]; then
    while read -r name; do
        dir="$work/bench/run"
        rm -rf "$dir" && mkdir "$dir"
        if ! PCL5E_PAGE_DIGESTS="$dir" "$bench" --benchmark_filter="^${name}\$" --benchmark_min_time=0 \
                < /dev/null > "$work/bench.log" 2>&1; then
            echo "benchmark $name failed:" && tail -n 20 "$work/bench.log"
            status=1
        fi
        cat "$dir"/*.txt 2>/dev/null | sed "s|^none |bench:$name |" >> "$work/lines" || true
    done < <("$bench" --benchmark_list_tests)
fi

awk -v skip="$nondeterministic_tests" '$1 !~ skip' "$work/lines" | LC_ALL=C sort > "$out"
echo "$(wc -l < "$out") page digests in $out"
exit $status

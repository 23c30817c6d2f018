#!/usr/bin/env bash
# Checks that every file of src/ includes what it uses, and nothing it does not, with
# include-what-you-use over the build's compile commands (scripts/iwyu.imp maps library internals).
#   scripts/check_includes.sh BUILD_FOLDER [--fix]
# Exits with status 1 and IWYU's advice when a file should change; with --fix applies the advice.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:?usage: $0 BUILD_FOLDER [--fix]}"
out="$(mktemp)"
commands="$(mktemp -d)"
trap 'rm -rf "$out" "$commands"' EXIT
# The build's compile commands without -Werror: compiler warnings are the build's to report.
sed 's/ -Werror\b//g' "$build/compile_commands.json" > "$commands/compile_commands.json"
iwyu_tool -j "$(nproc)" -p "$commands" "$root/src" -- \
    -Xiwyu --no_fwd_decls -Xiwyu --cxx17ns \
    -Xiwyu --mapping_file="$root/scripts/iwyu.imp" > "$out" 2>&1 || true
if [ "${2:-}" = "--fix" ]; then
    fix_include --nocomments --nosafe_headers --only_re="$root/src/" < "$out" || true
    exit 0
fi
# IWYU prints "should add these lines:" / "should remove these lines:" for every file it checks;
# a file is fine when both lists are empty.
advice=$(awk '
    /should (add|remove) these lines:/ { file = $1; listing = 1; next }
    /^The full include-list/ { listing = 0; next }
    listing && NF > 0 { print file ": " $0 }' "$out")
if grep -q "error:" "$out"; then
    grep "error:" "$out" | head -20
    exit 1
fi
if [ -n "$advice" ]; then
    echo "$advice"
    exit 1
fi
echo "Every file of src/ includes what it uses."

#!/usr/bin/env bash
# Prints one PCL file stand-alone: every page becomes a BMP file in the output folder.
#   scripts/print.sh JOB.pcl [OUTPUT_FOLDER]
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 JOB.pcl [OUTPUT_FOLDER]" >&2
  exit 2
fi
job=$(realpath "$1")
out=$(realpath -m "${2:-pages}")
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPCL5E_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target pcl5e
mkdir -p "$out" "$out/.store"
rom=build/pcl5e.rom
font_args=()
[ -f "$rom" ] && font_args=(-font "$rom")
echo start | ./build/pcl5e "${font_args[@]}" -input-port FILE "$job" -output-port BMP \
  -output-path "$out" -output-filename-prefix "$(basename "$job" .pcl)" -store-path "$out/.store"
echo "Pages written to $out"

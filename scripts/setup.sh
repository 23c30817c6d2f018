#!/usr/bin/env bash
# Installs what the build and the tests need, when it is missing (Debian 12, as root).
set -euo pipefail
packages=(cmake g++ ninja-build ccache pkg-config python3 iwyu
          libxml2-dev libfreetype-dev libgtest-dev libgmock-dev libbenchmark-dev
          fonts-urw-base35 fonts-liberation2 hershey-fonts-data fonts-dejavu-core fonts-symbola fonts-freefont-ttf
          groff unicode-data)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

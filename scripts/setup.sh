#!/usr/bin/env bash
# Installs every Debian package the project needs (listed in .ci/packages.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
mapfile -t packages < <(grep -v '^\s*#' .ci/packages.txt | grep -v '^\s*$')
export DEBIAN_FRONTEND=noninteractive
# The Windows build compiles cairo and friends from Debian's own source packages: add a
# source entry mirroring the machine's binary one (same archive, same suites).
src=/etc/apt/sources.list.d/debian.sources
if [ -f "$src" ] && ! grep -qs '^Types:.*deb-src' "$src" /etc/apt/sources.list.d/qrt-velmora-src.sources; then
  sed 's/^Types: deb$/Types: deb-src/' "$src" | "${as_root[@]}" tee /etc/apt/sources.list.d/qrt-velmora-src.sources >/dev/null
fi
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
echo "setup: ${#packages[@]} packages present"

#!/usr/bin/env bash
# Configures and builds into DIR (default build/).
#   scripts/build.sh [DIR] [CMAKE OPTIONS...] [-- BUILD OPTIONS...]
# e.g. scripts/build.sh build-tsan -DVELMORA_SANITIZE_THREAD=ON -- --target aax_module_tests
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
configure=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do configure+=("$1"); shift; done
[ $# -gt 0 ] && shift
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)" "$@"

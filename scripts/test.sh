#!/usr/bin/env bash
# Builds the project twice (optimised, and with AddressSanitizer + UBSan) and runs every
# test in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

echo "== optimised build"
bash scripts/build.sh build-test -DVELMORA_BENCH=ON
ctest --test-dir build-test --output-on-failure -j "$jobs"

echo "== sanitizer build (ASan + UBSan)"
bash scripts/build.sh build-asan -DVELMORA_SANITIZE=ON -DVELMORA_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp":print_suppressions=0 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

if [ -x scripts/fuzz.sh ]; then
  echo "== fuzzing"
  bash scripts/fuzz.sh
fi

#!/usr/bin/env bash
# Builds every libFuzzer target of fuzz/ with clang, AddressSanitizer and libFuzzer in
# build-fuzz, and runs each for FUZZ_SECONDS (default 30) seconds from its seed corpus.
# Any crash, out-of-bounds access, leak or hang fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
dir=build-fuzz

# The readers under test may touch per-user settings and preset folders: keep them in a
# throwaway home, never the real one.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" USERPROFILE="$home" XDG_CONFIG_HOME="$home/.config"

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address" >/dev/null

mapfile -t targets < <(grep -v '^\s*$' "$dir/fuzz/fuzzers.txt" || true)
if [ "${#targets[@]}" -eq 0 ]; then
  echo "fuzz: no targets" >&2
  exit 1
fi
cmake --build "$dir" --target "${targets[@]}" -j "$(nproc)"

failed=0
for target in "${targets[@]}"; do
  work="$dir/corpus/$target"
  mkdir -p "$work"
  seeds=()
  [ -d "fuzz/corpus/$target" ] && seeds=("fuzz/corpus/$target")
  echo "== fuzz $target (${seconds}s)"
  if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 "$dir/fuzz/$target" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$dir/" "$work" "${seeds[@]}" >"$dir/$target.log" 2>&1; then
    echo "fuzz: $target FAILED (log: $dir/$target.log)" >&2
    tail -40 "$dir/$target.log" >&2
    failed=1
  else
    grep -E '^(Done|stat::new_units_added)' "$dir/$target.log" || true
  fi
done
exit "$failed"

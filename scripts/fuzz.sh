#!/usr/bin/env bash
# Builds every libFuzzer target of fuzz/ with clang, AddressSanitizer and libFuzzer in
# build-fuzz, and runs each from its corpus in fuzz/corpus/<target>. Any crash,
# out-of-bounds access, leak or hang fails the script.
#
#   scripts/fuzz.sh                         every target for FUZZ_SECONDS (default 20) s (CI)
#   scripts/fuzz.sh --minutes N [TARGET...] a longer campaign: N minutes per target, then
#                                           the inputs that reach new code are merged into
#                                           fuzz/corpus/<target> (commit them), so every
#                                           later run starts from there
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
keep=0
only=()
while [ $# -gt 0 ]; do
  case $1 in
    --minutes)
      [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || { echo "fuzz: --minutes needs a whole number" >&2; exit 2; }
      seconds=$(( $2 * 60 )); keep=1; shift 2 ;;
    --minutes=*)
      [[ ${1#*=} =~ ^[1-9][0-9]*$ ]] || { echo "fuzz: --minutes needs a whole number" >&2; exit 2; }
      seconds=$(( ${1#*=} * 60 )); keep=1; shift ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    -*) echo "fuzz: unknown option $1" >&2; exit 2 ;;
    *) only+=("$1"); shift ;;
  esac
done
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
if [ "${#only[@]}" -gt 0 ]; then
  for t in "${only[@]}"; do
    printf '%s\n' "${targets[@]}" | grep -qx "$t" || { echo "fuzz: no target $t" >&2; exit 2; }
  done
  targets=("${only[@]}")
fi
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
    if [ "$keep" -eq 1 ]; then
      # Only what adds coverage joins the kept corpus, so it stays small.
      mkdir -p "fuzz/corpus/$target"
      before=$(ls "fuzz/corpus/$target" | wc -l)
      "$dir/fuzz/$target" -merge=1 -rss_limit_mb=2048 "fuzz/corpus/$target" "$work" >"$dir/$target.merge.log" 2>&1
      echo "   corpus fuzz/corpus/$target: $before -> $(ls "fuzz/corpus/$target" | wc -l) inputs"
    fi
  fi
done
exit "$failed"

#!/usr/bin/env bash
# The Windows x64 build under Wine: builds it (scripts/build-windows.sh), runs the engine's
# and the presets' tests built for Windows, holds the four modules to the Windows builds of
# the VST3 SDK validator and clap-check, and renders the cases of render_cases.txt through
# the Linux and the Windows CLAP modules (clap-render) at every dispatch level this machine
# has: the files must be equal byte for byte. Ends by timing one render on both systems.
#   tests/windows/windows_test.sh LINUX_BUILD [WINDOWS_BUILD] [VALIDATORS_DIR]
# LINUX_BUILD must hold the Linux CLAP modules and clap-render (build-test does).
set -euo pipefail
cd "$(dirname "$0")/../.."
linux=${1:?LINUX_BUILD}
win=${2:-build-win64}
validators=${3:-}
jobs_started=$(date +%s)

if ! command -v wine >/dev/null || ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  echo "windows: SKIPPED, wine or the mingw-w64 cross compiler is missing (scripts/setup.sh installs them)"
  exit 0
fi

NATIVE_BUILD=$linux bash scripts/build-windows.sh "$win"
built=$(date +%s)

# A private Wine prefix, made fresh: nothing of the user's (or a previous run's) Wine.
scratch=$(mktemp -d /tmp/qrt-velmora-wine.XXXXXX)
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
wine wineboot -i >/dev/null 2>&1
winpath() { echo "Z:$(realpath "$1" | tr / '\\')"; }
failures=0
fail() { echo "windows: FAILED: $*"; failures=$((failures + 1)); }

echo "-- engine, presets and platform tests under Wine"
for t in tests/engine/engine_tests tests/engine/engine_realtime_tests tests/presets/presets_tests \
  tests/windows/platform_windows_tests tests/windows/window_system_windows_tests; do
  # The window system's tests open windows: they need a (virtual) display.
  run=(wine)
  [[ $t == *window_system* ]] && run=(xvfb-run -a wine)
  if ! HOME=$scratch/home "${run[@]}" "$win/$t.exe" >"$scratch/$(basename "$t").log" 2>&1; then
    grep -E '^\[  FAILED|Failure' "$scratch/$(basename "$t").log" | head -20
    fail "$t"
  else
    echo "$(basename "$t"): $(grep -E '^\[  PASSED' "$scratch/$(basename "$t").log")"
  fi
done

echo "-- validators under Wine"
if [ -n "$validators" ] && [ -f "$validators/validator.exe" ]; then
  while read -r format bundle module; do
    path=$(winpath "$win/plugins/$bundle")
    if [ "$format" = vst3 ]; then
      xvfb-run -a wine "$validators/validator.exe" "$path" </dev/null >"$scratch/v.log" 2>&1 &&
        grep -q 'Result: .* 0 tests failed' "$scratch/v.log" || { tail -5 "$scratch/v.log"; fail "validator $bundle"; }
      echo "validator $bundle: $(grep -Eo '[0-9]+ tests passed, [0-9]+ tests failed|Result: .*' "$scratch/v.log" | tail -1)"
    else
      # Xvfb's own farewell comes after clap-check's summary line.
      xvfb-run -a wine "$validators/clap-check.exe" "$path" </dev/null >"$scratch/c.log" 2>&1 &&
        grep -q '^clap-check: 0 failure' "$scratch/c.log" || { tail -5 "$scratch/c.log"; fail "clap-check $bundle"; }
      echo "clap-check $bundle: $(grep '^clap-check:' "$scratch/c.log" | tail -1)"
    fi
  done <"$win/plugins/plugins.txt"
else
  echo "validators: SKIPPED, no validator.exe in '${validators:-(none given)}'"
fi

echo "-- renders: Linux modules against Windows modules under Wine"
levels=(portable)
grep -qw avx2 /proc/cpuinfo && grep -qw fma /proc/cpuinfo && levels+=(avx fma)
grep -qw avx512f /proc/cpuinfo && levels+=(avx512)
cases=tests/windows/render_cases.txt
for name in QRTVelmora QRTVelmoraMono; do
  for level in "${levels[@]}"; do
    l=$scratch/r/$name/$level/linux w=$scratch/r/$name/$level/windows
    mkdir -p "$l" "$w"
    VELMORA_DISPATCH=$level "$linux/tools/clap-render/clap-render" "$linux/plugins/clap/$name.clap" --cases "$cases" "$l" >/dev/null
    VELMORA_DISPATCH=$level HOME=$scratch/home wine "$win/tools/clap-render/clap-render.exe" \
      "$(winpath "$win/plugins/clap/$name.clap")" --cases "$(winpath "$cases")" "$(winpath "$w")" >/dev/null
    n=0 differ=0
    for f in "$l"/*.raw; do
      n=$((n + 1))
      cmp -s "$f" "$w/$(basename "$f")" || { differ=$((differ + 1)); echo "  differs: $name $level $(basename "$f" .raw)"; }
    done
    [ "$differ" -eq 0 ] || fail "$differ of $n renders of $name at $level differ"
    echo "$name $level: $n renders, $((n - differ)) identical"
  done
done

echo "-- renders: the engine itself, 64 and 32 bits, Linux against Windows under Wine"
for level in "${levels[@]}"; do
  n=0 differ=0
  mkdir -p "$scratch/e/$level"
  while read -r name args; do
    case $name in ''|'#'*) continue ;; esac
    n=$((n + 1))
    l=$scratch/e/$level/$name-linux.raw w=$scratch/e/$level/$name-windows.raw
    # shellcheck disable=SC2086
    VELMORA_DISPATCH=$level "$linux/tools/clap-render/engine-render" "$l" $args
    # shellcheck disable=SC2086
    VELMORA_DISPATCH=$level wine "$win/tools/clap-render/engine-render.exe" "$(winpath "$scratch/e/$level")\\$name-windows.raw" $args </dev/null
    cmp -s "$l" "$w" || { differ=$((differ + 1)); echo "  differs: engine $level $name"; }
  done <tests/windows/engine_cases.txt
  [ "$differ" -eq 0 ] || fail "$differ of $n engine renders at $level differ"
  echo "engine $level: $n renders, $((n - differ)) identical"
done

# The engine's speed under Wine against Linux, on the same machine (not a pass or fail).
speed() { "$@" --seconds 10 --repeat 6 --preset 3 | sed -n 's/.*(\(.*\) x real time)/\1/p'; }
ls=$(speed "$linux/tools/clap-render/clap-render" "$linux/plugins/clap/QRTVelmora.clap" "$scratch/s.raw")
ws=$(speed wine "$win/tools/clap-render/clap-render.exe" "$(winpath "$win/plugins/clap/QRTVelmora.clap")" "$(winpath "$scratch")\\s.raw")
echo "speed: Linux ${ls}x real time, Windows under Wine ${ws}x (stereo, 44.1 kHz, blocks of 512)"

echo "windows: build $((built - jobs_started)) s, tests $(( $(date +%s) - built )) s"
[ "$failures" -eq 0 ] || { echo "windows: $failures failed"; exit 1; }
echo "windows: all passed"

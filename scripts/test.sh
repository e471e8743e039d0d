#!/usr/bin/env bash
# Builds the project twice (optimised, and with AddressSanitizer + UBSan) and runs every test
# in both builds, holds the optimised plug-ins to the plug-in validators, cross-builds and
# tests the Windows plug-ins under Wine, runs the engine's
# tests once more with the C library's maths, runs the host's threaded tests under
# ThreadSanitizer, then fuzzes every reader of outside bytes.
# Ends with one summary line.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# ctest with its output kept, so the totals of both runs can be added up at the end.
run_ctest() {
    local name=$1
    shift
    "$@" 2>&1 | tee "$logs/$name.log"
    return "${PIPESTATUS[0]}"
}

echo "== optimised build"
bash scripts/build.sh build-test -DVELMORA_BENCH=ON
run_ctest optimised ctest --test-dir build-test --output-on-failure -j "$jobs"

# The plug-in validators (lv2lint, the VST3 SDK's validator, pluginval, clap-check) on the
# optimised plug-ins. They are not Debian packages: they live beside the project, in a
# folder `shared/tools/validators` of the checkout's parent (or its parent's, for a git
# worktree), or wherever VELMORA_VALIDATORS names. Without them the stage says so and is
# skipped; any run that does not pass fails CI. VELMORA_VALIDATE_GUI=0 leaves out the editor
# checks (pluginval's editor tests wait about 12 s each by design).
find_validators() {
  if [ -n "${VELMORA_VALIDATORS:-}" ]; then echo "$VELMORA_VALIDATORS"; return; fi
  local dir=$PWD
  while [ "$dir" != / ]; do
    dir=$(dirname "$dir")
    [ -x "$dir/shared/tools/validators/validate-plugins" ] && { echo "$dir/shared/tools/validators"; return; }
  done
}
validators=$(find_validators)
if [ -n "$validators" ] && [ -x "$validators/validate-plugins" ]; then
  echo "== plug-in validators ($validators)"
  started=$(date +%s)
  gui=()
  [ "${VELMORA_VALIDATE_GUI:-1}" = 0 ] && gui=(--no-gui)  # 15 s instead of about 110 s
  "$validators/validate-plugins" build-test "${gui[@]}" --logs build-test/validator-logs ||
    { echo "validate-plugins: a validator did not pass (logs in build-test/validator-logs)"; exit 1; }
  echo "validate-plugins: all passed in $(( $(date +%s) - started )) s"
else
  echo "== plug-in validators: SKIPPED, not found (${VELMORA_VALIDATORS:-no shared/tools/validators above $PWD}); set VELMORA_VALIDATORS to their folder"
fi

# The Windows x64 build under Wine: its engine and presets tests, the Windows validators on
# its four modules, and renders through its CLAP modules equal to the Linux modules' to the
# byte (tests/windows/windows_test.sh). Skipped, saying so, where Wine or mingw-w64 is missing.
echo "== Windows x64 under Wine"
started=$(date +%s)
bash tests/windows/windows_test.sh build-test build-win64 "${validators:+$validators/win64}"
echo "windows: stage took $(( $(date +%s) - started )) s"

# The Debian package from the optimised build: made, installed with apt, used, removed. It
# installs into /usr, so only on a CI machine (.ci/run sets CI) and as root.
if [ -n "${CI:-}" ] && [ "$(id -u)" -eq 0 ]; then
  echo "== Debian package (install, use, remove)"
  bash tests/package/deb_test.sh build-test
fi

# With the C library's maths instead of SLEEF the signal path must reproduce the per-sample
# algorithm to the bit; only the engine's tests are built for that.
echo "== C library maths (engine tests)"
bash scripts/build.sh build-libm -DVELMORA_SLEEF=OFF -DVELMORA_BENCH=OFF \
  -- --target engine_tests engine_realtime_tests
run_ctest libm ctest --test-dir build-libm/tests/engine --output-on-failure -j "$jobs"

# The instrumented builds at -O1: they compile in 60 % of the time -O2 takes, and the
# sanitizers' reports keep exact lines.
o1=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG")

echo "== sanitizer build (ASan + UBSan)"
bash scripts/build.sh build-asan -DVELMORA_SANITIZE=ON -DVELMORA_BENCH=OFF "${o1[@]}"
run_ctest sanitizer env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp":print_suppressions=0 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

# The host runs the render procedure on its own audio thread while the main thread changes
# parameters and state: the hand-over must be free of data races. The same for the CLAP
# module with its editors open in claphost (audio thread and editors' idle callbacks).
# setarch -R because GCC 12's ThreadSanitizer cannot map its shadow memory under full
# address randomisation.
echo "== thread sanitizer (host adapter and host, CLAP module with its editors)"
bash scripts/build.sh build-tsan -DVELMORA_SANITIZE_THREAD=ON -DVELMORA_PLUGINS=ON -DVELMORA_BENCH=OFF "${o1[@]}" \
  -- --target aax_module_tests aax_adapter_tests QRTVelmora_clap claphost
run_ctest thread env TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  setarch "$(uname -m)" -R ctest --test-dir build-tsan/tests/aax --output-on-failure
run_ctest thread-clap env TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  setarch "$(uname -m)" -R ctest --test-dir build-tsan/tests/plugins -R '^Plugins\.Tsan\.' --output-on-failure

# The Windows installer, made from the Windows build's modules (scripts/build-windows.sh,
# never built again here), installed silently under Wine, its bundles validated where
# they were installed, then uninstalled: nothing of ours may stay but the user's presets.
# Then the editor embedded in a host window under Wine and Xvfb. The manual comes from
# build-test. About 40 s, and 20 s for the editor (most of it booting Wine prefixes).
if [ -d build-win64/plugins/vst3 ] && command -v makensis >/dev/null && command -v wine >/dev/null; then
  echo "== Windows installer (install, validate, uninstall under Wine)"
  started=$(date +%s)
  bash scripts/windows/package.sh build-win64 build-win64/package
  win_validators=
  [ -n "$validators" ] && [ -x "$validators/win64/validator.exe" ] && win_validators=$validators/win64
  bash tests/windows/installer_test.sh build-win64/package/QRT-Velmora-*-win64-setup.exe $win_validators
  # The editor embedded in a host window of ours, photographed from the virtual screen.
  if [ -f build-win64/tools/win-editor-shot/win-editor-shot.exe ]; then
    bash tests/windows/editor_embedded_test.sh build-win64/tools/win-editor-shot/win-editor-shot.exe \
      build-win64/plugins/clap/QRTVelmora.clap build-win64/editor-shots
  fi
  echo "Windows installer: passed in $(( $(date +%s) - started )) s"
fi

fuzzed=0
if [ -x scripts/fuzz.sh ]; then
  echo "== fuzzing"
  bash scripts/fuzz.sh
  fuzzed=$(grep -cv '^\s*$' build-fuzz/fuzz/fuzzers.txt || true)
fi

# "100% tests passed, 0 tests failed out of 228" from each run.
read -r total failed < <(cat "$logs"/*.log |
  sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2 \1/p' |
  awk '{ t += $1; f += $2 } END { print t + 0, f + 0 }')
echo "== $total test runs (optimised, C library maths, ASan+UBSan, TSan), $fuzzed fuzz targets clean"
echo "tests: $((total - failed)) passed, $failed failed"

#!/usr/bin/env bash
# Instructions per stereo frame through the LV2 plug-in's run (DPF's LV2 wrapper, our
# adapter and the processor) against the bare processor's block call, both counted by
# callgrind over the same material, block size and preset, with lv2host's block loop.
#
#   bench/lv2_instructions_per_frame.sh [BUILD_DIR] [PRESET-INDEX] [BLOCK]
#
# Material: 20 s of stereo 48 kHz pink noise with a 2.5 Hz level swing, peak -6 dBFS.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
preset=${2:-30}
block=${3:-512}
lv2host=$build/tools/lv2host/lv2host
loop=$build/bench/velmora_block_loop
bundle=$build/plugins/lv2/QRTVelmora.lv2
uri=https://www.vantreel.example/plugins/qrt-velmora
for f in "$lv2host" "$loop" "$bundle/QRTVelmora.so"; do
  [ -e "$f" ] || { echo "no $f: build first" >&2; exit 1; }
done
command -v valgrind >/dev/null && command -v sox >/dev/null || { echo "needs valgrind and sox" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames=$((20 * 48000))
sox -n -r 48000 -b 24 -c 2 "$work/swing.wav" synth 20 pinknoise tremolo 2.5 90 norm -6 2>/dev/null

# (One toggle function only: callgrind toggles again on every nested match.)
count() {  # OUT TOGGLE COMMAND...
  local out=$1 toggle=$2; shift 2
  valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect="$toggle" "$@" >/dev/null 2>"$work/log" ||
    { cat "$work/log" >&2; exit 1; }
  grep -E '^summary:|^totals:' "$out" | head -1 | awk '{print $2}'
}
n=$(printf '%03d' $((preset + 1)))
plugin=$(count "$work/lv2.out" 'DISTRHO::lv2_run(void*, unsigned int)' "$lv2host" time "$uri" "$work/swing.wav" --rounds 1 --block "$block" \
  --preset "$uri#preset$n" --bundle "$bundle")
bare=$(count "$work/bare.out" 'Velmora::VelmoraEffect::processFloat*' "$loop" "$work/swing.wav" --rounds 1 \
  --block "$block" --preset "$preset")
awk -v a="$plugin" -v b="$bare" -v f="$frames" -v blk="$block" 'BEGIN {
  printf "LV2 run: %.1f instructions per stereo frame; bare processor: %.1f; LV2 costs %+.2f %% (blocks of %d)\n",
         a / f, b / f, (a - b) * 100 / b, blk }'

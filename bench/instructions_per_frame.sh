#!/usr/bin/env bash
# Instructions per stereo frame of the compressor, counted by callgrind (repeatable to the
# instruction, unlike wall time on shared machines). Only the processor's block call is
# counted: file reading and writing are left out.
#
#   bench/instructions_per_frame.sh [BUILD_DIR] [PRESET] [EXTRA velmora ARGS...]
#
# Material: 60 s of stereo 48 kHz pink noise with a 2.5 Hz level swing, peak -6 dBFS.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
preset=${2:-Default}
shift 2 || shift $#
velmora="$build/tools/velmora/velmora"
[ -x "$velmora" ] || { echo "no $velmora: build first (scripts/build.sh $build)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
command -v sox >/dev/null || { echo "sox is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames=$((60 * 48000))
sox -n -r 48000 -b 24 -c 2 "$work/swing.wav" synth 60 pinknoise tremolo 2.5 90 norm -6 2>/dev/null

valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" \
  --toggle-collect='Velmora::VelmoraEffect::processFloat*' \
  "$velmora" process "$work/swing.wav" "$work/out.wav" --preset "$preset" "$@" >/dev/null 2>"$work/log"
total=$(grep -E '^summary:|^totals:' "$work/cg.out" | head -1 | awk '{print $2}')
awk -v t="$total" -v f="$frames" -v p="$preset" \
  'BEGIN { printf "preset %s: %.0f instructions for %d stereo frames = %.1f per frame\n", p, t, f, t / f }'

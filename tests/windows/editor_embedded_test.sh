#!/usr/bin/env bash
# The Windows CLAP editor embedded in a host's child window, under Wine on a virtual
# display: win-editor-shot opens it in a window of its own, runs the message loop and
# the editor's timers, and reads back the screen in the editor's area. A painted editor
# shows many colours (artwork, knobs, text); an unpainted child window one or two.
# Keeps the picture as PNG (OUT_DIR) for people to look at.
#
# usage: tests/windows/editor_embedded_test.sh WIN_EDITOR_SHOT_EXE MODULE.clap OUT_DIR
set -euo pipefail
shot=$(readlink -f "$1")
module=$(readlink -f "$2")
out=$3
mkdir -p "$out"
out=$(readlink -f "$out")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmora-editor-shot.XXXXXX")
export HOME=$scratch/home WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$HOME" "$WINEPREFIX"
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
if [ -n "${VELMORA_WINE_TEMPLATE:-}" ]; then cp -a "$VELMORA_WINE_TEMPLATE/." "$WINEPREFIX/"; fi

# Wine's desktop process starts with the first program and keeps the display it found:
# the prefix is booted on the same virtual display as the host.
name=$(basename "$module" .clap)
report=$(xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  [ -n "${VELMORA_WINE_TEMPLATE:-}" ] || wine wineboot -i >/dev/null 2>&1 || true
  wine "$1" "$2" "$3" --seconds 4' _ "$shot" "Z:${module//\//\\}" "Z:${scratch//\//\\}\\shot.bmp")
echo "$report"
colours=$(sed -n 's/.* \([0-9]*\) distinct colours.*/\1/p' <<<"$report")
convert "$scratch/shot.bmp" "$out/$name-embedded.png"
echo "picture: $out/$name-embedded.png"
if [ "${colours:-0}" -lt 64 ]; then
  echo "FAIL the embedded editor did not paint (${colours:-no} colours)"
  exit 1
fi
echo "ok   the embedded editor painted ($colours colours)"

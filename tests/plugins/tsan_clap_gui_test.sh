#!/usr/bin/env bash
# The CLAP module and claphost built with ThreadSanitizer (the TSan stage of scripts/test.sh):
# two instances with their editors open, a tone playing through both on the host's audio
# thread, and the host changing values of both as automation would, while the editors' idle
# callbacks take the values and meters on the main thread. With TSAN_OPTIONS=halt_on_error=1
# (as the stage runs it) any data race ends the host with ThreadSanitizer's report.
# Usage: tsan_clap_gui_test.sh CLAPHOST CLAPDIR. Exit 77 (skipped) without xvfb-run.
set -u
claphost=$1 dir=$2
command -v xvfb-run >/dev/null 2>&1 || { echo "skipped: xvfb-run not installed"; exit 77; }
if [ -z "${QRT_IN_XVFB:-}" ]; then
  QRT_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x700x24" bash "$0" "$@"
fi
work=$(mktemp -d)
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME"
trap 'rm -rf "$work"' EXIT

{
  sleep 2  # the editors open
  for i in $(seq 1 120); do
    echo "set $((i % 2 + 1)) Time $((i % 11))"
    echo "set $(((i + 1) % 2 + 1)) Compression $(((i * 3) % 11))"
    echo "set $((i % 2 + 1)) Bypass $(((i / 10) % 2))"
    sleep 0.05
  done
  echo values
  sleep 0.5
  echo quit
} | "$claphost" gui "$dir/QRTVelmora.clap" --instances 2 --seconds 60 >"$work/out" 2>"$work/err"
status=$?
if [ $status -ne 0 ] || grep -q "ThreadSanitizer" "$work/err"; then
  echo "FAIL: claphost gui ended with $status"
  sed -n '1,80p' "$work/err"
  exit 1
fi
for i in 1 2; do
  grep -q "^instance $i: editor " "$work/out" || { echo "FAIL: instance $i opened no editor"; cat "$work/err"; exit 1; }
  # The last changes the host made (i = 120 and 119) are the values the instance holds.
  grep -q "^instance $i: Time = " "$work/out" || { echo "FAIL: instance $i reported no values"; exit 1; }
done
echo "ok: two editors and 360 host changes without a data race"

#!/usr/bin/env bash
# The CLAP editor in a host whose engine stands (our claphost gui --stopped: the instance is
# inactive and never processes), under a virtual X server. Usage: clap_stopped_test.sh CLAPHOST CLAPDIR
#  - the editor answers the host's question for resize hints (a fixed size), which hosts
#    such as Qtractor log as a failure when it is refused;
#  - a knob drag in the editor reaches the host although nothing processes: the plug-in
#    asks for a flush and the flush brings the gesture and the value, so a session saved
#    now holds what the editor shows;
#  - the editor names its format (about line, version text, folder button: the trace line
#    it writes under QRT_DEBUG_OUTPUT), and its "Manual: Open" hands the desktop's opener
#    (a stand-in on PATH) the manual this build made beside its plug-ins.
# Exit 77 (skipped) when a tool is missing.
set -u
claphost=$1 dir=$2
. "$(dirname "$0")/claphost_gui_session.sh" 640x480x24 xdotool -- "$@"
fail() { echo "FAIL: $*"; tail -20 "$work/out" | sed 's/^/  claphost: /'; exit 1; }

mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' "$work/opened" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH" QRT_DEBUG_OUTPUT=1
start_claphost "$dir/QRTVelmora.clap" --stopped --seconds 60
wait_for 20 said '^instance 1: editor 0x' || fail "the editor did not open"
said 'QRT editor: CLAP plug-in for Linux; v.2.2.0.0 (sh.6.2.2b) build:07221109clap.x64; Show in file manager$' ||
  fail "the editor does not name its format: $(grep 'QRT editor' "$work/out")"
said '^instance 1: resize hints: fixed size$' || fail "no resize hints: $(grep 'resize hints' "$work/out")"
w=$(( $(sed -n 's/^instance 1: editor \(0x[0-9a-f]*\) .*/\1/p' "$work/out") ))
sleep 1

# Drag Compression (at (200, 252)) 150 points right: from 5 to the top of its range.
drag_knob "$w" 200 252
wait_for 5 said '^instance 1: end Compression$' || fail "the drag did not reach the host (no flush?)"
said '^instance 1: flush$' || fail "the edit came without a flush"
said '^instance 1: begin Compression$' || fail "the edit did not begin a gesture"
last=$(sed -n 's/^instance 1: Compression = \([^ ]*\) .*/\1/p' "$work/out" | tail -1)
awk -v v="$last" 'BEGIN { exit !(v > 8) }' || fail "the host heard Compression ${last:-nothing}, not the dragged value"
# The instance holds it too: what a session saved now would keep.
echo values >&3
wait_for 5 said '^values end$' || fail "no answer to values"
held=$(sed -n 's/^instance 1: Compression = \([^ ]*\) .*/\1/p' "$work/out" | tail -1)
[ "$held" = "$last" ] || fail "the instance holds Compression $held, the host heard $last"

# Manual: Open, in the configuration menu (the bar's button at (385, 13), the row's button
# at (300, 52 + 65)): the opener gets the manual of this build.
manual=$(realpath -m "$dir/../../share/doc/qrt-velmora/manual/index.html")
[ -f "$manual" ] || fail "the build made no manual ($manual)"
eval "$(xdotool getwindowgeometry --shell "$w")"
xdotool mousemove $((X + 385)) $((Y + 13)) click 1
sleep 0.5
xdotool mousemove $((X + 300)) $((Y + 117)) click 1
wait_for 10 test -s "$work/opened" || fail "Manual: Open started no opener"
[ "$(cat "$work/opened")" = "$manual" ] || fail "the opener was given $(cat "$work/opened"), not $manual"
echo "quit" >&3
wait "$host_pid"; host_pid=
echo "ok: with the engine stopped the drag reached the host through a flush (Compression $last)"

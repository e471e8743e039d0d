#!/usr/bin/env bash
# `aaxhost editor` in a real window under a virtual X server: the plug-in's editor is a
# child of the host's window, a drag on a knob changes the host parameter, host
# automation moves a knob on screen, the meter's needle moves while audio plays, clicks
# reach the host with their modifiers (Ctrl+Alt+Super read from the keyboard), the view
# reopens showing the current values, and a zoom change resizes the host window.
# Usage: editor_window_test.sh AAXHOST MODULE
# Exit 77 (skipped) when the X tools are missing. Waits poll with a time limit.
set -u
aaxhost=$1
module=$2

for tool in xvfb-run xdotool xwininfo import compare convert; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool not installed"; exit 77; }
done
if [ -z "${AAXHOST_IN_XVFB:-}" ]; then
  AAXHOST_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

work=$(mktemp -d)
host_pid=
cleanup() {
  exec 3>&- 2>/dev/null
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; sed 's/^/  host: /' "$work/out"; exit 1; }

wait_for() {  # SECONDS COMMAND...
  local limit=$1; shift
  local end=$(( $(date +%s%N) / 1000000 + limit * 1000 ))
  while [ $(( $(date +%s%N) / 1000000 )) -lt $end ]; do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
said() { grep -qF -- "$1" "$work/out"; }
count() { grep -cF -- "$1" "$work/out"; }
send() { echo "$1" >&3; }

size_is() {  # WINDOW WxH
  local w h
  w=$(xwininfo -id "$1" 2>/dev/null | sed -n 's/^ *Width: //p')
  h=$(xwininfo -id "$1" 2>/dev/null | sed -n 's/^ *Height: //p')
  [ "${w}x${h}" = "$2" ]
}
child_of() { xwininfo -id "$1" -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p' | head -n 1; }

# A piece of the host window as a PNG: shot NAME X Y W H
shot() {
  import -window "$HW" "$work/full.png" 2>/dev/null &&
    convert "$work/full.png" -crop "$4x$5+$2+$3" +repage "$work/$1.png" 2>/dev/null
}
# Number of pixels that differ by more than a small tolerance.
differing() { compare -metric AE -fuzz 8% "$work/$1.png" "$work/$2.png" null: 2>&1 | cut -d' ' -f1 | cut -d. -f1; }

mkfifo "$work/in"
xdotool mousemove 0 0
"$aaxhost" --module "$module" editor --variant stereo --seconds 90 <"$work/in" >"$work/out" 2>&1 &
host_pid=$!
exec 3>"$work/in"
wait_for 20 said "view opened" || fail "no view"
HW=$(( $(sed -n 's/^host window \(0x[0-9a-f]*\).*/\1/p' "$work/out") ))

# The editor opens as a child window of the host window, both 400 x 327.
wait_for 10 size_is "$HW" 400x327 || fail "host window is not 400x327"
child=$(child_of "$HW")
[ -n "$child" ] || fail "no child window in the host window"
wait_for 10 size_is "$child" 400x327 || fail "editor window is not 400x327"
echo "ok: editor 400x327 inside the host window"

# A drag up on Ratio raises the host parameter.
xdotool mousemove --window "$HW" 85 130 mousedown 1 sleep 0.2 mousemove --window "$HW" 85 110 sleep 0.2 \
  mousemove --window "$HW" 85 80 sleep 0.3 mouseup 1
wait_for 5 said 'parameter 2: Ratio = ' || fail "the drag did not reach the host parameter"
said 'host: click on "2: Ratio" with modifiers 0' || fail "the click was not offered to the host"
echo "ok: drag on Ratio -> $(grep 'parameter 2: Ratio' "$work/out" | tail -n 1)"

# Clicks with modifiers: Ctrl+Alt+Super (from the keyboard's state) and a right click.
xdotool mousemove --window "$HW" 85 255 keydown ctrl keydown alt keydown super sleep 0.2 click 1 sleep 0.3 \
  keyup super keyup alt keyup ctrl
wait_for 5 said 'host: click on "4: Time" with modifiers 14' || fail "Ctrl+Alt+Super click did not pass 14"
xdotool mousemove --window "$HW" 313 252 sleep 0.1 click 3
wait_for 5 said 'host: click on "6: Output" with modifiers 16' || fail "right click did not pass 16"
echo "ok: modifier sets 14 and 16"

# The meter's needle moves while audio plays: two pictures of the meter differ.
send "set 5: Compression=1"
xdotool mousemove 0 0
moved=0
shot meter0 150 110 100 56 || fail "no screenshot"
for _ in $(seq 1 20); do
  sleep 0.15
  shot meter1 150 110 100 56
  if [ "$(differing meter0 meter1)" -gt 20 ] 2>/dev/null; then moved=1; break; fi
done
[ "$moved" = 1 ] || fail "the meter needle did not move"
echo "ok: meter needle moves"

# Host automation moves the Time knob on screen.
shot time0 35 205 100 100
send "set 4: Time=0.95"
wait_for 5 said 'parameter 4: Time = 9.50 (0.9500)' || fail "automation did not change the host parameter"
wait_for 5 eval 'shot time1 35 205 100 100 && [ "$(differing time0 time1)" -gt 100 ]' ||
  fail "the Time knob did not move on screen"
echo "ok: host automation moves the knob"

# Closing and reopening the view shows the current value again.
sleep 0.3
shot before 35 205 100 100
send "reopen"
wait_for 10 eval '[ "$(count "view opened")" -ge 2 ]' || fail "the view did not reopen"
wait_for 10 eval 'child=$(child_of "$HW"); [ -n "$child" ] && size_is "$child" 400x327' || fail "no editor after reopening"
wait_for 5 eval 'shot after 35 205 100 100 && [ "$(differing before after)" -lt 50 ]' ||
  fail "the reopened editor does not show the current Time"
echo "ok: reopened with the current values"

# A zoom change in the editor resizes the host window.
send "zoom 2"
wait_for 5 said "host window resized to 800x654" || fail "the host was not asked for 800x654"
wait_for 10 size_is "$HW" 800x654 || fail "host window is not 800x654"
wait_for 10 eval 'size_is "$(child_of "$HW")" 800x654' || fail "editor window is not 800x654"
echo "ok: zoom 2 resizes the host window to 800x654"

send "quit"
wait "$host_pid"
status=$?
host_pid=
[ "$status" = 0 ] || fail "aaxhost ended with status $status"
said "host window closed" || fail "no orderly close"
echo "ok: closed"

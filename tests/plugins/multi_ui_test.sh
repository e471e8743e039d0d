#!/usr/bin/env bash
# Two instances of the CLAP plug-in in one process (our claphost in its gui mode), each with
# its editor in a window of its own, a tone playing through both, under a virtual X server.
# Usage: multi_ui_test.sh CLAPHOST CLAPDIR
#  - a knob drag in one editor reaches that instance only (as each instance holds its
#    values, and as the edits it reports to the host, begin and end included), and that
#    editor's preset bar shows the preset as changed;
#  - a host change of one instance's parameter turns the knob in that instance's editor only;
#  - zooming one editor to 200 % with its wheel gesture resizes its host window to
#    800 x 654 and leaves the other at 400 x 327;
#  - "Hide" hints in one editor's configuration menu hides them in the other editor too;
#  - closing one editor leaves the process and the other editor working: its drags still
#    reach its instance and its meter still moves;
#  - a screenshot shows both whole editors (QRT_UI_SHOT=FILE.png keeps the pictures);
#  - with QRT_ASAN_RUNTIME (AddressSanitizer's runtime library) the host runs with it
#    preloaded, so its allocator checks the plug-in's heap through all of this.
# Exit 77 (skipped) when a tool is missing.
set -u
claphost=$1 dir=$2
. "$(dirname "$0")/claphost_gui_session.sh" 1280x700x24 xdotool xwininfo import convert compare -- "$@"
pointer_rest="0 690"  # off both editors
fail() {
  echo "FAIL: $*"
  grep -v 'Gain Reduction' "$work/out" | tail -${QRT_LOG_LINES:-25} | sed 's/^/  claphost: /'
  exit 1
}
size_of() { xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
size_is() { [ "$(size_of "$1")" = "$2" ]; }
# The value instance I holds for NAME, asked through the `values` command.
value_of() {  # I NAME
  local mark; mark=$(grep -c '^values end$' "$work/out")
  echo values >&3
  wait_for 5 sh -c "[ \$(grep -c '^values end\$' '$work/out') -gt $mark ]" || fail "no answer to values"
  awk -v p="instance $1: $2 = " 'index($0, p) == 1 { v = $0 } /^values end$/ { last = v } END { print last }' \
    "$work/out" | sed 's/^[^=]*= \([^ ]*\) .*/\1/'
}
# The number of distinct colours in an area of a screenshot: an editor shows thousands
# (shading, anti-aliased text), an empty window one.
colours_at() {  # PNG WxH+X+Y
  convert "$1" -crop "$2" +repage -format %k info:
}
colours_in() {  # PNG WID
  eval "$(xdotool getwindowgeometry --shell "$2")"
  colours_at "$1" "${WIDTH}x${HEIGHT}+$X+$Y"
}
# Pixels of an editor area that differ between two shots.
area_changed() {  # A.png B.png WID WxH+X+Y (editor points at zoom 1)
  eval "$(xdotool getwindowgeometry --shell "$3")"
  local size=${4%%+*} at=${4#*+}
  local crop="${size}+$((X + ${at%+*}))+$((Y + ${at#*+}))"
  convert "$1" -crop "$crop" +repage "$work/m1.png"
  convert "$2" -crop "$crop" +repage "$work/m2.png"
  compare -metric AE -fuzz 10% "$work/m1.png" "$work/m2.png" null: 2>&1 | cut -d' ' -f1
}
meter_moved() { area_changed "$1" "$2" "$3" 110x52+145+113; }  # the meter's face
keep_shot() { [ -n "${QRT_UI_SHOT:-}" ] && cp "$1" "${QRT_UI_SHOT%.png}$2.png"; return 0; }

[ -n "${QRT_ASAN_RUNTIME:-}" ] &&
  host_cmd=(env LD_PRELOAD="$QRT_ASAN_RUNTIME" ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 "$claphost")
start_claphost "$dir/QRTVelmora.clap" --instances 2 --seconds 90
wait_for 20 said '^instance 2: editor 0x' || fail "the two editors did not open"
w1=$(( $(sed -n 's/^instance 1: editor \(0x[0-9a-f]*\) .*/\1/p' "$work/out") ))
w2=$(( $(sed -n 's/^instance 2: editor \(0x[0-9a-f]*\) .*/\1/p' "$work/out") ))
xdotool windowmove "$w2" 850 0
wait_for 5 size_is "$w1" 400x327 || fail "window 1 is $(size_of "$w1"), not 400x327"
size_is "$w2" 400x327 || fail "window 2 is $(size_of "$w2"), not 400x327"
sleep 1

# Both editors, whole: each window shows the editor's face (the meter bright, the rest dark).
import -window root "$work/both.png" || fail "no screenshot"
keep_shot "$work/both.png" ""
for w in "$w1" "$w2"; do
  c=$(colours_in "$work/both.png" "$w")
  [ "$c" -ge 500 ] || fail "window $w shows only $c colours"
done

# A drag in editor 1 (Compression, at (200, 252)) reaches instance 1 only.
drag_knob "$w1" 200 252
name_before="$work/both.png"
wait_for 5 said '^instance 1: end Compression$' || fail "no edit of Compression reported by instance 1"
said '^instance 1: begin Compression$' || fail "the edit did not begin a gesture"
c1=$(value_of 1 Compression) c2=$(value_of 2 Compression)
echo "after a drag in editor 1: Compression $c1 in instance 1, $c2 in instance 2"
awk -v v="$c1" 'BEGIN { exit !(v > 8) }' || fail "instance 1 holds Compression $c1 after the drag"
[ "$c2" = 5 ] || fail "the drag in editor 1 changed instance 2's Compression to $c2"
said '^instance 2: \(begin\|end\) Compression' && fail "instance 2 reported an edit of Compression"
# Its preset bar marks the preset as changed ("Default *", the name field at (128, 3)-(366, 23))
# and offers the undo (the arrows at (316, 29)-(366, 49)); editor 2's bar stays as it was.
sleep 0.3
import -window root "$work/edited.png" || fail "no screenshot"
marked=$(area_changed "$name_before" "$work/edited.png" "$w1" 238x20+128+3)
undo=$(area_changed "$name_before" "$work/edited.png" "$w1" 50x20+316+29)
other=$(area_changed "$name_before" "$work/edited.png" "$w2" 238x46+128+3)
echo "editor 1's bar after its drag: $marked pixels changed on the name, $undo on undo; editor 2's: $other"
[ "${marked%.*}" -gt 20 ] || fail "editor 1's preset bar does not show the preset as changed"
[ "${undo%.*}" -gt 20 ] || fail "editor 1's preset bar does not offer the undo"
[ "${other%.*}" -lt 5 ] || fail "editor 2's preset bar changed with editor 1's edit"

# A drag in editor 2 (Time, at (85, 252)) reaches instance 2 only.
drag_knob "$w2" 85 252
wait_for 5 said '^instance 2: end Time$' || fail "no edit of Time reported by instance 2"
t1=$(value_of 1 Time) t2=$(value_of 2 Time)
echo "after a drag in editor 2: Time $t1 in instance 1, $t2 in instance 2"
awk -v v="$t2" 'BEGIN { exit !(v > 8) }' || fail "instance 2 holds Time $t2 after the drag"
[ "$t1" = 5 ] || fail "the drag in editor 2 changed instance 1's Time to $t1"
said '^instance 1: \(begin\|end\) Time' && fail "instance 1 reported an edit of Time"
[ "$(value_of 2 Compression)" = 5 ] || fail "the drag in editor 2 moved Compression too"

# The host sets instance 2's Ratio to 6:1: editor 2's Ratio knob (around (85, 137)) turns,
# editor 1's stays.
import -window root "$work/r1.png" || fail "no screenshot"
echo "set 2 Ratio 6" >&3
turned=0
for i in 1 2 3 4 5 6 7 8 9 10; do
  sleep 0.2
  import -window root "$work/r2.png" || fail "no screenshot"
  turned=$(area_changed "$work/r1.png" "$work/r2.png" "$w2" 50x50+60+112)
  [ "${turned%.*}" -gt 50 ] && break
done
still=$(area_changed "$work/r1.png" "$work/r2.png" "$w1" 50x50+60+112)
echo "host sets Ratio of instance 2: $turned pixels changed on its knob, $still on editor 1's"
[ "${turned%.*}" -gt 50 ] || fail "editor 2's Ratio knob did not follow the host"
[ "${still%.*}" -lt 5 ] || fail "editor 1's Ratio knob moved with instance 2's"
[ "$(value_of 2 Ratio)" = 6 ] && [ "$(value_of 1 Ratio)" = 3 ] || fail "Ratio is not 6 in instance 2 and 3 in instance 1"

# "Hide" hints in editor 1's configuration menu: editor 2, a window of its own, stops
# showing them too (its idle tick follows the process-wide switch). A hint is the box the
# frame draws below the pointer after it rests a second on a control: here on editor 2's
# Compression knob, the box in the strip below it.
hint_pixels() {  # changed pixels in editor 2's lower strip after a rest on its knob
  xdotool mousemove 0 690
  sleep 0.3
  import -window root "$work/h1.png" || fail "no screenshot"
  eval "$(xdotool getwindowgeometry --shell "$w2")"
  xdotool mousemove $((X + 200)) $((Y + 240))
  sleep 1.8
  import -window root "$work/h2.png" || fail "no screenshot"
  xdotool mousemove 0 690
  area_changed "$work/h1.png" "$work/h2.png" "$w2" 400x62+0+262
}
click_at() {  # WID X Y
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + $2)) $((Y + $3)) click 1
  sleep 0.2
}
shown=$(hint_pixels)
[ "${shown%.*}" -gt 100 ] || fail "editor 2 shows no hint on its knob ($shown pixels changed)"
click_at "$w1" 385 13    # configuration button
click_at "$w1" 250 165   # the hints row's "Hide"
click_at "$w1" 385 13    # closes the menu
sleep 0.3
hidden=$(hint_pixels)
echo "hints in editor 2: $shown pixels changed by a hint before, $hidden after \"Hide\" in editor 1"
[ "${hidden%.*}" -lt 20 ] || fail "editor 2 still shows hints after \"Hide\" in editor 1"
keep_shot "$work/h2.png" "-hints"

# Zoom editor 1 to 200 %: twenty wheel steps up on its percentage (bar point (30, 13)).
# Its host window follows; the other window keeps its size.
eval "$(xdotool getwindowgeometry --shell "$w1")"
xdotool mousemove $((X + 30)) $((Y + 13))
sleep 0.1
xdotool click --repeat 20 --delay 40 4
wait_for 10 size_is "$w1" 800x654 || fail "window 1 is $(size_of "$w1") after zooming to 200 %, not 800x654"
said '^instance 1: window 800x654$' || fail "the editor did not ask for 800x654"
size_is "$w2" 400x327 || fail "window 2 changed to $(size_of "$w2") with editor 1's zoom"
said '^instance 2: window' && fail "editor 2 asked for a new size"
xdotool mousemove 0 690
sleep 0.5
import -window root "$work/zoom.png" || fail "no screenshot"
keep_shot "$work/zoom.png" "-zoom"
c=$(colours_in "$work/zoom.png" "$w1")
[ "$c" -ge 500 ] || fail "the zoomed window shows only $c colours"
# The editor fills the grown window: its lower right quarter is drawn too.
c=$(colours_at "$work/zoom.png" 400x327+400+327)
[ "$c" -ge 500 ] || fail "the zoomed editor does not fill its window ($c colours in its lower right quarter)"
echo "editor 1 at 200 %: window $(size_of "$w1"); window 2 $(size_of "$w2")"

# Close editor 1: the process and editor 2 carry on.
echo "close 1" >&3
wait_for 5 said '^instance 1: editor closed$' || fail "editor 1 did not close"
sleep 0.5
kill -0 "$host_pid" 2>/dev/null || fail "the host died when editor 1 closed"
import -window root "$work/before.png" || fail "no screenshot"
drag_knob "$w2" 200 252
wait_for 5 said '^instance 2: end Compression$' || fail "editor 2 no longer edits after editor 1 closed"
c2=$(value_of 2 Compression)
awk -v v="$c2" 'BEGIN { exit !(v > 8) }' || fail "instance 2 holds Compression $c2 after the drag"
[ "$(value_of 1 Compression)" = "$c1" ] || fail "instance 1's Compression changed"
# A deeper compression moves editor 2's needle: it still draws what its instance does.
moved=0
for i in 1 2 3 4 5 6 7 8 9 10; do
  sleep 0.3
  import -window root "$work/after.png" || fail "no screenshot"
  moved=$(meter_moved "$work/before.png" "$work/after.png" "$w2")
  [ "${moved%.*}" -gt 50 ] && break
done
keep_shot "$work/after.png" "-closed"
echo "editor 2 after editor 1 closed: Compression $c2, $moved meter pixels changed"
[ "${moved%.*}" -gt 50 ] || fail "editor 2's meter did not move"

echo quit >&3
wait "$host_pid"
status=$?
host_pid=
[ "$status" = 0 ] || fail "claphost exited with $status"
grep -q 'left a timer' "$work/out" && fail "a closed editor left a timer"
echo "ok"

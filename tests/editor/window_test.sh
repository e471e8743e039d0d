#!/usr/bin/env bash
# The editor in a real window under a virtual X server, driven with xdotool and
# photographed with ImageMagick. Usage: window_test.sh VELMORA CASE
#   zoom1, zoom2  the window measures 400 x 327 points times the zoom and shows what
#                 the headless render of the same state shows
#   drag          a wheel step and a drag of 150 points right on Compression at zoom 2
#   hint          resting on Time shows its hint after about a second; 2 points hide it
#   embed         the editor inside a host window given by its id
#   ends          an embedded editor closing by itself exits cleanly; no display, exit 1
#   presets       the preset bar: next/previous, the browser (category, preset, closing
#                 click), undo/redo across a knob turn, A/B switch and copy
#   zoom          zoom by wheel, double click and the corner drag; the next editor opens
#                 at the stored zoom
#   clipboard     copy in one editor process, paste in a second; save through the file
#                 dialog (answered by the test) and read the file back
#   savename      without a system dialog: Save asks in the bar, the name typed with the
#                 keyboard; a right click on the name renames the file
#   keys          the name field's selection and clipboard with real keys (typing replaces
#                 the suggestion, Ctrl+C/Ctrl+V through the X clipboard); the saved preset
#                 becomes current; the browser and the configuration menu answer keys
# Exit 77 (skipped) when the X tools are missing. Everything waits by polling with a
# time limit, never by fixed sleeps alone.
set -u
velmora=$1
case_name=$2

for tool in xvfb-run xdotool import compare; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool not installed"; exit 77; }
done
if [ -z "${VELMORA_IN_XVFB:-}" ]; then
  VELMORA_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

work=$(mktemp -d)
# Settings and user presets of our own, so no case sees another's zoom or clipboard.
export XDG_CONFIG_HOME="$work/config" HOME="$work/home" USERPROFILE="$work/home"
mkdir -p "$HOME"
editor_pid=
cleanup() {
  [ -n "$editor_pid" ] && kill "$editor_pid" 2>/dev/null && wait "$editor_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; [ -f "$work/out" ] && sed 's/^/  editor: /' "$work/out"; exit 1; }

# wait_for SECONDS COMMAND...: true once COMMAND succeeds, false after the limit.
wait_for() {
  local limit=$1; shift
  local end=$(( $(date +%s%N) / 1000000 + limit * 1000 ))
  while [ $(( $(date +%s%N) / 1000000 )) -lt $end ]; do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Starts the editor with the given options; sets WID (the editor window, decimal).
start_editor() {
  xdotool mousemove 0 0
  "$velmora" editor --seconds 60 "$@" >"$work/out" 2>&1 &
  editor_pid=$!
  wait_for 15 grep -q '^editor window 0x' "$work/out" || fail "no editor window line"
  WID=$(( $(sed -n 's/^editor window \(0x[0-9a-f]*\).*/\1/p' "$work/out") ))
}

geometry_is() { xdotool getwindowgeometry "$1" 2>/dev/null | grep -q "Geometry: $2\$"; }

# The window's content against the headless render: the share of pixels differing by
# more than a small colour tolerance stays under 1 %.
matches_render() {  # window render.png
  import -window "$1" "$work/shot.png" 2>/dev/null || return 1
  local size; size=$(identify -format '%wx%h' "$2")
  convert "$work/shot.png" -crop "${size}+0+0" +repage "$work/shot-crop.png" 2>/dev/null || return 1
  local differing; differing=$(compare -metric AE -fuzz 6% "$work/shot-crop.png" "$2" null: 2>&1 | cut -d' ' -f1)
  local total=$(( ${size%x*} * ${size#*x} ))
  echo "  $differing of $total pixels differ" > "$work/last-compare"
  [ "${differing%.*}" -lt $(( total / 100 )) ] 2>/dev/null
}

last_value() {  # NAME -> the last value (0..1) the editor reported for it
  grep "^$1: " "$work/out" | tail -n 1 | sed 's/.*(\([0-9.]*\))$/\1/'
}

stop_editor() {
  kill "$editor_pid" 2>/dev/null; wait "$editor_pid" 2>/dev/null; editor_pid=
}

# Clicks at bar/editor point (x, y) of the window at zoom 1 (frame points: the bar on top).
click_at() {
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  xdotool mousemove "$(( X + $1 ))" "$(( Y + $2 ))"
  sleep 0.1
  xdotool click 1
}
said() { grep -q -- "$1" "$work/out"; }
last_said() {  # PREFIX -> the last line starting with it
  grep "^$1" "$work/out" | tail -n 1
}
param_lines() { grep -c '^[A-Za-z]*: .*([0-9.]*)$' "$work/out"; }

case "$case_name" in
  zoom1 | zoom2)
    zoom=${case_name#zoom}
    w=$(( 400 * zoom )); h=$(( 327 * zoom ))
    "$velmora" editor --render "$work/render.png" --zoom "$zoom" || fail "render"
    start_editor --zoom "$zoom" --still --quiet
    wait_for 10 geometry_is "$WID" "${w}x${h}" || fail "window is not ${w}x${h}: $(xdotool getwindowgeometry "$WID")"
    wait_for 15 matches_render "$WID" "$work/render.png" || fail "screenshot differs from the render:$(cat "$work/last-compare")"
    cat "$work/last-compare"
    ;;
  drag)
    start_editor --zoom 2 --still
    wait_for 10 geometry_is "$WID" "800x654" || fail "window not zoomed"
    eval "$(xdotool getwindowgeometry --shell "$WID")"
    # The Compression knob's centre: editor (200, 200) below the 52-point band, times 2.
    cx=$(( X + 400 )); cy=$(( Y + 504 ))
    xdotool mousemove "$cx" "$cy"
    xdotool click 5   # one wheel step down: 0.5 - 0.05
    wait_for 10 sh -c "grep -q '^Compression: .*(0.4500)\$' '$work/out'" || fail "wheel step not reported"
    xdotool mousedown 1
    for step in 60 120 180 240 300; do
      xdotool mousemove "$(( cx + step ))" "$cy"
      sleep 0.05
    done
    xdotool mouseup 1
    wait_for 10 sh -c "[ \"\$(grep '^Compression: ' '$work/out' | tail -n 1 | sed 's/.*(\([0-9.]*\))\$/\1/')\" = 0.9500 ]" ||
      fail "after 150 points right Compression is $(last_value Compression), not 0.9500"
    echo "  Compression 0.4500 -> $(last_value Compression)"
    ;;
  hint)
    start_editor --still
    wait_for 10 geometry_is "$WID" "400x327" || fail "window size"
    eval "$(xdotool getwindowgeometry --shell "$WID")"
    # The Time knob's centre: editor (85, 200), 52 points below the band's top.
    xdotool mousemove "$(( X + 85 ))" "$(( Y + 252 ))"
    start_ms=$(( $(date +%s%N) / 1000000 ))
    wait_for 6 grep -q '^hint shown: Sets up the combined attack and release time$' "$work/out" ||
      fail "no hint over the Time knob"
    waited=$(( $(date +%s%N) / 1000000 - start_ms ))
    [ "$waited" -ge 700 ] || fail "the hint came after $waited ms, before the rest time"
    xdotool mousemove_relative 2 0
    wait_for 3 sh -c "tail -n 1 '$work/out' | grep -q '^hint hidden\$'" || fail "a 2-point move left the hint up"
    echo "  hint after $waited ms, hidden by a 2-point move"
    ;;
  embed)
    "$velmora" editor --render "$work/render.png" || fail "render"
    start_editor --embed --still --quiet
    host=$(xdotool search --name '^velmora editor host$' | head -n 1)
    [ -n "$host" ] || fail "no host window"
    wait_for 10 geometry_is "$WID" "400x327" || fail "editor window size"
    # The host's own window shows the editor: it lives inside it.
    wait_for 15 matches_render "$host" "$work/render.png" || fail "host window does not show the editor:$(cat "$work/last-compare")"
    cat "$work/last-compare"
    ;;
  ends)
    # Closing by itself: the host window goes after the editor's, with no X error, and
    # without a display the tool says so instead of crashing.
    "$velmora" editor --embed --still --quiet --seconds 2 >"$work/out" 2>&1
    status=$?
    [ "$status" -eq 0 ] || fail "embedded editor ended with status $status"
    ! grep -q "X Error" "$work/out" || fail "X error at the end"
    DISPLAY= "$velmora" editor --seconds 1 >"$work/out" 2>&1
    status=$?
    [ "$status" -eq 1 ] || fail "no display: status $status, not 1"
    grep -q "cannot open display" "$work/out" || fail "no display: no 'cannot open display'"
    ! grep -q "assertion" "$work/out" || fail "no display: toolkit assertions"
      ;;
  presets)
    start_editor --still
    wait_for 10 geometry_is "$WID" "400x327" || fail "window size"
    wait_for 10 said '^preset: Default$' || fail "no preset name"
    n=$(param_lines)
    click_at 100 13   # next
    wait_for 5 said '^preset: CompressLite1$' || fail "next did not load CompressLite1"
    wait_for 5 sh -c "[ \$(grep -c '^[A-Za-z]*: .*([0-9.]*)\$' '$work/out') -gt $n ]" || fail "next changed no parameter"
    click_at 80 13    # previous
    wait_for 5 sh -c "last_line=\$(grep '^preset: ' '$work/out' | tail -n 1); [ \"\$last_line\" = 'preset: Default' ]" ||
      fail "previous did not return to Default"
    # The browser: category "Bus Compression" (second row), its third preset, then a
    # click in the empty part of the list.
    click_at 200 13
    wait_for 5 said '^browser opened$' || fail "browser did not open"
    click_at 100 117
    click_at 295 137
    wait_for 5 said '^preset: Bus Comp 2$' || fail "choosing a preset did not load it"
    click_at 300 260
    wait_for 5 said '^browser closed$' || fail "a click outside the cells left the browser open"
    [ "$(last_said 'preset: ')" = "preset: Bus Comp 2" ] || fail "closing loaded something"
    # Undo and redo across a knob turn (a wheel step on Compression) and the load.
    click_at 200 252 >/dev/null; xdotool click 5
    wait_for 5 sh -c "grep '^preset: ' '$work/out' | tail -n 1 | grep -q '^preset: Bus Comp 2 \*\$'" || fail "no modified mark"
    click_at 330 40
    wait_for 5 sh -c "grep '^preset: ' '$work/out' | tail -n 1 | grep -q '^preset: Bus Comp 2\$'" || fail "undo of the knob"
    click_at 350 40
    wait_for 5 sh -c "grep '^preset: ' '$work/out' | tail -n 1 | grep -q '^preset: Bus Comp 2 \*\$'" || fail "redo of the knob"
    click_at 330 40; click_at 330 40
    # (Whether the setup then counts as modified is the undo list's business.)
    wait_for 5 sh -c "grep '^preset: ' '$work/out' | tail -n 1 | grep -Eq '^preset: Default( \*)?\$'" || fail "undo of the load"
    # A/B: B is the other setup; copy it over A, and back on A nothing changes.
    names=$(grep -c '^preset: ' "$work/out")
    click_at 100 13
    wait_for 5 sh -c "[ \$(grep -c '^preset: ' '$work/out') -gt $names ]" || fail "next in Bus Compression"
    click_at 216 40
    wait_for 5 sh -c "grep '^preset: ' '$work/out' | tail -n 1 | grep -q '^preset: Default\$'" || fail "switch to B"
    click_at 278 40
    sleep 0.3; n=$(param_lines)
    click_at 216 40
    sleep 0.5
    [ "$(param_lines)" -eq "$n" ] || fail "after copying B to A, switching to A changed parameters"
    echo "  $(grep -c '^preset: ' "$work/out") name changes"
    ;;
  zoom)
    start_editor --still
    wait_for 10 geometry_is "$WID" "400x327" || fail "window size"
    eval "$(xdotool getwindowgeometry --shell "$WID")"
    xdotool mousemove "$(( X + 30 ))" "$(( Y + 13 ))"
    sleep 0.1
    xdotool click 4 click 4 click 4
    wait_for 10 geometry_is "$WID" "460x376" || fail "three wheel steps: $(xdotool getwindowgeometry "$WID")"
    xdotool click --repeat 2 --delay 80 1
    wait_for 10 geometry_is "$WID" "400x327" || fail "double click did not reset: $(xdotool getwindowgeometry "$WID")"
    # The corner: rest on it, then drag it out by half.
    xdotool mousemove "$(( X + 395 ))" "$(( Y + 322 ))"
    sleep 0.3
    xdotool mousedown 1
    # The corner is polled on the idle tick: hold the button there for a few ticks first.
    sleep 0.2
    for step in 1 2 3 4 5 6 7 8 9 10; do
      xdotool mousemove "$(( X + 395 + step * 20 ))" "$(( Y + 322 + step * 16 ))"
      sleep 0.06
    done
    sleep 0.2
    xdotool mouseup 1
    wait_for 5 sh -c "! xdotool getwindowgeometry '$WID' | grep -q 'Geometry: 400x327\$'" || fail "the corner drag did not zoom"
    sleep 0.3
    zoom=$(last_said 'zoom: ' | sed 's/zoom: \([0-9]*\)%/\1/')
    # The setting keeps whole percents: the next editor opens at that percentage.
    size="$(( 400 * zoom / 100 ))x$(( 327 * zoom / 100 ))"
    stop_editor
    start_editor --still
    wait_for 10 geometry_is "$WID" "$size" || fail "the next editor is not at the stored $zoom %: $(xdotool getwindowgeometry "$WID")"
    echo "  dragged to $zoom %, the next editor opened at $size"
    ;;
  clipboard)
    start_editor --still
    wait_for 10 said '^preset: Default$' || fail "no preset name"
    click_at 100 13
    wait_for 5 said '^preset: CompressLite1$' || fail "next"
    click_at 92 40    # Copy
    sleep 0.3
    stop_editor
    saved="$HOME/Saved from test.qrt"
    start_editor --still --answer-file-dialogs "$saved"
    wait_for 10 said '^preset: Default$' || fail "second editor"
    click_at 154 40   # Paste
    wait_for 5 said '^preset: clipboard ' || fail "paste in the second editor did not load the clipboard"
    click_at 30 40    # Save
    wait_for 5 said '^file dialog: Save preset' || fail "no save dialog"
    wait_for 5 test -f "$saved" || fail "nothing saved"
    "$velmora" presets show "$saved" > "$work/show" 2>&1 || fail "presets show: $(cat "$work/show")"
    grep -q 'clipboard' "$work/show" || fail "the saved file does not carry the pasted preset: $(cat "$work/show")"
    echo "  pasted and saved: $(head -n 1 "$work/show")"
    ;;
  savename)
    # No desktop portal under Xvfb, so no system save dialog: the name is typed into the
    # bar (the window's keys through DGL), Return saves; a right click on the name then
    # renames that file.
    start_editor --still
    wait_for 10 said '^preset: Default$' || fail "no preset name"
    root="$HOME/Documents/Vantreel/User Presets/QRT Velmora"
    click_at 30 40    # Save
    sleep 0.3
    xdotool key --delay 20 ctrl+a BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
    xdotool type --delay 30 "Typed in the bar"
    xdotool key Return
    wait_for 5 test -f "$root/Typed in the bar.qrt" || fail "typing a name and Return saved nothing: $(ls "$root")"
    # Load it from "My presets", then rename it with a right click on the name.
    click_at 200 13
    wait_for 5 said '^browser opened$' || fail "browser did not open"
    click_at 333 67   # the "My presets" tab
    click_at 295 97   # its first preset
    wait_for 5 said '^preset: Typed in the bar$' || fail "the saved preset did not load"
    click_at 369 13   # close
    eval "$(xdotool getwindowgeometry --shell "$WID")"
    xdotool mousemove "$(( X + 200 ))" "$(( Y + 13 ))" click 3
    sleep 0.3
    xdotool key --delay 20 End BackSpace BackSpace BackSpace
    xdotool type --delay 30 "Renamed"
    xdotool key Return
    wait_for 5 test -f "$root/Typed in the Renamed.qrt" || fail "the rename did not happen: $(ls "$root")"
    [ -f "$root/Typed in the bar.qrt" ] && fail "the old file is still there"
    wait_for 5 said '^preset: Typed in the Renamed$' || fail "the name did not follow the rename"
    echo "  saved by typing, renamed: $(ls "$root")"
    ;;
  keys)
    start_editor --still
    wait_for 10 said '^preset: Default$' || fail "no preset name"
    root="$HOME/Documents/Vantreel/User Presets/QRT Velmora"
    click_at 30 40    # Save: the suggestion comes selected, typing replaces it
    sleep 0.3
    xdotool type --delay 30 "My Glue"
    xdotool key Return
    wait_for 5 test -f "$root/My Glue.qrt" || fail "typing did not replace the suggestion: $(ls "$root")"
    wait_for 5 said '^preset: My Glue$' || fail "the bar does not show the saved preset: $(last_said 'preset: ')"
    # Save again: the saved name is suggested; Ctrl+C, End, Ctrl+V doubles it through the
    # X clipboard; Shift+Home, typing replaces the selection.
    click_at 30 40
    sleep 0.3
    xdotool key --delay 50 ctrl+c End ctrl+v
    sleep 0.3
    xdotool key --delay 30 Return
    wait_for 5 test -f "$root/My GlueMy Glue.qrt" || fail "Ctrl+C / Ctrl+V did not reach the clipboard: $(ls "$root")"
    click_at 30 40
    sleep 0.3
    xdotool key --delay 30 End shift+Left shift+Left shift+Left shift+Left
    xdotool type --delay 30 "Bus"
    xdotool key Return
    wait_for 5 test -f "$root/My GlueMy Bus.qrt" || fail "Shift+Left did not select: $(ls "$root")"
    # The browser: Escape closes it; Up and Return load the entry above the current one.
    click_at 200 13
    wait_for 5 said '^browser opened$' || fail "browser did not open"
    xdotool key Up Return
    wait_for 5 sh -c "grep '^preset: ' '$work/out' | tail -n 1 | grep -q '^preset: My Glue\$'" || fail "Up and Return did not load the entry above: $(last_said 'preset: ')"
    xdotool key Escape
    wait_for 5 said '^browser closed$' || fail "Escape left the browser open"
    click_at 385 13
    wait_for 5 said '^configuration menu opened$' || fail "configuration menu did not open"
    xdotool key Escape
    wait_for 5 said '^configuration menu closed$' || fail "Escape left the configuration menu open"
    echo "  saved by typing over the suggestion, pasted, selected, browsed by keys: $(ls "$root" | tr '\n' ' ')"
    ;;
  *)
    echo "unknown case $case_name"; exit 2 ;;
esac
echo "ok: $case_name"

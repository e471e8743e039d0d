#!/usr/bin/env bash
# The plug-in's editor in a real host under a virtual X server. Usage: ui_test.sh LV2DIR CASE
#   jalv        jalv.gtk3 opens the editor embedded in its window; the screenshot shows the
#               whole editor (400 x 327); dragging the Compression knob changes the host's
#               control: with a steady tone playing, the gain-reduction output deepens
#               and the editor's meter needle moves; zooming the editor to 200 % with its
#               wheel gesture grows it to 800 x 654 and jalv's window follows
# Exit 77 (skipped) when a tool is missing.
set -u
lv2dir=$1 case_name=$2
for tool in xvfb-run xdotool xwininfo import jackd jalv.gtk3 ecasound sox jack_lsp; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool not installed"; exit 77; }
done
if [ -z "${QRT_IN_XVFB:-}" ]; then
  QRT_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
uri=https://www.vantreel.example/plugins/qrt-velmora
export LV2_PATH=$lv2dir:/usr/lib/lv2 JACK_NO_AUDIO_RESERVATION=1 JACK_DEFAULT_SERVER=qrt-ui-$$
work=$(mktemp -d)
# Settings of our own: the zoom the editor stores must not reach the next run (or the user).
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for f in "$work"/*.log; do
    [ -f "$f" ] && grep -v 'XRun\|Process error\|gain_reduction' "$f" | tail -20 | sed "s|^|  $(basename "$f"): |"
  done
  exit 1
}
wait_for() {
  local end=$(( $(date +%s) + $1 )); shift
  while [ "$(date +%s)" -le $end ]; do "$@" && return 0; sleep 0.2; done
  return 1
}
jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
pids+=($!)
wait_for 10 jack_lsp >/dev/null 2>&1 || fail "no dummy JACK server"

# The editor's window (EWIN, by the window class DPF gives it) and its top-left corner on
# the screen (xwininfo: xdotool misplaces windows nested in GTK's); true once it is 400 x 327.
find_editor() {
  EWIN=$(xdotool search --onlyvisible --class 'Vantreel-QRT Velmora' 2>/dev/null | head -n 1)
  [ -n "$EWIN" ] || return 1
  eval "$(xwininfo -id "$EWIN" | awk '/Absolute upper-left X/ { print "EX=" $4 } /Absolute upper-left Y/ { print "EY=" $4 }')"
  size_is "$EWIN" 400x327
}
size_of() { xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
size_is() { [ "$(size_of "$1")" = "$2" ]; }
last_gr() { grep '^gain_reduction = ' "$work/jalv.log" | tail -1 | sed 's/.*= //'; }

case $case_name in
  jalv)
    stdbuf -oL jalv.gtk3 --print-controls --jack-name velm "$uri" >"$work/jalv.log" 2>&1 &
    pids+=($!)
    wait_for 20 find_editor || fail "no 400x327 editor window"
    sleep 1
    import -window root "$work/shot.png" || fail "no screenshot"
    # The editor's face: mostly dark, with the bright meter face; not an empty window.
    colours=$(convert "$work/shot.png" -crop "400x327+$EX+$EY" +repage -colors 64 -unique-colors txt:- | grep -c '#')
    [ "$colours" -ge 16 ] || fail "the editor area shows only $colours colours"
    [ -n "${QRT_UI_SHOT:-}" ] && cp "$work/shot.png" "$QRT_UI_SHOT"
    # A steady tone keeps the compressor working while the knob turns (a constant input
    # would not: the detector does not respond to DC).
    sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/tone.wav" synth 20 sine 1000 vol 0.5 || fail sox
    ecasound -q -t:19 -a:play -i "$work/tone.wav" -o jack,velm -a:rec -i jack,velm -o null </dev/null >"$work/ecasound.log" 2>&1 &
    pids+=($!)
    sleep 4
    before=$(last_gr)
    [ -n "$before" ] || fail "jalv prints no gain reduction"
    # Compression: the knob centred at (200, 252) of the editor; 150 points right turn it
    # to the top of its range, and the gain reduction of the tone deepens.
    xdotool mousemove $((EX + 200)) $((EY + 252)) mousedown 1
    for i in $(seq 1 15); do xdotool mousemove $((EX + 200 + i * 10)) $((EY + 252)); sleep 0.05; done
    xdotool mouseup 1
    deeper() { awk -v a="$before" -v b="$(last_gr)" 'BEGIN { exit !(b > a + 3.0) }'; }
    wait_for 12 deeper || fail "dragging Compression up did not deepen the gain reduction (from $before dB)"
    echo "gain reduction with a 1 kHz tone at 0.5: $before dB before the drag, $(last_gr) dB after"
    # The editor follows: the meter's needle has left its rest (the meter face at
    # (145, 113)-(255, 165) of the editor).
    import -window root "$work/after.png" || fail "no screenshot"
    [ -n "${QRT_UI_SHOT:-}" ] && cp "$work/after.png" "${QRT_UI_SHOT%.png}-after.png"
    convert "$work/shot.png" -crop "110x52+$((EX + 145))+$((EY + 113))" +repage "$work/m1.png"
    convert "$work/after.png" -crop "110x52+$((EX + 145))+$((EY + 113))" +repage "$work/m2.png"
    moved=$(compare -metric AE -fuzz 10% "$work/m1.png" "$work/m2.png" null: 2>&1 | cut -d' ' -f1)
    echo "meter pixels changed: $moved"
    [ "${moved%.*}" -gt 50 ] || fail "the editor's meter did not move"
    # Zoom to 200 %: twenty wheel steps up on the editor's percentage (bar point (30, 13)).
    # The editor grows to 800 x 654 and jalv's window grows with it.
    top=$(xdotool search --onlyvisible --name '^QRT Velmora$' | head -n 1)
    [ -n "$top" ] || fail "no jalv window named after the plug-in"
    top_before=$(size_of "$top")
    xdotool mousemove $((EX + 30)) $((EY + 13))
    sleep 0.1
    xdotool click --repeat 20 --delay 40 4
    wait_for 10 size_is "$EWIN" 800x654 || fail "the editor is $(size_of "$EWIN") at 200 %, not 800x654"
    holds_editor() { local s; s=$(size_of "$top"); [ "${s%x*}" -ge 800 ] && [ "${s#*x}" -ge 654 ]; }
    wait_for 10 holds_editor || fail "jalv's window stayed $(size_of "$top") around the 800x654 editor"
    echo "zoom 200 %: editor $(size_of "$EWIN"), jalv's window $top_before -> $(size_of "$top")" ;;
  *) fail "unknown case $case_name" ;;
esac
echo "ok: $case_name"

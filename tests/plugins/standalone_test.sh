#!/usr/bin/env bash
# The JACK standalone. Usage: standalone_test.sh PROGRAM VELMORA CASE
#   errors   without a JACK server, or without libjack, it stops at once (exit 1) naming
#            the reason and how to start a server; with a server but no X display it
#            stops at once too, saying so, and leaves no client behind in the server
#   session  under a virtual X server with a dummy JACK server: it registers two audio
#            inputs and two outputs; a recording played through it (ecasound) is what
#            velmora process makes of it, one period later, sample for sample up to the
#            noise floor; the whole editor shows; dragging the Compression knob lowers
#            the output of a steady tone; it quits cleanly on SIGTERM
# Exit 77 (skipped) when a tool is missing.
set -u
program=$1 velmora=$2 case_name=$3
client="QRT Velmora"
work=$(mktemp -d)
pids=()
# Last started, first stopped: the clients, then the JACK server, which then leaves JACK's
# registry of servers cleanly (it has eight places; a server that dies without leaving
# keeps its place, and when they are full no server starts).
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; wait "${pids[i]}" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for f in "$work"/*.log; do
    [ -f "$f" ] && grep -v 'XRun\|Process error' "$f" | tail -20 | sed "s|^|  $(basename "$f"): |"
  done
  exit 1
}
need() { for t in "$@"; do command -v "$t" >/dev/null 2>&1 || { echo "skipped: $t not installed"; exit 77; }; done; }
wait_for() {  # SECONDS COMMAND...
  local end=$(( $(date +%s) + $1 )); shift
  while [ "$(date +%s)" -le $end ]; do "$@" && return 0; sleep 0.2; done
  return 1
}

# A private dummy JACK server at 48 kHz. The standalone's output reaches a recording one
# period after its input left the player.
period=1024
start_jack() {
  export JACK_NO_AUDIO_RESERVATION=1 JACK_DEFAULT_SERVER=qrt-standalone-$$
  jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p $period >"$work/jackd.log" 2>&1 &
  pids+=($!)
  wait_for 10 jack_lsp >/dev/null 2>&1 || fail "the dummy JACK server did not start"
}
# The client's ports, one line each: name, direction, type.
ports() { jack_lsp -t -p "$client" 2>/dev/null | paste -d' ' - - - | tr -d '\t'; }

# Plays IN into the standalone's inputs for SECONDS and records its outputs as 32-bit
# float WAV (ecasound writes its WAV files with 16 bits whatever -f says; raw keeps -f).
through() {  # IN OUT SECONDS
  timeout $(( ${3%.*} + 20 )) ecasound -q -t:"$3" -a:play -i "$1" -o "jack,$client" \
    -a:rec -i "jack,$client" -f:f32_le,2,48000 -o "$work/rec.raw" </dev/null >"$work/ecasound.log" 2>&1 ||
    fail "ecasound"
  sox -t f32 -r 48000 -c 2 "$work/rec.raw" "$2" || fail "sox"
}
# The peak of A - B in dBFS ("-inf" when identical): finer than stat's six decimals.
peak_difference() { sox -m -v 1 "$1" -v -1 "$2" -n stats 2>&1 | awk '/^Pk lev dB/ { print $4 }'; }
rms() { sox "$1" -n trim "$2" "$3" stat 2>&1 | sed -n 's/^RMS *amplitude: *//p'; }
rms_db() { sox "$1" -n stats 2>&1 | awk '/^RMS lev dB/ { print $4 }'; }

case $case_name in
  errors)
    need jackd jack_lsp timeout
    # No server under this name: libjack's reason, not a "communication error".
    JACK_DEFAULT_SERVER=qrt-absent-$$ timeout 20 "$program" >"$work/noserver.log" 2>&1
    status=$?
    [ $status = 1 ] || fail "without a JACK server: exit status $status, not 1"
    grep -q "Unable to connect to the JACK server" "$work/noserver.log" || fail "no reason given without a server"
    grep -q "Start a JACK server first" "$work/noserver.log" || fail "no hint how to start a server"
    ! grep -q "Communication error" "$work/noserver.log" || fail "a missing server reported as a communication error"
    # No usable libjack (an empty file found first in the library path): the loader's
    # reason, then no server, as above.
    mkdir "$work/lib" && : >"$work/lib/libjack.so.0"
    LD_LIBRARY_PATH=$work/lib timeout 20 "$program" >"$work/nolib.log" 2>&1
    status=$?
    [ $status = 1 ] || fail "without libjack: exit status $status, not 1"
    grep -q "Failed to load JACK DLL" "$work/nolib.log" || fail "no word of the missing libjack"
    grep -q "Unable to connect to the JACK server" "$work/nolib.log" || fail "no reason given without libjack"
    ! grep -q "Communication error" "$work/nolib.log" || fail "a missing libjack reported as a communication error"
    # A server but no display: a clear stop, not a busy event loop with no window.
    start_jack
    env -u DISPLAY timeout 20 "$program" >"$work/nodisplay.log" 2>&1
    status=$?
    [ $status = 1 ] || fail "without a display: exit status $status, not 1"
    grep -q 'Cannot open the X display ""' "$work/nodisplay.log" || fail "no message without a display"
    [ -z "$(ports)" ] || fail "the client stayed in the server after the display failed" ;;
  session)
    need xvfb-run xdotool import convert jackd jack_lsp ecasound sox timeout
    if [ -z "${QRT_IN_XVFB:-}" ]; then
      QRT_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
    fi
    start_jack
    want="${client}:audio_in_1 properties: input, 32 bit float mono audio
${client}:audio_in_2 properties: input, 32 bit float mono audio
${client}:audio_out_1 properties: output, 32 bit float mono audio
${client}:audio_out_2 properties: output, 32 bit float mono audio"
    has_ports() { [ "$(ports | grep audio)" = "$want" ]; }
    start_standalone() {
      QRT_DEBUG_OUTPUT=1 "$program" >>"$work/standalone.log" 2>&1 &
      standalone=$!
      pids+=($standalone)
      wait_for 15 has_ports || fail "the standalone's ports: $(ports)"
    }
    # SIGTERM: the editor closes, the client leaves the server, exit status 0.
    stop_standalone() {
      kill -TERM $standalone
      timeout 10 tail -s 0.1 --pid=$standalone -f /dev/null || fail "the standalone did not quit on SIGTERM"
      wait $standalone
      local status=$?
      [ $status = 0 ] || fail "exit status $status after SIGTERM"
      [ -z "$(ports)" ] || fail "ports left behind after quitting"
    }
    start_standalone
    # The editor names the standalone as its format (the trace line it writes as it opens).
    named() { grep -qF 'QRT editor: JACK standalone for Linux; v.2.2.0.0 (sh.6.2.2b) build:07221109jack.x64; Show in file manager' "$work/standalone.log"; }
    wait_for 15 named || fail "the editor does not name its format: $(grep 'QRT editor' "$work/standalone.log")"

    # The sound: a plucked chord through the standalone against velmora process with the
    # standalone's defaults. The two differ only by the noise the product adds (about
    # 3e-8), whose generator had run on in the standalone before the recording began.
    sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/in.wav" synth 2.5 pluck C3 pluck E4 tremolo 3 40 vol 0.9 ||
      fail sox
    "$velmora" process "$work/in.wav" "$work/ref.wav" --float || fail velmora
    sox "$work/ref.wav" "$work/want.wav" trim 4800s 105600s || fail sox
    # A late cycle of the dummy server (an "XRun" in its log, common on a busy machine)
    # loses or repeats a period of the stream, and the compressor's memory carries the
    # step on for seconds: such a pass is played again, up to three times, each time
    # through a fresh standalone (the last pass's sound is in its memory too). Should
    # every pass be disturbed, the last is held to the level alone (RMS within 0.5 dB),
    # which a lost period hardly moves and a wrong setting does.
    for try in 1 2 3; do
      xruns=$(grep -c XRun "$work/jackd.log")
      through "$work/in.wav" "$work/out.wav" 2.5
      # 2.2 s from 0.1 s on, away from both ends: ecasound's first and last buffers are
      # its own business.
      sox "$work/out.wav" "$work/got.wav" trim $((period + 4800))s 105600s || fail sox
      diff=$(peak_difference "$work/got.wav" "$work/want.wav")
      echo "peak difference from velmora process over 2.2 s, one period later: $diff dBFS"
      # Below -120 dBFS (1e-6); one sample out of step gives about -20 dBFS.
      awk -v d="$diff" 'BEGIN { exit !(d == "-inf" || (d != "" && d + 0 < -120)) }' && break
      [ "$(grep -c XRun "$work/jackd.log")" != "$xruns" ] ||
        fail "the standalone's sound is not velmora process's (peak difference $diff dBFS)"
      if [ $try = 3 ]; then
        got=$(rms_db "$work/got.wav") want=$(rms_db "$work/want.wav")
        echo "every pass disturbed by late JACK cycles; RMS level $got dBFS, velmora process $want dBFS"
        awk -v a="$got" -v b="$want" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(a != "" && d < 0.5) }' ||
          fail "the standalone's level is not velmora process's ($got dBFS, not $want)"
        break
      fi
      echo "the JACK server was late during the pass; playing it again"
      stop_standalone
      start_standalone
    done

    # The editor: the whole 400 x 327 face.
    find_editor() {
      local w
      for w in $(xdotool search --onlyvisible --name "$client" 2>/dev/null); do
        if xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: 400x327'; then
          eval "$(xdotool getwindowgeometry --shell "$w")"
          EX=$X EY=$Y
          return 0
        fi
      done
      return 1
    }
    wait_for 10 find_editor || fail "no 400x327 editor window named $client"
    import -window root "$work/shot.png" || fail "no screenshot"
    colours=$(convert "$work/shot.png" -crop "400x327+$EX+$EY" +repage -colors 64 -unique-colors txt:- | grep -c '#')
    [ "$colours" -ge 16 ] || fail "the editor area shows only $colours colours"
    [ -n "${QRT_UI_SHOT:-}" ] && cp "$work/shot.png" "$QRT_UI_SHOT"

    # The knob: a steady 1 kHz tone (the detector ignores DC) through the standalone; 1 s
    # after ecasound joins the server, Compression dragged to the top of its range (150
    # points right of its centre at (200, 252) of the editor) deepens the compression and
    # the output falls to a quarter within about 2.5 s.
    sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/tone.wav" synth 5 sine 1000 vol 0.5 || fail sox
    ecasound_joined() { jack_lsp 2>/dev/null | grep -q '^ecasound'; }
    (
      wait_for 20 ecasound_joined || exit 1
      sleep 1
      xdotool mousemove $((EX + 200)) $((EY + 252)) mousedown 1
      for i in $(seq 1 15); do xdotool mousemove $((EX + 200 + i * 10)) $((EY + 252)); sleep 0.05; done
      xdotool mouseup 1
    ) &
    dragger=$!
    pids+=($dragger)
    through "$work/tone.wav" "$work/tone_out.wav" 4.8
    wait $dragger || fail "ecasound never joined the JACK server"
    before=$(rms "$work/tone_out.wav" 0.3 0.5) after=$(rms "$work/tone_out.wav" 4 0.5)
    echo "output RMS of a 1 kHz tone at 0.5: $before before the Compression drag, $after after"
    awk -v a="$before" -v b="$after" 'BEGIN { exit !(a != "" && b != "" && b < a * 0.7) }' ||
      fail "dragging Compression up did not lower the output ($before before, $after after)"

    stop_standalone ;;
  *) fail "unknown case $case_name" ;;
esac
echo "ok: $case_name"

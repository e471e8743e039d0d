#!/usr/bin/env bash
# The LV2 plug-ins outside a DAW, in hosts that connect audio and control ports only.
# Usage: outside_daw_test.sh LV2DIR VELMORA CLAPHOST PIPEWIRE_EXAMPLES CASE
#   lv2apply   lv2apply (one frame per run) with controls set by -c: stereo and mono, sample
#              for sample what velmora process gives with the same settings
#   gstreamer  the lv2 elements in gst-launch-1.0 pipelines from a WAV file to a WAV file,
#              controls as element properties: stereo and mono, sample for sample velmora
#              process; without lv2-enabled=true GStreamer bypasses the plug-in (it sets
#              every switch false, whatever its default), as the README says
#   pipewire   a headless PipeWire daemon of the test's own; each example filter-chain
#              configuration runs as a client, its nodes appear, and a DC input played
#              through it settles where velmora process settles with the example's controls
# Exit 77 (skipped) when a tool is missing (CLAPHOST compares the files).
set -u
lv2dir=$1 velmora=$2 claphost=$3 examples=$4 case_name=$5
uri=https://www.vantreel.example/plugins/qrt-velmora
work=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.log; do [ -f "$f" ] && sed "s|^|  $(basename "$f"): |" "$f" | tail -20; done; exit 1; }
need() { for t in "$@"; do command -v "$t" >/dev/null 2>&1 || { echo "skipped: $t not installed"; exit 77; }; done; }
same() { "$claphost" compare "$1" "$2" >"$work/compare.log" 2>&1 || fail "$3: not identical to velmora process"; }
wait_for() {  # SECONDS COMMAND...
  local end=$(( $(date +%s) + $1 )); shift
  while [ "$(date +%s)" -le $end ]; do "$@" && return 0; sleep 0.2; done
  return 1
}

# Only the built bundles, and the plug-in's user preset folder in a home of the test's own.
export LV2_PATH=$lv2dir HOME=$work/home
mkdir -p "$HOME"
need sox
sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/in.wav" synth 2 pluck C3 pluck E4 tremolo 3 40 vol 0.9 || fail sox
sox "$work/in.wav" -c 1 "$work/in1.wav" remix 1 || fail sox
settings=(--param Compression=0.7 --ratio 10:1 --time 3.5 --output 12 --process clear --valve +2)
"$velmora" process "$work/in.wav" "$work/ref.wav" --float "${settings[@]}" || fail velmora
"$velmora" process "$work/in1.wav" "$work/ref1.wav" --float "${settings[@]}" || fail velmora

case $case_name in
  lv2apply)
    need lv2apply
    controls=(-c compression 7 -c ratio 6 -c time 3.5 -c output 12 -c process 1 -c valve_level 5)
    lv2apply -i "$work/in.wav" -o "$work/out.wav" "${controls[@]}" "$uri" >"$work/lv2apply.log" 2>&1 ||
      fail "lv2apply stereo"
    same "$work/ref.wav" "$work/out.wav" "lv2apply stereo"
    lv2apply -i "$work/in1.wav" -o "$work/out1.wav" "${controls[@]}" "$uri-mono" >"$work/lv2apply.log" 2>&1 ||
      fail "lv2apply mono"
    same "$work/ref1.wav" "$work/out1.wav" "lv2apply mono"
    # With no -c at all: the plug-in's defaults, processing (lv2_enabled defaults to 1).
    "$velmora" process "$work/in.wav" "$work/plain.wav" --float || fail velmora
    lv2apply -i "$work/in.wav" -o "$work/out.wav" "$uri" >"$work/lv2apply.log" 2>&1 || fail "lv2apply defaults"
    same "$work/plain.wav" "$work/out.wav" "lv2apply with the defaults" ;;
  gstreamer)
    need gst-launch-1.0 gst-inspect-1.0
    # A registry of the test's own: GStreamer keeps the LV2 scan it made last.
    export GST_REGISTRY=$work/registry.bin
    gst-inspect-1.0 lv2 >"$work/inspect.log" 2>&1 || { echo "skipped: GStreamer has no lv2 plug-in (gstreamer1.0-plugins-bad)"; exit 77; }
    for e in www-vantreel-example-plugins-qrt-velmora www-vantreel-example-plugins-qrt-velmora-mono; do
      grep -q "$e:" "$work/inspect.log" || fail "GStreamer does not offer $e"
    done
    run() {  # ELEMENT IN OUT PROPERTIES...
      local element=$1 in=$2 out=$3; shift 3
      gst-launch-1.0 -q filesrc location="$in" ! wavparse ! audioconvert ! "$element" "$@" ! audioconvert ! \
        audio/x-raw,format=F32LE ! wavenc ! filesink location="$out" >"$work/gst.log" 2>&1
    }
    props=(lv2-enabled=true compression=7 ratio=6 time=3.5 output=12 process=Clear valve-level=5)
    run www-vantreel-example-plugins-qrt-velmora "$work/in.wav" "$work/out.wav" "${props[@]}" || fail "gst-launch stereo"
    same "$work/ref.wav" "$work/out.wav" "GStreamer stereo"
    run www-vantreel-example-plugins-qrt-velmora-mono "$work/in1.wav" "$work/out1.wav" "${props[@]}" || fail "gst-launch mono"
    same "$work/ref1.wav" "$work/out1.wav" "GStreamer mono"
    run www-vantreel-example-plugins-qrt-velmora "$work/in.wav" "$work/out.wav" compression=7 || fail "gst-launch bypassed"
    "$claphost" compare "$work/in.wav" "$work/out.wav" >/dev/null ||
      fail "without lv2-enabled=true GStreamer no longer bypasses: the README's advice is out of date" ;;
  pipewire)
    need pipewire pw-cli pw-link pw-play pw-record
    # A daemon of the test's own: its socket in a runtime folder of ours, no session bus
    # (it complains and goes on), no session manager (so the test makes the links).
    export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus
    unset DISPLAY PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    pipewire >"$work/daemon.log" 2>&1 &
    pids+=($!)
    wait_for 10 pw-cli info 0 >/dev/null 2>&1 || fail "the PipeWire daemon did not start"
    node_id() { pw-cli ls Node 2>/dev/null | awk -v n="\"$1\"" '/^\tid /{ id = $2; sub(",", "", id) } $1 == "node.name" && $3 == n { print id }'; }
    # Without a session manager nobody sets a node's port layout: do what it would do.
    ports() {  # NODE_NAME Input|Output CHANNELS POSITIONS
      local id; id=$(node_id "$1")
      [ -n "$id" ] || fail "no node $1"
      pw-cli set-param "$id" PortConfig "{ direction: $2, mode: dsp, format: { mediaType: audio, mediaSubtype: raw,
        format: F32P, rate: 48000, channels: $3, position: [ $4 ] } }" >/dev/null 2>&1 || fail "PortConfig of $1"
    }
    link_all() {  # FROM_NODE TO_NODE: their ports in order (FL to FL, FR to FR, MONO to MONO)
      local out in
      wait_for 5 sh -c "pw-link -o | grep -q '^$1:'" || fail "no output ports on $1"
      wait_for 5 sh -c "pw-link -i | grep -q '^$2:'" || fail "no input ports on $2"
      paste <(pw-link -o | grep "^$1:" | sort) <(pw-link -i | grep "^$2:" | sort) | while read -r out in; do
        pw-link "$out" "$in" || exit 1
      done || fail "linking $1 to $2"
    }
    level() { sox "$1" -n trim "$2" 1 stat 2>&1 | sed -n 's/^Maximum amplitude: *//p'; }
    close_to() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d < 0.001) }'; }
    # through CONF CHANNELS POSITIONS FILTER_IN FILTER_OUT VELMORA_SETTINGS...
    through() {
      local conf=$1 channels=$2 positions=$3 fin=$4 fout=$5; shift 5
      local name; name=$(basename "$conf" .conf)
      pipewire -c "$conf" >"$work/$name.log" 2>&1 &
      local client=$!
      pids+=($client)
      wait_for 10 sh -c "pw-cli ls Node 2>/dev/null | grep -q 'node.name = \"$fout\"'" || fail "$name: no node $fout"
      [ -n "$(node_id "$fin")" ] || fail "$name: no node $fin"
      grep -qi "error\|failed" "$work/$name.log" && fail "$name: the filter-chain client reports an error"
      sox -n -r 48000 -c "$channels" -b 32 -e floating-point "$work/dc.wav" synth 9 sine 0 vol 0 dcshift 0.5 || fail sox
      "$velmora" process "$work/dc.wav" "$work/dcref.wav" --float "$@" || fail velmora
      local rec_node=qrt_test_rec_$channels play_node=qrt_test_play_$channels
      pw-record -P "{ node.name = $rec_node }" --rate 48000 --channels "$channels" --format f32 \
        "$work/rec.wav" >"$work/rec.log" 2>&1 &
      local rec=$!
      pids+=($rec)
      pw-play -P "{ node.name = $play_node }" "$work/dc.wav" >"$work/play.log" 2>&1 &
      local play=$!
      pids+=($play)
      wait_for 5 sh -c "pw-cli ls Node 2>/dev/null | grep -q $play_node" || fail "pw-play did not start"
      wait_for 5 sh -c "pw-cli ls Node 2>/dev/null | grep -q $rec_node" || fail "pw-record did not start"
      ports "$fin" Input "$channels" "$positions"
      ports "$fout" Output "$channels" "$positions"
      ports "$rec_node" Input "$channels" "$positions"
      ports "$play_node" Output "$channels" "$positions"
      link_all "$fout" "$rec_node"
      link_all "$play_node" "$fin"
      sleep 7
      kill -INT "$rec"; wait "$rec" 2>/dev/null
      kill "$play" "$client"; wait "$play" "$client" 2>/dev/null
      # The compressor settles within 3 s of the DC's start, which reaches the recording
      # a few tenths of a second after it starts (up to 2 s on a busy machine): seconds
      # 5..6 of the recording are settled, and the DC still plays.
      local got want
      got=$(level "$work/rec.wav" 5) want=$(level "$work/dcref.wav" 5)
      echo "$name: settled level of DC 0.5 through PipeWire $got (velmora process $want)"
      [ -n "$got" ] && close_to "$got" "$want" || fail "$name: the sound through PipeWire is not the plug-in's"
    }
    through "$examples/velmora-mic.conf" 1 MONO capture.velmora_mic velmora_mic \
      --process clear --ratio 4:1 --attack x0.6 --time 3 --compression 6 --output 6
    through "$examples/velmora-sink.conf" 2 "FL, FR" velmora_sink playback.velmora_sink \
      --process clear --ratio 2:1 --attack x1 --time 6 --compression 5 --output 4.5 ;;
  *) fail "unknown case $case_name" ;;
esac
echo "ok: $case_name"

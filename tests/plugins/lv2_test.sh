#!/usr/bin/env bash
# The LV2 plug-ins with Debian's LV2 tools and jalv. Usage: lv2_test.sh LV2DIR VELMORA CLAPHOST CLAPDIR CASE
#   validate  lv2_validate finds no error in either bundle (with stub schemas for DPF's
#             MOD and KXStudio vocabularies, which Debian ships none for); the licence is
#             a URI and the module exports only the LV2 entry points
#   info      lv2ls lists both plug-ins; lv2info shows the ports, units, scale points, the
#             33 presets and the gain reduction's range (0 = none, its minimum)
#   presets   the generated presets: every value a decimal, the state under the key the
#             plug-in itself uses, and empty (a factory preset leaves setups and zoom alone)
#   jalv      jalv under a dummy JACK server: controls set with -c reach the sound (a DC
#             input through ecasound against velmora process), a factory preset applies
#   render    through our LV2 host (tools/lv2host), sample for sample what velmora process
#             gives: at block sizes 1, 7, 512, 4096 and random ones; with each of the 33
#             factory presets (and a preset load names the setup after it); after a state
#             restore; bypassed (the input itself); mono
#   restore   a state saved by the CLAP plug-in, given to jalv as an LV2 state, restores
#             the sound: the state text is the same in every format
# Exit 77 (skipped) when a tool is missing.
set -u
lv2dir=$1 velmora=$2 claphost=$3 clapdir=$4 lv2host=$5 case_name=$6
uri=https://www.vantreel.example/plugins/qrt-velmora
here=$(cd "$(dirname "$0")" && pwd)
export LV2_PATH=$lv2dir:/usr/lib/lv2
work=$(mktemp -d)
jackd_pid=
jalv_pid=
cleanup() {
  [ -n "$jalv_pid" ] && kill "$jalv_pid" 2>/dev/null && wait "$jalv_pid" 2>/dev/null
  [ -n "$jackd_pid" ] && kill "$jackd_pid" 2>/dev/null && wait "$jackd_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.log; do [ -f "$f" ] && sed "s|^|  $(basename "$f"): |" "$f"; done; exit 1; }
need() { for t in "$@"; do command -v "$t" >/dev/null 2>&1 || { echo "skipped: $t not installed"; exit 77; }; done; }

wait_for() {  # SECONDS COMMAND...
  local end=$(( $(date +%s) + $1 )); shift
  while [ "$(date +%s)" -le $end ]; do "$@" && return 0; sleep 0.2; done
  return 1
}

# A private dummy JACK server, as fast as real time, 48 kHz, 256-frame periods.
start_jack() {
  need jackd jalv ecasound sox jack_lsp
  export JACK_NO_AUDIO_RESERVATION=1 JACK_DEFAULT_SERVER=qrt-test-$$
  jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
  jackd_pid=$!
  wait_for 10 jack_lsp >/dev/null 2>&1 || fail "the dummy JACK server did not start"
}

# jalv with a command pipe: start_jalv ARGS...; send "command"; stop_jalv.
start_jalv() {
  mkfifo "$work/cmd"
  # Line-buffered: jalv's console answers go to a file.
  stdbuf -oL jalv -x -n velm "$@" "$uri" <"$work/cmd" >"$work/jalv.log" 2>&1 &
  jalv_pid=$!
  exec 3>"$work/cmd"
  wait_for 15 jack_lsp velm:lv2_audio_out_2 >/dev/null 2>&1 || fail "jalv did not start"
}
send() { echo "$1" >&3; sleep 0.5; }

# The settled level of a DC input of 0.5 (the compressor settles within 3 s), through JACK:
# the largest sample of seconds 4..6, which a late period under load (a stretch of
# silence) cannot raise.
dc_through_jalv() {
  sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/dc.wav" synth 7 sine 0 vol 0 dcshift 0.5 || fail sox
  timeout 40 ecasound -q -t:6.5 -a:play -i "$work/dc.wav" -o jack,velm -a:rec -i jack,velm -o "$work/dcout.wav" \
    >"$work/ecasound.log" 2>&1 || fail "ecasound"
  level "$work/dcout.wav"
}
level() { sox "$1" -n trim 4 2 stat 2>&1 | sed -n 's/^Maximum amplitude: *//p'; }
close_to() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d < 0.003) }'; }

case $case_name in
  validate)
    need lv2_validate sordi
    for b in "$lv2dir"/QRTVelmora.lv2 "$lv2dir"/QRTVelmoraMono.lv2; do
      lv2_validate "$here/lv2_stub_schemas.ttl" "$b"/*.ttl >"$work/validate.log" 2>&1 || fail "lv2_validate $b"
      grep -q "Found 0 errors" "$work/validate.log" || fail "lv2_validate reports errors for $b"
      # lv2lint's rules: the licence is a URI, and the module exports the LV2 entry points
      # and nothing else (DPF's description writer stays in the build's copy).
      grep -qE 'doap:license <https?://[^>]+>' "$b"/*.ttl || fail "$b: doap:license is not a URI"
      exports=$(nm -D --defined-only "$b"/*.so | awk '$2 ~ /^[TDBRVWi]$/ { print $3 }' | sort | tr '\n' ' ')
      [ "$exports" = "lv2_descriptor lv2ui_descriptor " ] || fail "$b exports: $exports"
    done ;;
  info)
    need lv2ls lv2info
    lv2ls 2>/dev/null | grep -qx "$uri" || fail "lv2ls does not list $uri"
    lv2ls 2>/dev/null | grep -qx "$uri-mono" || fail "lv2ls does not list the mono plug-in"
    lv2info "$uri" >"$work/info.log" 2>/dev/null || fail "lv2info"
    for want in "Name:              QRT Velmora" "Author:            Vantreel" "Has latency:       no" \
                "Symbol:      compression" "Symbol:      output" "Symbol:      gain_reduction" \
                "Symbol:      lv2_enabled" "Bus Comp 2" "http://lv2plug.in/ns/extensions/ui#X11UI" \
                "Maximum:     30.000000" ; do
      grep -qF -- "$want" "$work/info.log" || fail "lv2info lacks: $want"
    done
    # The gain reduction output reads 0 (its minimum) when nothing is reduced: a host's
    # generic meter is empty at rest and fills as the reduction deepens.
    sed -n '/Symbol: *gain_reduction/,/^$/p' "$work/info.log" > "$work/gr.log"
    for want in "Minimum:     0.000000" "Maximum:     60.000000"; do
      grep -qF -- "$want" "$work/gr.log" || fail "gain_reduction lacks: $want ($(tr '\n' ' ' < "$work/gr.log"))"
    done
    presets=$(sed -n '/Presets:/,/Port 0:/p' "$work/info.log" | sed '1d;$d' | grep -c .)
    [ "$presets" = 33 ] || fail "lv2info lists $presets presets, not 33"
    # The stepped controls carry the panel's texts as scale points.
    for label in '"4:1"' '"x0.4"' '"+1"' '"Valve"' '"Clear"' '"Off"'; do
      grep -qF "rdfs:label  $label" "$lv2dir/QRTVelmora.lv2/QRTVelmora.ttl" || fail "no scale point $label"
    done
    grep -q 'unit:symbol "dB"\|unit:db' "$lv2dir/QRTVelmora.lv2/QRTVelmora.ttl" || fail "Output has no dB unit" ;;
  presets)
    p=$lv2dir/QRTVelmora.lv2/presets.ttl
    [ "$(grep -c 'a pset:Preset' "$lv2dir/QRTVelmora.lv2/manifest.ttl")" = 33 ] || fail "not 33 presets"
    # Turtle integers ("2") are atom:Int, which float-reading hosts drop.
    ! grep -E 'pset:value -?[0-9]+ ;' "$p" || fail "whole-number preset values written as integers"
    # Every preset names the state by the key the plug-in saves it under.
    key=$(sed -n 's/^<\(urn:distrho:[^>]*\)>$/\1/p' "$p" | head -1)
    [ "$key" = "urn:distrho:state" ] || fail "the state key is not declared as urn:distrho:state ($key)"
    [ "$(grep -c "<$key>" "$p")" = 34 ] || fail "not every preset uses the state key $key"
    ! grep -q "<$uri#state>" "$p" || fail "a preset uses the plug-in's URI as state key"
    ! grep -q '"""' "$p" || fail "a factory preset carries a whole state"
    # A host shows a preset's values as numbers (Ardour showed "2.49" where the panel shows
    # "2.50"): each must be the number the panel's text shows, as `velmora presets` lists.
    awk '/#preset[0-9]+>/ { match($0, /#preset[0-9]+/); k = substr($0, RSTART + 7, RLENGTH - 7) - 1 }
         /lv2:symbol/ { sym = $2 }
         /pset:value/ { v[k, sym] = $2; if (k > n) n = k }
         END { for (i = 0; i <= n; i++)
                 printf "%d %.2f %.2f %.2f %s %s %s\n", i, v[i, "\"time\""], v[i, "\"compression\""],
                        v[i, "\"output\""], v[i, "\"time\""], v[i, "\"compression\""], v[i, "\"output\""] }' "$p" \
      >"$work/ttl-values.txt"
    "$velmora" presets | awk '$1 ~ /^[0-9]+$/ { print $1, $(NF-3), $(NF-2), $(NF-1) }' >"$work/panel-values.txt"
    [ "$(wc -l <"$work/panel-values.txt")" = 33 ] || fail "velmora presets does not list 33 presets"
    while read -r i time comp out ttime tcomp tout; do
      want=$(awk -v i="$i" '$1 == i { print $2, $3, $4 }' "$work/panel-values.txt")
      [ "$time $comp $out" = "$want" ] ||
        fail "preset $i states time $ttime, compression $tcomp, output $tout; the panel shows $want"
    done <"$work/ttl-values.txt" ;;
  jalv)
    start_jack
    start_jalv -c compression=7 -c ratio=6
    sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/dc.wav" synth 7 sine 0 vol 0 dcshift 0.5 || fail sox
    "$velmora" process "$work/dc.wav" "$work/ref.wav" --float --param Compression=0.7 --ratio 10:1 || fail "velmora"
    "$velmora" process "$work/dc.wav" "$work/plain.wav" --float || fail "velmora"
    got=$(dc_through_jalv) want=$(level "$work/ref.wav") plain=$(level "$work/plain.wav")
    echo "settled level of DC 0.5 through jalv: $got (velmora process $want; with the default controls $plain)"
    close_to "$got" "$want" || fail "the controls did not reach the sound"
    ! close_to "$want" "$plain" || fail "the test signal cannot tell the settings apart"
    send presets
    send "preset $uri#preset031"
    send controls
    wait_for 5 grep -q 'output = 2.500000' "$work/jalv.log" || fail "the factory preset Bus Comp 2 did not apply" ;;
  render)
    need sox
    sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/in.wav" synth 2 pluck C3 pluck E4 tremolo 3 40 vol 0.9 ||
      fail sox
    lv() { "$lv2host" render "$uri" "$work/in.wav" "$@" --bundle "$lv2dir/QRTVelmora.lv2" 2>"$work/lv2host.log"; }
    same() { "$claphost" compare "$1" "$2" >/dev/null || fail "$3: not identical to velmora process"; }
    "$velmora" process "$work/in.wav" "$work/ref.wav" --float || fail velmora
    for blocks in 1 7 512 4096 rand:1-8192; do
      lv "$work/out.wav" --block $blocks || fail "lv2host at $blocks"
      same "$work/ref.wav" "$work/out.wav" "blocks $blocks"
    done
    "$velmora" process "$work/in.wav" "$work/ref.wav" --float --param Compression=0.7 --ratio 10:1 --time 3.5 \
      --output 12 --process clear --valve +2 || fail velmora
    lv "$work/out.wav" --set compression=7 --set ratio=6 --set time=3.5 --set output=12 --set process=1 \
      --set valve_level=5 --block rand:1-8192 --save-state "$work/st" || fail "lv2host with settings"
    same "$work/ref.wav" "$work/out.wav" "with settings"
    lv "$work/out.wav" --state "$work/st" --block 333 || fail "lv2host after restore"
    same "$work/ref.wav" "$work/out.wav" "after a state restore"
    lv "$work/out.wav" --set lv2_enabled=0 --set compression=10 || fail "lv2host bypassed"
    "$claphost" compare "$work/in.wav" "$work/out.wav" >/dev/null || fail "bypass changed the audio"
    sox "$work/in.wav" "$work/short.wav" trim 0 0.5 || fail sox
    for i in $(seq 1 33); do
      n=$(printf '%03d' "$i")
      "$velmora" process "$work/short.wav" "$work/pref.wav" --float --preset $((i - 1)) || fail velmora
      "$lv2host" render "$uri" "$work/short.wav" "$work/pout.wav" --preset "$uri#preset$n" --block rand:1-4096 \
        --bundle "$lv2dir/QRTVelmora.lv2" 2>"$work/lv2host.log" || fail "lv2host preset $n"
      same "$work/pref.wav" "$work/pout.wav" "factory preset $n"
    done
    # A host's preset load (LV2 hosts apply a preset as control values) is that preset in
    # the plug-in's own setup, by name, not an edit of the one before: the saved setup
    # names "Bus Comp 2" (preset 31), and "Default" nowhere.
    "$lv2host" render "$uri" "$work/short.wav" "$work/pout.wav" --preset "$uri#preset031" --save-state "$work/pst" \
      --bundle "$lv2dir/QRTVelmora.lv2" 2>"$work/lv2host.log" || fail "lv2host preset 031 with a saved state"
    grep -o '"[A-Za-z0-9+/=]\{100,\}"' "$work/pst/state.ttl" | tr -d '"' | base64 -d > "$work/pst.bin" ||
      fail "no state block in the saved state"
    grep -aq "Bus Comp 2" "$work/pst.bin" || fail "the saved setup does not name the host's preset"
    grep -aq "Default" "$work/pst.bin" && fail "the saved setup is still named Default"
    sox "$work/in.wav" -c 1 "$work/in1.wav" remix 1 || fail sox
    "$velmora" process "$work/in1.wav" "$work/ref1.wav" --float --param Compression=0.6 || fail velmora
    "$lv2host" render "$uri-mono" "$work/in1.wav" "$work/out1.wav" --set compression=6 --block 1,100,4096 \
      --bundle "$lv2dir/QRTVelmoraMono.lv2" 2>"$work/lv2host.log" || fail "lv2host mono"
    same "$work/ref1.wav" "$work/out1.wav" "mono" ;;
  restore)
    need sox
    # A state saved by the CLAP plug-in with settings...
    sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/dc.wav" synth 7 sine 0 vol 0 dcshift 0.5 || fail sox
    "$claphost" render "$clapdir/QRTVelmora.clap" "$work/dc.wav" "$work/clap.wav" --set Compression=8 --set Ratio=5 \
      --save-state "$work/clap.state" || fail "claphost"
    text=$(tr '\0' '\n' <"$work/clap.state" | grep -A1 -x state | tail -1)
    [ -n "$text" ] || fail "no state text in the CLAP state"
    # ...given to jalv as an LV2 state whose control ports hold the defaults: the sound
    # shows that the state text, not the ports, brought the settings.
    mkdir "$work/state"
    cat >"$work/state/manifest.ttl" <<TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
<state.ttl> a pset:Preset ; lv2:appliesTo <$uri> ; rdfs:seeAlso <state.ttl> .
TTL
    cat >"$work/state/state.ttl" <<TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
<> a pset:Preset ; lv2:appliesTo <$uri> ;
    state:state [ <urn:distrho:state> """$text""" ] .
TTL
    start_jack
    start_jalv -l "$work/state"
    got=$(dc_through_jalv) want=$(level "$work/clap.wav")
    echo "settled level of DC 0.5 through jalv after the CLAP state: $got (through the CLAP plug-in: $want)"
    close_to "$got" "$want" || fail "the CLAP state did not restore the sound in the LV2 plug-in" ;;
  *) fail "unknown case $case_name" ;;
esac
echo "ok: $case_name"

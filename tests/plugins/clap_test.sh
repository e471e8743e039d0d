#!/usr/bin/env bash
# The CLAP plug-ins in our own CLAP host (tools/claphost): renders identical, sample for
# sample, to `velmora process` with the same settings, at any block size; bypass passes the
# input through bit for bit; a saved state restores the sound, through streams that move a
# byte a call too, and a state cut short is refused; the description shows the panel's
# controls and the plug-in answers "none" to questions out of bounds.
# Usage: clap_test.sh CLAPHOST VELMORA CLAPDIR CASE
set -u
claphost=$1 velmora=$2 dir=$3 case_name=$4
command -v sox >/dev/null || { echo "skipped: sox not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
stereo=$dir/QRTVelmora.clap
mono=$dir/QRTVelmoraMono.clap

# Two seconds of plucked notes under a tremolo: loud enough to compress hard.
sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/in.wav" synth 2 pluck C3 pluck E4 tremolo 3 40 vol 0.9 ||
  fail "sox cannot make the test signal"

same() {  # reference render
  "$claphost" compare "$1" "$2" || fail "$3: not identical to velmora process"
}

case $case_name in
  blocks)
    # The default controls, and a set of them, at block sizes 1, 7, 512, 4096 and a
    # varying sequence up to the largest a host may use.
    "$velmora" process "$work/in.wav" "$work/ref.wav" --float || fail "velmora process"
    "$velmora" process "$work/in.wav" "$work/ref2.wav" --float --param Compression=0.7 --ratio 10:1 \
      --attack x0.4 --time 3.5 --output 12 --process valve --valve +2 || fail "velmora process"
    for blocks in 1 7 512 4096 1,7,8192,3,4096,512,64; do
      "$claphost" render "$stereo" "$work/in.wav" "$work/out.wav" --blocks $blocks 2>/dev/null || fail "render $blocks"
      same "$work/ref.wav" "$work/out.wav" "blocks $blocks"
      "$claphost" render "$stereo" "$work/in.wav" "$work/out2.wav" --blocks $blocks --set Compression=7 \
        --set Ratio=6 --set AttackRatio=1 --set Time=3.5 --set Output=12 --set Process=2 --set ValveLevel=5 \
        2>/dev/null || fail "render $blocks with settings"
      same "$work/ref2.wav" "$work/out2.wav" "blocks $blocks with settings"
    done ;;
  bypass)
    "$claphost" render "$stereo" "$work/in.wav" "$work/out.wav" --bypass --set Compression=10 --blocks 333 ||
      fail "render"
    "$claphost" compare "$work/in.wav" "$work/out.wav" || fail "bypass changed the audio" ;;
  state)
    # Settings saved with the state come back without being set again, at another block size.
    "$velmora" process "$work/in.wav" "$work/ref.wav" --float --param Compression=0.7 --ratio 4:1 \
      --output 12 --process clear || fail "velmora process"
    "$claphost" render "$stereo" "$work/in.wav" "$work/a.wav" --set Compression=7 --set Ratio=4 \
      --set Output=12 --set Process=1 --save-state "$work/s.bin" || fail "render with settings"
    same "$work/ref.wav" "$work/a.wav" "with settings"
    "$claphost" render "$stereo" "$work/in.wav" "$work/b.wav" --load-state "$work/s.bin" --blocks 7 --save-state "$work/s2.bin" ||
      fail "render after restore"
    same "$work/ref.wav" "$work/b.wav" "after restore"
    cmp -s "$work/s.bin" "$work/s2.bin" || fail "a restored state saves differently"
    # Streams that move a few bytes a call, as CLAP allows: the same bytes saved, the same
    # sound restored.
    for chunk in 1 7 100; do
      "$claphost" render "$stereo" "$work/in.wav" "$work/d.wav" --set Compression=7 --set Ratio=4 \
        --set Output=12 --set Process=1 --save-state "$work/s$chunk.bin" --stream-chunk $chunk ||
        fail "save through a stream of $chunk bytes a write"
      cmp -s "$work/s.bin" "$work/s$chunk.bin" || fail "saved through $chunk bytes a write: other bytes"
      "$claphost" render "$stereo" "$work/in.wav" "$work/e.wav" --load-state "$work/s.bin" --stream-chunk $chunk ||
        fail "restore through a stream of $chunk bytes a read"
      same "$work/ref.wav" "$work/e.wav" "after a restore through $chunk bytes a read"
    done
    # A state cut short is refused, not half applied.
    head -c $(( $(stat -c %s "$work/s.bin") / 2 )) "$work/s.bin" > "$work/cut.bin"
    "$claphost" render "$stereo" "$work/in.wav" "$work/f.wav" --load-state "$work/cut.bin" 2>"$work/err" &&
      fail "a state cut in half was accepted"
    grep -q "refused" "$work/err" || fail "a cut state: $(cat "$work/err")"
    # The whole container travels: the state text is base64 of the container.
    # (DPF's CLAP state separates its fields with NUL bytes.)
    tr '\0' '\n' < "$work/s.bin" | grep -A1 -x state | tail -1 | grep -qE '^[A-Za-z0-9+/]{40,}=*$' ||
      fail "no base64 state text in the saved state"
    # A damaged state text is refused whole, and the host is told: the load answers false
    # (that nothing of it is applied is tests/plugins/host_input_test.cpp's business).
    tr '\0' '\n' < "$work/s.bin" | grep -A1 -x state | tail -1 > "$work/text"
    sed "s|$(cat "$work/text")|!!$(cat "$work/text")|" "$work/s.bin" > "$work/bad.bin"
    cmp -s "$work/s.bin" "$work/bad.bin" && fail "could not damage the state"
    if "$claphost" render "$stereo" "$work/in.wav" "$work/c.wav" --load-state "$work/bad.bin" 2>"$work/err"; then
      fail "a damaged state was taken"
    fi
    grep -q "refused the state" "$work/err" || fail "the host was not told: $(cat "$work/err")"
    grep -q "state was refused (it is not base64 text)" "$work/err" || fail "the refusal was not logged" ;;
  mono)
    sox "$work/in.wav" -c 1 "$work/in1.wav" remix 1 || fail "sox"
    "$velmora" process "$work/in1.wav" "$work/ref.wav" --float --param Compression=0.6 || fail "velmora process"
    "$claphost" render "$mono" "$work/in1.wav" "$work/out.wav" --set Compression=6 --blocks 1,100,4096 2>/dev/null ||
      fail "render"
    same "$work/ref.wav" "$work/out.wav" "mono" ;;
  describe)
    out=$("$claphost" describe "$stereo") || fail "describe"
    echo "$out"
    for want in 'plugin example.vantreel.qrt-velmora "QRT Velmora" by "Vantreel"' \
                'audio ports: in 2 channels, out 2 channels' \
                '"Ratio" 0..6 default 3 "3:1" automatable stepped' \
                '"Process" 0..2 default 2 "Valve" automatable stepped' \
                '"ValveLevel" 0..6 default 3 "0" automatable stepped' \
                '"Output" 0..30' '"Time" 0..10' '"Compression" 0..10' \
                '"Bypass" 0..1 default 0 "Off" automatable stepped bypass' \
                '"Gain Reduction" 0..60 default 0 "0.00 dB" output' \
                'version 2.2.0' \
                'unknown plug-in id: none' 'parameter 9 (past the last): none' 'value of unknown id: none' ; do
      grep -qF -- "$want" <<<"$out" || fail "describe lacks: $want"
    done
    "$claphost" describe "$mono" | grep -q 'audio ports: in 1 channels, out 1 channels' || fail "mono ports" ;;
  *) fail "unknown case $case_name" ;;
esac
echo "ok: $case_name"

#!/usr/bin/env bash
# Builds the `velmora` tool and the plug-ins (LV2, VST3, CLAP and the JACK standalone, stereo
# and mono), makes a short stereo drum loop with sox and compresses it through a factory
# preset, printing the report and drawing the gain reduction; ends by saying where the
# plug-ins are and how to install them.
#   bash scripts/demo.sh [PRESET]        (default "Kick Fattener"; 'velmora presets' lists them)
# Everything it writes goes to out/. It builds into build/ (or $VELMORA_DEMO_BUILD), the
# folder the README's commands and the bench scripts use: velmora, the plug-ins, aaxhost with
# the AAX-style module, lv2host and the engine benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-Kick Fattener}

command -v sox >/dev/null || { echo "demo: sox is missing (run scripts/setup.sh)" >&2; exit 1; }

# Only the programs the README names; the tests build elsewhere (scripts/test.sh).
build=${VELMORA_DEMO_BUILD:-build}
echo "== building into $build/"
bash scripts/build.sh "$build" -- --target velmora plugins aaxhost lv2host engine_bench
velmora=$build/tools/velmora/velmora

mkdir -p out
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== making the example input (4 s of stereo drums at 48 kHz)"
rate=48000
# One hit of each drum, mono.
sox -q -n -r $rate -c 1 "$work/kick.wav"  synth 0.40 sine 160-42 fade q 0.002 0.40 0.34
sox -q -n -r $rate -c 1 "$work/body.wav"  synth 0.18 sine 190 fade q 0.001 0.18 0.16
sox -q -n -r $rate -c 1 "$work/noise.wav" synth 0.22 noise gain -6 highpass 900 fade q 0.001 0.22 0.20
sox -q -m -v 0.5 "$work/body.wav" -v 0.5 "$work/noise.wav" "$work/snare.wav"
sox -q -n -r $rate -c 1 "$work/hat.wav"   synth 0.06 noise gain -6 highpass 7000 fade q 0.001 0.06 0.05

calc() { awk "BEGIN { printf \"%.4f\", $1 }"; }

# Place a hit at TIME seconds with a gain (velocity) and a left/right balance.
sox -q -n -r $rate -c 2 "$work/silence.wav" trim 0 4  # sets the loop's length
hits=(-v 1 "$work/silence.wav")
n=0
place() {  # place FILE TIME GAIN LEFT RIGHT
    local file=$1 time=$2 gain=$3 left=$4 right=$5
    n=$((n + 1))
    sox -q "$work/$file.wav" -c 2 "$work/hit$n.wav" remix 1v"$left" 1v"$right" vol "$gain" pad "$time"
    hits+=(-v 0.25 "$work/hit$n.wav")
}
# Two bars at 120 bpm; the second bar is played harder, so the compressor has to work.
for bar in 0 1; do
    start=$(calc "$bar * 2")
    loud=$(calc "0.55 + 0.45 * $bar")
    for beat in 0 1 2 3; do
        t=$(calc "$start + $beat * 0.5")
        if [ $((beat % 2)) -eq 0 ]; then
            place kick "$t" "$loud" 1.0 1.0
        else
            place snare "$t" "$loud" 0.9 0.6
        fi
        for half in 0 0.25; do
            place hat "$(calc "$t + $half")" "$(calc "$loud * 0.5")" 0.4 0.9
        done
    done
done
sox -q -m "${hits[@]}" "$work/mix.wav" gain -n -3 trim 0 4
sox -q "$work/mix.wav" -b 24 out/demo-input.wav

echo "== compressing through the factory preset \"$preset\""
"$velmora" process out/demo-input.wav out/demo-output.wav --preset "$preset" --report --plot out/demo-plot.png

echo
echo "input:  out/demo-input.wav"
echo "output: out/demo-output.wav"
echo "plot:   out/demo-plot.png"
echo
echo "programs: $velmora, $build/tools/aaxhost/aaxhost, $build/tools/lv2host/lv2host, $build/bench/engine_bench"
echo "install them with: cmake --install $build --prefix ~/.local   (then velmora is ~/.local/bin/velmora)"
echo
bash scripts/install-plugins.sh --check "$build"
[ "$build" = build ] && where="" || where=" $build"
[ "$(id -u)" -eq 0 ] && sudo="" || sudo="sudo "
echo "install them for your user (~/.lv2, ~/.vst3, ~/.clap, ~/.local/bin), then rescan plug-ins in the DAW:"
echo "  bash scripts/install-plugins.sh --user$where"
case $build in /*) deb=$build ;; *) deb=./$build ;; esac
echo "or for everyone as a Debian package: (cd $build && cpack -G DEB) && ${sudo}apt install $deb/qrt-velmora_*.deb"

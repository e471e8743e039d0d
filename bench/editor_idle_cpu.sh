#!/usr/bin/env bash
# CPU use of `velmora editor` with one editor open and its meter animating (the stand-in
# host feeds it from the compressor running on a drum loop), measured under a virtual X
# server over SECONDS (default 10) after a 2-second settling time.
# Usage: bench/editor_idle_cpu.sh [VELMORA] [SECONDS] [extra editor options...]
set -euo pipefail
velmora=${1:-build/tools/velmora/velmora}
seconds=${2:-10}
shift $(( $# > 2 ? 2 : $# )) || true
for tool in xvfb-run; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 77; }
done
if [ -z "${VELMORA_IN_XVFB:-}" ]; then
  VELMORA_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$velmora" "$seconds" "$@"
fi

"$velmora" editor --quiet --seconds $(( seconds + 5 )) "$@" >/dev/null &
pid=$!
trap 'kill $pid 2>/dev/null && wait $pid 2>/dev/null; true' EXIT
sleep 2
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }  # utime + stime, clock ticks
hz=$(getconf CLK_TCK)
t0=$(ticks); s0=$(date +%s%N)
sleep "$seconds"
t1=$(ticks); s1=$(date +%s%N)
awk -v dt=$(( t1 - t0 )) -v hz="$hz" -v ns=$(( s1 - s0 )) 'BEGIN {
  cpu = dt / hz; wall = ns / 1e9;
  printf "velmora editor: %.2f s CPU in %.2f s wall = %.2f %% of one core\n", cpu, wall, 100 * cpu / wall }'

# What the test scripts that drive `claphost gui` under a virtual X server share. Source it
# first thing, with the script's own arguments:  . claphost_gui_session.sh SCREEN TOOL... -- "$@"
#  - exits 77 (skipped) when a TOOL is missing, and runs the script again inside xvfb-run
#    with a screen of SCREEN (e.g. 1280x700x24) when it is not under one yet;
#  - then gives it a scratch folder `$work` with a home and settings of its own (no stored
#    zoom or preset from elsewhere), removed on exit with the host stopped;
#  - start_claphost ARGS... starts `claphost gui ARGS...` (the script sets $claphost, or the
#    array host_cmd for a command in front of it) with its output in $work/out and its
#    commands written to file descriptor 3;
#  - wait_for SECONDS COMMAND... polls every 0.1 s; said PATTERN greps the host's output;
#  - drag_knob WID X Y drags the knob centred at editor point (X, Y) 150 points right, then
#    leaves the pointer at $pointer_rest (screen X Y) when the script sets it.
qrt_screen=$1
shift
qrt_tools=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do qrt_tools+=("$1"); shift; done
[ $# -gt 0 ] && shift
for tool in xvfb-run "${qrt_tools[@]}"; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool not installed"; exit 77; }
done
if [ -z "${QRT_IN_XVFB:-}" ]; then
  QRT_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 $qrt_screen" bash "$0" "$@"
fi

work=$(mktemp -d)
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME"
host_pid=
cleanup() {
  exec 3>&- 2>/dev/null
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_claphost() {
  local cmd=("$claphost")
  declare -p host_cmd >/dev/null 2>&1 && cmd=("${host_cmd[@]}")
  mkfifo "$work/in"
  "${cmd[@]}" gui "$@" <"$work/in" >"$work/out" 2>&1 &
  host_pid=$!
  exec 3>"$work/in"
}
wait_for() {  # SECONDS COMMAND...
  local end=$(( $(date +%s) + $1 )); shift
  while [ "$(date +%s)" -le $end ]; do "$@" && return 0; sleep 0.1; done
  return 1
}
said() { grep -q -- "$1" "$work/out"; }
drag_knob() {  # WID X Y
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + $2)) $((Y + $3)) mousedown 1
  for i in $(seq 1 15); do xdotool mousemove $((X + $2 + i * 10)) $((Y + $3)); sleep 0.03; done
  xdotool mouseup 1
  if [ -n "${pointer_rest:-}" ]; then xdotool mousemove $pointer_rest; fi
}

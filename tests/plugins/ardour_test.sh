#!/usr/bin/env bash
# The plug-ins in Ardour 7 without its window: ardour7-lua (Ardour's own engine and session
# code driven by a Lua script) on the dummy audio backend.
# Usage: ardour_test.sh LV2DIR VST3DIR VELMORA CASE
#   lv2     a session with the LV2 plug-in on a bus: controls set, exported, saved; a
#           setting only the state carries (zoom, extra-state word) put into the saved
#           state; the session reloaded in a new Ardour: the same controls, the same
#           sound, and the plug-in saves back the very state it was given
#   preset  a factory preset loaded through Ardour's LV2 preset list, then a control
#           turned: its controls and its sound; the session reopened: the same controls
#   vst3    Ardour's VST3 scanner accepts both bundles; the same session round trip with
#           the VST3 (the state lives in a base64 chunk in the session file); a factory
#           program loaded through Ardour completes (no deadlock) and applies; a control
#           turned after it and the session saved and reopened: the program's controls with
#           that edit (Ardour chooses the session's last program again before it restores
#           the plug-in's state)
#
# The dummy backend's generators are the only input without a window; the input here is
# its "DC -6dBFS (+.5)", a constant 0.5 on every channel. The plug-in meets the step from
# silence to 0.5 when the bus input is connected, after the controls are set; Ardour's
# export starts 1 to 2 seconds later (it prepares in real time while the engine runs).
# So an export is a stretch of the step response, and it must be, sample for sample in
# float, a stretch of what `velmora process` gives for a 0.5 DC file with the same
# settings: fader, panner and master bus are at unity and the export is 32-bit float
# without dither, so nothing else touches the samples.
#
# Ardour writes its configuration and caches into $HOME and the XDG folders: each run
# gets its own. `close_session()` crashes now and then (a double free in Ardour's export
# channel), and exit() with the engine running can crash in the engine thread (it asks the
# tempo map, which exit handlers have destroyed, for the LV2 time position): the scripts
# save, stop the engine, then leave with os.exit(0, false).
# Exit 77 (skipped) when Ardour is not installed.
set -u
lv2dir=$(cd "$1" && pwd) vst3dir=$(cd "$2" && pwd) velmora=$3 case_name=$4
uri=https://www.vantreel.example/plugins/qrt-velmora
vst3_uid=2046504473616C63734D4C5600000000
command -v ardour7-lua >/dev/null 2>&1 || { echo "skipped: ardour7-lua not installed (Debian package ardour)"; exit 77; }
command -v sox >/dev/null 2>&1 || { echo "skipped: sox not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.log; do [ -f "$f" ] && grep -v "Ignored format" "$f" | sed "s|^|  $(basename "$f"): |"; done; exit 1; }

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache \
  XDG_DATA_HOME=$work/home/.local/share
# Ardour keeps its VST3 scan only while the scan (in whole seconds) is newer than the
# module: a module built in the second of the scan is taken as unscanned. The test scans
# copies a minute older than now.
cp -a "$vst3dir" "$work/vst3" && find "$work/vst3" -exec touch -h -d '1 minute ago' {} + || fail "cannot copy the VST3 bundles"
vst3dir=$work/vst3
# Only our bundles: the plug-in scan is quicker, and nothing installed can stand in.
export LV2_PATH=$lv2dir VST3_PATH=$vst3dir
mkdir -p "$XDG_CONFIG_HOME/ardour7/export"
# Ardour's own WAV presets export 16 bits with shaped dither; this one names its
# "BWAV 32float Export" format: float samples as they leave the master bus.
float_preset=5b0c51f4-1b7e-4d0e-9f3a-7f1d2c3b4a50
cat >"$XDG_CONFIG_HOME/ardour7/export/float.preset" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$float_preset" name="float">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="timespan" enabled="1"/>
  </ExportFilename>
</ExportPreset>
XML
[ -f "/usr/share/ardour7/export/BWAV 32float Export.format" ] || fail "Ardour has no BWAV 32float export format"

# The Lua every script starts with. Control numbers are the plug-in's control inputs in
# order: 0 Process, 1 Ratio, 2 AttackRatio, 3 Time, 4 Compression, 5 Output, 6 ValveLevel,
# 7 bypass (LV2 lv2:enabled, VST3 Bypass), in the plug-in's own units.
prelude() {
  cat <<LUA
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend and backend:set_device_name("DC -6dBFS (+.5)") == 0, "no dummy backend")
local dir = "$work/session"
function show_controls(p, tag)
  local t = {}
  for i = 0, 7 do t[#t + 1] = string.format("%.4f", ARDOUR.LuaAPI.get_processor_param(p, i, true)) end
  print(tag .. " " .. table.concat(t, " "))
end
function set_controls(p, list)
  for i, v in pairs(list) do assert(ARDOUR.LuaAPI.set_processor_param(p, i, v), "control " .. i) end
end
function connect_input(route)
  -- The plug-in takes the controls before the first input sample reaches it.
  os.execute("sleep 0.2")
  assert(route:input():audio(0):connect("system:capture_1") == 0)
  assert(route:input():audio(1):connect("system:capture_2") == 0)
end
function export(s, name)
  local e = s:simple_export()
  assert(e:set_preset("$float_preset"), "no float export preset")
  e:set_name(name)
  e:set_range(0, 4 * 48000)
  assert(e:run_export(), "export failed")
end
function save(s)
  assert(s:save_state("", false, false, false, false, false) == 0, "save failed")
end
function finish()
  AudioEngine:stop(false)
  print("script done")
  io.stdout:flush()
  os.exit(0, false)
end
LUA
}

# A new session with the plug-in on a stereo bus: $1 the plug-in (URI or VST3 uid), $2 its
# type, $3 Lua table of controls to set, $4 Lua run before the input is connected.
create_script() {
  prelude
  cat <<LUA
local s = create_session(dir, "velm", 48000)
assert(s, "no session")
local r = s:new_audio_route(2, 2, nil, 1, "Velmora", ARDOUR.PresentationInfo.Flag.AudioBus,
                            ARDOUR.PresentationInfo.max_order):front()
local p = ARDOUR.LuaAPI.new_plugin(s, "$1", ARDOUR.PluginType.$2, "")
assert(not p:isnil(), "Ardour does not know the plug-in $1")
assert(r:add_processor_by_index(p, 0, nil, true) == 0, "cannot insert the plug-in")
set_controls(p, $3)
$4
connect_input(r)
export(s, "first")
show_controls(p, "controls")
save(s)
LUA
}

# The saved session reopened: its controls, an export, a save. $1 Lua run after the save.
reload_script() {
  prelude
  cat <<LUA
local s = load_session(dir, "velm")
assert(s, "cannot load the session")
local p = s:route_by_name("Velmora"):nth_plugin(0)
assert(not p:isnil(), "the reloaded session has no plug-in")
assert(p:name() == "QRT Velmora", "another processor: " .. p:name())
show_controls(p, "controls")
export(s, "second")
save(s)
$1
LUA
}

# The saved session reopened, its controls shown, nothing else.
reopen_script() {
  prelude
  cat <<LUA
local s = load_session(dir, "velm")
assert(s, "cannot load the session")
local p = s:route_by_name("Velmora"):nth_plugin(0)
assert(not p:isnil(), "the reopened session has no plug-in")
-- A VST3 reports values it set itself in its next process cycles.
os.execute("sleep 0.2")
show_controls(p, "controls")
LUA
}

# Runs a Lua script; a run that hangs (a deadlock) fails instead of holding up the tests.
# After an export Ardour 7.3 dies now and then from a signal, a heap corrupted in its own
# threads found later in save_state or at exit: about one run in seven, just as often with
# no plug-in on the bus (3 of 15 runs), never in 15 runs without an export. Such a run is
# repeated from the same session files, three times at most, and the test says so; a
# plug-in that crashes Ardour every time still fails.
ardour() {  # NAME SCRIPT-TEXT
  printf '%s\nfinish()\n' "$2" >"$work/$1.lua"
  rm -rf "$work/session.before"
  [ -d "$work/session" ] && cp -a "$work/session" "$work/session.before"
  local attempt rc
  for attempt in 1 2 3 4; do
    timeout 60 ardour7-lua "$work/$1.lua" >"$work/$1.log" 2>&1
    rc=$?
    [ $rc -gt 128 ] && [ $rc != 124 ] || break
    echo "note: $1: Ardour died from signal $((rc - 128)) (run $attempt); running it again"
    rm -rf "$work/session"
    [ -d "$work/session.before" ] && cp -a "$work/session.before" "$work/session"
  done
  [ $rc = 124 ] && fail "$1: Ardour did not finish within 60 s (deadlock?)"
  [ $rc = 0 ] || fail "$1: Ardour exited with $rc"
  grep -q '^script done' "$work/$1.log" || fail "$1: the script did not run to its end"
}
controls() { sed -n 's/^controls //p' "$work/$1.log" | head -1; }

# The samples of a float WAV as hex words, one frame a line: exact comparison in text.
frames() { sox "$1" -t f32 - 2>/dev/null | od -An -v -tx4 -w8; }

# The reference: `velmora process` of 10 s of DC 0.5 with the given settings.
reference() {
  sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/dc.wav" synth 10 sine 0 vol 0 dcshift 0.5 || fail sox
  "$velmora" process "$work/dc.wav" "$work/ref.wav" --float "$@" >/dev/null || fail "velmora process $*"
  frames "$work/ref.wav" >"$work/ref.txt"
}

# The export is, sample for sample, a stretch of the reference that ends after the
# reference has settled. Prints where the stretch starts.
same_as_reference() {  # EXPORT WHAT
  local export=$work/session/export/$1.wav
  [ -f "$export" ] || fail "$2: no export $1.wav"
  frames "$export" >"$work/$1.txt"
  [ "$(wc -l <"$work/$1.txt")" = 192000 ] || fail "$2: the export is not 4 s long"
  local at
  at=$(awk 'NR == FNR { ref[NR] = $0; n = NR; next }
            { got[FNR] = $0; m = FNR }
            END {
              for (k = 0; k + m <= n; k++) {
                if (ref[k + 1] != got[1]) continue
                for (i = 2; i <= m && ref[k + i] == got[i]; i++) ;
                if (i > m) { print k; exit 0 }
              }
              exit 1
            }' "$work/ref.txt" "$work/$1.txt") ||
    fail "$2: the export is not a stretch of velmora process's output (first frame $(head -1 "$work/$1.txt"), settled $(tail -1 "$work/ref.txt"))"
  # Settled: the last frame of the export is the reference's last.
  [ "$(tail -1 "$work/$1.txt")" = "$(tail -1 "$work/ref.txt")" ] || fail "$2: the export ends before the sound settled"
  echo "$2: the export is velmora process's output from sample $at on ($(awk -v k="$at" 'BEGIN { printf "%.2f", k / 48000 }') s after the step)"
}

# The state text with the zoom set to 250 % and the extra-state word to 7: settings no
# host control carries. The text is base64 of an 8-byte prefix and the state container,
# whose header holds the extra-state word at offset 29 and the zoom at offset 33.
patched_state() {  # TEXT
  local bin=$work/state.bin
  printf '%s' "$1" | base64 -d >"$bin" 2>/dev/null || fail "the state text is not base64"
  [ "$(head -c 12 "$bin" | tail -c 4)" = MLVQ ] || fail "the state text holds no state container"
  [ "$(od -An -tu4 -j 41 -N 4 "$bin" | tr -d ' ')" = 100 ] || fail "the saved zoom is not 100 %"
  printf '\007\000\000\000' | dd of="$bin" bs=1 seek=37 conv=notrunc status=none
  printf '\372\000\000\000' | dd of="$bin" bs=1 seek=41 conv=notrunc status=none
  base64 -w0 "$bin"
}

# The LV2 state file the saved session names (Ardour keeps numbered copies).
lv2_state_file() {
  local n
  n=$(sed -n 's/.*<lv2 .*state-dir="\([^"]*\)".*/\1/p' "$work/session/velm.ardour")
  [ -n "$n" ] || fail "the session names no LV2 state folder"
  find "$work/session/plugins" -path "*/$n/state.ttl" | head -1
}
lv2_state_text() { sed -n 's/.*<urn:distrho:state> "\([A-Za-z0-9+/=]*\)".*/\1/p' "$1"; }

# The VST3 chunk: Ardour's header, then DPF's fields separated by NUL bytes, among them
# "state" and our state text.
vst3_chunk() { sed -n 's/.*<chunk>\([A-Za-z0-9+/=]*\)<\/chunk>.*/\1/p' "${1:-$work/session/velm.ardour}"; }
vst3_state_text() { printf '%s' "$1" | base64 -d | tr '\0' '\n' | grep -a -A1 -x state | tail -1; }

# The settings both session tests use: Process Clear, Ratio 10:1, Time 3.5, Compression 7,
# Output 3 dB; shown by Ardour in the plug-in's units, as show_controls prints them. The
# output stays between 0.12 and 0.71: a stretch clipped at full scale would match other
# settings too. With these, a step of Compression, Output, Time or AttackRatio, another
# ratio or Process Valve gives a response of which no stretch matches.
settings_lua='{ [0] = 1, [1] = 6, [3] = 3.5, [4] = 7, [5] = 3 }'
settings_velmora=(--process clear --ratio 10:1 --time 3.5 --compression 7 --output 3)
settings_shown="1.0000 6.0000 3.0000 3.5000 7.0000 3.0000 3.0000"

case $case_name in
  lv2)
    reference "${settings_velmora[@]}"
    ardour create "$(create_script "$uri" LV2 "$settings_lua" "")"
    [ "$(controls create)" = "$settings_shown 1.0000" ] || fail "controls after setting: $(controls create)"
    same_as_reference first "LV2, settings made in Ardour"
    # Into the saved state goes what only the state carries.
    file=$(lv2_state_file)
    text=$(lv2_state_text "$file")
    [ -n "$text" ] || fail "no plug-in state in $file"
    patched=$(patched_state "$text")
    sed -i "s|$text|$patched|" "$file"
    [ "$(lv2_state_text "$file")" = "$patched" ] || fail "could not change the saved state"
    ardour reload "$(reload_script "")"
    [ "$(controls reload)" = "$(controls create)" ] || fail "controls after reload: $(controls reload)"
    same_as_reference second "LV2, session reloaded"
    # In every run here Ardour began the export equally long after the input was
    # connected: the two exports are the same stretch, identical.
    cmp -s "$work/first.txt" "$work/second.txt" || fail "the exports before and after the reload differ"
    [ "$(lv2_state_text "$(lv2_state_file)")" = "$patched" ] ||
      fail "the reloaded plug-in saved another state (zoom and extra-state word lost?)" ;;
  preset)
    # Factory preset 31 "Bus Comp 2": Clear, 6:1, Time 2.5, Compression 5.25, Output 2.49 dB
    # (its description states 2.50, as the panel shows it);
    # then Compression turned to 6.75.
    reference --preset "Bus Comp 2" --compression 6.75
    ardour create "$(create_script "$uri" LV2 "{}" '
local pl = p:to_insert():plugin(0)
local count = 0
for _ in pl:get_info():get_presets(false):iter() do count = count + 1 end
print("presets " .. count)
local pr = pl:preset_by_label("Bus Comp 2")
assert(pr, "no preset Bus Comp 2")
print("preset " .. pr.uri)
assert(pl:load_preset(pr), "the preset did not load")
set_controls(p, { [4] = 6.75 })')"
    grep -qx "presets 33" "$work/create.log" || fail "Ardour does not list 33 presets"
    grep -qx "preset $uri#preset031" "$work/create.log" || fail "Bus Comp 2 is not preset031"
    [ "$(controls create)" = "1.0000 5.0000 3.0000 2.5000 6.7500 2.5000 3.0000 1.0000" ] ||
      fail "controls after the preset and the edit: $(controls create)"
    same_as_reference first "LV2 factory preset Bus Comp 2, Compression turned"
    ardour reopen "$(reopen_script)"
    [ "$(controls reopen)" = "$(controls create)" ] || fail "controls after reopening: $(controls reopen)" ;;
  vst3)
    scanner=/usr/lib/ardour7/ardour-vst3-scanner
    [ -x "$scanner" ] || fail "no $scanner (package ardour)"
    for pair in "QRTVelmora=QRT Velmora" "QRTVelmoraMono=QRT Velmora Mono"; do
      bundle=${pair%%=*} name=${pair#*=}
      LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$vst3dir/$bundle.vst3" >"$work/scan.log" 2>&1 ||
        fail "the VST3 scanner rejects $bundle.vst3"
      grep -qx "\[Info\]: Found Plugin: $name" "$work/scan.log" || fail "the VST3 scanner does not find $name"
    done
    reference "${settings_velmora[@]}"
    ardour create "$(create_script "$vst3_uid" VST3 "$settings_lua" "")"
    [ "$(controls create)" = "$settings_shown 0.0000" ] || fail "controls after setting: $(controls create)"
    same_as_reference first "VST3, settings made in Ardour"
    chunk=$(vst3_chunk)
    text=$(vst3_state_text "$chunk")
    [ -n "$text" ] || fail "no state text in the VST3 chunk"
    patched=$(patched_state "$text")
    printf '%s' "$chunk" | base64 -d | sed "s|$text|$patched|" | base64 -w0 >"$work/chunk"
    sed -i "s|<chunk>$chunk</chunk>|<chunk>$(cat "$work/chunk")</chunk>|" "$work/session/velm.ardour"
    [ "$(vst3_state_text "$(vst3_chunk)")" = "$patched" ] || fail "could not change the saved chunk"
    # After the round trip, a factory program through Ardour's preset call. DPF 1.6 asks
    # the host to restart the component from inside it, and Ardour deadlocks (this run
    # hangs without QRTLIB/dpf/patches/03-vst3-program-change.patch). The program's values
    # reach Ardour in the next process cycles. Then Compression turned, and the session
    # saved again.
    ardour reload "$(reload_script '
os.execute("cp " .. dir .. "/velm.ardour '"$work"'/reloaded.ardour")
local pl = p:to_insert():plugin(0)
local pr = pl:preset_by_label("Bus Comp 2")
assert(pr, "no program Bus Comp 2")
assert(pl:load_preset(pr), "the program did not load")
os.execute("sleep 0.2")
show_controls(p, "program")
set_controls(p, { [4] = 6.75 })
os.execute("sleep 0.2")
save(s)')"
    [ "$(controls reload)" = "$(controls create)" ] || fail "controls after reload: $(controls reload)"
    same_as_reference second "VST3, session reloaded"
    cmp -s "$work/first.txt" "$work/second.txt" || fail "the exports before and after the reload differ"
    [ "$(vst3_state_text "$(vst3_chunk "$work/reloaded.ardour")")" = "$patched" ] ||
      fail "the reloaded VST3 saved another state (zoom and extra-state word lost?)"
    [ "$(sed -n 's/^program //p' "$work/reload.log")" = "1.0000 5.0000 3.0000 2.5000 5.2500 2.5000 3.0000 0.0000" ] ||
      fail "controls after the program: $(sed -n 's/^program //p' "$work/reload.log")"
    # Reopened: the program with the edit (the program's 5.25 came back before).
    ardour reopen "$(reopen_script)"
    [ "$(controls reopen)" = "1.0000 5.0000 3.0000 2.5000 6.7500 2.5000 3.0000 0.0000" ] ||
      fail "controls after reopening, the program and an edit saved: $(controls reopen)" ;;
  *) fail "unknown case $case_name" ;;
esac
echo "ok: $case_name"

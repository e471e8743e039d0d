#!/usr/bin/env bash
# The presets a CLAP host's preset browser finds (preset discovery factory) and loads
# (preset load extension), through our CLAP host, against what `velmora presets` lists:
#   list    the factory bank (names, load keys, categories as the browser files them) and
#           the user's .qrt files (root and folders) for the stereo and the mono module;
#   load    a factory preset by load key and a user file by path give the preset's values;
#   errors  a missing file, a file that is no preset, an unknown key and a file outside the
#           user folder are answered by on_error and change nothing.
# Usage: clap_presets_test.sh CLAPHOST VELMORA CLAP_DIR CASE
set -u
claphost=$1 velmora=$2 dir=$3 case=$4
fail() { echo "FAIL: $*"; exit 1; }
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The plug-in's user preset folder lives under HOME.
export HOME=$work/home
mkdir -p "$HOME"
unset USERPROFILE
user="$HOME/Documents/Vantreel/User Presets/QRT Velmora"
stereo=$dir/QRTVelmora.clap mono=$dir/QRTVelmoraMono.clap

"$velmora" presets save "My Vocal" --preset Vox --output 6 >/dev/null || fail "velmora presets save"
"$velmora" presets save "Crush" --preset "Kick 2" --ratio 10:1 --time 2 >/dev/null || fail "velmora presets save"
mkdir -p "$user/Drums"
mv "$user/Crush.qrt" "$user/Drums/Crush.qrt"

# velmora's factory list as "NAME|KEY|CATEGORY" (its columns are two or more spaces apart).
"$velmora" presets | awk -F'  +' '/^[0-9]+ /{ cat=$3; if (cat == "-") cat=""; print $2 "|factory:" $1 "|" cat }' > "$work/want"
[ "$(wc -l < "$work/want")" -eq 33 ] || fail "velmora lists $(wc -l < "$work/want") factory presets"

case $case in
list)
    for module in "$stereo" "$mono"; do
        out=$("$claphost" presets "$module") || fail "claphost presets $module: $out"
        id=$(echo "$out" | sed -n 's/^preset .* plugin=clap:\([^ ]*\) .*/\1/p' | sort -u)
        [ "$(echo "$id" | wc -l)" -eq 1 ] || fail "presets name several plug-ins: $id"
        echo "$out" | grep -q '^location "Factory presets" plugin factory$' || fail "no factory location: $out"
        echo "$out" | grep -qF "location \"My presets\" file $user user" || fail "no user location: $out"
        echo "$out" | grep -q '^filetype ".*" \.qrt$' || fail "no .qrt file type: $out"
        # Factory presets: name, key and categories (after the plug-in's kind) as velmora lists them.
        echo "$out" | sed -n 's/^preset "\(.*\)" key=\(factory:[0-9]*\) in=plugin flags=factory plugin=[^ ]* features=audio-effect;\{0,1\}\(.*\)$/\1|\2|\3/p' \
            > "$work/got"
        diff "$work/want" "$work/got" > "$work/diff" || fail "$module factory presets differ from velmora's list: $(cat "$work/diff")"
        echo "$out" | grep -qxF "preset \"My Vocal\" key=- in=$user/My Vocal.qrt flags=user plugin=clap:$id features=audio-effect" \
            || fail "user file in the root: $out"
        echo "$out" | grep -qxF "preset \"Crush\" key=- in=$user/Drums/Crush.qrt flags=user plugin=clap:$id features=audio-effect;Drums" \
            || fail "user file in a folder: $out"
        [ "$(echo "$out" | grep -c '^preset ')" -eq 35 ] || fail "expected 35 presets: $out"
    done
    # A file saved after the host has listed the folder is found when the host looks again.
    "$velmora" presets save "Later" --preset Vox >/dev/null
    "$claphost" presets "$stereo" | grep -q "^preset \"Later\" key=- in=$user/Later.qrt flags=user" || fail "new file not found"
    ;;
load)
    # Process Ratio AttackRatio Time Compression Output ValveLevel of a `velmora presets` row.
    row() { "$velmora" presets | awk -F'  +' -v n="$1" '$1 == n { print $4, $5, $6, $7, $8, $9, $10 }'; }
    shown() { awk -F= '/^(Process|Ratio|AttackRatio|Time|Compression|Output|ValveLevel)=/ { sub(/ dB$/, "", $2); printf "%s%s", sep, $2; sep=" " } END { print "" }'; }
    for n in 5 16 30; do
        out=$("$claphost" load "$stereo" plugin "factory:$n") || fail "load factory:$n: $out"
        echo "$out" | grep -q "^loaded kind=1 location=- key=factory:$n$" || fail "host not told of the load: $out"
        echo "$out" | grep -q '^params rescan values$' || fail "host not told of the new values: $out"
        [ "$(echo "$out" | shown)" = "$(row "$n")" ] || fail "factory:$n gave $(echo "$out" | shown), velmora lists $(row "$n")"
    done
    out=$("$claphost" load "$mono" file "$user/Drums/Crush.qrt") || fail "load user file: $out"
    echo "$out" | grep -qF "loaded kind=0 location=$user/Drums/Crush.qrt key=-" || fail "host not told: $out"
    # Kick 2 with 10:1 and Time 2, as saved.
    [ "$(echo "$out" | shown)" = "Valve 10:1 x1 2.00 4.00 4.00 0" ] || fail "user file gave $(echo "$out" | shown)"
    # Another spelling of the same path names the same file.
    "$claphost" load "$stereo" file "$user/Drums/../My Vocal.qrt" | grep -q '^Output=6.00 dB$' || fail "path with .."
    ;;
errors)
    default=$("$claphost" load "$stereo" plugin factory:0 | grep -v '^loaded\|^params\|^from_location')
    echo "junk" > "$user/Broken.qrt"
    cp "$user/My Vocal.qrt" "$work/Elsewhere.qrt"
    while IFS='|' read -r kind what os message; do
        out=$("$claphost" load "$stereo" "$kind" "$what") && fail "load $kind $what succeeded: $out"
        echo "$out" | grep -q "^on_error kind=[01] .* os_error=$os: .*$message" || fail "load $kind $what: no on_error with '$message': $out"
        echo "$out" | grep -q '^loaded\|^params rescan' && fail "load $kind $what told the host of a load: $out"
        [ "$(echo "$out" | grep -v '^on_error\|^from_location')" = "$default" ] || fail "load $kind $what changed the values: $out"
    done <<LIST
file|$user/Gone.qrt|2|no preset file
file|$user/Broken.qrt|0|not a preset file
file|$work/Elsewhere.qrt|0|is outside the user preset folder
file||0|unknown preset location
plugin|factory:33|0|no factory preset
plugin|factory:-1|0|no factory preset
plugin|Default|0|no factory preset
LIST
    # The browser's metadata of files that are not presets: on_error, no preset.
    out=$("$claphost" presets "$stereo" --file "$user/Gone.qrt") && fail "metadata of a missing file: $out"
    echo "$out" | grep -q "^error in=$user/Gone.qrt os_error=2: " || fail "missing file: $out"
    echo "$out" | grep -q '^preset ' && fail "a preset from a missing file: $out"
    out=$("$claphost" presets "$stereo" --file "$user/Broken.qrt") && fail "metadata of a broken file: $out"
    echo "$out" | grep -q "^error in=$user/Broken.qrt os_error=0: not a preset file" || fail "broken file: $out"
    ;;
*) fail "unknown case $case" ;;
esac
echo "ok: $case"

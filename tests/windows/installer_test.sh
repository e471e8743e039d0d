#!/usr/bin/env bash
# The Windows installer under Wine: a silent install puts the bundles where hosts look,
# the manual in the program folder, its path in the user's settings and the user preset
# folders in Documents; the installed bundles pass the validators; a silent uninstall
# then leaves nothing of ours but the user's presets (and what other makers installed).
#
# usage: tests/windows/installer_test.sh SETUP_EXE [VALIDATORS_DIR]
# A private Wine prefix and home under $TMPDIR; nothing of the caller's is touched.
set -euo pipefail
setup=$(readlink -f "$1")
validators=${2:-}
[ -f "$setup" ] || { echo "no installer at $1" >&2; exit 2; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmora-installer-test.XXXXXX")
export HOME=$scratch/home WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$HOME" "$WINEPREFIX"
cleanup() { wineserver -k >/dev/null 2>&1 || true; rm -rf "$scratch"; }
trap cleanup EXIT

failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
absent() { [ ! -e "$1" ] && [ ! -L "$1" ]; }
regvalue() {  # regvalue KEY NAME -> the value's data, or nothing
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
    awk -v n="$2" 'index($0, "    " n "    REG_") == 1 { sub(/^ +[^\t]*    REG_[A-Z_]+    /, ""); print }' || true
}
regkey() { wine reg query "$1" >/dev/null 2>&1; }

# One server for the whole test: each wine command then starts in a fraction of a second.
# VELMORA_WINE_TEMPLATE may name a freshly booted prefix to copy instead of booting one.
if [ -n "${VELMORA_WINE_TEMPLATE:-}" ]; then cp -a "$VELMORA_WINE_TEMPLATE/." "$WINEPREFIX/"; fi
wineserver -p 30
[ -n "${VELMORA_WINE_TEMPLATE:-}" ] || wine wineboot -i >/dev/null 2>&1
c=$WINEPREFIX/drive_c
common="$c/Program Files/Common Files"
program="$c/Program Files/Vantreel/QRT Velmora"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantreel QRT Velmora'
settings_key='HKCU\SOFTWARE\Vantreel\QRTVL1'

# Another maker's plug-in and a user setting of ours that must survive the uninstall.
mkdir -p "$common/VST3/Other Maker.vst3/Contents/x86_64-win"
echo other > "$common/VST3/Other Maker.vst3/Contents/x86_64-win/Other Maker.vst3"
wine reg add 'HKCU\SOFTWARE\Vantreel\QRTVLME1' /v 'QRTVL1: 59' /t REG_BINARY /d 9a99193e /f >/dev/null

wine "$setup" /S

mapfile -t bundles < <(cd "$common/VST3" && ls -d -- *.vst3 | grep -v '^Other Maker')
mapfile -t claps < <(cd "$common/CLAP" 2>/dev/null && ls -- *.clap)
check "VST3 bundles installed (${#bundles[@]})" test "${#bundles[@]}" -ge 2
check "CLAP modules installed (${#claps[@]})" test "${#claps[@]}" -ge 2
for b in "${bundles[@]}"; do
  check "$b holds its x86_64-win module" test -f "$common/VST3/$b/Contents/x86_64-win/$b"
done
check "uninstaller in the program folder" test -f "$program/Uninstall.exe"
check "the editor's fonts and their licences in the program folder" \
  test -f "$program/Fonts/LiberationSans-Regular.ttf" -a -f "$program/Fonts/ComicNeue-Regular.otf" -a -n "$(ls "$program/Licences")"
for b in "${bundles[@]}"; do
  check "$b carries the fonts" test -f "$common/VST3/$b/Contents/Resources/Fonts/LiberationSans-Regular.ttf"
done
check "uninstaller registered" regkey "$uninstall_key"
documents=$(find -L "$c/users" -maxdepth 3 -type d -path '*/Documents/Vantreel' 2>/dev/null | head -n1)
presets="$documents/User Presets/QRT Velmora"
check "user preset folders in Documents" test -d "$presets"
manual=$(regvalue "$settings_key" ManualPath)
if [ -f "$program/Manual/index.html" ] || ls "$program"/Manual/*.pdf >/dev/null 2>&1; then
  check "ManualPath names the installed manual ($manual)" \
    test "${manual#'C:\Program Files\Vantreel\QRT Velmora\Manual\'}" != "$manual"
  unixpath=$c/${manual#C:\\}
  check "the manual is where ManualPath says" test -f "${unixpath//\\//}"
else
  echo "note: this installer carries no manual"
  check "no ManualPath without a manual" test -z "$manual"
fi

# logged LOG COMMAND...: the command's output into LOG, its tail shown when it fails (a
# redirection around check itself would swallow check's own verdict).
logged() {
  local log=$1; shift
  "$@" >"$log" 2>&1 && return 0
  tail -n 20 "$log"
  return 1
}
if [ -n "$validators" ]; then
  for b in "${bundles[@]}"; do
    check "VST3 validator: $b" logged "$scratch/validator.log" \
      xvfb-run -a wine "$validators/validator.exe" "C:\\Program Files\\Common Files\\VST3\\$b"
  done
  for m in "${claps[@]}"; do
    check "clap-check: $m" logged "$scratch/clap.log" \
      xvfb-run -a wine "$validators/clap-check.exe" "C:\\Program Files\\Common Files\\CLAP\\$m"
  done
fi

# The user saves a preset (a name outside ASCII), then uninstalls.
preset="$presets/Gitarren/$(printf 'Fl\u00fcgel').qrt"
mkdir -p "$presets/Gitarren"
printf 'MLVQ' > "$preset"
# The uninstaller copies itself to the temp folder and returns at once; its copy
# finishes by removing the program folder.
wine "$program/Uninstall.exe" /S
for _ in $(seq 150); do [ -e "$c/Program Files/Vantreel" ] || break; sleep 0.2; done
sleep 0.5

for b in "${bundles[@]}"; do check "VST3 bundle removed: $b" absent "$common/VST3/$b"; done
for m in "${claps[@]}"; do check "CLAP module removed: $m" absent "$common/CLAP/$m"; done
check "the CLAP folder, ours alone, removed" absent "$common/CLAP"
check "another maker's bundle kept" test -f "$common/VST3/Other Maker.vst3/Contents/x86_64-win/Other Maker.vst3"
check "program folder removed" absent "$c/Program Files/Vantreel"
check "uninstaller unregistered" bash -c "! wine reg query '$uninstall_key' >/dev/null 2>&1"
check "ManualPath removed" test -z "$(regvalue "$settings_key" ManualPath)"
check "the user's zoom setting kept" test -n "$(regvalue 'HKCU\SOFTWARE\Vantreel\QRTVLME1' 'QRTVL1: 59')"
check "the user's preset kept" test -f "$preset"

if [ "$failures" -ne 0 ]; then
  echo "installer test: $failures failed"
  exit 1
fi
echo "installer test: all passed"

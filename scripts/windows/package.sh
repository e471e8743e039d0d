#!/usr/bin/env bash
# Packs the Windows build's plug-ins into an NSIS installer and a zip:
#   OUT_DIR/QRT-Velmora-<version>-win64-setup.exe
#   OUT_DIR/QRT-Velmora-<version>-win64.zip   (VST3\, CLAP\, Manual\ to copy by hand)
#
# usage: scripts/windows/package.sh [WINDOWS_BUILD_DIR] [OUT_DIR]
#   WINDOWS_BUILD_DIR  default build-win64; its plugins/vst3/*.vst3 and plugins/clap/*.clap
#   OUT_DIR            default out/windows
# The manual (HTML with its pictures, drawn by the Linux build's velmora) comes from
# $VELMORA_MANUAL_DIR, else the first Linux build folder that has one (build, build-test),
# else the source folder docs/manual; without any the installer is made without a manual
# and writes no manual path (the script says so).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-win64}
out=${2:-out/windows}
build=$(cd "$build" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)

command -v makensis >/dev/null || { echo "makensis is missing (Debian package nsis; scripts/setup.sh installs it)" >&2; exit 1; }

version=$(sed -n 's/^project(QRTVelmora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no version in CMakeLists.txt" >&2; exit 1; }

stage=$(mktemp -d "${TMPDIR:-/tmp}/velmora-win-stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/VST3" "$stage/CLAP"

shopt -s nullglob
vst3=("$build"/plugins/vst3/*.vst3)
clap=("$build"/plugins/clap/*.clap)
shopt -u nullglob
if [ ${#vst3[@]} -eq 0 ] || [ ${#clap[@]} -eq 0 ]; then
  echo "no VST3 bundles or CLAP modules under $build/plugins (build them with scripts/build-windows.sh)" >&2
  exit 1
fi
cp -a "${vst3[@]}" "$stage/VST3/"
cp -a "${clap[@]}" "$stage/CLAP/"

# The editor's fonts: the very files fontconfig picks on this machine for the editor's
# "Arial" and "Comic Sans MS" (Liberation Sans, Comic Neue), with their licences. Each
# VST3 bundle carries them in Contents/Resources/Fonts; the program folder has a copy
# for the CLAP modules, which are single files.
mkdir -p "$stage/Program/Fonts" "$stage/Program/Licences"
for family in Arial "Comic Sans MS"; do
  file=$(fc-match -f '%{file}' "$family")
  [ -f "$file" ] || { echo "no font file for $family (fonts-liberation, fonts-comic-neue)" >&2; exit 1; }
  cp "$file" "$stage/Program/Fonts/"
  package=$(dpkg -S "$file" 2>/dev/null | head -n1 | cut -d: -f1)
  [ -n "$package" ] && cp "/usr/share/doc/$package/copyright" "$stage/Program/Licences/$package.txt"
done
for bundle in "$stage"/VST3/*.vst3; do
  mkdir -p "$bundle/Contents/Resources/Fonts"
  cp "$stage"/Program/Fonts/* "$bundle/Contents/Resources/Fonts/"
done

manual=${VELMORA_MANUAL_DIR:-}
if [ -z "$manual" ]; then
  for candidate in build/share/doc/qrt-velmora/manual build-test/share/doc/qrt-velmora/manual docs/manual; do
    if [ -f "$candidate/index.html" ]; then manual=$candidate; break; fi
  done
fi
manual_file=
if [ -n "$manual" ] && [ -d "$manual" ]; then
  mkdir -p "$stage/Program/Manual"
  cp -a "$manual/." "$stage/Program/Manual/"
  rm -f "$stage/Program/Manual/CMakeLists.txt"  # the source folder's build file is not the manual
  if [ -f "$stage/Program/Manual/index.html" ]; then
    manual_file=index.html
  else
    manual_file=$(cd "$stage/Program/Manual" && ls -- *.pdf 2>/dev/null | head -n1 || true)
  fi
  echo "manual: $manual (${manual_file:-no main file})"
else
  echo "warning: no manual found (set VELMORA_MANUAL_DIR or build the Linux manual first);" \
       "the installer goes without one and writes no manual path" >&2
fi

# The install and uninstall lists, made from what is staged, so the uninstaller removes
# exactly the files and folders that were installed and nothing a user put beside them.
python3 - "$stage" > "$stage/files.nsh" <<'PY'
import os, sys
stage = sys.argv[1]

def win(rel):
    return rel.replace('/', '\\')

def walk(path, base):
    files, dirs = [], []
    for d, _, names in os.walk(path):
        rel = os.path.relpath(d, base)
        dirs.append(rel)
        files += [os.path.join(rel, n) for n in sorted(names)]
    return files, dirs

def macros(sub, name, keep_parent):
    base = os.path.join(stage, sub)
    install, files, dirs = [], [], []
    if os.path.isdir(base):
        for top in sorted(os.listdir(base)):
            path = os.path.join(base, top)
            if os.path.isdir(path):
                install.append('  File /r "%s"' % win(path))
                f, d = walk(path, base)
                files += f
                dirs += d
            else:
                install.append('  File "%s"' % win(path))
                files.append(top)
    out = ['!macro Install%s' % name] + install + ['!macroend', '!macro Uninstall%s DEST' % name]
    out += ['  Delete "${DEST}\\%s"' % win(f) for f in files]
    # Deepest folders first; RMDir without /r leaves a folder that still holds anything.
    out += ['  RMDir "${DEST}\\%s"' % win(d) for d in sorted(dirs, key=lambda d: -d.count('/'))]
    if not keep_parent:
        out += ['  RMDir "${DEST}"']  # the hosts' folder only when we were its last tenant
    return out + ['!macroend']

lines = macros('VST3', 'VST3', False) + macros('CLAP', 'CLAP', False) + macros('Program', 'Program', True)
print('\n'.join(lines))
PY

name="QRT-Velmora-$version-win64"
makensis -V2 -INPUTCHARSET UTF8 \
  "-DVERSION=$version" "-DSTAGE=$stage" "-DFILES_NSH=$stage/files.nsh" \
  "-DMANUAL_FILE=$manual_file" "-DOUTFILE=$out/$name-setup.exe" \
  packaging/windows/QRTVelmora.nsi

rm -f "$out/$name.zip"
(cd "$stage" && zip -q -r -X "$out/$name.zip" VST3 CLAP && cd Program && zip -q -r -X "$out/$name.zip" .)
ls -l "$out/$name-setup.exe" "$out/$name.zip"

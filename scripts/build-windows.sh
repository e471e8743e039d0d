#!/usr/bin/env bash
# Cross-builds QRT Velmora for Windows x64 on this Debian machine: both variants' VST3 and
# CLAP modules, the Windows render host (clap-render.exe) and the engine's and presets'
# tests, into DIR (default build-win64/). Needs the packages of scripts/setup.sh.
#   scripts/build-windows.sh [DIR] [-- BUILD OPTIONS...]
# The static libraries under the modules (cairo, pixman, FreeType, libpng, SLEEF) and
# GoogleTest are built once per version set (scripts/windows/deps.sh, gtest.sh) and kept in
# ~/.cache/qrt-velmora (QRT_VELMORA_CACHE elsewhere). The editor's artwork is drawn by the
# generator of a build for this machine: NATIVE_BUILD (default build/) is built for that
# one target first.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-win64}
shift || true
[ "${1:-}" = "--" ] && shift

for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-objdump; do
  command -v "$tool" >/dev/null || { echo "build-windows: $tool missing: run scripts/setup.sh" >&2; exit 1; }
done

deps=$(scripts/windows/deps.sh)
gtest=$(scripts/windows/gtest.sh)
echo "build-windows: libraries in $deps and $gtest"

native=${NATIVE_BUILD:-build}
if [ -f "$native/build.ninja" ]; then
  cmake --build "$native" --target velmora_artwork_gen >/dev/null
else
  scripts/build.sh "$native" -- --target velmora_artwork_gen >/dev/null
fi
gen=$(find "$native" -name velmora_artwork_gen -type f -perm -u+x | head -1)
[ -n "$gen" ] || { echo "build-windows: no artwork generator in $native" >&2; exit 1; }

# The same optimisation as the Linux build (RelWithDebInfo): the signal path must compile
# to the same arithmetic on both systems. The modules are stripped afterwards.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/windows-x64.cmake" -DVELMORA_WIN64_DEPS="$deps" -DVELMORA_WIN64_GTEST="$gtest" \
  -DVELMORA_ARTWORK_GEN="$(realpath "$gen")" -DVELMORA_BENCH=OFF >/dev/null
targets=(plugins clap-render engine-render engine_tests engine_realtime_tests presets_tests platform_windows_tests
  window_system_windows_tests win-editor-shot)
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}" "$@"

# Stripped modules (the debug information stays in the build's objects), and each may
# import only Windows' own DLLs: everything else is linked in.
allowed='^(kernel32|user32|gdi32|msvcrt|advapi32|shell32|ole32|oleaut32|comdlg32|msimg32|shlwapi|dwmapi|uxtheme|imm32|version|winmm|comctl32|bcrypt|ws2_32|crypt32|usp10)\.dll$'
status=0
while read -r format bundle module; do
  m="$dir/plugins/$bundle"; [ "$module" = . ] || m="$m/$module"
  x86_64-w64-mingw32-strip --strip-debug "$m"
  for dll in $(x86_64-w64-mingw32-objdump -p "$m" | awk '/DLL Name:/{print tolower($3)}'); do
    if ! [[ $dll =~ $allowed ]]; then
      echo "build-windows: $m needs $dll, which Windows does not have" >&2
      status=1
    fi
  done
  echo "build-windows: $format $m ($(( $(stat -c %s "$m") / 1024 )) KiB)"
done < "$dir/plugins/plugins.txt"

# The editor's fonts with their licences, so a module straight from the build draws as it
# does on Linux without the installer: the very files fontconfig picks here for the
# editor's "Arial" and "Comic Sans MS" (Liberation Sans, Comic Neue), in each VST3 bundle's
# Contents/Resources/Fonts and in "QRTVelmora Fonts" beside the CLAP modules.
fonts=("$dir/plugins/clap/QRTVelmora Fonts")
for bundle in "$dir"/plugins/vst3/*.vst3; do fonts+=("$bundle/Contents/Resources/Fonts"); done
for family in Arial "Comic Sans MS"; do
  file=$(fc-match -f '%{file}' "$family")
  [ -f "$file" ] || { echo "build-windows: no font file for $family (fonts-liberation, fonts-comic-neue)" >&2; exit 1; }
  package=$(dpkg -S "$file" 2>/dev/null | head -n1 | cut -d: -f1)
  for f in "${fonts[@]}"; do
    mkdir -p "$f"
    cp "$file" "$f/"
    [ -z "$package" ] || cp "/usr/share/doc/$package/copyright" "$f/$package-copyright.txt"
  done
done
exit $status

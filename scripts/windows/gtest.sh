#!/usr/bin/env bash
# Builds GoogleTest (Debian's /usr/src/googletest) for Windows x64, static, into
#   ${QRT_VELMORA_CACHE:-~/.cache/qrt-velmora}/win64-gtest-<versions>/
# and prints that folder; a second run finds it and builds nothing.
set -euo pipefail
host=x86_64-w64-mingw32
cache=${QRT_VELMORA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/qrt-velmora}
version_of() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo none; }
key=$(printf 'gtest%s-gcc%s-r1' "$(version_of googletest)" "$(version_of gcc-mingw-w64-x86-64-posix)" | tr -c 'A-Za-z0-9.+_-' '_')
prefix=$cache/win64-gtest-$key
if [ -f "$prefix/.complete" ]; then echo "$prefix"; exit 0; fi
[ -d /usr/src/googletest ] || { echo "gtest: /usr/src/googletest missing: run scripts/setup.sh" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/qrt-velmora-win64-gtest.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "gtest: building GoogleTest for Windows" >&2
cmake -S /usr/src/googletest -B "$work/b" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
  -DCMAKE_C_COMPILER=$host-gcc-posix -DCMAKE_CXX_COMPILER=$host-g++-posix \
  -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=OFF -DCMAKE_INSTALL_PREFIX="$work/prefix" >"$work/log" 2>&1 &&
  cmake --build "$work/b" -j "$(nproc)" >>"$work/log" 2>&1 && cmake --install "$work/b" >>"$work/log" 2>&1 ||
  { tail -30 "$work/log" >&2; exit 1; }
mkdir -p "$cache" && touch "$work/prefix/.complete"
find "$cache" -maxdepth 1 -name 'win64-gtest-*' ! -name "win64-gtest-$key" -exec rm -rf {} +
rm -rf "$prefix" && mv -T "$work/prefix" "$prefix"
echo "$prefix"

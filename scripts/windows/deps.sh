#!/usr/bin/env bash
# Builds the Windows x64 libraries the plug-ins link statically -- cairo, pixman, FreeType,
# libpng (from Debian's source packages) and SLEEF (vendored in third-party/sleef) -- into
#   ${QRT_VELMORA_CACHE:-~/.cache/qrt-velmora}/win64-deps-<versions>/
# and prints that folder. The name holds every input's version (the source packages, the
# cross compiler, zlib, this recipe), so a second run finds the folder and builds nothing;
# a change of any of them builds a new one. Nothing is downloaded but Debian's packages.
#   scripts/windows/deps.sh [--print-key]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
host=x86_64-w64-mingw32
recipe=1  # raise when a build option below changes

cache=${QRT_VELMORA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/qrt-velmora}
newest() { apt-cache showsrc --only-source "$1" 2>/dev/null | awk '/^Version:/{print $2}' | sort -V | tail -1; }
version_of() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo none; }
declare -A src=([cairo]=$(newest cairo) [pixman]=$(newest pixman) [freetype]=$(newest freetype) [libpng1.6]=$(newest libpng1.6))
for p in "${!src[@]}"; do
  if [ -z "${src[$p]}" ]; then
    echo "deps: no source package $p: run scripts/setup.sh (it adds Debian's deb-src entry)" >&2
    exit 1
  fi
done
sleef=$(sed -n 's/^version *//p' "$root/third-party/sleef/VERSION")
key="cairo${src[cairo]}-pixman${src[pixman]}-freetype${src[freetype]}-png${src[libpng1.6]}-sleef$sleef"
key+="-zlib$(version_of libz-mingw-w64-dev)-gcc$(version_of gcc-mingw-w64-x86-64-posix)-r$recipe"
key=$(printf '%s' "$key" | tr -c 'A-Za-z0-9.+_-' '_')
prefix=$cache/win64-deps-$key
if [ "${1:-}" = --print-key ]; then echo "$prefix"; exit 0; fi
# pkg-config and libtool files name the folder they were installed into, the partial one:
# point them at the finished folder (also mends a cache made before this step existed).
relocate() {
  local files
  files=$(grep -rlF --include='*.pc' --include='*.la' "$1.partial" "$1/lib" || true)
  [ -z "$files" ] || sed -i "s|$1\.partial|$1|g" $files
}
if [ -f "$prefix/.complete" ]; then relocate "$prefix"; echo "$prefix"; exit 0; fi

jobs=$(nproc)
work=$(mktemp -d "${TMPDIR:-/tmp}/qrt-velmora-win64-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Installed into a partial folder with a stamp per library: a run that stops half way
# (a missing package, an interrupted CI job) keeps what it finished.
stage=$prefix.partial
mkdir -p "$stage" "$work/src" "$cache"
log=$work/build.log
step() { echo "deps: $*" >&2; }
done_already() { [ -f "$stage/.done-$1" ]; }
finished() { touch "$stage/.done-$1"; }
run() { "$@" >>"$log" 2>&1 || { tail -40 "$log" >&2; echo "deps: failed: $*" >&2; exit 1; }; }

# Debian's source packages: only the upstream tarballs are used (apt-get source may stop
# with status 100 where a Debian part is missing; the tarball is there).
need=()
for p in "${!src[@]}"; do done_already "$p" || need+=("$p"); done
if [ ${#need[@]} -gt 0 ]; then
  step "fetching the source packages ${need[*]}"
  (cd "$work/src" && apt-get source -qq --download-only "${need[@]}" >>"$log" 2>&1 || true)
fi
unpack() {  # unpack NAME -> prints the unpacked folder
  local t
  t=$(ls "$work/src/$1"_*.orig.tar.* 2>/dev/null | grep -v 'orig-' | head -1)
  [ -n "$t" ] || { echo "deps: the source of $1 did not arrive" >&2; exit 1; }
  mkdir -p "$work/src/$1" && tar -xf "$t" -C "$work/src/$1" --strip-components=1
  echo "$work/src/$1"
}

export CC=$host-gcc-posix CXX=$host-g++-posix
common_c="-O2 -pipe"
cmake_cross=(-G Ninja -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64
  -DCMAKE_C_COMPILER=$CC -DCMAKE_CXX_COMPILER=$CXX -DCMAKE_RC_COMPILER=$host-windres
  -DCMAKE_FIND_ROOT_PATH="$stage;/usr/$host" -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
  -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$common_c" -DCMAKE_INSTALL_PREFIX="$stage"
  -DBUILD_SHARED_LIBS=OFF)

if ! done_already libpng1.6; then
step "libpng ${src[libpng1.6]}"
d=$(unpack libpng1.6)
run cmake -S "$d" -B "$work/b-png" "${cmake_cross[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DZLIB_ROOT=/usr/$host
run cmake --build "$work/b-png" -j "$jobs" --target png_static
run cmake --install "$work/b-png"
finished libpng1.6
fi

if ! done_already freetype; then
step "freetype ${src[freetype]}"
d=$(unpack freetype)
run cmake -S "$d" -B "$work/b-ft" "${cmake_cross[@]}" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
  -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
run cmake --build "$work/b-ft" -j "$jobs"
run cmake --install "$work/b-ft"
finished freetype
fi

export PKG_CONFIG_LIBDIR=$stage/lib/pkgconfig:/usr/$host/lib/pkgconfig PKG_CONFIG_PATH=
autotools=(--host=$host --prefix="$stage" --enable-static --disable-shared --disable-dependency-tracking)

if ! done_already pixman; then
step "pixman ${src[pixman]}"
d=$(unpack pixman)
(cd "$d" && run ./configure "${autotools[@]}" --disable-gtk --disable-libpng --disable-openmp \
  --disable-loongson-mmi --disable-arm-simd --disable-arm-neon --disable-mips-dspr2 CFLAGS="$common_c")
run make -C "$d/pixman" -j "$jobs" install
run make -C "$d" install-pkgconfigDATA
finished pixman
fi

if ! done_already cairo; then
step "cairo ${src[cairo]}"
d=$(unpack cairo)
# Only what the editor draws with: image surfaces, PNG, FreeType and the win32 backend.
(cd "$d" && run ./configure "${autotools[@]}" --enable-win32 --enable-win32-font --enable-ft --enable-png \
  --disable-fc --disable-xlib --disable-xlib-xrender --disable-xcb --disable-quartz --disable-pdf \
  --disable-ps --disable-svg --disable-script --disable-interpreter --disable-trace --disable-gobject \
  --disable-full-testing --disable-valgrind --disable-egl --disable-glx --disable-wgl --disable-gl \
  --disable-symbol-lookup CFLAGS="$common_c" CPPFLAGS="-DCAIRO_WIN32_STATIC_BUILD" \
  LIBS="-lssp" FREETYPE_CFLAGS="-I$stage/include/freetype2" \
  FREETYPE_LIBS="-L$stage/lib -lfreetype")
run make -C "$d/src" -j "$jobs" libcairo.la
run make -C "$d/src" install-libLTLIBRARIES install-cairoincludeHEADERS install-nodist_cairoincludeHEADERS \
  install-pkgconfigDATA
finished cairo
fi

if ! done_already sleef; then
step "sleef $sleef"
"$root/scripts/windows/sleef.sh" "$stage" "$work/sleef" >>"$log" 2>&1 || { tail -40 "$log" >&2; exit 1; }
finished sleef
fi

rm -rf "$stage/share" "$stage/bin" "$stage/lib/cmake" "$stage"/.done-*
touch "$stage/.complete"
rm -rf "$prefix" && mv -T "$stage" "$prefix"
relocate "$prefix"
# Older keys are older recipes or packages: nothing uses them any more.
find "$cache" -maxdepth 1 -name 'win64-deps-*' ! -name "win64-deps-$key" ! -name "win64-deps-$key.partial" -exec rm -rf {} +
echo "$prefix"

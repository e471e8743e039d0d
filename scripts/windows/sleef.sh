#!/usr/bin/env bash
# Builds the vendored SLEEF (third-party/sleef) for Windows x64 into PREFIX, as a static
# library. SLEEF's build runs generators (mkrename, mkdisp, ...) while it builds; they are
# compiled for this machine first and handed to the cross build (NATIVE_BUILD_DIR).
#   scripts/windows/sleef.sh PREFIX WORKDIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
prefix=$1 work=$2
host=x86_64-w64-mingw32
src=$root/third-party/sleef
# The caller may have exported the cross compilers and their flags for the other libraries:
# the generators must be built by this machine's compilers, and the cross build names its
# own below.
unset CC CXX CFLAGS CXXFLAGS CPPFLAGS LDFLAGS LIBS PKG_CONFIG_LIBDIR PKG_CONFIG_PATH
off=(-DBUILD_TESTS=OFF -DBUILD_DFT=OFF -DBUILD_QUAD=OFF -DBUILD_GNUABI_LIBS=OFF -DBUILD_INLINE_HEADERS=OFF
     -DBUILD_SHARED_LIBS=OFF -DSLEEF_SHOW_CONFIG=OFF -DDISABLE_FFTW=ON)
cmake -S "$src" -B "$work/native" -G Ninja -DCMAKE_BUILD_TYPE=Release "${off[@]}"
cmake --build "$work/native" -j "$(nproc)" --target mkrename mkdisp mkalias mkrename_gnuabi mkmasked_gnuabi
cmake -S "$src" -B "$work/cross" -G Ninja -DCMAKE_BUILD_TYPE=Release "${off[@]}" \
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
  -DCMAKE_C_COMPILER=$host-gcc-posix -DCMAKE_CXX_COMPILER=$host-g++-posix \
  -DCMAKE_FIND_ROOT_PATH=/usr/$host -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
  -DNATIVE_BUILD_DIR="$work/native" -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --build "$work/cross" -j "$(nproc)" --target sleef
cmake --install "$work/cross"

# Cross-compiles for Windows x64 with Debian's mingw-w64 (the POSIX thread flavour, for
# std::thread and std::mutex). scripts/build-windows.sh passes this file and, as
# VELMORA_WIN64_DEPS, the folder of the static libraries it built (cairo, pixman,
# FreeType, libpng, SLEEF) and, as VELMORA_WIN64_GTEST, GoogleTest's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELMORA_WIN64_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELMORA_WIN64_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMORA_WIN64_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMORA_WIN64_TRIPLE}-windres)

# Try-compiles see the dependency folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMORA_WIN64_DEPS VELMORA_WIN64_GTEST)
set(CMAKE_FIND_ROOT_PATH ${VELMORA_WIN64_DEPS} ${VELMORA_WIN64_GTEST} /usr/${VELMORA_WIN64_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${VELMORA_WIN64_DEPS}/lib/pkgconfig:/usr/${VELMORA_WIN64_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
# zlib (libz-mingw-w64-dev) as the static library, not its DLL.
set(ZLIB_USE_STATIC_LIBS ON)

# Tests run under Wine (ctest and gtest_discover_tests go through the emulator).
find_program(VELMORA_WINE NAMES wine)
if(VELMORA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMORA_WINE})
endif()

# M_PI and friends under C++20. The assembler turns aligned vector moves into unaligned
# ones: GCC cannot align the Windows x64 stack to 32 or 64 bytes, so an AVX or AVX-512
# value spilled there may sit at an address an aligned move faults on.
set(CMAKE_C_FLAGS_INIT "-D_USE_MATH_DEFINES -Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-D_USE_MATH_DEFINES -Wa,-muse-unaligned-vector-move")
# Everything from the compiler's runtime (libstdc++, libgcc, winpthreads) linked in: a
# module or test then needs only Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

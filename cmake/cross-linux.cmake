# Shared part of the ARM toolchain files: set TROKA_TRIPLET, TROKA_QEMU and
# CMAKE_SYSTEM_PROCESSOR, then include this.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TROKA_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TROKA_TRIPLET}-g++)
# Debian multiarch: the target's libraries live in /usr/lib/<triplet> next to
# the host's, and its CMake package files under /usr/lib/<triplet>/cmake.
set(CMAKE_LIBRARY_ARCHITECTURE ${TROKA_TRIPLET})
set(CMAKE_FIND_ROOT_PATH /usr/${TROKA_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# Only the target's .pc files, never the host's. PKG_CONFIG_PATH (searched
# first) may add more, as tools/cross-build.sh does for SDL_mixer.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${TROKA_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
# Test discovery at build time and ctest run the target's programs through
# qemu-user. Multiarch put the target's loader and libraries where they run
# from; -L with the cross sysroot would mix its older C library in.
find_program(TROKA_QEMU_PROGRAM NAMES ${TROKA_QEMU}-static ${TROKA_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TROKA_QEMU_PROGRAM})

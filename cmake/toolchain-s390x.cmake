# 64-bit IBM Z (s390x, big-endian) with Debian's cross compiler and the
# target's libraries unpacked into a sysroot by tools/cross-deps.sh s390x;
# programs built here run under qemu-user (tools/cross-build.sh).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
if(NOT TROKA_SYSROOT)
  get_filename_component(TROKA_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/../build-s390x/sysroot ABSOLUTE)
endif()
# try_compile projects read this file again and need the same sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TROKA_SYSROOT)
set(TROKA_LIBDIRS ${TROKA_SYSROOT}/usr/lib/s390x-linux-gnu ${TROKA_SYSROOT}/lib/s390x-linux-gnu
    ${TROKA_SYSROOT}/usr/lib/s390x-linux-gnu/pulseaudio)

# Not CMAKE_SYSROOT: the compiler keeps its own C library and headers, and
# only the libraries are looked up in the sysroot.
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH ${TROKA_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${TROKA_SYSROOT}/usr/lib/s390x-linux-gnu/pkgconfig:${TROKA_SYSROOT}/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${TROKA_SYSROOT})
set(ENV{PKG_CONFIG_PATH} "")
# The SDL libraries' own dependencies (pulseaudio's in its private folder)
# are found where they are, not on the host.
foreach(dir ${TROKA_LIBDIRS})
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,-rpath-link,${dir}")
  string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " -Wl,-rpath-link,${dir}")
endforeach()
# Test discovery and ctest run the programs through qemu-user, with the
# sysroot standing in for / (its loader, C library and SDL).
find_program(TROKA_QEMU_PROGRAM NAMES qemu-s390x-static qemu-s390x REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TROKA_QEMU_PROGRAM} -L ${TROKA_SYSROOT})
# qemu runs s390x code about three times slower than ARM code; the replay round
# trips take minutes there.
set(TROKA_TEST_TIMEOUT 1500 CACHE STRING "Seconds a test may run before ctest stops it")

# 32-bit ARM Linux (hard float) with Debian's cross compiler and the armhf
# multiarch libraries; programs built here run under qemu-user
# (tools/cross-build.sh).
set(TROKA_TRIPLET arm-linux-gnueabihf)
set(TROKA_QEMU qemu-arm)
set(CMAKE_SYSTEM_PROCESSOR arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)

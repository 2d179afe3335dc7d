# 64-bit ARM Linux with Debian's cross compiler and the arm64 multiarch
# libraries; programs built here run under qemu-user (tools/cross-build.sh).
set(TROKA_TRIPLET aarch64-linux-gnu)
set(TROKA_QEMU qemu-aarch64)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)

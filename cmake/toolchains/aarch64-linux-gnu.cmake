# 64-bit ARM (Debian arm64): g++-aarch64-linux-gnu, tests under qemu-aarch64.
set(KEMBRIX_CROSS_TRIPLET aarch64-linux-gnu)
set(KEMBRIX_QEMU_CPU aarch64)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KEMBRIX_CROSS_LOADER ld-linux-aarch64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

# 64-bit IBM Z (Debian s390x), the big-endian target: g++-s390x-linux-gnu,
# tests under qemu-s390x.
set(KEMBRIX_CROSS_TRIPLET s390x-linux-gnu)
set(KEMBRIX_QEMU_CPU s390x)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(KEMBRIX_CROSS_LOADER ld64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

# 32-bit ARM with hardware floating point (Debian armhf, a Raspberry Pi on a
# 32-bit system): g++-arm-linux-gnueabihf, tests under qemu-arm.
set(KEMBRIX_CROSS_TRIPLET arm-linux-gnueabihf)
set(KEMBRIX_QEMU_CPU arm)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(KEMBRIX_CROSS_LOADER ld-linux-armhf.so.3)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

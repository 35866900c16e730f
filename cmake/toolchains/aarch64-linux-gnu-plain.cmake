# 64-bit ARM as a distribution's or an embedded system's cross builder
# gives it: compilers and the target's sysroot, nothing to run the target's
# programs with (no CMAKE_CROSSCOMPILING_EMULATOR). The program builds and
# installs with it; the tests build too, and need an emulator only to run
# (aarch64-linux-gnu.cmake gives one).
#   cmake -S . -B build-aarch64 --toolchain cmake/toolchains/aarch64-linux-gnu-plain.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

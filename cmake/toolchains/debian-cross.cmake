# What every cross build with Debian's cross compilers shares. A target's
# toolchain file first sets KEMBRIX_CROSS_TRIPLET (the GNU triplet, which
# names the compiler and the sysroot under /usr), KEMBRIX_CROSS_LOADER (the
# target's dynamic loader), KEMBRIX_QEMU_CPU and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${KEMBRIX_CROSS_TRIPLET}-g++)
set(CMAKE_C_COMPILER ${KEMBRIX_CROSS_TRIPLET}-gcc)

# Libraries and headers of the target come from its cross sysroot only;
# programs run during the build are the build machine's own.
set(CMAKE_FIND_ROOT_PATH /usr/${KEMBRIX_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The tests run under user-mode emulation, started through the target's own
# dynamic loader with the sysroot's libraries. (The emulator's "-L" option
# would also serve the loader from the sysroot, but it shows the sysroot as
# "/" to the program, which then cannot reach the host's root.) A toolchain
# file may set its own emulator before including this one; one that runs
# the target's code on the build machine's processor leaves
# KEMBRIX_CROSS_USER_MODE_EMULATION unset.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(KEMBRIX_CROSS_USER_MODE_EMULATION TRUE)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-${KEMBRIX_QEMU_CPU}
                                    /usr/${KEMBRIX_CROSS_TRIPLET}/lib/${KEMBRIX_CROSS_LOADER}
                                    --library-path /usr/${KEMBRIX_CROSS_TRIPLET}/lib)
endif()

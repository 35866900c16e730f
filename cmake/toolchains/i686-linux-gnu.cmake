# 32-bit x86 (Debian i386): g++-i686-linux-gnu. An x86-64 machine runs the
# tests itself, through the target's own dynamic loader from the sysroot: no
# emulator in between, so signals and resource limits reach the program.
set(KEMBRIX_CROSS_TRIPLET i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/i686-linux-gnu/lib/ld-linux.so.2 --library-path
                                  /usr/i686-linux-gnu/lib)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

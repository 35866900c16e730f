# Cross-builds the Windows program (x86_64) with Debian's mingw-w64:
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake
# The posix thread model is the one whose C++ library has std::thread and
# std::mutex (GoogleTest needs them too). The runtime is linked statically,
# so kembrix.exe runs on a bare Windows without any DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(kembrix_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kembrix_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kembrix_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${kembrix_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${kembrix_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests and test discovery run the programs under Wine when it is there;
# building needs no Wine at all.
find_program(KEMBRIX_WINE NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KEMBRIX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KEMBRIX_WINE})
endif()

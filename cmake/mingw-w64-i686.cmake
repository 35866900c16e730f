# Cross-builds the 32-bit Windows program (i686) with Debian's mingw-w64,
# for the 32-bit Windows on which DOS boards still run natively:
#   cmake -S . -B build-windows-i686 --toolchain cmake/mingw-w64-i686.cmake
# As the x86_64 file: the posix thread model, the runtime linked statically.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(kembrix_mingw i686-w64-mingw32)
set(CMAKE_C_COMPILER ${kembrix_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kembrix_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${kembrix_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${kembrix_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests and test discovery run the programs under Wine's 32-bit loader
# (Debian's wine32) when it is there; building needs no Wine at all.
find_program(KEMBRIX_WINE32 NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(KEMBRIX_WINE32)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KEMBRIX_WINE32})
endif()

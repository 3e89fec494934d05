# Cross-compiling for 64-bit Windows with mingw-w64 (the POSIX-threads flavour of its g++):
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VANTOREL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VANTOREL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VANTOREL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VANTOREL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VANTOREL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs carry their C and C++ runtimes and the threads library, so that an .exe needs
# no DLL beside it. The linker leaves the PE header's time stamp at zero, so that the same
# source gives the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")

# 64-bit Windows aligns the stack to 16 bytes, and GCC does not realign it for the 32- and
# 64-byte vector registers that the AVX2 and AVX-512 loops spill. The assembler turns every
# aligned vector move into an unaligned one (as fast on aligned data), so no spill can fault.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

# Tests and the test discovery run the .exe files through Wine (scripts/test-windows gives it
# a fresh prefix).
find_program(VANTOREL_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(VANTOREL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTOREL_WINE})
endif()

# SPDX-License-Identifier: MIT
# Cross-builds a 64-bit Windows program with Debian's mingw-w64. The posix-threads variant of
# the compilers has std::thread and std::mutex; linked statically, the program needs no DLL of
# the toolchain.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(HARMODEX_MINGW x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${HARMODEX_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HARMODEX_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${HARMODEX_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${HARMODEX_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Test programs run through Wine, in the prefix the tests make for themselves.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run.sh)

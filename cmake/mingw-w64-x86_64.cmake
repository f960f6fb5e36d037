# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 GCC, the
# `posix` threading variant (std::thread needs it):
#   cmake -S . -B build-mingw -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The programs are linked statically, so that they run without MinGW's DLLs
# (under wine, for example: scripts/portability.sh). Libraries built for
# this target, such as GoogleTest, are found through CMAKE_PREFIX_PATH.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KALMO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KALMO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KALMO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KALMO_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KALMO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Cross build of everything but the window layer for 64-bit Windows, with Debian's mingw-w64 compilers
# (the POSIX thread model, which std::thread and std::mutex need). The C and C++ run times are linked in
# statically, so a test program runs under wine, or on a bare Windows, without DLLs beside it.
#   cmake -S desktop -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=desktop/cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VY_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VY_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VY_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VY_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VY_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

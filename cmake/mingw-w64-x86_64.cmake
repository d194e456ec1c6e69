# Cross-compiles Kivo for 64-bit Windows with Debian's MinGW-w64 GCC, the
# POSIX-threads variant (package g++-mingw-w64-x86-64-posix), whose C++
# library has std::thread. GCC emulates thread-local storage on Windows, so
# this build searches with one thread; the Windows zip is built by clang
# (cmake/mingw-w64-x86_64-clang.cmake), which searches with several:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#   cmake --build build-windows -j4 && cmake --build build-windows --target package
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KIVO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KIVO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KIVO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KIVO_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KIVO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The tests run on the build machine; the Windows programs are checked
# under Wine by tools/ci/wine_check.py.
set(BUILD_TESTING OFF CACHE BOOL "")

# Cross-compiles Kivo for 64-bit Windows with Debian's clang and lld,
# against the C and C++ libraries of Debian's MinGW-w64 GCC with POSIX
# threads (packages clang, lld, g++-mingw-w64-x86-64-posix). This is the
# build of the Windows zip: clang gives Windows programs native thread-local
# storage, where MinGW-w64's GCC emulates it with a call on every access, so
# the search runs on several threads:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64-clang.cmake
#   cmake --build build-windows -j4 && cmake --build build-windows --target package
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KIVO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${KIVO_MINGW_PREFIX})
set(CMAKE_CXX_COMPILER_TARGET ${KIVO_MINGW_PREFIX})
set(CMAKE_RC_COMPILER ${KIVO_MINGW_PREFIX}-windres)

# The POSIX-threads GCC's library folder (…/12-posix): its libstdc++
# headers and libraries replace those the driver would take from the
# default (Win32-threads) GCC, which has no std::thread.
file(GLOB KIVO_MINGW_GCC_DIRS LIST_DIRECTORIES true /usr/lib/gcc/${KIVO_MINGW_PREFIX}/*-posix)
list(SORT KIVO_MINGW_GCC_DIRS COMPARE NATURAL ORDER DESCENDING)
list(GET KIVO_MINGW_GCC_DIRS 0 KIVO_MINGW_GCC_DIR)
if(NOT IS_DIRECTORY "${KIVO_MINGW_GCC_DIR}/include/c++")
  message(FATAL_ERROR "no MinGW-w64 GCC with POSIX threads under /usr/lib/gcc/${KIVO_MINGW_PREFIX} "
                      "(apt-get install g++-mingw-w64-x86-64-posix)")
endif()
set(KIVO_MINGW_CXX_INCLUDES
    "-nostdinc++ -isystem ${KIVO_MINGW_GCC_DIR}/include/c++"
    " -isystem ${KIVO_MINGW_GCC_DIR}/include/c++/${KIVO_MINGW_PREFIX}"
    " -isystem ${KIVO_MINGW_GCC_DIR}/include/c++/backward")
string(CONCAT KIVO_MINGW_CXX_INCLUDES ${KIVO_MINGW_CXX_INCLUDES})
set(CMAKE_CXX_FLAGS_INIT "${KIVO_MINGW_CXX_INCLUDES}")
# The link: clang's lld in its MinGW mode (binutils' ld warns about the
# type names that clang and GCC objects both define), winpthreads (-pthread;
# libstdc++'s clocks need its clock_gettime), the same GCC folder. The link
# line repeats the compile flags, where -nostdinc++ has nothing to do.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -pthread -L${KIVO_MINGW_GCC_DIR} -Wno-unused-command-line-argument")

# Link-time optimisation across the engine's files (ThinLTO in lld). This
# build reaches each thread's position through Windows' thread-local
# storage, where the one-thread GCC build has plain globals; measured under
# Wine, clang without it ran a few per cent behind GCC on one thread, with
# it level (best of runs).
set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
set(CMAKE_POLICY_DEFAULT_CMP0069 NEW)  # GoogleTest's older CMake files too

set(CMAKE_FIND_ROOT_PATH /usr/${KIVO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The tests run on the build machine; the Windows programs are checked
# under Wine by tools/ci/wine_check.py.
set(BUILD_TESTING OFF CACHE BOOL "")

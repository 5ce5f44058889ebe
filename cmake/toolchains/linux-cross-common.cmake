# What the Linux toolchain files for Debian's cross compilers share; not a toolchain file itself.
# The including file sets CMAKE_SYSTEM_PROCESSOR and `triple` first.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)

# The cross packages put the target's C and C++ libraries and headers under /usr/<triple>, and
# the compilers look there by themselves; CMake's own searches must not pick the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Eigen is header-only and found in the build machine's /usr/share/eigen3.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

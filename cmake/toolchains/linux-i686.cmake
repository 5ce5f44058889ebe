# 32-bit x86 Linux with Debian's cross compiler (g++-i686-linux-gnu), which, unlike g++-multilib,
# can be installed beside the aarch64 one. Its programs run on the 32-bit C and C++ libraries of
# libc6-i386, lib32stdc++6 and lib32gcc-s1, natively or under qemu-i386 -L /.
# Usage: cmake -S . -B build-i686 --toolchain cmake/toolchains/linux-i686.cmake
# The project adds -msse2 -mfpmath=sse itself for every 32-bit x86 build.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(triple i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)

# 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu). Its programs run under
# qemu-aarch64 (Debian's qemu-user) on the cross packages' libraries:
#   cmake -S . -B build-aarch64 --toolchain cmake/toolchains/linux-aarch64.cmake \
#         "-DCMAKE_CROSSCOMPILING_EMULATOR=qemu-aarch64;-L;/usr/aarch64-linux-gnu"
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(triple aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)

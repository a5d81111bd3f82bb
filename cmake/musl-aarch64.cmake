# 64-bit ARM Linux, cross-compiled: run in the tests under qemu-user.
set(MUSL_ARCH aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)

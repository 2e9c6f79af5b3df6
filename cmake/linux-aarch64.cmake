# Cross build for 64-bit Arm Linux with Debian's g++-aarch64-linux-gnu, its tests run under
# qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(STARMATRIX_CROSS_TRIPLET aarch64-linux-gnu)
set(STARMATRIX_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

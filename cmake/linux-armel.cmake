# Cross build for 32-bit Arm Linux with the soft-float ABI (Debian's armel) with Debian's
# g++-arm-linux-gnueabi, its tests run under qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR armel)
set(STARMATRIX_CROSS_TRIPLET arm-linux-gnueabi)
set(STARMATRIX_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

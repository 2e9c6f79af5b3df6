# Cross build for 32-bit Arm Linux with the hard-float ABI (Debian's armhf) with Debian's
# g++-arm-linux-gnueabihf, its tests run under qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR armhf)
set(STARMATRIX_CROSS_TRIPLET arm-linux-gnueabihf)
set(STARMATRIX_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

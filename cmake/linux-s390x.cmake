# Cross build for IBM Z Linux, big-endian, with Debian's g++-s390x-linux-gnu, its tests run
# under qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(STARMATRIX_CROSS_TRIPLET s390x-linux-gnu)
set(STARMATRIX_QEMU qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

# Cross build for 64-bit little-endian POWER Linux (ELF ABI v2) with Debian's
# g++-powerpc64le-linux-gnu, its tests run under qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR ppc64el)
set(STARMATRIX_CROSS_TRIPLET powerpc64le-linux-gnu)
set(STARMATRIX_QEMU qemu-ppc64le-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

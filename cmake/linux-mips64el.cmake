# Cross build for 64-bit little-endian MIPS Linux with the N64 ABI with Debian's
# g++-mips64el-linux-gnuabi64, its tests run under qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR mips64el)
set(STARMATRIX_CROSS_TRIPLET mips64el-linux-gnuabi64)
set(STARMATRIX_QEMU qemu-mips64el-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

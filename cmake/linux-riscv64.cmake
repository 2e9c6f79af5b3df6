# Cross build for 64-bit RISC-V Linux (RV64GC, double-float ABI) with Debian's
# g++-riscv64-linux-gnu, its tests run under qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(STARMATRIX_CROSS_TRIPLET riscv64-linux-gnu)
set(STARMATRIX_QEMU qemu-riscv64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

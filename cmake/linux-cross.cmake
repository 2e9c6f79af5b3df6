# What the Linux cross builds share: Debian's cross compilers (g++-TRIPLET) with the target's C
# library under /usr/TRIPLET, and qemu-user-static to run what they build. The file that
# includes this one sets CMAKE_SYSTEM_PROCESSOR (which names the target's packages too),
# STARMATRIX_CROSS_TRIPLET and STARMATRIX_QEMU (the emulator's name under /usr/bin).
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${STARMATRIX_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${STARMATRIX_CROSS_TRIPLET}-g++)
# The target's binutils, for a stripping install and for packaging.
set(CMAKE_STRIP /usr/bin/${STARMATRIX_CROSS_TRIPLET}-strip CACHE FILEPATH "The target's strip")
set(CMAKE_OBJCOPY /usr/bin/${STARMATRIX_CROSS_TRIPLET}-objcopy CACHE FILEPATH
    "The target's objcopy")

set(CMAKE_FIND_ROOT_PATH /usr/${STARMATRIX_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every test and the listing of tests run under the emulator, called by its path: nothing may
# count on the kernel starting a foreign program by itself (binfmt_misc), which many machines
# lack. -L gives the emulator the target's library root, where a dynamically linked program's
# loader and libraries are found. On every machine but i686 the test binary is linked dynamically,
# as natively, and the tests pass so (on aarch64 and s390x also with the program linked either way,
# STARMATRIX_STATIC, and with everything linked statically); i686 differs (see linux-i686.cmake).
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/${STARMATRIX_QEMU} -L /usr/${STARMATRIX_CROSS_TRIPLET})

# The Linux cross builds: one toolchain file for every machine of packaging/linux-machines but
# this build machine, the machine named by STARMATRIX_MACHINE:
#   cmake -B build/linux-s390x --toolchain cmake/linux-cross.cmake -DSTARMATRIX_MACHINE=s390x
# Its row of the table gives the GNU triplet of Debian's cross compiler (g++-TRIPLET), whose
# target's C library is under /usr/TRIPLET, the qemu-user-static emulator that runs what it
# builds, and whether the test binary is linked statically too. Debian's cross compilers default
# to the ABIs that the table names, so no flag is added.
# The test projects that CMake configures for its checks (the compiler's, link-time
# optimization's) read this file too, without the cache: they find the machine in the
# environment of this CMake run.
if(STARMATRIX_MACHINE)
  set(ENV{STARMATRIX_CROSS_MACHINE} ${STARMATRIX_MACHINE})
else()
  set(STARMATRIX_MACHINE $ENV{STARMATRIX_CROSS_MACHINE})
endif()
if(NOT STARMATRIX_MACHINE)
  message(FATAL_ERROR "Name the machine to build for: -DSTARMATRIX_MACHINE=MACHINE, one of the "
                      "machines of packaging/linux-machines (tools/cross/linux-machines.sh cross)")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/linux-machines.cmake)
starmatrix_linux_machine(${STARMATRIX_MACHINE})
if(NOT STARMATRIX_MACHINE_FOUND OR STARMATRIX_MACHINE_TRIPLET STREQUAL "-")
  message(FATAL_ERROR "${STARMATRIX_LINUX_MACHINES} names no cross machine ${STARMATRIX_MACHINE}")
endif()
set(STARMATRIX_CROSS_TRIPLET ${STARMATRIX_MACHINE_TRIPLET})

set(CMAKE_SYSTEM_NAME Linux)
# The project's name for the machine, which names its packages too (cmake/packaging.cmake).
set(CMAKE_SYSTEM_PROCESSOR ${STARMATRIX_MACHINE})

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
# loader and libraries are found.
set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/bin/${STARMATRIX_MACHINE_EMULATOR} -L /usr/${STARMATRIX_CROSS_TRIPLET})

# The program is linked statically everywhere (STARMATRIX_STATIC); the test binary, as natively,
# dynamically, unless the machine's row says otherwise: then everything is linked statically.
# (GoogleTest's code for streaming results to a socket then makes the linker warn that it calls
# getaddrinfo, which a static program can use only beside the same C library; the tests never
# call it.)
if(STARMATRIX_MACHINE_STATIC STREQUAL "yes")
  set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
endif()

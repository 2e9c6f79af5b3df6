# Cross build for 32-bit x86 Linux with Debian's g++-i686-linux-gnu, its tests run under
# qemu-user-static.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(STARMATRIX_CROSS_TRIPLET i686-linux-gnu)
set(STARMATRIX_QEMU qemu-i386-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
# Everything linked statically, the test binary too: under qemu-i386 a dynamically linked program
# built on Debian's cross C library never gets past fork (the child spins), so the end-to-end
# tests could start nothing. Statically linked, it forks and runs as natively. (The linker then
# warns that GoogleTest's code for streaming results to a socket calls getaddrinfo, which a
# static program can use only beside the same C library; the tests never call it.)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

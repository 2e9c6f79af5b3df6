# Cross build for 32-bit Windows with the mingw-w64 compilers of Debian's g++-mingw-w64-i686.
# Built only: Debian's wine64 runs no 32-bit program, so nothing here runs what it builds.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(STARMATRIX_MINGW_TARGET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-cross.cmake)

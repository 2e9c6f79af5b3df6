# Cross build for 64-bit Windows with the mingw-w64 compilers of Debian's g++-mingw-w64-x86-64,
# its tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(STARMATRIX_MINGW_TARGET x86_64-w64-mingw32)
# The posix thread model: the win32 one has no std::mutex, which GoogleTest needs.
set(CMAKE_C_COMPILER ${STARMATRIX_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${STARMATRIX_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${STARMATRIX_MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${STARMATRIX_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's runtime linked in, so an executable needs no DLL beyond the system's.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Every test and the listing of tests run under Wine, in a prefix private to the build tree.
include(${CMAKE_CURRENT_LIST_DIR}/wine.cmake)
set(STARMATRIX_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${STARMATRIX_WINE_RUN} ${STARMATRIX_WINE_PREFIX})

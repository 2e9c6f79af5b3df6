# What the Windows cross builds share: Debian's mingw-w64 compilers. The file that includes this
# one sets CMAKE_SYSTEM_PROCESSOR and STARMATRIX_MINGW_TARGET (the compilers' prefix).
set(CMAKE_SYSTEM_NAME Windows)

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

# Cross build for 32-bit Windows with the mingw-w64 compilers of Debian's g++-mingw-w64-i686,
# its tests run under Wine's 32-bit loader (Debian's wine32:i386).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(STARMATRIX_MINGW_TARGET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-cross.cmake)

# Every test and the listing of tests run under Wine, in a 32-bit prefix private to the build
# tree, apart from the 64-bit build's.
include(${CMAKE_CURRENT_LIST_DIR}/wine.cmake)
set(STARMATRIX_WINE ${STARMATRIX_WINE32})
set(STARMATRIX_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
starmatrix_wine_run(wine_run ${STARMATRIX_WINE})
set(CMAKE_CROSSCOMPILING_EMULATOR ${wine_run} ${STARMATRIX_WINE_PREFIX})

# The program's libraries are optimized at link time. On this target GNU ld takes a type's
# information or a template's constant from such a library, through the plugin, as another
# definition than the same one in an ordinary object of the tests, and refuses the link; every
# target optimized at link time gives it one kind of object.
set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE ON)

# Cross build for 64-bit Windows with the mingw-w64 compilers of Debian's g++-mingw-w64-x86-64,
# its tests run under Wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(STARMATRIX_MINGW_TARGET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-cross.cmake)

# Every test and the listing of tests run under Wine, in a prefix private to the build tree.
include(${CMAKE_CURRENT_LIST_DIR}/wine.cmake)
set(STARMATRIX_WINE ${STARMATRIX_WINE64})
set(STARMATRIX_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
starmatrix_wine_run(wine_run ${STARMATRIX_WINE})
set(CMAKE_CROSSCOMPILING_EMULATOR ${wine_run} ${STARMATRIX_WINE_PREFIX})

# Running Windows executables under Wine in CTest, each build tree with a private prefix.

# Where Debian's wine64 package puts the loader of 64-bit programs.
set(STARMATRIX_WINE /usr/lib/wine/wine64 CACHE FILEPATH "Wine's loader of 64-bit programs")

# The command that runs a Windows program under Wine: append the prefix, the program and its
# arguments.
set(STARMATRIX_WINE_RUN sh ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh ${STARMATRIX_WINE})

# Registers the CTest fixture `wine` over `prefix`: its server is started, the prefix created
# first when missing, before the tests that require the fixture, and ended after them.
function(starmatrix_add_wine_fixture prefix)
  if(TEST wine_prefix_start)
    return()
  endif()
  set(script ${PROJECT_SOURCE_DIR}/tools/wine-prefix.sh)
  add_test(NAME wine_prefix_start COMMAND sh ${script} ${STARMATRIX_WINE} start ${prefix})
  add_test(NAME wine_prefix_stop COMMAND sh ${script} ${STARMATRIX_WINE} stop ${prefix})
  set_tests_properties(wine_prefix_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 600 LABELS wine)
  set_tests_properties(wine_prefix_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 120 LABELS wine)
endfunction()

# Running Windows executables under Wine in CTest, each build tree with a private prefix.

# Where Debian keeps Wine's loaders: wine64's of 64-bit programs, wine32:i386's of 32-bit ones
# (tools/wine/lib.sh names the same two for the scripts).
set(STARMATRIX_WINE64 /usr/lib/wine/wine64 CACHE FILEPATH "Wine's loader of 64-bit programs")
set(STARMATRIX_WINE32 /usr/lib/wine/wine CACHE FILEPATH "Wine's loader of 32-bit programs")

# The command that runs a Windows program under Wine with `loader`: append the prefix, the
# program and its arguments. A 32-bit loader's prefix is a 32-bit one (tools/wine/prefix.sh).
function(starmatrix_wine_run var loader)
  set(${var} sh ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tools/wine/run.sh ${loader} PARENT_SCOPE)
endfunction()

# Registers the CTest fixture `name` over `prefix` for `loader`: its server is started, the
# prefix created first when missing, before the tests that require the fixture, and ended after
# them.
function(starmatrix_add_wine_fixture name loader prefix)
  if(TEST ${name}_prefix_start)
    return()
  endif()
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tools/wine/prefix.sh)
  add_test(NAME ${name}_prefix_start COMMAND sh ${script} ${loader} start ${prefix})
  add_test(NAME ${name}_prefix_stop COMMAND sh ${script} ${loader} stop ${prefix})
  set_tests_properties(${name}_prefix_start PROPERTIES FIXTURES_SETUP ${name} TIMEOUT 1200
                       LABELS ${name})
  set_tests_properties(${name}_prefix_stop PROPERTIES FIXTURES_CLEANUP ${name} TIMEOUT 120
                       LABELS ${name})
endfunction()

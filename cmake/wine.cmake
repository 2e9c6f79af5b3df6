# Running Windows executables under Wine in CTest, in one private prefix per build tree.

# Where Debian's wine64 package puts the loader of 64-bit programs.
set(STARMATRIX_WINE /usr/lib/wine/wine64)

# Registers the CTest fixture `wine`, which starts the Wine prefix `prefix` (creating it on the
# first run) before the tests that require it and stops its server after them, and sets
# `out_env` to the environment such a test runs with.
function(starmatrix_add_wine_fixture prefix out_env)
  set(script ${PROJECT_SOURCE_DIR}/tools/wine-prefix.sh)
  add_test(NAME wine_prefix_start COMMAND sh ${script} start ${prefix})
  add_test(NAME wine_prefix_stop COMMAND sh ${script} stop ${prefix})
  set_tests_properties(wine_prefix_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 600 LABELS wine)
  set_tests_properties(wine_prefix_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 120 LABELS wine)
  set(${out_env} "WINEPREFIX=${prefix};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml="
      PARENT_SCOPE)
endfunction()

# Makes `test` run in the fixture's prefix, ending it if Wine stops answering.
function(starmatrix_run_under_wine test env)
  set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${env}" TIMEOUT 120
                                           LABELS wine)
endfunction()

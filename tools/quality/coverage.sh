#!/bin/sh
# The tests' coverage of src/: builds the coverage preset (g++ --coverage, unoptimized, tests
# on) in build/coverage, runs its unit, seam and end-to-end tests, prints gcovr's line and branch
# figures for each file of src/, and checks every line never run and every branch never taken
# against tools/quality/coverage-exclusions, where each one that no test can reach is listed
# with its reason (tools/quality/coverage-check.py). Exits 1 when a test fails, when an untaken
# line or branch is not listed, or when a listed one is taken now.
#   tools/quality/coverage.sh
# The Windows seam, src/console/os_win32.cpp, cannot run here and is left out of the report.
# The program ends by _exit, which writes no counters; the coverage build alone (the macro
# STARMATRIX_COVERAGE) writes them first, and sends gcov's own messages to
# build/coverage/gcov-errors.log instead of the standard error that the tests read.
set -eu
# shellcheck source=tools/lib.sh
. "$(dirname "$0")/../lib.sh"
cd "$root"

tools/host/install-packages.sh build tests coverage

cmake --preset coverage </dev/null >/dev/null
cmake --build --preset coverage -j "$jobs" </dev/null >/dev/null
# Counters of an earlier run would add up with this one's.
find build/coverage -name '*.gcda' -exec rm -f {} +
rm -f build/coverage/gcov-errors.log
tests=0
ctest --preset coverage </dev/null >build/coverage/ctest.log 2>&1 || tests=1
tail -n 3 build/coverage/ctest.log
if [ -s build/coverage/gcov-errors.log ]; then
  say "gcov reported errors, see build/coverage/gcov-errors.log"
  tests=1
fi

# gcovr's own rules leave out two kinds of branch that GCC invents: the edges for an exception
# thrown out of a call, and the branches on lines with no code of their own (a closing brace's
# cleanup). CMake's probe of the compiler, in a numbered folder, is no part of the project.
set -- -r . --filter 'src/' --exclude 'src/console/os_win32\.cpp' \
  --exclude-throw-branches --exclude-unreachable-branches \
  --exclude-directories 'build/coverage/CMakeFiles/[0-9]' build/coverage
gcovr "$@" --json build/coverage/coverage.json --txt build/coverage/lines.txt \
  </dev/null >/dev/null
gcovr "$@" --branches --txt build/coverage/branches.txt </dev/null >/dev/null
cat build/coverage/lines.txt build/coverage/branches.txt

checked=0
python3 tools/quality/coverage-check.py build/coverage/coverage.json \
  tools/quality/coverage-exclusions ||
  checked=1
if [ "$tests" -ne 0 ]; then
  say "a test failed, see build/coverage/ctest.log"
fi
[ "$tests" -eq 0 ] && [ "$checked" -eq 0 ]

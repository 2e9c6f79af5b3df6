#!/bin/sh
# Builds and runs the tests, part by part:
#   tools/test.sh [PART...]
# The parts are CTest tests of a project of their own, tools/parts/CMakeLists.txt, whose
# properties say how they run side by side; each runs tools/parts/part.sh PART, whose header
# says what each part runs. With no part, the command installs every group of
# tools/host/debian-packages that the machine lacks, takes the record of the machine
# (tools/host/snapshot.sh), runs the parts of the label "whole" with CTest, as many at once as the
# machine has processors ($jobs of tools/lib.sh), and checks at the end that the machine's
# installed packages, /usr/bin, /usr/local and manual pages are as the record has them. With
# parts named, it installs CMake and the compiler cache, and runs those parts (side by side
# too); each part installs its own groups. An unknown part ends it at once, before anything is
# installed or built, with status 2.
# CTest says when each part starts and ends, and how long it took; a part that failed shows its
# output, which build/test-logs/PART.log keeps for every part, and the summary at the end names
# every part that failed, ended by its time limit, or could not run its tests (NOT RUN: its
# reason is in its output). The status is 1 when a part failed or the machine was left changed.
# One test command runs at a time in a checkout (build/test.lock). tools/table-test.sh tests it.
set -eu
# shellcheck source=tools/lib.sh
. "$(dirname "$0")/lib.sh"
cd "$root"

parts=$(tools/parts/part.sh --list)
selection=""
for part; do
  printf '%s\n' "$parts" | grep -qx -F -e "$part" ||
    misuse "no part $part; the parts are: $(printf '%s\n' "$parts" | paste -s -d ' ' -)"
  selection="${selection:+$selection|}$part"
done

# One test command at a time in a checkout: its parts share the build folders and the logs. The
# command runs itself again under the lock of build/test.lock, which flock holds and no process
# that the command starts inherits (-o), so that a Wine server that outlives the run does not
# keep it.
if [ "${STARMATRIX_TEST_LOCKED:-}" != "$root" ]; then
  mkdir -p build
  status=0
  STARMATRIX_TEST_LOCKED=$root flock -n -E 75 -o build/test.lock "$tools/test.sh" "$@" ||
    status=$?
  [ "$status" -ne 75 ] ||
    fail "another test command runs in this checkout; try again once it has ended"
  exit "$status"
fi

if [ $# -eq 0 ]; then
  asked=everything
  set -- -L '^whole$'
  tools/host/install-packages.sh all
  step "Debian packages installed"
  # What a person installed is left as it was: the installed packages, /usr/bin, /usr/local and
  # the manual pages are the same after every part as before the first.
  snapshot=$(mktemp)
  # shellcheck disable=SC2016 # expanded when the command runs
  on_exit 'rm -f "$snapshot"'
  tools/host/snapshot.sh take "$snapshot"
else
  asked="$*"
  # The emulated PC takes both processors when its part runs alone (windows_i686 of part.sh).
  [ $# -gt 1 ] || export STARMATRIX_PARTS_AT_ONCE=1
  set -- -R "^($selection)\$"
  tools/host/install-packages.sh build cache
fi

# The parts' project, configured again each time, so that a new part or machine is there.
cmake -S tools/parts -B build/parts </dev/null >/dev/null
# Every part that failed shows its output, its middle left out past CTest's size limit, so that
# both what it ran and how it ended show; its whole output is in its log. No part selected is an
# error, not a pass.
failed=""
ctest --test-dir build/parts -j "$jobs" --output-on-failure --test-output-truncation middle \
  --no-tests=error "$@" </dev/null ||
  failed="the parts that CTest's summary names above (their logs: build/test-logs)"

if [ -n "${snapshot:-}" ]; then
  if tools/host/snapshot.sh compare "$snapshot"; then
    say "the machine is as it was before the tests"
  else
    failed="${failed:+$failed, and }the machine, which is not as it was"
  fi
fi
[ -z "$failed" ] || fail "FAILED after $(since "$started") s: $failed"
say "$asked passed in $(since "$started") s"

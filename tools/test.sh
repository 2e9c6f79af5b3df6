#!/bin/sh
# Builds and runs the tests, part by part:
#   tools/test.sh [PART...]
# With no part, every part below but the single machines (which "cross" runs), one for each
# processor at a time ($jobs of tools/lib.sh; but mutants, which runs alone, last), after
# installing every group of tools/host/debian-packages that a fresh machine lacks. Parts named
# run one at a time, in the order given, each installing only its own groups; each builds what it
# needs, so that it passes alone from a fresh clone. The parts:
#   native         the native build and its tests
#   coverage       the tests' line and branch coverage of src/, every line and branch that no
#                  test takes listed with its reason (tools/quality/coverage.sh)
#   mutants        the table test of the mutation operators, then mutation testing of the
#                  lines of src/ that the newest commit changed: each small fault put there must
#                  fail a test (tools/quality/mutate.py --changed); the Windows seam, and what
#                  the native tests let through in files that both builds compile, in the
#                  Windows build under Wine
#   windows        the Windows build and its tests under Wine, then the end-to-end tests against
#                  the Windows program under Wine (run by the native build's tests, so the native
#                  build is built too)
#   analyze        the static analysis (tools/quality/analyze.sh), and the test of the table
#                  below (tools/table-test.sh)
#   packages       the packages as a user meets them (tools/packaging/test-packages.sh)
#   bench          the benchmark's build, and the instructions of the size-99 run held to their
#                  target (tools/quality/bench.sh instructions)
#   sanitize       the tests again under ASan and UBSan
#   fuzz           a minute of each fuzz target
#   cross          every Linux machine: each linux-MACHINE
#   linux-MACHINE  one Linux machine of packaging/linux-machines, built and tested under
#                  qemu-user-static (tools/cross/test-linux.sh MACHINE), for each but this build
#                  machine
#   windows-i686   the 32-bit Windows build, its tests under Wine's 32-bit loader, and its zip and
#                  installer under it, in the emulated PC of tools/pc/ where this machine's kernel
#                  starts no 32-bit program
# With no part, it also checks at the end that the machine's installed packages, /usr/bin,
# /usr/local and manual pages are as they were after the installs (tools/host/snapshot.sh).
# An unknown part ends it at once, before anything is installed or built, with status 2.
# Every build compiles through ccache, its cache kept in the cache folder, STARMATRIX_CACHE or
# /var/cache/starmatrix (compiler_cache of tools/build.sh), which also keeps the record of the
# checks that passed (remembered); every build's time stamps are the last commit's time
# (source_date_epoch), as the packages' are. Each part runs even when one before it failed, but
# none starts once a part has been ended by a signal; each says on standard error when it starts
# and when it ends, and its output is shown and kept in build/test-logs/PART.log. The command
# runs each part by running itself again, as "tools/test.sh --part SLOTS PART" (one_part).
# At the end, a table on standard error gives each part's result, the tests it ran, its time and
# the processor time of its processes, the log of a part that failed, and the status is 1 when
# one did. A part passes only when its tests ran: one that could not run them (not_run of
# tools/lib.sh) is NOT RUN, with the reason, and fails the run like a failure.
# tools/table-test.sh tests the table.
set -eu
# shellcheck source=tools/lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=tools/build.sh
. "$tools/build.sh"
# shellcheck source=tools/wine/lib.sh
. "$tools/wine/lib.sh"
cd "$root"

# The longest parts first (the fuzz part's three minutes beside the packages part), so that the
# shorter ones fill in at the end; cross comes once the packages part has built its machines.
# The part mutants comes last, as it runs alone (see below).
everything="fuzz packages windows-i686 cross windows coverage sanitize analyze native bench mutants"

native() {
  tools/host/install-packages.sh build tests
  test_build native
  in_build native ctest --preset native
}

coverage() {
  tools/quality/coverage.sh
}

mutants() {
  tools/host/install-packages.sh build tests mutants windows wine
  python3 -m unittest discover -s tools/quality -p 'test_*.py'
  python3 tools/quality/mutate.py --changed
}

windows() {
  tools/host/install-packages.sh build tests windows wine
  test_build windows
  in_build windows ctest --preset windows
  # The end-to-end tests once more, against the Windows executable under Wine.
  test_build native
  in_build native ctest --preset windows-e2e
}

# The scripts checked by shellcheck, the tables of machines held to packaging/linux-machines,
# and the program's sources by clang-tidy and cppcheck, as each of the two builds compiles them;
# then the test of this command's own table of parts.
analyze() {
  tools/quality/analyze.sh
  tools/table-test.sh
}

# The packages: made twice (in the tests' build folders and apart) and compared, linted,
# installed, run, removed; the zip under Wine.
packages() {
  tools/packaging/test-packages.sh
}

# The benchmark's build, so that it keeps compiling, and the instructions of the size-99 run held
# to their target (tools/quality/bench.sh instructions); tools/quality/bench.sh alone measures the
# rest.
bench() {
  tools/quality/bench.sh instructions
}

sanitize() {
  tools/host/install-packages.sh build tests sanitize-fuzz
  cmake --preset sanitize
  cmake --build --preset sanitize -j "$jobs"
  ctest --preset sanitize
}

# A minute of each fuzz target, one after the other: the whole run, the whole run under scripted
# faults, and the token reader against the token rules (no input longer than a token is tried:
# the target sets its own -max_len). New inputs go to scratch directories, so the checked-in
# seeds stay as they are. When parts run side by side, the others run at the lowest priority, so
# that each target has a processor of its own for its minute.
fuzz() {
  tools/host/install-packages.sh build sanitize-fuzz
  cmake --preset fuzz
  cmake --build --preset fuzz -j "$jobs"
  status=0
  fuzz_target starmatrix_run_fuzzer run_corpus || status=1
  fuzz_target starmatrix_fault_fuzzer fault_corpus || status=1
  fuzz_target starmatrix_token_fuzzer token_corpus || status=1
  return "$status"
}
# fuzz_target TARGET CORPUS [OPTION...]: a minute of TARGET, with the OPTIONs, its new inputs in
# build/fuzz/CORPUS beside the seeds of fuzz/CORPUS.
fuzz_target() {
  target=$1 corpus=$2
  shift 2
  mkdir -p "build/fuzz/$corpus"
  "build/fuzz/fuzz/$target" -max_total_time=60 -print_final_stats=1 "$@" "build/fuzz/$corpus" \
    "fuzz/$corpus" || {
    say "fuzz: $target failed, exit $?"
    return 1
  }
}

# Every Linux machine but this one, built and tested under qemu-user-static.
# The machines go in the reverse of the table's order, in which the packages part builds them, so
# that where both parts find them unbuilt, each builds other machines meanwhile.
cross() {
  # shellcheck disable=SC2046 # the machines' names, one word each
  tools/cross/test-linux.sh $(cross_machines | tac)
}

# The 32-bit Windows build, and its tests under Wine's 32-bit loader: the unit, seam and fault
# tests, then the end-to-end tests against its program, then its zip and installer
# (tools/packaging/test-windows.sh x86, of packages made apart in build/package-x86, so that the
# packages part's are never touched). Where this machine's kernel starts 32-bit
# programs (loader_runs of tools/wine/lib.sh), they run here; elsewhere in the emulated PC
# (tools/pc/run.sh), in one boot: the packages and what their check needs from this machine are
# made first (test-windows.sh --hand-off), then the PC runs the two suites of CTest, as many tests
# side by side as it has processors, its Wine prefix kept on the PC's own disk, and then, when
# both passed, the package check. Either way the part says which. The PC's run is bounded in
# time: a test that hangs fails after its time limit, a PC that hangs or does not boot after
# run.sh's limit.
windows_i686() {
  tools/host/install-packages.sh build tests cross-windows-i686 wine32
  test_build windows-i686
  program=build/windows-i686/starmatrix.exe
  i686-w64-mingw32-objdump -f "$program" | grep -q 'file format pei-i386' || {
    fail "$program is not a 32-bit Windows program"
  }
  test_build native
  tools/packaging/windows-i686-packages.sh build/package-x86
  if loader_runs "$wine32"; then
    say "windows-i686: its tests run on this machine, whose kernel starts 32-bit programs"
    in_build windows-i686 ctest --preset windows-i686
    in_build native ctest --preset windows-i686-e2e
    tools/packaging/test-windows.sh x86 build/package-x86
  else
    say "windows-i686: its tests run in the emulated PC: this machine's kernel starts no" \
      "32-bit program"
    tools/host/install-packages.sh pc
    handoff=build/pc/test-windows-x86
    # shellcheck disable=SC2016 # expanded when the command runs
    on_exit 'rm -rf "$handoff"'
    tools/packaging/test-windows.sh --hand-off "$handoff" x86 build/package-x86
    # Beside other parts the PC has one processor. With two, in a whole run the part took twice
    # the processor time that it takes alone (most likely each guest processor spun waiting for
    # the other while the host ran other work in its place); with one, about as much as alone.
    processors=2
    [ "$slots" -eq 1 ] || processors=1
    in_build windows-i686 in_build native tools/pc/run.sh --processors "$processors" \
      --keep build/windows-i686/wineprefix --keep build/windows-i686/wineprefix.tmp \
      "ctest --preset windows-i686 -j \$(nproc); unit=\$?
      ctest --preset windows-i686-e2e -j \$(nproc) || exit; [ \$unit -eq 0 ] || exit \$unit
      tools/packaging/test-windows.sh --in-pc $(quoted "$handoff") x86"
  fi
}

# How a run goes. The parts run $slots at a time: $jobs in the whole run, so that the machine's
# processors stay busy (much of a part's time goes to one process: a configuring, a link, a suite
# under an emulator or Wine), and one at a time, in the order given, when parts are named. xargs
# keeps $slots of them going, each run by this command again, as "tools/test.sh --part SLOTS
# PART" (one_part, below), whose own output goes through to the terminal. The part mutants puts
# each mutant into the checkout's own sources while it runs, where any other part would build or
# read it, so it starts once the parts before it have ended, and alone. A build folder that two
# parts use is locked while either uses it (in_build of tools/build.sh). What the parts leave for
# the end of the run is in files of build/test-logs: the parts in the order they started
# (run.begun), those that failed or did not run their tests (run.failed), and whether a part was
# ended by a signal (run.stopped), after which no part starts.
logs=build/test-logs
begun=$logs/run.begun failed=$logs/run.failed stopped=$logs/run.stopped

# one_part SLOTS PART: runs PART, unless the run has stopped. It says when the part starts and
# when it ends; the part's standard output and standard error are shown as they come, each on its
# own stream (each line after the part's name when parts run side by side), and both are kept in
# build/test-logs/PART.log. Side by side, all but fuzz run at the lowest priority. Its row
# of the table goes to the log's .row file: its result, the tests it ran (counted from its log:
# CTest's summary of each suite, "... failed out of N", and Python's, "Ran N tests"), its time,
# and the processor time of its processes, user and system, which times gives on its second line
# (MmS.SSSs each) for the processes that this one has waited for.
one_part() {
  slots=$1 part=$2 log=$logs/$2.log
  [ ! -e "$stopped" ] || return 0
  echo "$part" >>"$begun"
  [ "$slots" -eq 1 ] || [ "$part" = fuzz ] || renice -n 19 -p $$ >/dev/null
  label=""
  [ "$slots" -eq 1 ] || label="$part: "
  rm -f "$log.status" "$log.not-run"
  : >"$log"
  say "$part: started (log: $log)"
  began=$(date +%s)
  {
    {
      # A plain command, not one of an && or || list, in which the shell would ignore the
      # part's set -e, so that a failing command would not end the part.
      set +e
      (STARMATRIX_NOT_RUN=$log.not-run run_part "$part") </dev/null 2>&1 1>&3 3>&-
      echo "$?" >"$log.status"
    } | { tee -a "$log" | sed -u "s/^/$label/" >&2; } 3>&-
  } 3>&1 | tee -a "$log" | sed -u "s/^/$label/"
  times >"$log.cpu"

  result=$(cat "$log.status" 2>/dev/null) || result=1
  took=$(since "$began")
  cpu=$(awk 'NR == 2 { for (i = 1; i <= 2; i++) { split($i, t, "m"); s += t[1] * 60 + t[2] }
    printf "%d\n", s + 0.5 }' "$log.cpu")
  tests=$(sed -n -e 's/.* tests* failed out of \([0-9][0-9]*\)$/\1/p' \
    -e 's/^Ran \([0-9][0-9]*\) tests* in .*/\1/p' "$log" | awk '{ n += $1 } END { print n + 0 }')
  reason=$(paste -s -d ';' - 2>/dev/null <"$log.not-run") || reason=""
  rm -f "$log.status" "$log.cpu" "$log.not-run"
  if [ -n "$reason" ]; then
    outcome="NOT RUN" note="$reason; log: $log"
  elif [ "$result" -eq 0 ]; then
    outcome=passed note=""
  else
    outcome=FAILED note="exit $result; log: $log"
  fi
  say "$part: $outcome in $took s${note:+ ($note)}"
  printf '%-14s %-8s %5s %6s s %6s s%s\n' "$part" "$outcome" "$tests" "$took" "$cpu" \
    "${note:+  ($note)}" >"$log.row"
  [ "$outcome" != passed ] || return 0
  echo "$part" >>"$failed"
  [ "$result" -le 128 ] || : >"$stopped"
}
# run_part PART: the part's own commands, in a shell of their own, so that the first that fails
# ends the part alone.
run_part() {
  set -e
  case $1 in
    linux-*) tools/cross/test-linux.sh "${1#linux-}" ;;
    windows-i686) windows_i686 ;;
    *) "$1" ;;
  esac
}
if [ "${1:-}" = --part ]; then
  one_part "$2" "$3"
  exit
fi

parts=$everything
for machine in $(cross_machines); do
  parts="$parts linux-$machine"
done
for part; do
  case " $parts " in
    *" $part "*) ;;
    *) misuse "no part $part; the parts are: $parts" ;;
  esac
done

# One test command at a time in a checkout: its parts share the build folders and the logs, and a
# second command would empty the first's record of the parts that failed. The command runs itself
# again under the lock of build/test.lock, which flock holds and no process that the command
# starts inherits (-o), so that a Wine server that outlives the run does not keep it.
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
  asked=everything slots=$jobs
  tools/host/install-packages.sh all
  step "Debian packages installed"
  # What a person installed is left as it was: the installed packages, /usr/bin, /usr/local and
  # the manual pages are the same after every part as before the first.
  snapshot=$(mktemp)
  # shellcheck disable=SC2016 # expanded when the command runs
  on_exit 'rm -f "$snapshot"'
  tools/host/snapshot.sh take "$snapshot"
  # shellcheck disable=SC2086 # the parts' names, one word each
  set -- $everything
else
  asked="$*" slots=1
  tools/host/install-packages.sh cache
fi
compiler_cache ccache
source_date_epoch

mkdir -p "$logs"
: >"$begun"
rm -f "$failed" "$stopped"
# run_parts PART...: the parts, $slots at a time. Whatever a part's result, one_part ends well;
# it fails only when its own work does, which stops the run at once.
run_parts() {
  [ $# -gt 0 ] || return 0
  printf '%s\n' "$@" | xargs -P "$slots" -I PART "$tools/test.sh" --part "$slots" PART ||
    fail "the test command could not run the parts $*"
}
batch=""
for part; do
  if [ "$part" = mutants ]; then
    # shellcheck disable=SC2086 # the parts' names, one word each
    run_parts $batch
    run_parts mutants
    batch=""
  else
    batch="$batch $part"
  fi
done
# shellcheck disable=SC2086 # the parts' names, one word each
run_parts $batch

if [ -n "${snapshot:-}" ]; then
  if tools/host/snapshot.sh compare "$snapshot"; then
    say "the machine is as it was before the tests"
  else
    echo snapshot >>"$failed"
  fi
fi
# The table: every part that started, in that order.
{
  printf '%-14s %-8s %5s %8s %8s\n' part result tests time processor
  while read -r part; do
    cat "$logs/$part.log.row"
    rm -f "$logs/$part.log.row"
  done <"$begun"
} | sed "s/^/$script: /" >&2
failures=$(paste -s -d ' ' "$failed" 2>/dev/null) || failures=""
rm -f "$begun" "$failed" "$stopped"
[ -z "$failures" ] || fail "FAILED: $failures, after $(since "$started") s"
say "$asked passed in $(since "$started") s"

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
# /var/cache/starmatrix (compiler_cache of tools/lib.sh), which also keeps the record of the
# checks that passed (remembered); every build's time stamps are the last commit's time
# (source_date_epoch), as the packages' are. Each part runs even when one before it failed;
# each says on standard error when it starts and when it ends, and its output is shown and kept
# in build/test-logs/PART.log.
# At the end, a table on standard error gives each part's result, the tests it ran, its time and
# the processor time of its processes, the log of a part that failed, and the status is 1 when
# one did. A part passes only when its tests ran: one that could not run them (not_run of
# tools/lib.sh) is NOT RUN, with the reason, and fails the run like a failure.
# tools/table-test.sh tests the table.
set -eu
# shellcheck source=tools/lib.sh
. "$(dirname "$0")/lib.sh"
cd "$root"

# The longest parts first (the fuzz part's three minutes beside the packages part), so that the
# shorter ones fill in at the end; cross comes once the packages part has built its machines.
# The part mutants comes last, as it runs alone (see below).
everything="fuzz packages windows-i686 cross windows coverage sanitize analyze native bench mutants"
parts=$everything
for machine in $(cross_machines); do
  parts="$parts linux-$machine"
done
for part; do
  case " $parts " in
    *" $part "*) ;;
    *)
      say "no part $part; the parts are: $parts"
      exit 2
      ;;
  esac
done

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
# programs (loader_runs of tools/lib.sh), they run here; elsewhere in the emulated PC
# (tools/pc/run.sh), which runs the two suites of CTest in one boot, its Wine prefix kept on the
# PC's own disk. Either way the part says which. The PC's run is bounded in time: a test that
# hangs fails after its CTest time limit, a PC that hangs or does not boot after 45 minutes.
windows_i686() {
  tools/host/install-packages.sh build tests cross-windows-i686 wine32
  test_build windows-i686
  program=build/windows-i686/starmatrix.exe
  i686-w64-mingw32-objdump -f "$program" | grep -q 'file format pei-i386' || {
    fail "$program is not a 32-bit Windows program"
  }
  test_build native
  if loader_runs "$wine32"; then
    say "windows-i686: its tests run on this machine, whose kernel starts 32-bit programs"
    in_build windows-i686 ctest --preset windows-i686
    in_build native ctest --preset windows-i686-e2e
  else
    say "windows-i686: its tests run in the emulated PC: this machine's kernel starts no" \
      "32-bit program"
    tools/host/install-packages.sh pc
    # shellcheck disable=SC2016 # expanded in the PC
    in_build windows-i686 in_build native tools/pc/run.sh --timeout 2700 \
      --keep build/windows-i686/wineprefix --keep build/windows-i686/wineprefix.tmp \
      'ctest --preset windows-i686; unit=$?; ctest --preset windows-i686-e2e || exit; exit $unit'
  fi
  tools/packaging/windows-i686-packages.sh build/package-x86
  tools/packaging/test-windows.sh x86 build/package-x86
}

# One part, in a shell of its own, so that its first failing command ends the part alone.
run_part() {
  set -e
  if [ "$slots" -gt 1 ] && [ "$1" != fuzz ]; then
    # This subshell, and so every process of the part, at the lowest priority.
    renice -n 19 -p "$(exec sh -c 'echo "$PPID"')" >/dev/null
  fi
  case $1 in
    linux-*) tools/cross/test-linux.sh "${1#linux-}" ;;
    windows-i686) windows_i686 ;;
    *) "$1" ;;
  esac
}

passed="$*"
if [ $# -eq 0 ]; then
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
  passed=everything
else
  tools/host/install-packages.sh cache
fi
compiler_cache ccache
source_date_epoch

# The parts run $jobs at a time when every part runs, in the order of $everything, so that the
# machine's processors stay busy (much of a part's time goes to one process: a configuring,
# a link, a suite under an emulator or Wine); parts named run one at a time. Beside the fuzz
# part, the others run at the lowest priority (run_part). A build folder that
# two parts use is locked while either uses it (in_build of tools/lib.sh). Each part says when it
# starts and when it ends; its standard output and standard error are shown as they come, each on
# its own stream (each line after the part's name while parts run side by side), and both are
# kept in build/test-logs/PART.log. Every part runs even after one has failed; an interrupted one (a
# signal's status) ends the run once the parts under way have ended. At the end, a table of every
# part, in the order they started: its result, its time and its processes' processor time.
logs=build/test-logs
mkdir -p "$logs"
slots=1
label=""
if [ "$passed" = everything ]; then
  slots=$jobs
fi
# A part that ends writes its name to this queue, which the loop below reads; the descriptor
# keeps the queue open once its name is gone.
queue=$logs/ended.fifo
rm -f "$queue"
mkfifo "$queue"
exec 4<>"$queue"
rm -f "$queue"

# start_part PART: runs PART in the background, its output shown and kept in its log; when it
# has ended, its status and processor time are in the log's .status and .cpu files, and its name
# is in the queue.
start_part() {
  part=$1 log=$logs/$1.log
  : >"$log"
  rm -f "$log.status" "$log.cpu"
  date +%s >"$log.began"
  rm -f "$log.not-run"
  say "$part: started (log: $log)"
  [ "$slots" -eq 1 ] || label="$part: "
  {
    {
      {
        set +e
        (STARMATRIX_NOT_RUN=$log.not-run run_part "$part") </dev/null 2>&1 1>&3 3>&- 4>&-
        echo $? >"$log.status"
        # The processor time of the part's processes, user and system: the second line of
        # times (MmS.SSSs each), which counts this shell's children, so times runs in this
        # shell, not in a pipeline's.
        times >"$log.cpu"
      } | { tee -a "$log" | sed -u "s/^/$label/" >&2; } 3>&-
    } 3>&1 | tee -a "$log" | sed -u "s/^/$label/"
    echo "$part" >&4
  } &
}

# end_part PART: says how PART ended, adds it to $failed when it failed or did not run its tests,
# and leaves its row of the table in its log's .row file; a part that a signal ended stops the
# run. The tests that a part ran are counted from its log: CTest's summary of each suite
# ("... failed out of N") and Python's ("Ran N tests").
end_part() {
  part=$1 log=$logs/$1.log
  result=$(cat "$log.status" 2>/dev/null) || result=1
  took=$(since "$(cat "$log.began")")
  cpu=$(awk 'NR == 2 { for (i = 1; i <= 2; i++) { split($i, t, "m"); s += t[1] * 60 + t[2] }
    printf "%d\n", s + 0.5 }' "$log.cpu" 2>/dev/null) || cpu=-
  tests=$(sed -n -e 's/.* tests* failed out of \([0-9][0-9]*\)$/\1/p' \
    -e 's/^Ran \([0-9][0-9]*\) tests* in .*/\1/p' "$log" | awk '{ n += $1 } END { print n + 0 }')
  reason=$(paste -s -d ';' - 2>/dev/null <"$log.not-run") || reason=""
  rm -f "$log.status" "$log.cpu" "$log.began" "$log.not-run"
  if [ -n "$reason" ]; then
    say "$part: NOT RUN in $took s ($reason; log: $log)"
    printf '%-14s %-8s %5s %6s s %6s s  (%s; log: %s)\n' "$part" "NOT RUN" "$tests" "$took" \
      "$cpu" "$reason" "$log" >"$log.row"
    failed="$failed $part"
    [ "$result" -le 128 ] || stop=yes
  elif [ "$result" -eq 0 ]; then
    say "$part: passed in $took s"
    printf '%-14s %-8s %5s %6s s %6s s\n' "$part" passed "$tests" "$took" "$cpu" >"$log.row"
  else
    say "$part: FAILED in $took s (exit $result; log: $log)"
    printf '%-14s %-8s %5s %6s s %6s s  (exit %s; log: %s)\n' "$part" FAILED "$tests" "$took" \
      "$cpu" "$result" "$log" >"$log.row"
    failed="$failed $part"
    [ "$result" -le 128 ] || stop=yes
  fi
}

# The part mutants puts each mutant into the checkout's own sources while it runs, where any other
# part would build or read it, so it starts once every other part has ended, and none starts
# while it runs.
failed=""
stop=""
begun=""
running=0
alone=""
while :; do
  # The next parts start while a slot is free.
  while [ $# -gt 0 ] && [ -z "$stop" ] && [ -z "$alone" ] && [ "$running" -lt "$slots" ]; do
    if [ "$1" = mutants ]; then
      [ "$running" -eq 0 ] || break
      alone=yes
    fi
    start_part "$1"
    begun="$begun $1"
    running=$((running + 1))
    shift
  done
  [ "$running" -gt 0 ] || break
  read -r ended <&4
  running=$((running - 1))
  [ "$ended" != mutants ] || alone=""
  end_part "$ended"
done
exec 4>&-
if [ -n "${snapshot:-}" ]; then
  if tools/host/snapshot.sh compare "$snapshot"; then
    say "the machine is as it was before the tests"
  else
    failed="$failed snapshot"
  fi
fi
{
  printf '%-14s %-8s %5s %8s %8s\n' part result tests time processor
  for part in $begun; do
    cat "$logs/$part.log.row"
    rm -f "$logs/$part.log.row"
  done
} | sed "s/^/$script: /" >&2
[ -z "$failed" ] || fail "FAILED:$failed, after $(since "$started") s"
say "$passed passed in $(since "$started") s"

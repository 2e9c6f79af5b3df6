#!/bin/sh
# Runs one part of the tests: the command of each CTest test of the parts' project,
# tools/parts/CMakeLists.txt, whose properties say how the parts run side by side.
#   tools/parts/part.sh PART
#   tools/parts/part.sh --list     prints every part's name, one a line
# The parts:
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
#   fuzz-TARGET    a minute of one fuzz target: fuzz-run, fuzz-fault, fuzz-token
#   fuzz           a minute of each fuzz target, one after the other: each fuzz-TARGET
#   cross          every Linux machine: each linux-MACHINE
#   linux-MACHINE  one Linux machine of packaging/linux-machines, built and tested under
#                  qemu-user-static (tools/cross/test-linux.sh MACHINE), for each but this build
#                  machine
#   windows-i686   the 32-bit Windows build, its tests under Wine's 32-bit loader, and its zip and
#                  installer under it, in the emulated PC of tools/pc/ where this machine's kernel
#                  starts no 32-bit program
# Each builds what it needs, installing its own groups of tools/host/debian-packages, so that it
# passes alone from a fresh clone. Every build compiles through ccache, its cache kept in the
# cache folder, STARMATRIX_CACHE or /var/cache/starmatrix (compiler_cache of tools/build.sh),
# which also keeps the record of the checks that passed (remembered); every build's time stamps
# are the last commit's time (source_date_epoch), as the packages' are. The part's commands run
# with set -e, so that the first that fails ends it; its standard output and standard error go
# to CTest, which shows them when it fails, and to build/test-logs/PART.log. Its status is the
# part's: 0 when it passed. A part passes only when its tests ran: a script that could not run
# them says "SCRIPT: NOT RUN: REASON" (not_run of tools/lib.sh) and fails, and CTest fails the
# part on that line whatever its status. An unknown part ends it with status 2.
set -eu
# shellcheck source=tools/lib.sh
. "$(dirname "$0")/../lib.sh"
# shellcheck source=tools/build.sh
. "$tools/build.sh"
# shellcheck source=tools/wine/lib.sh
. "$tools/wine/lib.sh"
cd "$root"

# How many parts run side by side: tools/test.sh says so; CTest run by hand may run them $jobs
# at a time.
slots=${STARMATRIX_PARTS_AT_ONCE:-$jobs}

native() {
  tools/host/install-packages.sh build tests
  test_build native
  in_build native ctest --preset native
}

coverage() {
  tools/quality/coverage.sh
}

# The mutants go into a copy of the checkout of their own, build/mutants/checkout (kept, so that
# its builds are incremental), never into the checkout's sources, which the other parts build and
# read meanwhile: the copy is the checkout's last commit, sharing its objects, with the working
# tree's changes put on top (those of tracked files, and the files that git neither tracks nor
# ignores), so that --changed sees what the checkout has.
mutants() {
  tools/host/install-packages.sh build tests mutants windows wine
  python3 -m unittest discover -s tools/quality -p 'test_*.py'
  copy=build/mutants/checkout
  [ -d "$copy/.git" ] || git clone --quiet --shared --no-checkout "$root" "$copy"
  git -C "$copy" reset --quiet --hard "$(git rev-parse HEAD)"
  git -C "$copy" clean --quiet -d --force -x --exclude=/build/
  git diff --binary HEAD >build/mutants/changes
  [ ! -s build/mutants/changes ] || git -C "$copy" apply "$root/build/mutants/changes"
  git ls-files -z --others --exclude-standard | tar --null -T - -cf - | tar -C "$copy" -xf -
  python3 "$copy/tools/quality/mutate.py" --changed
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

# The fuzz targets: starmatrix_TARGET_fuzzer, for TARGET run (the whole run), fault (the whole
# run under scripted faults) and token (the token reader against the token rules; no input longer
# than a token is tried: the target sets its own -max_len). Each is a part of its own in the whole
# run (fuzz-TARGET), so that CTest runs them side by side where the machine has the processors;
# the part fuzz runs all three, one after the other.
fuzz_targets() {
  echo run fault token | tr ' ' '\n'
}
fuzz() {
  status=0
  for target in $(fuzz_targets); do
    fuzz_target "$target" || status=1
  done
  return "$status"
}
# fuzz_target TARGET: the fuzz build, in build/fuzz, which the fuzz parts share (in_build of
# tools/build.sh), then a minute of TARGET, its new inputs in build/fuzz/TARGET_corpus beside the
# seeds of fuzz/TARGET_corpus, so the checked-in seeds stay as they are.
fuzz_target() {
  tools/host/install-packages.sh build sanitize-fuzz || return
  in_build fuzz build_fuzz || return
  mkdir -p "build/fuzz/$1_corpus" || return
  "build/fuzz/fuzz/starmatrix_$1_fuzzer" -max_total_time=60 -print_final_stats=1 \
    "build/fuzz/$1_corpus" "fuzz/$1_corpus" || {
    say "fuzz: starmatrix_$1_fuzzer failed, exit $?"
    return 1
  }
}
build_fuzz() {
  cmake --preset fuzz && cmake --build --preset fuzz -j "$jobs"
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

# Every part's name: those of the whole run, the one that runs every fuzz target, then each
# Linux machine's.
parts() {
  echo native coverage mutants windows analyze packages bench sanitize cross windows-i686 |
    tr ' ' '\n'
  fuzz_targets | sed 's/^/fuzz-/'
  echo fuzz
  cross_machines | sed 's/^/linux-/'
}
[ $# -eq 1 ] || misuse "usage: $0 PART | --list"
if [ "$1" = --list ]; then
  parts
  exit 0
fi
part=$1
parts | grep -qx -F -e "$part" || misuse "no part $part"
compiler_cache ccache
source_date_epoch
logs=build/test-logs
log=$logs/$part.log
mkdir -p "$logs"

# run_part PART: the part's own commands, in a shell of their own, so that the first that fails
# ends the part alone. Not in a condition (if, &&, ||), where the shell would ignore set -e and a
# failing command would not end the part. Both its streams go, through a pipe of its own, to tee,
# which shows them and keeps them in the log, so that the part's status is its own, not tee's.
run_part() {
  set -e
  case $1 in
    linux-*) tools/cross/test-linux.sh "${1#linux-}" ;;
    fuzz-*) fuzz_target "${1#fuzz-}" ;;
    windows-i686) windows_i686 ;;
    *) "$1" ;;
  esac
}
# The pipe is a file beside the log, made again by each run, not a temporary one removed by a
# trap: the part's own commands set traps of their own (on_exit of tools/lib.sh).
pipe=$log.pipe
rm -f "$pipe"
mkfifo "$pipe"
tee "$log" <"$pipe" &
set +e
(run_part "$part") </dev/null >"$pipe" 2>&1
status=$?
set -e
wait
rm -f "$pipe"
[ "$status" -eq 0 ] || fail "$part: FAILED, exit $status (log: $log)"
say "$part: passed in $(since "$started") s (log: $log)"

#!/bin/sh
# Runs the tests under Wine again and again beside a load, to find what makes them fail now and
# then, and keeps for every failing run what its cause can be found from:
#   tools/wine/stress.sh [-n RUNS] [-p PACKAGE_RUNS] [-l build|none] [-d WINEDEBUG]
# RUNS (default 100) runs of the windows part's suites: the Windows build's unit, seam and fault
# tests (ctest --preset windows) and the end-to-end tests against its program (ctest --preset
# windows-e2e); then PACKAGE_RUNS (default 20) runs of the package test's Wine part for x64
# (tools/packaging/test-windows.sh x64: the zip's program, then the installer installed, run and
# uninstalled, each run in a new prefix), of the packages made once before the first.
# The load (-l build, the default) is what the test command runs beside these suites: another
# part building, here the native build made from clean again and again without the compiler
# cache, at the same priority; -l none runs them on an idle machine.
# The tests run with Wine's error channel on (wine_environment of tools/wine/lib.sh); -d gives other
# channels, in WINEDEBUG's words (say, "err+all,+server" to see every request to Wine's server).
# Wine writes them into the programs' standard error, where the unit tests show them when they
# fail and the end-to-end tests' launcher takes them apart from the program's own.
# Each run's record is kept in build/wine-stress/NAME-N (NAME: windows, windows-e2e, packages)
# when the run fails, and removed when it passes: the suite's output, CTest's log, when it ran,
# the load average and free memory before and after, and, as the failure was seen, every process
# of the prefix and the state of its server's folder. At the end a line for each suite gives its
# runs and failures; the status is 1 when a run failed.
set -eu
# shellcheck source=tools/lib.sh
. "$(dirname "$0")/../lib.sh"
# shellcheck source=tools/build.sh
. "$tools/build.sh"
cd "$root"

runs=100 package_runs=20 load=build winedebug=
while getopts n:p:l:d: option; do
  case $option in
    n) runs=$OPTARG ;;
    p) package_runs=$OPTARG ;;
    l) load=$OPTARG ;;
    d) winedebug=$OPTARG ;;
    *) misuse "usage: $0 [-n RUNS] [-p PACKAGE_RUNS] [-l build|none] [-d WINEDEBUG]" ;;
  esac
done
case $load in build | none) ;; *) fail "no load $load; the loads are build and none" ;; esac

tools/host/install-packages.sh build tests windows wine packages msi cache
compiler_cache ccache
source_date_epoch
test_build windows
test_build native
if [ "$package_runs" -gt 0 ]; then
  tools/packaging/package.sh --test-builds build/package >/dev/null
fi
# wine_environment of tools/wine/lib.sh takes the debug channels from here.
[ -z "$winedebug" ] || export STARMATRIX_WINEDEBUG="$winedebug"
# The records of an earlier run go: the kept records are this run's count of failures.
records=$root/build/wine-stress
rm -rf "$records"
mkdir -p "$records"

# The load: the native build, made from clean in a folder of its own until this script ends.
if [ "$load" = build ]; then
  load_folder=$root/build/wine-stress-load
  cmake --preset native -B "$load_folder" -DBUILD_TESTING=ON >/dev/null </dev/null
  # In a process group of its own (setsid), which the clean-up ends whole: the build's
  # processes too, and none that the loop starts meanwhile.
  # shellcheck disable=SC2016 # expanded by the loop's shell
  CCACHE_DISABLE=1 setsid sh -c 'while :; do
    cmake --build "$1" --clean-first -j "$2" >/dev/null 2>&1 </dev/null || sleep 1
  done' sh "$load_folder" "$jobs" &
  # shellcheck disable=SC2034 # used by the clean-up below
  load_pid=$!
  # shellcheck disable=SC2016 # expanded when the command runs
  on_exit 'kill -- -"$load_pid" 2>/dev/null; wait "$load_pid" 2>/dev/null'
fi

# state PREFIX: the time, the load, free memory, every Wine process of PREFIX (its environment
# names it; PREFIX may be a pattern) and the folders of its server's socket.
state() {
  date -u '+%Y-%m-%d %H:%M:%S.%N UTC'
  echo "load: $(cat /proc/loadavg)"
  free -m
  echo "Wine processes of $1:"
  for process in /proc/[0-9]*; do
    # shellcheck disable=SC2254 # PREFIX is a pattern on purpose
    case $(tr '\0' '\n' 2>/dev/null <"$process/environ" | grep '^WINEPREFIX=') in
      WINEPREFIX=$1) ;;
      *) continue ;;
    esac
    ps -o pid=,ppid=,stat=,etime=,time=,args= -p "${process#/proc/}" 2>/dev/null || true
  done
  echo "server folders in $1.tmp:"
  # PREFIX may be a pattern, expanded as one; with IFS empty it is not split at its blanks.
  # shellcheck disable=SC2086
  (IFS='' && find $1.tmp -mindepth 1 -printf '%M %TT %p\n' 2>/dev/null) || true
}

# run NAME N PREFIX BUILD COMMAND...: one run of COMMAND, its record in build/wine-stress/NAME-N,
# with CTest's log of the build folder BUILD (- for none), kept only when the run fails.
run() {
  name=$1 n=$2 prefix=$3 build=$4
  shift 4
  record=$records/$name-$n
  rm -rf "$record"
  mkdir -p "$record"
  state "$prefix" >"$record/before"
  status=0
  "$@" >"$record/output" 2>&1 </dev/null || status=$?
  if [ "$status" -eq 0 ]; then
    rm -rf "$record"
    return 0
  fi
  state "$prefix" >"$record/after"
  echo "exit status $status" >>"$record/after"
  [ "$build" = - ] || cp "$root/build/$build/Testing/Temporary/LastTest.log" "$record/" || true
  say "$name run $n FAILED (exit $status); its record: $record"
  grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*\*\*\*|^\[  FAILED  \]|FAILED' "$record/output" |
    head -n 20 >&2 || true
}

# failed NAME: how many runs of NAME failed, the records kept.
failed() {
  find "$records" -mindepth 1 -maxdepth 1 -name "$1-[0-9]*" | wc -l
}

prefix=$root/build/windows/wineprefix
n=1
while [ "$n" -le "$runs" ]; do
  run windows "$n" "$prefix" windows in_build windows ctest --preset windows
  run windows-e2e "$n" "$prefix" native in_build native ctest --preset windows-e2e
  say "run $n of $runs: windows $(failed windows) failed, windows-e2e $(failed windows-e2e) failed"
  n=$((n + 1))
done
n=1
while [ "$n" -le "$package_runs" ]; do
  # Each run makes its prefix in a scratch folder of its own under TMPDIR.
  run packages "$n" "${TMPDIR:-/tmp}/test-windows.*/wineprefix" - \
    tools/packaging/test-windows.sh x64 build/package
  say "package run $n of $package_runs: $(failed packages) failed"
  n=$((n + 1))
done

say "windows: $runs runs, $(failed windows) failed"
say "windows-e2e: $runs runs, $(failed windows-e2e) failed"
say "packages (x64, Wine part): $package_runs runs, $(failed packages) failed"
say "load: $load; Wine's channels: ${winedebug:-those of the tests}; records of failed runs in" \
  "$records"
[ "$(failed windows)" -eq 0 ] && [ "$(failed windows-e2e)" -eq 0 ] && [ "$(failed packages)" -eq 0 ]

#!/bin/sh
# Tests the table of parts that tools/test.sh ends with, and how it runs them: that a part passes
# only when it ran, that one whose tests could not run (not_run of tools/lib.sh, from a script it
# runs) is NOT RUN with its reason and fails the run, that a failed part is FAILED, that each
# part's tests are counted from its log, which keeps its output, that a part ended by a signal
# stops the run, that an unknown part ends the command with status 2, and that a second command
# in the same checkout ends at once; and, of the whole run, that every part runs and passes, the
# parts side by side at the lowest priority but fuzz, each line of a part's output after its
# name, and mutants last and alone.
#   tools/table-test.sh
# test.sh runs in a scratch copy of tools/ and the table of machines, where the scripts that its
# parts start are stand-ins with a known end, and the programs that they run (cmake, ctest,
# python3, the fuzz targets) ones that do nothing but say that they ran; nothing is installed or
# built, and the scratch folder goes at the end.
set -eu
# shellcheck source=tools/lib.sh
. "$(dirname "$0")/lib.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/table-test.XXXXXX")
# shellcheck disable=SC2016 # expanded when the command runs
on_exit 'rm -rf "$work"'
copy=$work/root
mkdir -p "$copy/packaging" "$work/bin" "$work/cache"
cp -R "$tools" "$copy/tools"
cp "$root/packaging/linux-machines" "$copy/packaging/"

# stand_in SCRIPT BODY: SCRIPT of the copy becomes a script of BODY, with tools/lib.sh sourced.
stand_in() {
  printf '#!/bin/sh\nset -eu\n. "%s/tools/lib.sh"\n%s\n' "$copy" "$2" >"$copy/$1"
  chmod +x "$copy/$1"
}
stand_in tools/host/install-packages.sh 'exit 0'
stand_in tools/quality/bench.sh 'exit 0'
stand_in tools/table-test.sh 'exit 0'
# A part whose suites ran: two CTest summaries and one of Python's unittest.
stand_in tools/quality/analyze.sh 'echo "100% tests passed, 0 tests failed out of 12"
echo "100% tests passed, 0 tests failed out of 1"
echo "Ran 5 tests in 0.010s"'
stand_in tools/quality/coverage.sh 'echo "90% tests passed, 1 tests failed out of 10"
exit 1'
# A part whose check could not run, said by a script two levels down, as test-windows.sh would.
# shellcheck disable=SC2016 # expanded by the stand-in
stand_in tools/packaging/test-packages.sh '"$tools/packaging/test-windows.sh" x86'
stand_in tools/packaging/test-windows.sh 'not_run "no machine to run them on"
echo "test-windows: still running after not_run" >&2'
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
chmod +x "$work/bin/cmake"

# run PART...: tools/test.sh of the copy with the PARTs; its status in $status, its standard
# output in $work/out and its standard error in $work/err.
run() {
  status=0
  PATH="$work/bin:$PATH" STARMATRIX_CACHE="$work/cache" SOURCE_DATE_EPOCH=0 \
    "$copy/tools/test.sh" "$@" </dev/null >"$work/out" 2>"$work/err" || status=$?
}
# row PART: the part's row of the table without its times: its result, its tests, and the reason
# or the exit status, blanks squeezed.
row() {
  sed -n "s/^test: $1 //p" "$work/err" | tail -n 1 |
    sed -E 's/ +[0-9-]+ s +[0-9-]+ s//; s/ +/ /g; s/^ //'
}
problems=0
# expect WHAT ACTUAL WANTED: one check, said when it fails.
expect() {
  [ "$2" = "$3" ] && return 0
  say "$1: got '$2', wanted '$3'; test.sh said:"
  cat "$work/err" >&2
  problems=$((problems + 1))
}

# A table of cases: each part with the row it must get.
run analyze coverage packages bench
expect "status with a failed and a NOT RUN part" "$status" 1
while IFS='|' read -r part wanted; do
  got=$(row "$part")
  case $got in
    "$wanted"*) ;;
    *) expect "row of $part" "$got" "$wanted..." ;;
  esac
done <<EOF
analyze|passed 18
coverage|FAILED 10 (exit 1; log: build/test-logs/coverage.log)
packages|NOT RUN 0 (no machine to run them on; log: build/test-logs/packages.log)
bench|passed 0
EOF
expect "last line" "$(tail -n 1 "$work/err" | sed 's/, after .*//')" "test: FAILED: coverage packages"
grep -q 'still running after not_run' "$work/err" && expect "not_run ends its script" ran ended

run analyze bench
expect "status when every part ran" "$status" 0
expect "last line when every part ran" "$(tail -n 1 "$work/err" | sed 's/ in [0-9]* s$//')" \
  "test: analyze bench passed"

expect "the log keeps a part's output" "$(grep -c '^Ran 5 tests' "$copy/build/test-logs/analyze.log")" 1

run packages
expect "status of a part alone that did not run" "$status" 1

# A part whose first command fails ends there, FAILED with that command's status, though the
# commands after it would pass: the analysis fails, and the table's test after it is not run.
stand_in tools/quality/analyze.sh 'exit 3'
stand_in tools/table-test.sh 'echo "test: ran after a failed command" >&2'
run analyze
expect "row of a part whose first command failed" "$(row analyze)" \
  "FAILED 0 (exit 3; log: build/test-logs/analyze.log)"
grep -q 'ran after a failed command' "$work/err" &&
  expect "a part's commands after one that failed" ran "not run"

# A part that a signal ended (its status above 128) stops the run: the parts after it never start.
stand_in tools/quality/coverage.sh 'exit 143'
run coverage analyze
expect "status after a part ended by a signal" "$status" 1
expect "row of a part ended by a signal" "$(row coverage)" \
  "FAILED 0 (exit 143; log: build/test-logs/coverage.log)"
expect "a part after one ended by a signal" "$(row analyze)" ""

run no-such-part
expect "status of an unknown part" "$status" 2

# A second command while another holds the checkout ends at once, and leaves the first's record
# of failed parts as it was.
mkdir -p "$copy/build/test-logs"
echo coverage >"$copy/build/test-logs/run.failed"
exec 7>"$copy/build/test.lock"
flock 7
run analyze
exec 7>&-
expect "status while another command runs" "$status" 1
expect "the message while another command runs" "$(tail -n 1 "$work/err")" \
  "test: another test command runs in this checkout; try again once it has ended"
expect "the other command's record of failed parts" "$(cat "$copy/build/test-logs/run.failed")" \
  coverage

# The whole run, three parts at a time (nproc, which tools/lib.sh's $jobs comes from, takes
# OMP_NUM_THREADS), every part's commands stand-ins that pass and write a line to the trace: the
# command, its part (for the programs, as the arguments tell it) and its priority.
trace=$work/trace
# traced NAME: a line of shell that adds NAME and the priority to the trace.
traced() {
  # shellcheck disable=SC2016 # expanded by the stand-in
  printf 'echo "%s $(nice)" >>"%s"' "$1" "$trace"
}
for file in tools/host/snapshot.sh tools/packaging/test-packages.sh \
  tools/packaging/windows-i686-packages.sh tools/packaging/test-windows.sh tools/pc/run.sh \
  tools/cross/test-linux.sh tools/quality/coverage.sh tools/quality/analyze.sh \
  tools/quality/bench.sh; do
  stand_in "$file" "echo '$file: an output line'
$(traced "$file")"
done
# The packages part, which starts second, ends last of the others.
stand_in tools/packaging/test-packages.sh "sleep 2
$(traced tools/packaging/test-packages.sh)"
# shellcheck disable=SC2016 # expanded by the stand-ins
for program in cmake ctest; do
  printf '#!/bin/sh\n%s\n' "$(traced "$program"' $*')" >"$work/bin/$program"
  chmod +x "$work/bin/$program"
done
printf '#!/bin/sh\necho "file format pei-i386"\n' >"$work/bin/i686-w64-mingw32-objdump"
# The mutants part's commands take a second each, to show whatever else might run beside them.
# shellcheck disable=SC2016 # expanded by the stand-in
printf '#!/bin/sh\n%s\nsleep 1\n%s\n' "$(traced 'python3 $1 begins')" \
  "$(traced 'python3 $1 ends')" >"$work/bin/python3"
chmod +x "$work/bin/i686-w64-mingw32-objdump" "$work/bin/python3"
mkdir -p "$copy/build/fuzz/fuzz"
for target in starmatrix_run_fuzzer starmatrix_fault_fuzzer starmatrix_token_fuzzer; do
  printf '#!/bin/sh\n%s\n' "$(traced "fuzz $target")" >"$copy/build/fuzz/fuzz/$target"
  chmod +x "$copy/build/fuzz/fuzz/$target"
done
: >"$trace"
OMP_NUM_THREADS=3 run
expect "status of the whole run" "$status" 0
expect "the parts of the whole run that passed" "$(awk 'NF == 8 && $3 == "passed" { print $2 }' \
  "$work/err" | sort | paste -s -d ' ' -)" \
  "analyze bench coverage cross fuzz mutants native packages sanitize windows windows-i686"
expect "a part's line on standard output" \
  "$(grep -c '^coverage: tools/quality/coverage.sh: an output line$' "$work/out")" 1
expect "the priority of the fuzz part" "$(grep 'fuzz' "$trace" | awk '{ print $NF }' | sort -u)" \
  "$(nice)"
expect "the lowest priority of the other parts" \
  "$(grep -v 'fuzz\|^tools/host/snapshot.sh ' "$trace" | awk '{ print $NF }' |
    sort -u)" 19
# Mutants: the last part to start, once every other has ended, and nothing else while it runs.
expect "the end of the trace" "$(grep -v '^tools/host/snapshot.sh ' "$trace" | tail -n 4 |
  cut -d ' ' -f 1-3 | paste -s -d '|' -)" \
  "python3 -m begins|python3 -m ends|python3 tools/quality/mutate.py begins|python3 tools/quality/mutate.py ends"

[ "$problems" -eq 0 ] || fail "$problems checks failed"
say "the table of parts passed"

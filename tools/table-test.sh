#!/bin/sh
# Tests what the test command adds to CTest's running of the parts (tools/test.sh,
# tools/parts/): that a part passes only when it ran, that one whose tests could not run (not_run
# of tools/lib.sh, from a script it runs) fails the run with its name and reason, even when its
# status says it passed, that a failed part fails the run with its name, that a part's first
# failing command ends it, that a part's log keeps its output, that a part that hangs is ended by
# its time limit, with what it started, and named, that an unknown part ends the command with
# status 2 before anything is installed, and that a second command in the same checkout ends at
# once.
#   tools/table-test.sh
# test.sh runs in a scratch copy of tools/ and the table of machines, where the scripts that its
# parts start are stand-ins with a known end; CMake and CTest are the machine's. Nothing is
# installed or built, and the scratch folder goes at the end.
set -eu
# shellcheck source=tools/lib.sh
. "$(dirname "$0")/lib.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/table-test.XXXXXX")
# shellcheck disable=SC2016 # expanded when the command runs
on_exit 'rm -rf "$work"'
copy=$work/root
mkdir -p "$copy/packaging" "$work/cache"
cp -R "$tools" "$copy/tools"
cp "$root/packaging/linux-machines" "$copy/packaging/"

# stand_in SCRIPT BODY: SCRIPT of the copy becomes a script of BODY, with tools/lib.sh sourced.
stand_in() {
  printf '#!/bin/sh\nset -eu\n. "%s/tools/lib.sh"\n%s\n' "$copy" "$2" >"$copy/$1"
  chmod +x "$copy/$1"
}
# The installs leave a mark, which no run may leave before it has checked the parts named.
installed=$work/installed
stand_in tools/host/install-packages.sh "echo \"\$*\" >>'$installed'"
stand_in tools/host/snapshot.sh 'exit 0'
stand_in tools/table-test.sh 'exit 0'
stand_in tools/quality/analyze.sh 'echo "analyze: an output line"'
stand_in tools/quality/bench.sh 'exit 0'
stand_in tools/quality/coverage.sh 'echo "coverage: a failing check" >&2
exit 1'
# A part whose check could not run, said by a script two levels down, as test-windows.sh would.
# shellcheck disable=SC2016 # expanded by the stand-in
stand_in tools/packaging/test-packages.sh '"$tools/packaging/test-windows.sh" x86'
stand_in tools/packaging/test-windows.sh 'not_run "no machine to run them on"
echo "test-windows: still running after not_run" >&2'

# run PART...: tools/test.sh of the copy with the PARTs; its status in $status, its standard
# output and standard error in $work/out.
run() {
  status=0
  STARMATRIX_CACHE="$work/cache" SOURCE_DATE_EPOCH=0 "$copy/tools/test.sh" "$@" </dev/null \
    >"$work/out" 2>&1 || status=$?
}
# result PART: the part's result in CTest's line for it: Passed, Failed or Timeout, and, when
# CTest gives one, its reason.
result() {
  sed -n "s/^ *[0-9]*\/[0-9]* Test *#[0-9]*: $1 \.* *\**\([A-Za-z]*\)/\1/p" "$work/out" |
    sed 's/ *[0-9.]* sec$//; s/  */ /g'
}
problems=0
# expect WHAT ACTUAL WANTED: one check, said when it fails.
expect() {
  [ "$2" = "$3" ] && return 0
  say "$1: got '$2', wanted '$3'; test.sh said:"
  cat "$work/out" >&2
  problems=$((problems + 1))
}
# has WHAT TEXT: a check that the output has the line TEXT.
has() {
  grep -q -x -F -e "$2" "$work/out" || expect "$1" "no line '$2'" "the line"
}

# A table of cases: each part with its result.
run analyze coverage packages bench
expect "status with a failed and a NOT RUN part" "$status" 1
while IFS='|' read -r part wanted; do
  expect "result of $part" "$(result "$part")" "$wanted"
done <<EOF
analyze|Passed
coverage|Failed
packages|Failed Error regular expression found in output. Regex=[[A-Za-z0-9_.-]+: NOT RUN: ]
bench|Passed
EOF
# CTest's summary names each part that failed, and the output shows the reason of the one that
# could not run.
has "coverage in the summary" "$(printf '\t')  5 - coverage (Failed)"
has "packages in the summary" "$(printf '\t')  2 - packages (Failed)"
has "the reason of the part that did not run" "test-windows: NOT RUN: no machine to run them on"
has "the failed part's output" "coverage: a failing check"
grep -q 'still running after not_run' "$copy/build/test-logs/packages.log" &&
  expect "not_run ends its script" ran ended
expect "last line" "$(tail -n 1 "$work/out" | sed 's/ after [0-9]* s:/:/')" \
  "test: FAILED: the parts that CTest's summary names above (their logs: build/test-logs)"

run analyze bench
expect "status when every part ran" "$status" 0
expect "last line when every part ran" "$(tail -n 1 "$work/out" | sed 's/ in [0-9]* s$//')" \
  "test: analyze bench passed"
expect "the log keeps a part's output" \
  "$(grep -c '^analyze: an output line$' "$copy/build/test-logs/analyze.log")" 1

# A script that says NOT RUN and yet ends well fails its part all the same.
stand_in tools/quality/bench.sh 'say "NOT RUN: no counter"'
run bench
expect "status of a part that did not run, though its status was 0" "$status" 1
expect "result of such a part" "$(result bench)" \
  "Failed Error regular expression found in output. Regex=[[A-Za-z0-9_.-]+: NOT RUN: ]"

# A part whose first command fails ends there, with that command's status, though the commands
# after it would pass: the analysis fails, and the table's test after it is not run.
stand_in tools/quality/analyze.sh 'exit 3'
stand_in tools/table-test.sh 'echo "test: ran after a failed command" >&2'
run analyze
expect "result of a part whose first command failed" "$(result analyze)" Failed
has "the status of a part whose first command failed" \
  "part: analyze: FAILED, exit 3 (log: build/test-logs/analyze.log)"
grep -q 'ran after a failed command' "$copy/build/test-logs/analyze.log" &&
  expect "a part's commands after one that failed" ran "not run"

# A part that hangs is ended by its time limit, made short here, with its name; what it started
# ends too, and the command goes on.
sed -i 's/^part(bench TIMEOUT [0-9]*/part(bench TIMEOUT 3/' "$copy/tools/parts/CMakeLists.txt"
stand_in tools/quality/bench.sh "sleep 8
: >'$work/survived'"
run bench
expect "status of a part that hung" "$status" 1
expect "result of a part that hung" "$(result bench)" Timeout
sleep 8
[ ! -e "$work/survived" ] || expect "what a part that hung started" "still running" ended

rm -f "$installed"
run no-such-part
expect "status of an unknown part" "$status" 2
[ ! -e "$installed" ] || expect "installs before an unknown part is found" installed "none"

# A second command while another holds the checkout ends at once, and runs no part.
stand_in tools/quality/analyze.sh 'echo "analyze: ran beside another command"'
exec 7>"$copy/build/test.lock"
flock 7
run analyze
exec 7>&-
expect "status while another command runs" "$status" 1
expect "the message while another command runs" "$(tail -n 1 "$work/out")" \
  "test: another test command runs in this checkout; try again once it has ended"
grep -q 'ran beside another command' "$copy/build/test-logs/analyze.log" &&
  expect "a part run beside another command" ran "not run"

[ "$problems" -eq 0 ] || fail "$problems checks failed"
say "the test command's running of the parts passed"

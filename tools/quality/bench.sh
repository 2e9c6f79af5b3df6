#!/bin/sh
# Measures one redirected run for size 99 against the floor, a minimal static C program that reads
# standard input once and writes the same bytes in one call: CPU time (perf stat's task-clock, the
# median ratio over interleaved pairs of runs), instructions (callgrind), peak resident memory
# (/usr/bin/time), and the program's reads of standard input and writes to standard output
# (strace). Then the write count on a terminal, and the benchmark of the printout and the reader.
# Runs use an empty environment, since glibc's start-up reads all of it. Exits 1 when a target is
# missed. Installs what it measures with when it is missing.
#   tools/quality/bench.sh                 every measure, for a person to read (PAIRS=N pairs of
#                                          runs for the CPU time, 60 unless set)
#   tools/quality/bench.sh instructions    only the figure that the test command holds (its part
#                                          bench): the instructions of the size-99 run, at most
#                                          their target; and both programs' bytes
# Both programs must print the bytes that the tests expect for size 99 (starmatrix_expected, which
# the bench preset builds beside the program).
set -eu
# shellcheck source=tools/lib.sh
. "$(dirname "$0")/../lib.sh"
cd "$root"
mode=${1:-all}
case $mode in
  all | instructions) ;;
  *)
    misuse "usage: $0 [instructions]"
    ;;
esac
pairs=${PAIRS:-60}
tools/host/install-packages.sh build bench

cmake --preset bench </dev/null >/dev/null
cmake --build --preset bench -j "$jobs" </dev/null >/dev/null
dir=build/bench
cc -O2 -static -o "$dir/floor" bench/floor.c
# Both programs freshly copied, so that the page cache holds them alike: the pages that a run maps
# around the ones it touches count in its resident memory.
mkdir -p "$dir/run"
cp "$dir/starmatrix" "$dir/floor" "$dir/run/"
printf '99\n' >"$dir/in99"
printf '99\n\n' >"$dir/in99wait"
"$dir/tests/support/starmatrix_expected" 99 >"$dir/expected99"

# The instructions of the program's run for size 99 into a file, at most this: callgrind counts
# them exactly, so a shared machine does not move them. The room above today's count is for a
# compiler's drift; it is less than one more instruction for each of the star's 99 x 99 cells.
instruction_target=270000

# instructions PROGRAM INPUT OUTPUT prints the instructions of one run of PROGRAM on the file
# INPUT, its standard output into the file OUTPUT (callgrind).
instructions() {
  env -i valgrind --tool=callgrind --callgrind-out-file="$dir/callgrind.tmp" "$1" <"$2" \
    >"$3" 2>/dev/null
  sed -n 's/^totals: *//p' "$dir/callgrind.tmp"
}
# same_as_expected NAME OUTPUT fails unless OUTPUT holds the bytes expected for size 99.
same_as_expected() {
  cmp -s "$dir/expected99" "$2" || fail "$1 printed other bytes for size 99 than the tests expect"
}

if [ "$mode" = instructions ]; then
  "$dir/run/floor" <"$dir/in99" >"$dir/floor.out"
  same_as_expected "the floor" "$dir/floor.out"
  prog_ir=$(instructions "$dir/run/starmatrix" "$dir/in99" "$dir/starmatrix.out")
  same_as_expected starmatrix "$dir/starmatrix.out"
  [ "$prog_ir" -le "$instruction_target" ] ||
    fail "size 99 into a file took $prog_ir instructions, more than the target," \
      "$instruction_target"
  say "size 99 into a file took $prog_ir instructions; the target is at most" \
    "$instruction_target"
  exit 0
fi

# Prints "instructions peak-KiB reads writes" for one run on the input file given.
measure() {
  prog=$1 input=$2 out=$dir/$(basename "$1").out
  instructions=$(instructions "$prog" "$input" "$out")
  env -i /usr/bin/time -f %M -o "$dir/time.tmp" "$prog" <"$input" >"$out"
  peak=$(cat "$dir/time.tmp")
  env -i strace -f -e trace=read,write -o "$dir/strace.tmp" "$prog" <"$input" >"$out"
  reads=$(grep -c 'read(0,' "$dir/strace.tmp" || true)
  writes=$(grep -c 'write(1,' "$dir/strace.tmp" || true)
  echo "$instructions $peak $reads $writes"
}

# The CPU time of one run in milliseconds, as the kernel accounts it to the process.
cpu_ms() {
  env -i perf stat -x, -e task-clock -o "$dir/perf.tmp" "$1" <"$dir/in99" >"$dir/cpu.out"
  sed -n 's/^\([0-9.]*\),msec,task-clock.*/\1/p' "$dir/perf.tmp"
}

# shellcheck disable=SC2046 # four numbers, split into the positional parameters on purpose
set -- $(measure "$dir/run/starmatrix" "$dir/in99")
prog_ir=$1 prog_kb=$2 prog_reads=$3 prog_writes=$4
# shellcheck disable=SC2046 # four numbers, split into the positional parameters on purpose
set -- $(measure "$dir/run/floor" "$dir/in99")
floor_ir=$1 floor_kb=$2 floor_reads=$3 floor_writes=$4
same_as_expected starmatrix "$dir/starmatrix.out"
same_as_expected "the floor" "$dir/floor.out"

# Pairs of runs, the two programs in turn, so that the machine's drift touches both alike; which
# goes first alternates, since a run goes a little faster straight after another.
: >"$dir/pairs.tmp"
i=0
while [ $i -lt "$pairs" ]; do
  if [ $((i % 2)) -eq 0 ]; then
    prog=$(cpu_ms "$dir/run/starmatrix") floor=$(cpu_ms "$dir/run/floor")
  else
    floor=$(cpu_ms "$dir/run/floor") prog=$(cpu_ms "$dir/run/starmatrix")
  fi
  echo "$prog $floor" >>"$dir/pairs.tmp"
  i=$((i + 1))
done
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
prog_ms=$(awk '{ print $1 }' "$dir/pairs.tmp" | median)
floor_ms=$(awk '{ print $2 }' "$dir/pairs.tmp" | median)
cpu_ratio=$(awk '{ printf "%.4f\n", $1 / $2 }' "$dir/pairs.tmp" | median)

# On a terminal every write statement is handed over on its own: 2 + n(n+1) writes for n = 99.
tty_writes=skipped
if command -v script >/dev/null 2>&1; then
  script -qec "strace -f -e trace=write -o $dir/tty.tmp $dir/starmatrix <$dir/in99wait" \
    /dev/null >/dev/null </dev/null
  tty_writes=$(grep -c 'write(1,' "$dir/tty.tmp" || true)
fi

status=0
check() {  # name value target verdict
  printf '%-34s %-12s %-18s %s\n' "$1" "$2" "$3" "$4"
  [ "$4" = ok ] || status=1
}
verdict() { if [ "$1" ]; then echo ok; else echo MISSED; fi; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
le() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }

kb_ratio=$(ratio "$prog_kb" "$floor_kb")
ir_ratio=$(ratio "$prog_ir" "$floor_ir")
printf '%-34s %12s %12s\n' "size 99, redirected" starmatrix floor
printf '%-34s %12s %12s\n' "CPU ms, median of $pairs runs" "$prog_ms" "$floor_ms"
printf '%-34s %12s %12s\n' "instructions (callgrind)" "$prog_ir" "$floor_ir"
printf '%-34s %12s %12s\n' "peak resident KiB (/usr/bin/time)" "$prog_kb" "$floor_kb"
printf '%-34s %12s %12s\n' "reads of standard input" "$prog_reads" "$floor_reads"
printf '%-34s %12s %12s\n' "writes to standard output" "$prog_writes" "$floor_writes"
echo
printf '%-34s %-12s %-18s %s\n' target measured wanted verdict
check "CPU time / floor, median of pairs" "$cpu_ratio" "<= 1.10" \
  "$(verdict "$(le "$cpu_ratio" 1.10 && echo y)")"
check "peak memory / floor" "$kb_ratio" "<= 1.2" "$(verdict "$(le "$kb_ratio" 1.2 && echo y)")"
check "instructions (callgrind)" "$prog_ir" "<= $instruction_target" \
  "$(verdict "$([ "$prog_ir" -le "$instruction_target" ] && echo y)")"
# The same figure taken against the floor, which starts up through the same C library, so that
# the library's drift moves both. 12 leaves a compiler's drift some room, but not three
# instructions more a cell, such as blanking the rows a cell at a time would cost.
check "instructions / floor (callgrind)" "$ir_ratio" "<= 12" "$(verdict "$(le "$ir_ratio" 12 && echo y)")"
check "writes, redirected" "$prog_writes" "2" "$(verdict "$([ "$prog_writes" = 2 ] && echo y)")"
check "reads, redirected" "$prog_reads" "<= 2" "$(verdict "$([ "$prog_reads" -le 2 ] && echo y)")"
if [ "$tty_writes" != skipped ]; then
  check "writes on a terminal" "$tty_writes" "2 + 99*100 = 9902" \
    "$(verdict "$([ "$tty_writes" = 9902 ] && echo y)")"
fi
echo
"$dir/bench/starmatrix_benchmark"
exit $status

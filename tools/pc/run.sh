#!/bin/sh
# Runs a command in the emulated PC, whose kernel runs 32-bit programs whatever this machine's
# does, and powers it off again:
#   tools/pc/run.sh [--timeout SECONDS] [--processors N] [--keep FOLDER]... COMMAND
#   tools/pc/run.sh --shell [--processors N] [--keep FOLDER]...
# COMMAND is a line of the shell (sh -c's; a path in it quoted, as quoted of tools/lib.sh does),
# run in the PC from this checkout's top folder, which the PC sees at the same path (a 9p share,
# read and written, mounted over the PC's own /tmp and the like, so that a checkout below /tmp is
# seen too), so that the build folders' own paths hold there; its output comes out here as it
# goes, and this script exits with its status.
# The PC is QEMU's whole-PC emulator (KVM where the processor and /dev/kvm allow it, else TCG), N
# processors (two unless given) and 3 GB, without network, booting the system of tools/pc/system.sh
# (made once in the cache folder) on a snapshot of its disk, so nothing of a run is kept in it. Each
# FOLDER of the checkout given with --keep (a Wine prefix: 9p cannot hold its server's socket) lives
# instead on the PC's kept disk, build/pc/keep.img, kept between runs. The cache folder
# (cache_folder of tools/lib.sh) is shared with the PC at its own path too. A PC that has not ended
# within SECONDS is stopped, and the script fails saying so; one that ends without the command's
# status (it did not boot) fails too. The default, 2700 s (45 minutes), is long: under TCG, beside a
# loaded machine's other work, the 32-bit suites have taken 26 minutes, and the x86 package check
# over 20. No QEMU process outlives the script. --shell opens a shell on the PC's console in place
# of a command (Ctrl-A X stops the PC at once).
set -eu
# shellcheck source=tools/lib.sh
. "$(dirname "$0")/../lib.sh"
usage="usage: $0 [--timeout SECONDS] [--processors N] [--keep FOLDER]... COMMAND | --shell ..."
seconds=2700 processors=2 shell=no keep=""
while [ $# -gt 0 ]; do
  case $1 in
    --timeout) seconds=$2; shift 2 ;;
    --processors) processors=$2; shift 2 ;;
    --keep) keep="$keep$2
"; shift 2 ;;
    --shell) shell=yes; shift ;;
    -*) misuse "$usage" ;;
    *) break ;;
  esac
done
case $processors in
  '' | 0 | *[!0-9]*) misuse "$usage" ;;
esac
if [ "$shell" = yes ]; then
  [ $# -eq 0 ] || misuse "$usage"
else
  [ $# -eq 1 ] || misuse "$usage"
fi
system=$("$tools/pc/system.sh")

exchange=$(mktemp -d "${TMPDIR:-/tmp}/pc.XXXXXX")
# The PC, stopped when it still runs as the script ends, however it ends; then the exchange
# folder goes.
# shellcheck disable=SC2016 # expanded when the command runs
on_exit 'rm -rf "$exchange"'
# shellcheck disable=SC2016
on_exit 'stop_pc'
# shellcheck disable=SC2317 # run by on_exit
stop_pc() {
  pid=$(cat "$exchange/qemu.pid" 2>/dev/null) || return 0
  case $(cat "/proc/$pid/comm" 2>/dev/null) in
    qemu-system-*)
      kill "$pid" 2>/dev/null
      sleep 1
      ! kill -0 "$pid" 2>/dev/null || kill -9 "$pid" 2>/dev/null
      ;;
  esac
  return 0
}

# QEMU's options separate their values by commas: a comma in a path is written twice.
option_path() {
  printf '%s' "$1" | sed 's/,/,,/g'
}
command=${1:-}
# The PC's disks, in the positional parameters.
set -- -drive "file=$(option_path "$system/system.img"),format=raw,if=virtio,snapshot=on"
if [ -n "$keep" ]; then
  mkdir -p "$root/build/pc"
  kept=$root/build/pc/keep.img
  [ -f "$kept" ] || mke2fs -q -t ext4 -L pc-keep "$kept" 4G
  set -- "$@" -drive "file=$(option_path "$kept"),format=raw,if=virtio"
  printf '%s' "$keep" | while IFS= read -r folder; do
    case $folder in
      /*) ;;
      *) folder=$root/$folder ;;
    esac
    mkdir -p "$folder"
    printf '%s\n' "$folder" >>"$exchange/keep"
  done
fi
# The checkout's path, which tools/pc/first-init.sh mounts it at, and the command, run there.
printf '%s' "$root" >"$exchange/root"
[ "$shell" = yes ] || printf 'cd %s || exit 1\n%s\n' "$(quoted "$root")" "$command" \
  >"$exchange/command"

# KVM runs the PC only on a processor with its virtualization extensions (vmx or svm among the
# flags of /proc/cpuinfo). A virtual machine may offer /dev/kvm without them: there QEMU starts,
# but the PC never boots.
if [ -w /dev/kvm ] && grep -qw -E 'vmx|svm' /proc/cpuinfo; then
  accel="-accel kvm -cpu host"
else
  # QEMU's own default processor: with -cpu max, TCG's SMAP faulted Wine's 32-bit code (an iret
  # read its stack as the kernel's).
  accel="-accel tcg"
fi
share="security_model=none,mount_tag"
# The cache folder ($cache_root), at its own path in the PC too, so that what the PC's tests
# keep there (the Wine prefixes' templates of tools/wine/prefix.sh) serves later runs, in the PC
# and out.
if cache_folder . >/dev/null; then
  cache=$(cd "$cache_root" && pwd)
  echo "$cache" >"$exchange/cache"
  set -- "$@" -virtfs "local,path=$(option_path "$cache"),$share=cache"
fi
# shellcheck disable=SC2086 # the options, a word each
set -- qemu-system-x86_64 $accel -machine q35 -smp "$processors" -m 3072 -nic none -display none \
  -no-reboot -pidfile "$exchange/qemu.pid" -kernel "$system/vmlinuz" -initrd "$system/initrd" \
  -append "console=ttyS0 quiet loglevel=3 panic=1 rdinit=/init" "$@" \
  -virtfs "local,path=$(option_path "$root"),$share=checkout" \
  -virtfs "local,path=$(option_path "$exchange"),$share=exchange"
if [ "$shell" = yes ]; then
  "$@" -serial mon:stdio -monitor none
  exit
fi
echo "$script: the PC ($(echo "$accel" | cut -d ' ' -f 2), kernel $(cat "$system/version")) runs: $command" >&2
# The console's lines end in CR LF; each is passed on as it comes.
{
  ended=0
  timeout -k 10 "$seconds" "$@" -serial stdio -monitor none </dev/null || ended=$?
  echo "$ended" >"$exchange/qemu.status"
} | sed -u 's/\r//g'
ended=$(cat "$exchange/qemu.status")
if [ "$ended" -eq 124 ] || [ "$ended" -eq 137 ]; then
  fail "the PC had not ended after $seconds s, so it was stopped: a test hangs, or it did not boot"
fi
[ "$ended" -eq 0 ] || fail "QEMU failed with status $ended"
[ -f "$exchange/status" ] ||
  fail "the PC ended without the command's status: it did not boot, or its system failed"
exit "$(cat "$exchange/status")"

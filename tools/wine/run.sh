#!/bin/sh
# Runs a Windows program under Wine in a private prefix, which is made ready on first use:
#   tools/wine/run.sh WINE PREFIX PROGRAM [ARGUMENTS...]
# WINE is Wine's loader, of 64-bit programs (wine64) or of 32-bit ones (see tools/wine/prefix.sh).
# CTest calls it (cmake/wine.cmake), from the test's working folder, which it keeps.
# It starts every program of the Windows tests, so it starts no process but stat, setarch and
# Wine: it takes nothing from tools/lib.sh, whose sourcing starts five more (in the emulated PC of
# tools/pc/, 30 ms each, a third of a short run's time).
set -eu
case $0 in
  */*) tools=${0%/*}/.. ;;
  *) tools=.. ;;
esac
# shellcheck source=tools/wine/lib.sh
. "$tools/wine/lib.sh"
if [ $# -lt 3 ]; then
  echo "run: usage: $0 WINE PREFIX PROGRAM [ARGUMENTS...]" >&2
  exit 2
fi
wine=$1 prefix=$2
shift 2

# Wine's server listens on a socket in a folder named after the prefix's device and inode, under
# a temporary folder of its own in the prefix's TMPDIR (wine_environment). Without one, the server
# and Wine's helper processes are started first, on /dev/null: a helper started by the program
# itself would keep the program's standard streams open after it ends. The lock's descriptor is
# closed for the starter (-o), or the server would inherit it and hold the lock for good.
server_running() {
  [ -d "$prefix" ] || return 1
  # shellcheck disable=SC2046 # the device and the inode, split into two parameters on purpose
  set -- $(stat -c '%d %i' "$prefix")
  server=server-$(printf '%x-%x' "$1" "$2")
  for socket in "$TMPDIR"/.wine-*/"$server"/socket "$TMPDIR"/wine-*/"$server"/socket; do
    [ -S "$socket" ] && return 0
  done
  return 1
}
wine_environment "$wine" "$prefix"
if ! server_running; then
  mkdir -p "$prefix"
  flock -o "$prefix.lock" sh "$tools/wine/prefix.sh" "$wine" start "$prefix" || {
    echo "run: the prefix $prefix could not be made ready, so $1 was not started" >&2
    exit 1
  }
fi
# Wine runs with the address layout fixed (setarch -R). Debian's Wine has no preloader, so Wine
# reserves the addresses that it must have, its shared user data at 0x7ffe0000 above all, only
# once its loader runs; and the kernel starts the heap of that loader, a program at 0x7d000000,
# anywhere in the gigabyte above it. About one start in a thousand, the heap lies over that page
# already, and Wine ends at once with status 1 and nothing on standard output, saying only on its
# error channel "failed to map the shared user data: c0000018". Without the randomization the
# heap starts right after the loader, far below. Every process that Wine starts in turn inherits
# the fixed layout.
exec setarch -R "$wine" "$@"

#!/bin/sh
# Starts or stops the private Wine prefix that the Windows executables' tests run in.
#   tools/wine/prefix.sh WINE start PREFIX   creates PREFIX when missing and leaves its server
#                                            running
#   tools/wine/prefix.sh WINE stop PREFIX    ends that server and every Wine process of the prefix
# WINE is Wine's loader: wine64, of 64-bit programs, makes a 64-bit prefix; any other (Debian's
# 32-bit /usr/lib/wine/wine) a 32-bit one (wine_environment of tools/lib.sh). The server is the
# wineserver beside the loader. CTest calls it (cmake/wine.cmake).
set -eu
# shellcheck source=tools/lib.sh
. "$(dirname "$0")/../lib.sh"
# shellcheck source=tools/wine/lib.sh
. "$tools/wine/lib.sh"
[ $# -eq 3 ] || { echo "usage: $0 WINE start|stop PREFIX" >&2; exit 2; }
wine=$1
shift
case $2 in
  /*) ;;
  *) echo "$0: the prefix must be an absolute path" >&2; exit 2 ;;
esac
wine_environment "$wine" "$2"
wineserver=$(dirname "$wine")/wineserver

# Wine's helper processes keep the standard streams of the run that starts them, so each one
# is started here away from the caller's: a test's pipe held open by one of them would stall that
# test. Their output, with Wine's error channel, goes to a log of the step's own in the prefix's
# temporary folder, which a step that fails shows on standard error. Each step is bounded in
# time, so a Wine that does not answer fails this script, never hangs it. Wine itself runs with
# the address layout fixed, for the reason that tools/wine/run.sh gives.
quiet() {
  log=$(mktemp "$TMPDIR/$script-$(basename "$2").XXXXXX")
  status=0
  timeout "$@" </dev/null >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    shift
    say "$* failed in the prefix $WINEPREFIX (exit $status); its output and Wine's:"
    cat "$log" >&2
  fi
  rm -f "$log"
  return "$status"
}

case $1 in
  start)
    # A kernel without its 32-bit emulation (Linux's ia32_emulation=off) runs no 32-bit loader;
    # said plainly here, not as the loader's own error on every test.
    if ! loader_runs "$wine"; then
      echo "$0: $wine does not run on this machine$([ "$WINEARCH" = win64 ] ||
        echo ', whose kernel may run no 32-bit program (ia32_emulation)')" >&2
      exit 1
    fi
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      mkdir -p "$WINEPREFIX"
      echo "Creating the Wine prefix $WINEPREFIX" >&2
      # Under an emulated PC's TCG, with builds beside it, a 32-bit prefix took over five
      # minutes to make.
      quiet 900 setarch -R "$wine" wineboot
      quiet 120 "$wineserver" -w
    fi
    # A server left by an earlier run is reused; -p fails then, which is fine.
    quiet 30 "$wineserver" -p 2>/dev/null || true
    quiet 120 setarch -R "$wine" wineboot
    ;;
  stop)
    # Without a server running, both fail, which is fine.
    quiet 30 "$wineserver" -k 2>/dev/null || true
    quiet 30 "$wineserver" -w 2>/dev/null || true
    ;;
  *)
    echo "usage: $0 WINE start|stop PREFIX" >&2
    exit 2
    ;;
esac

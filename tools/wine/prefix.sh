#!/bin/sh
# Starts or stops the private Wine prefix that the Windows executables' tests run in.
#   tools/wine/prefix.sh WINE start PREFIX   creates PREFIX when missing and leaves its server
#                                            running
#   tools/wine/prefix.sh WINE stop PREFIX    ends that server and every Wine process of the prefix
# WINE is Wine's loader: wine64, of 64-bit programs, makes a 64-bit prefix; any other (Debian's
# 32-bit /usr/lib/wine/wine) a 32-bit one (wine_environment of tools/wine/lib.sh). The server is the
# wineserver beside the loader. CTest calls it (cmake/wine.cmake).
set -eu
# shellcheck source=tools/lib.sh
. "$(dirname "$0")/../lib.sh"
# shellcheck source=tools/wine/lib.sh
. "$tools/wine/lib.sh"
usage="usage: $0 WINE start|stop PREFIX"
[ $# -eq 3 ] || misuse "$usage"
wine=$1
shift
case $2 in
  /*) ;;
  *) misuse "the prefix must be an absolute path" ;;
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

# A new prefix is the same every time for the same Wine and user, so the first one made is kept
# as a template, a tar in the cache folder's "wine-prefixes" (cache_folder of tools/lib.sh), and
# every later one is unpacked from it in seconds, where wineboot takes a minute, and several under
# an emulated PC. A prefix depends on nothing of its own path: its drives are relative links, but
# for z:, the root. Only its user's folders (Desktop, Documents and the like) are links into the
# HOME it was made with, which the template names in its file .home, and which unpack_template
# turns into links into this HOME, as wineboot would have made them. template prints the
# template's path, named by what the prefix is made of: Wine's version, its architecture, the DLLs
# it is told to leave out, and the user. The file wineserver, which names the folder of the
# server's socket in TMPDIR, is left out; Wine writes a new one for each prefix.
template() {
  folder=$(cache_folder wine-prefixes) || return 1
  key=$({
    "$wine" --version
    echo "$WINEARCH $WINEDLLOVERRIDES $(id -u)"
  } | digest | cut -c 1-16)
  echo "$folder/$WINEARCH-$key.tar"
}
# unpack_template TEMPLATE: the prefix, unpacked from TEMPLATE, its user's folders linked into
# this HOME.
unpack_template() {
  tar -x -f "$1" -C "$WINEPREFIX" || return
  made_in=$(cat "$WINEPREFIX/.home") && rm "$WINEPREFIX/.home" || return
  find "$WINEPREFIX/drive_c/users" -type l | while read -r link; do
    target=$(readlink "$link")
    case $target in
      "$made_in" | "$made_in"/*) ln -s -f -n "$HOME${target#"$made_in"}" "$link" ;;
    esac
  done
}
# keep_template TEMPLATE: the prefix, just made, kept as TEMPLATE, in place of the templates of
# other Wines of its architecture: written whole under another name first, so that a prefix made
# beside it never unpacks half a template.
keep_template() {
  partial=$1.$$
  # shellcheck disable=SC2016 # expanded when the command runs
  on_exit 'rm -f "$partial"'
  echo "$HOME" >"$WINEPREFIX/.home"
  if tar -c -f "$partial" -C "$WINEPREFIX" --exclude=./wineserver .; then
    for other in "$(dirname "$1")/$WINEARCH"-*.tar; do
      [ "$other" = "$1" ] || rm -f "$other"
    done
    mv "$partial" "$1"
  fi
  rm -f "$WINEPREFIX/.home"
}

case $1 in
  start)
    # A kernel without its 32-bit emulation (Linux's ia32_emulation=off) runs no 32-bit loader;
    # said plainly here, not as the loader's own error on every test.
    if ! loader_runs "$wine"; then
      fail "$wine does not run on this machine$([ "$WINEARCH" = win64 ] ||
        echo ', whose kernel may run no 32-bit program (ia32_emulation)')"
    fi
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      mkdir -p "$WINEPREFIX"
      template=$(template) || template=""
      if [ -n "$template" ] && [ -f "$template" ]; then
        echo "Making the Wine prefix $WINEPREFIX from $template" >&2
        unpack_template "$template" || {
          rm -rf "$WINEPREFIX"
          fail "the prefix $WINEPREFIX could not be unpacked from $template"
        }
      else
        echo "Creating the Wine prefix $WINEPREFIX" >&2
        # Under an emulated PC's TCG, with builds beside it, a 32-bit prefix took over five
        # minutes to make.
        quiet 900 setarch -R "$wine" wineboot
        quiet 120 "$wineserver" -w
        [ -z "$template" ] || keep_template "$template"
      fi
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
  *) misuse "$usage" ;;
esac

# Wine, for the scripts that run Windows programs; such a script sources it after the core
# (tools/lib.sh), by $tools:
#   . "$tools/wine/lib.sh"
# Sourcing it changes nothing but defining things: $wine64 and $wine32 and the functions below.
# shellcheck shell=sh

# Wine. Debian's loaders: wine64, of 64-bit programs, and wine32:i386's of 32-bit ones.
# (cmake/wine.cmake names the same two for CTest.)
# shellcheck disable=SC2034 # for the scripts that source this file
wine64=/usr/lib/wine/wine64 wine32=/usr/lib/wine/wine
# loader_runs WINE: whether Wine's loader WINE starts on this machine. A kernel built or booted
# without its 32-bit emulation (Linux's ia32_emulation=off) starts no 32-bit program, so there
# the 32-bit loader never runs; the probe is bounded in time, so a Wine that does not answer
# counts as one that does not run.
loader_runs() {
  timeout 30 "$1" --version </dev/null >/dev/null 2>&1
}
# wine_environment WINE PREFIX: exports the environment that Wine runs the tests' programs in:
# the prefix, Wine's error channel alone (WINEDEBUG=-all,err+all, or STARMATRIX_WINEDEBUG's
# channels, such as tools/wine/stress.sh takes), so that a failure of Wine's own shows what Wine
# said, in a standard error where the end-to-end tests' launcher tells its lines from the
# program's; no Mono or Gecko to install, and one locale whatever the
# caller's (Wine names Unix files in the locale's character set, so under the C locale a Windows
# file name outside ASCII cannot be made). A prefix is 64-bit for wine64, any other loader's a
# 32-bit one (WINEARCH=win32), which the prefix keeps for good, so the two never share a prefix.
# Wine's server makes the folder of its socket in TMPDIR (/tmp/wine-XXXXXX/server-DEVICE-INODE)
# and leaves it there when it ends, so TMPDIR is the prefix's own folder beside it, PREFIX.tmp,
# which goes with the prefix: nothing is left in /tmp, and no two prefixes share a folder of
# servers. The folder's name is kept in the prefix, in the file wineserver, and read by every
# Wine process, so every process of a prefix must have the same TMPDIR.
wine_environment() {
  export WINEPREFIX="$2" WINEDEBUG="${STARMATRIX_WINEDEBUG:--all,err+all}"
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export LC_ALL=C.UTF-8 TMPDIR="$2.tmp"
  [ -d "$TMPDIR" ] || mkdir -p "$TMPDIR"
  case $1 in
    *64) export WINEARCH=win64 ;;
    *) export WINEARCH=win32 ;;
  esac
}

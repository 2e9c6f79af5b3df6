# What the scripts of tools/ share, each written once; a script sources it by its own folder:
#   . "$(dirname "$0")/../lib.sh"      (the scripts in tools/ itself: "$(dirname "$0")/lib.sh")
# It changes nothing by being sourced (no folder, option or trap): it sets $tools and $root (the
# tools/ folder and the top of the worktree, absolute), $script (the script's name, which its
# messages start with), $started (when it started) and $jobs (below), and gives the functions
# below.
# shellcheck shell=sh

tools=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd)
[ -f "$tools/lib.sh" ] || tools=${tools%/*}
# shellcheck disable=SC2034 # for the scripts that source this file
root=${tools%/*}
script=$(basename "$0" .sh)
started=$(date +%s)
step_started=$started

# How many jobs run at once wherever jobs run side by side (a build, a test run, the parts of
# tools/test.sh, an analyzer's files): one for each processor that this process may use, as nproc
# counts them. The builds and CTest take it from the environment too, so that a preset's build or
# test run, and those of a tool that a script starts (mutate.py), use it.
jobs=$(nproc)
export CMAKE_BUILD_PARALLEL_LEVEL="$jobs" CTEST_PARALLEL_LEVEL="$jobs"

# Messages: say MESSAGE prints "SCRIPT: MESSAGE" on standard error; fail MESSAGE says it and
# exits 1.
say() {
  echo "$script: $*" >&2
}
fail() {
  say "$@"
  exit 1
}
# A check that could not run its tests says so, never that they passed: not_run REASON prints
# "SCRIPT: NOT RUN: REASON" on standard error, adds REASON as a line to the file that
# STARMATRIX_NOT_RUN names, when set (tools/test.sh sets it for each part, whose row of the table
# then says NOT RUN with the reason), and exits 1, so that whoever ran it fails too.
not_run() {
  say "NOT RUN: $*"
  [ -z "${STARMATRIX_NOT_RUN:-}" ] || echo "$*" >>"$STARMATRIX_NOT_RUN"
  exit 1
}

# Timing. step WHAT prints "SCRIPT: WHAT in N s" on standard error, N the seconds since the last
# step, the start, or the time a script set in $step_started; since TIME prints the seconds since
# TIME (as date +%s gave it).
step() {
  now=$(date +%s)
  echo "$script: $1 in $((now - step_started)) s" >&2
  step_started=$now
}
since() {
  echo $(($(date +%s) - $1))
}

# Clean-up: on_exit COMMAND adds a command, and the EXIT trap runs them all, the last added
# first, whatever each one's result, on success, failure or a signal (HUP, INT and TERM end the
# script with 128 and the signal's number). The first call sets the traps; a script that uses
# on_exit sets no trap of its own.
cleanups=""
on_exit() {
  if [ -z "$cleanups" ]; then
    trap clean_up EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
  fi
  cleanups="$1
$cleanups"
}
clean_up() {
  status=$?
  trap - EXIT
  set +e
  printf '%s' "$cleanups" | while IFS= read -r command; do
    [ -z "$command" ] || eval "$command" </dev/null
  done
  exit "$status"
}

# The cache folder, ${STARMATRIX_CACHE:-/var/cache/starmatrix}, which the compiler cache and the
# record of passed checks live in, outside every checkout, so that clones and the bare root share
# them. cache_folder NAME prints the path of its folder NAME, made if need be; when that cannot be
# written, it says so on standard error and fails, and whatever would have used it goes on
# without it.
cache_folder() {
  folder=${STARMATRIX_CACHE:-/var/cache/starmatrix}/$1
  if ! { mkdir -p "$folder" && probe=$(mktemp "$folder/.probe.XXXXXX") &&
    rm -f "$probe"; } 2>/dev/null; then
    echo "$script: cannot write the cache folder $folder; going on without it" >&2
    return 1
  fi
  echo "$folder"
}

# The compiler cache. compiler_cache [NAME] makes every build folder that CMake configures afresh
# from then on compile through ccache, when it is installed (the group "cache" of
# tools/host/debian-packages): it exports CMAKE_C_COMPILER_LAUNCHER and
# CMAKE_CXX_COMPILER_LAUNCHER, which CMake takes as a new build folder's launcher. The launcher
# names the cache, the cache folder's NAME (ccache unless named), and this checkout as the base
# below which ccache makes paths relative before it looks an object up, so that clones in other
# folders, and the bare root's, find what one of them compiled; a build folder built again by
# hand compiles with the same cache. The locale is left out of the key (ccache's sloppiness
# "locale"): it changes only the language of the compiler's messages, and the parts and the
# callers run in different locales (the package scripts in C), so that an object compiled in one
# would otherwise be compiled again in the other. Without a cache folder, the builds compile
# without the cache (CCACHE_DISABLE, which a build folder configured with the launcher before
# heeds too).
compiler_cache() {
  command -v ccache >/dev/null 2>&1 || return 0
  ccache_dir=$(cache_folder "${1:-ccache}") || {
    export CCACHE_DISABLE=1
    return 0
  }
  launcher="env;CCACHE_DIR=$ccache_dir;CCACHE_BASEDIR=$root;CCACHE_SLOPPINESS=locale"
  launcher="$launcher;$(command -v ccache)"
  export CMAKE_C_COMPILER_LAUNCHER="$launcher" CMAKE_CXX_COMPILER_LAUNCHER="$launcher"
}

# Checks that only run a tool over files (a linter, an analyzer) and pass, remembered, so that
# they are not run again on the same input. A check's KEY is the digest (digest, below) of
# everything it reads that can change: its arguments and settings and the content of every file
# it reads; the versions of the installed Debian packages, which the tools and the system's
# headers come from, are added to it here. A changed file, tool or setting runs it again.
# check_record KIND KEY prints the path of the record of a passed check of the kind KIND (a word:
# lintian, clang-tidy) with the key KEY, in the cache folder's "checks", and fails without that
# folder. passed_before KIND WHAT KEY succeeds when that record is there, and then says so on
# standard error, naming WHAT, the files checked; either way it leaves the record's path in
# $record (empty without the cache folder), for remember RECORD, which makes the record (nothing
# for an empty path) once the check has passed. remembered KIND WHAT KEY COMMAND... runs COMMAND,
# which checks WHAT, unless it passed before, and makes the record when COMMAND passes.
check_record() {
  folder=$(cache_folder "checks/$1") || return 1
  key=$({
    echo "$2"
    dpkg-query -W -f '${Package}:${Architecture} ${Version}\n'
  } | digest)
  echo "$folder/$key"
}
passed_before() {
  record=$(check_record "$1" "$3") || record=""
  [ -n "$record" ] && [ -f "$record" ] || return 1
  echo "$script: $1: $2 passed before on the same input; not run again" >&2
}
remember() {
  [ -z "$1" ] || : 2>/dev/null >"$1" || true
}
remembered() {
  kind=$1 what=$2 key=$3
  shift 3
  ! passed_before "$kind" "$what" "$key" || return 0
  "$@" || return
  remember "$record"
}
# digest: the SHA-256 of standard input, in hexadecimal. contents FILE... prints each file's
# name, its size and its bytes, for a digest of files.
digest() {
  sha256sum | cut -d ' ' -f 1
}
contents() {
  for file; do
    printf '%s %s\n' "$file" "$(wc -c <"$file")"
    cat "$file"
  done
}

# Making packages. packaging COMMAND... runs COMMAND in UTC, in the C locale and with umask 022,
# as every package is made: a zip's time stamps are local times, and the folders that the
# packaging tools make follow the umask; the builds run in the caller's settings. msi WXS ZIP MSI
# makes the Windows installer MSI from the WiX source WXS and the files of the zip ZIP (one top
# folder, named as the zip), unpacked in the folder msi beside MSI (tools/packaging/make-msi.sh).
packaging() {
  # shellcheck disable=SC2016 # the inner shell's own arguments
  TZ=UTC LC_ALL=C sh -c 'umask 022 && exec "$@"' packaging "$@"
}
msi() {
  unpacked=$(dirname "$3")/msi
  rm -rf "$unpacked"
  mkdir "$unpacked"
  (cd "$unpacked" && packaging cmake -E tar xf "$2")
  packaging "$tools/packaging/make-msi.sh" "$1" "$unpacked/$(basename "$2" .zip)" "$3" \
    </dev/null >&2
}

# The time that the builds' time stamps carry (a Windows program's, the packages' files'):
# source_date_epoch exports SOURCE_DATE_EPOCH, unless it is set, as the last commit's time, or
# without git the top entry's date in packaging/changelog.
source_date_epoch() {
  if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) ||
      SOURCE_DATE_EPOCH=$(date -d "$(sed -n 's/^ -- .*>  //p' "$root/packaging/changelog" |
        head -n 1)" +%s)
  fi
  export SOURCE_DATE_EPOCH
}

# The build folders that the tests run in, which the package tests make their packages in too:
# test_build TARGET [ARGUMENT...] configures build/TARGET as the tests configure it and builds it,
# each ARGUMENT given to cmake --build (a --target, say). TARGET is native, windows, windows-i686
# (their presets) or linux-MACHINE (the linux-cross preset for MACHINE). Every one is a release
# build with its tests, so that the program the tests run is the program that is packaged.
# Parts of tools/test.sh that run side by side share these folders, so every use of one holds
# its lock: in_build TARGET COMMAND... runs COMMAND (a program or a function) holding
# build/TARGET.lock, waiting for whoever holds it, so that no one else configures, builds, tests
# or packs in build/TARGET meanwhile. COMMAND does not inherit the lock's descriptor, so a server
# that it leaves running (Wine's) never keeps the folder locked.
test_build() {
  in_build "$1" configure_and_build "$@"
}
configure_and_build() {
  target=$1
  shift
  # The build follows the configuring only when it passed, also where a caller's || has turned
  # set -e off.
  case $target in
    linux-*)
      cmake --preset linux-cross -B "$root/build/$target" -DBUILD_TESTING=ON \
        -DSTARMATRIX_MACHINE="${target#linux-}" </dev/null
      ;;
    *) cmake --preset "$target" -DBUILD_TESTING=ON </dev/null ;;
  esac && cmake --build "$root/build/$target" -j "$jobs" "$@" </dev/null
}
in_build() {
  lock=$root/build/$1.lock
  shift
  mkdir -p "$root/build"
  (
    flock 9
    "$@" 9>&-
  ) 9>"$lock"
}

# The machine table's groups. cross_machines prints the Linux machines of
# packaging/linux-machines that the cross toolchain file builds (every one but this build
# machine), one a line. cross_groups [MACHINE...] prints the Debian package groups of the machines
# named, or of every cross machine: cross-linux-MACHINE each, which tools/host/install-packages.sh
# installs as the group cross-linux of tools/host/debian-packages and the machine's compiler.
# cross_compilers prints each cross machine and that compiler, g++-TRIPLET, on a line: Debian
# names the package with "-" where the triplet has "_".
cross_machines() {
  "$tools/cross/linux-machines.sh" cross machine
}
cross_groups() {
  # shellcheck disable=SC2046 # the machines' names, one word each
  [ $# -gt 0 ] || set -- $(cross_machines)
  for machine; do
    printf ' cross-linux-%s' "$machine"
  done
}
cross_compilers() {
  "$tools/cross/linux-machines.sh" cross machine triplet |
    awk '{ compiler = "g++-" $2; gsub(/_/, "-", compiler); print $1, compiler }'
}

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
  mkdir -p "$TMPDIR"
  case $1 in
    *64) export WINEARCH=win64 ;;
    *) export WINEARCH=win32 ;;
  esac
}

# expected_star SIZE prints the bytes that the program prints for SIZE and an empty line, from the
# tests' home of the answers (tests/support/expected_output.h): starmatrix_expected, built in the
# native preset's folder with the tests (only what is out of date), its messages on standard
# error.
expected_star() {
  "$tools/host/install-packages.sh" build tests >&2 &&
    test_build native --target starmatrix_expected >&2 &&
    "$root/build/native/tests/support/starmatrix_expected" "$1"
}

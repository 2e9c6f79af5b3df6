# The builds and what is made from them, for the scripts that build, test, package or analyze;
# such a script sources it after the core (tools/lib.sh), by $tools:
#   . "$tools/build.sh"
# Sourcing it changes nothing but defining things: the functions below.
# shellcheck shell=sh
# $tools, $root and $jobs are the core's, which the script has sourced first.
# shellcheck disable=SC2154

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
  compiler_cache_folder=$(cache_folder "${1:-ccache}") || {
    export CCACHE_DISABLE=1
    return 0
  }
  compiler_launcher="env;CCACHE_DIR=$compiler_cache_folder;CCACHE_BASEDIR=$root"
  compiler_launcher="$compiler_launcher;CCACHE_SLOPPINESS=locale;$(command -v ccache)"
  export CMAKE_C_COMPILER_LAUNCHER="$compiler_launcher"
  export CMAKE_CXX_COMPILER_LAUNCHER="$compiler_launcher"
}

# Checks that only run a tool over files (a linter, an analyzer) and pass, remembered, so that
# they are not run again on the same input. A check's KEY is the digest (digest of the core) of
# everything it reads that can change: its arguments and settings and the content of every file
# it reads; the versions of the installed Debian packages, which the tools and the system's
# headers come from, are added to it here. A changed file, tool or setting runs it again.
# check_record KIND KEY prints the path of the record of a passed check of the kind KIND (a word:
# lintian, clang-tidy) with the key KEY, in the cache folder's "checks", and fails without that
# folder. passed_before KIND WHAT KEY succeeds when that record is there, and then says so on
# standard error, naming WHAT, the files checked; either way it leaves the record's path in
# $check_record_path (empty without the cache folder), for remember RECORD, which makes the
# record (nothing for an empty path) once the check has passed. remembered KIND WHAT KEY
# COMMAND... runs COMMAND, which checks WHAT, unless it passed before, and makes the record when
# COMMAND passes.
check_record() (
  folder=$(cache_folder "checks/$1") || return 1
  key=$({
    echo "$2"
    dpkg-query -W -f '${Package}:${Architecture} ${Version}\n'
  } | digest)
  echo "$folder/$key"
)
passed_before() {
  check_record_path=$(check_record "$1" "$3") || check_record_path=""
  [ -n "$check_record_path" ] && [ -f "$check_record_path" ] || return 1
  say "$1: $2 passed before on the same input; not run again"
}
remember() {
  [ -z "$1" ] || : 2>/dev/null >"$1" || true
}
remembered() {
  ! passed_before "$1" "$2" "$3" || return 0
  shift 3
  "$@" || return
  remember "$check_record_path"
}

# Making packages. packaging COMMAND... runs COMMAND in UTC, in the locale C.UTF-8 and with umask
# 022, as every package is made: a zip's time stamps are local times, the folders that the
# packaging tools make follow the umask, and file names are UTF-8 (the C locale's rules
# otherwise): under plain C, CMake's archiving skips, without a word, every file whose path has a
# letter outside ASCII, such as a checkout's below "/tmp/ü", and CPack fails. The builds run in
# the caller's settings. msi WXS ZIP MSI
# makes the Windows installer MSI from the WiX source WXS and the files of the zip ZIP (one top
# folder, named as the zip), unpacked in the folder msi beside MSI (tools/packaging/make-msi.sh).
packaging() {
  # shellcheck disable=SC2016 # the inner shell's own arguments
  TZ=UTC LC_ALL=C.UTF-8 sh -c 'umask 022 && exec "$@"' packaging "$@"
}
msi() (
  unpacked=$(dirname "$3")/msi
  rm -rf "$unpacked"
  mkdir "$unpacked"
  (cd "$unpacked" && packaging cmake -E tar xf "$2")
  [ -d "$unpacked/$(basename "$2" .zip)" ] || fail "$2 unpacked into no folder of its name"
  packaging "$tools/packaging/make-msi.sh" "$1" "$unpacked/$(basename "$2" .zip)" "$3" \
    </dev/null >&2
)

# The time that the builds' time stamps carry (a Windows program's, the packages' files'):
# source_date_epoch exports SOURCE_DATE_EPOCH, unless it is set, as the last commit's time, or
# without git the top entry's date in packaging/changelog, as dpkg-parsechangelog reads it.
source_date_epoch() {
  if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) ||
      SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$root/packaging/changelog" -S Timestamp)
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
configure_and_build() (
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
)
in_build() {
  mkdir -p "$root/build"
  (
    flock 9
    shift
    "$@" 9>&-
  ) 9>"$root/build/$1.lock"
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
cross_groups() (
  # shellcheck disable=SC2046 # the machines' names, one word each
  [ $# -gt 0 ] || set -- $(cross_machines)
  for machine; do
    printf ' cross-linux-%s' "$machine"
  done
)
cross_compilers() {
  "$tools/cross/linux-machines.sh" cross machine triplet |
    awk '{ compiler = "g++-" $2; gsub(/_/, "-", compiler); print $1, compiler }'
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

# What the package tests share; each of tools/packaging/test-*.sh sources it in place of the
# core, and before anything else:
#   . "$(dirname "$0")/common.sh"
# It sources the core and the build helpers (tools/lib.sh, tools/build.sh), and, unlike them, it
# also sets up the script that sources it, as every package test needs: options -e and -u, the
# top of the worktree ($root) as the current folder, the locale C.UTF-8 (the C locale's rules,
# and file names in UTF-8, as a checkout's path may have them), a scratch folder that the
# script makes everything in, its home folder too, and that goes at the end ($work, by on_exit).
# It gives the bytes a size of 5 prints ($expected, prints_star), the packages under test
# (use_packages), the Linux machines' table (machines), and the end-to-end tests, built and run
# (build_end_to_end, end_to_end).
# shellcheck shell=sh
set -eu
# shellcheck source=tools/lib.sh
. "$(dirname "$0")/../lib.sh"
# shellcheck source=tools/build.sh
. "$tools/build.sh"
cd "$root"
export LC_ALL=C.UTF-8

# Everything a test makes, scratch roots and the Wine prefix included, goes in here.
work=$(mktemp -d "${TMPDIR:-/tmp}/$script.XXXXXX")
# shellcheck disable=SC2016 # expanded when the command runs
on_exit 'rm -rf "$work"'
# The tools' own files in the home folder go in there as well: Debian's rpm keeps its database in
# ~/.rpmdb, which even a query makes, and Wine adds menu folders under ~/.config and ~/.local.
export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
mkdir "$HOME"

# What the program prints for a size of 5 and an empty line, as the tests' answers have it
# (expected_star of tools/build.sh), made at the first use.
expected=$work/expected.out
# prints_star WHAT COMMAND...: runs COMMAND on a size of 5 and fails unless it prints the star.
prints_star() {
  what=$1
  shift
  [ -s "$expected" ] || expected_star 5 >"$expected" || fail "the expected bytes cannot be made"
  printf '5\n\n' | "$@" >"$work/actual.out" || fail "$what exited with $? for size 5"
  cmp -s "$expected" "$work/actual.out" || fail "$what printed other bytes for size 5"
}

# The end-to-end tests against a program: end_to_end COMMAND..., where COMMAND is the command that
# starts it, a word an argument (its path, or a launcher's words and the path), which they take
# as one line of the shell (quoted of tools/lib.sh). Under Wine the tests that need what Wine
# cannot give skip themselves, saying why. They run in as many shards side by side as the
# machine has processors (GoogleTest's GTEST_TOTAL_SHARDS), as CTest runs them in the parts;
# each shard's output is shown once all have ended, and the tests fail when any shard fails.
# build_end_to_end builds their binary first, in the native preset's folder with the tests (as
# the native part builds it; only what is out of date), so that the package tests run from a
# fresh clone too, and never run an older binary; its messages go to standard error.
e2e=$root/build/native/tests/starmatrix_e2e_tests
end_to_end() {
  shard=0 pids=""
  command=$(quoted "$@")
  while [ "$shard" -lt "$jobs" ]; do
    GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$shard STARMATRIX_PROGRAM=$command "$e2e" \
      --gtest_brief=1 </dev/null >"$work/e2e.$shard.out" 2>&1 &
    pids="$pids $!"
    shard=$((shard + 1))
  done
  passed=yes
  for pid in $pids; do
    wait "$pid" || passed=no
  done
  cat "$work"/e2e.*.out
  rm -f "$work"/e2e.*.out
  [ "$passed" = yes ]
}
build_end_to_end() {
  test_build native --target starmatrix_e2e_tests >&2 ||
    fail "the end-to-end tests' binary, $e2e, cannot be built"
}

# use_packages [FOLDER]: the packages in FOLDER, as tools/packaging/package.sh made them, or else
# those it builds now into build/package. Sets $packages (the folder), $version and $description.
# shellcheck disable=SC2034 # the variables are for the scripts that source this file
use_packages() {
  if [ $# -gt 0 ]; then
    packages=$(cd "$1" && pwd)
  else
    packages=$root/build/package
    tools/packaging/package.sh "$packages" >/dev/null
  fi
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$packages/linux/CMakeCache.txt")
  description=$(sed -n 's/^CMAKE_PROJECT_DESCRIPTION:STATIC=//p' "$packages/linux/CMakeCache.txt")
  [ -n "$version" ] || fail "$packages holds no packages of tools/packaging/package.sh"
}

# The Linux machines, a line each: the project's name, Debian's and rpm's names for it, and the
# emulator that runs its programs here, as the table of machines names it (none for this machine).
machines() {
  tools/cross/linux-machines.sh machine debian rpm emulator |
    while read -r machine architecture rpm_architecture emulator; do
      if [ "$emulator" = - ]; then emulator=""; else emulator=/usr/bin/$emulator; fi
      echo "$machine $architecture $rpm_architecture $emulator"
    done
}

# The names in a folder, sorted, each followed by a blank.
names() {
  find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' '
}
# A package listing on standard input (ls -l's columns: mode, owner/group, ...): fails, and shows
# the lines, unless root owns everything and files are 0644 or 0755, folders 0755.
modes_ok() {
  awk '$2 != "root/root" || $1 !~ /^(-rw-r--r--|-rwxr-xr-x|drwxr-xr-x)$/ { bad = 1; print }
       END { exit bad }'
}
# The files (not folders) of a machine's tarball, below its top folder, sorted: the list that
# its Debian and RPM packages must match.
tarball_files() {
  tar -tvzf "$packages/starmatrix-$version-linux-$1.tar.gz" | awk '/^-/ { print $6 }' |
    sed 's|^[^/]*/||' | sort
}

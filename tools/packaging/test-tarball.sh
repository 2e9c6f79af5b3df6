#!/bin/sh
# Tests the tarballs as a user meets them:
#   tools/packaging/test-tarball.sh [FOLDER]
# FOLDER holds the packages of tools/packaging/package.sh; without it they are built into
# build/package.
# Checks every machine's tarball for owners and modes, unpacks it into a scratch folder and runs
# the program from there, on this machine or under the machine's emulator. Installs what it
# needs when it is missing.
# shellcheck source=tools/packaging/common.sh
. "$(dirname "$0")/common.sh"

# shellcheck disable=SC2046 # one word a group
tools/host/install-packages.sh packages $(cross_groups)
use_packages "$@"

# The table comes in on descriptor 3, so that nothing in the loop can read it from standard input.
machines >"$work/machines"
while read -r machine _ _ emulator <&3; do
  tgz=starmatrix-$version-linux-$machine.tar.gz
  [ -f "$packages/$tgz" ] || fail "the tarball for $machine was not built"
  tar -tvzf "$packages/$tgz" | modes_ok || fail "$tgz has a file with another owner or mode"
  # One top folder, named after the tarball, with the program in its bin folder.
  unpacked=$work/$machine
  mkdir "$unpacked"
  tar -xzf "$packages/$tgz" -C "$unpacked"
  [ "$(names "$unpacked")" = "${tgz%.tar.gz} " ] || fail "$tgz unpacks into $(names "$unpacked")"
  program=$unpacked/${tgz%.tar.gz}/bin/starmatrix
  [ -x "$program" ] || fail "$tgz holds no bin/starmatrix"
  # shellcheck disable=SC2086 # $emulator is a program or nothing
  prints_star "the $machine program from $tgz" $emulator "$program"
done 3<"$work/machines"

say "all passed"

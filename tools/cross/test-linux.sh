#!/bin/sh
# The Linux cross builds: each machine named, or with none every machine of
# packaging/linux-machines but this build machine, built with the one cross toolchain file in
# build/linux-MACHINE and running its whole test suite under qemu-user-static.
#   tools/cross/test-linux.sh [MACHINE...]
# Installs what a fresh machine lacks; tools/test.sh calls it, a machine at a time for its parts
# linux-MACHINE. An unknown machine ends it at once with status 2. Prints how long each build and
# each test run took.
set -eu
# The table's columns are split into words below, but never expanded as patterns (a skip column
# is a pattern of ctest's).
set -f
# shellcheck source=tools/lib.sh
. "$(dirname "$0")/../lib.sh"
# shellcheck source=tools/build.sh
. "$tools/build.sh"
cd "$root"

all=$(cross_machines)
if [ $# -eq 0 ]; then
  # shellcheck disable=SC2086 # the machines' names, one word each
  set -- $all
fi
for machine; do
  case " $(echo "$all" | tr '\n' ' ') " in
    *" $machine "*) ;;
    *)
      misuse "no cross machine $machine in packaging/linux-machines; the machines:" \
        "$(echo "$all" | tr '\n' ' ')"
      ;;
  esac
done
# GoogleTest's sources are built for each target.
# shellcheck disable=SC2046 # one word a group
tools/host/install-packages.sh build tests $(cross_groups "$@")

# Whether the flags that readelf -h lists (after their number, separated by ", ") hold $2.
has_flag() {
  printf '%s\n' "$1" | awk -F ', ' -v flag="$2" '
    { for (i = 2; i <= NF; i++) if ($i == flag) found = 1 }
    END { exit !found }'
}

# A field of the ELF header that readelf -h has printed into $header.
field() {
  echo "$header" | sed -n "s/^ *$1: *//p"
}

# Whether the file $1 is built for the machine whose facts are set below: readelf -h's class,
# byte order, machine and ABI, and linked statically or not as $2 says. Each mismatch is printed.
built_for_machine() {
  header=$(readelf -h "$1")
  ok=yes
  [ "$(field Class)" = "$class" ] || { printf '%s; ' "class $(field Class), not $class"; ok=no; }
  [ "$(field Data)" = "2's complement, $endian endian" ] ||
    { printf '%s; ' "data $(field Data), not $endian endian"; ok=no; }
  [ "$(field Machine)" = "$elf" ] || { printf '%s; ' "machine $(field Machine), not $elf"; ok=no; }
  flags=$(field Flags)
  if [ "$abi" = - ]; then
    [ "$flags" = 0x0 ] || { printf '%s; ' "flags $flags, not 0x0"; ok=no; }
  else
    for item in $(echo "$abi" | tr ',' ' '); do
      case $item in
        !*)
          ! has_flag "$flags" "$(echo "${item#!}" | tr _ ' ')" ||
            { printf '%s; ' "flags $flags, naming ${item#!}"; ok=no; }
          ;;
        *)
          has_flag "$flags" "$(echo "$item" | tr _ ' ')" ||
            { printf '%s; ' "flags $flags, without $item"; ok=no; }
          ;;
      esac
    done
  fi
  if readelf -lW "$1" | grep -q 'Requesting program interpreter'; then
    [ "$2" = dynamic ] || { printf '%s; ' "linked dynamically"; ok=no; }
  else
    [ "$2" = static ] || { printf '%s; ' "linked statically"; ok=no; }
  fi
  [ "$ok" = yes ]
}

times=""
# Each machine: its build, a check that the program and each test binary are built for the
# machine and its ABI (so they run only under the emulator) and linked as the table says, and its
# test suite under the emulator, where the end-to-end tests start the program through the
# emulator too.
for machine; do
  # shellcheck disable=SC2046 # the machine's columns, one word each, into the parameters
  set -- $(tools/cross/linux-machines.sh machine static class endian elf abi skip |
    grep "^$machine ")
  tests_linked=dynamic
  [ "$2" = no ] || tests_linked=static
  class=$3 endian=$4 elf=$(echo "$5" | tr _ ' ') abi=$6 skip=$7
  dir=build/linux-$machine
  begun=$(date +%s)
  test_build "linux-$machine"
  built=$(since "$begun")
  # The program, always linked statically, and each test binary, linked as the table says.
  mismatch=$(built_for_machine "$dir/starmatrix" static) ||
    fail "$dir/starmatrix is not built for $machine: $mismatch"
  binaries=$(find "$dir/tests" -maxdepth 1 -type f -perm -u+x | sort)
  [ -n "$binaries" ] || fail "no test binary in $dir/tests"
  for file in $binaries; do
    mismatch=$(built_for_machine "$file" "$tests_linked") ||
      fail "$file is not built for $machine: $mismatch"
  done
  if [ "$skip" = - ]; then
    in_build "linux-$machine" ctest --test-dir "$dir" --output-on-failure -j "$jobs" </dev/null
  else
    in_build "linux-$machine" ctest --test-dir "$dir" --output-on-failure -j "$jobs" -E "$skip" </dev/null
  fi
  times="$times
$script: linux-$machine: built in $built s, tested in $(($(since "$begun") - built)) s"
done
say "all passed$times"

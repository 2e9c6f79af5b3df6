#!/bin/sh
# The cross builds: Linux on every machine of packaging/linux-machines that has a cross toolchain
# file (aarch64, s390x, i686, armel, armhf, mips64el, ppc64el, riscv64), each running its whole
# test suite under qemu-user-static, and 32-bit Windows, built only (Debian's wine64 runs no 32-bit
# program). Installs what a fresh machine lacks; tools/test.sh calls it. Prints how long each
# build and each test run took.
set -eu
cd "$(dirname "$0")/.."

machines=$(tools/linux-machines.sh cross | cut -d ' ' -f 1)
groups=""
for machine in $machines; do
  groups="$groups cross-linux-$machine"
done
# GoogleTest's sources are built for each target.
# shellcheck disable=SC2086 # $groups is a list of group names, one word each
tools/install-packages.sh build tests $groups cross-windows-i686

fail() {
  echo "test-cross: $*" >&2
  exit 1
}

# What readelf -h must say of a file built for the target: its class, byte order and machine, and
# a pattern that the e_flags line must match, which holds the ABI where a machine has more than
# one; an ABI that must not be named there too, where the right one goes without saying.
elf_header() {
  case $1 in
    aarch64) set -- ELF64 little AArch64 '0x0$' ;;
    s390x) set -- ELF64 big 'IBM S/390' '0x0$' ;;
    i686) set -- ELF32 little 'Intel 80386' '0x0$' ;;
    armel) set -- ELF32 little ARM 'Version5 EABI, soft-float ABI$' ;;
    armhf) set -- ELF32 little ARM 'Version5 EABI, hard-float ABI$' ;;
    # N64 has no flag of its own: a 64-bit MIPS file is N64 unless its flags name another ABI.
    mips64el)
      set -- ELF64 little 'MIPS R3000' '0x[0-9a-f]+' ', (o32|o64|eabi32|eabi64|abi2)(,|$)'
      ;;
    ppc64el) set -- ELF64 little 'PowerPC64' ', abiv2$' ;;
    riscv64) set -- ELF64 little 'RISC-V' ', double-float ABI$' ;;
    *) fail "no ELF header is known for $1" ;;
  esac
  class=$1 byte_order=$2 elf_machine=$3 flags=$4 not_flags=${5:-}
}

times=""
# Each Linux target: its build, a check that the program and the test binary are built for the
# target's machine and ABI (so they run only under the emulator), and its test suite under the
# emulator, where the end-to-end tests start the program through the emulator too.
for machine in $machines; do
  preset=linux-$machine
  elf_header "$machine"
  started=$(date +%s)
  cmake --preset "$preset" </dev/null
  cmake --build --preset "$preset" -j2 </dev/null
  built=$(date +%s)
  for file in build/"$preset"/starmatrix build/"$preset"/tests/starmatrix_tests; do
    header=$(readelf -h "$file")
    if ! echo "$header" | grep -q "^ *Class: *$class\$" ||
      ! echo "$header" | grep -q "^ *Data: .*, $byte_order endian\$" ||
      ! echo "$header" | grep -q "^ *Machine: *$elf_machine\$" ||
      ! echo "$header" | grep -Eq "^ *Flags: .*$flags" ||
      { [ -n "$not_flags" ] && echo "$header" | grep -Eq "^ *Flags: .*$not_flags"; }; then
      fail "$file is not built for $machine ($class, $byte_order endian, $elf_machine, flags" \
        "matching '$flags'): $(echo "$header" | grep -E '^ *(Class|Data|Machine|Flags):')"
    fi
  done
  ctest --preset "$preset" </dev/null
  times="$times$preset: built in $((built - started)) s, tested in $(($(date +%s) - built)) s
"
done

started=$(date +%s)
cmake --preset windows-i686 </dev/null
cmake --build --preset windows-i686 -j2 </dev/null
i686-w64-mingw32-objdump -f build/windows-i686/starmatrix.exe | grep -q 'file format pei-i386' ||
  fail "build/windows-i686/starmatrix.exe is not a 32-bit Windows program"
times="${times}windows-i686: built in $(($(date +%s) - started)) s"
echo "test-cross: all passed"
echo "$times" | sed 's/^/test-cross: /'

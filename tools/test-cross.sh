#!/bin/sh
# The cross builds: Linux on aarch64, s390x (big-endian) and i686, each running its whole test
# suite under qemu-user-static, and 32-bit Windows, built only (Debian's wine64 runs no 32-bit
# program). Installs what a fresh machine lacks; tools/test.sh calls it. Prints how long each
# build and each test run took.
set -eu
cd "$(dirname "$0")/.."

# GoogleTest's sources are built for each target.
tools/install-packages.sh build tests cross-linux-aarch64 cross-linux-s390x cross-linux-i686 \
  cross-windows-i686

times=""
# Each Linux target: its build, a check that the program and the test binary are built for the
# target's machine (so they run only under the emulator), and its test suite under the emulator,
# where the end-to-end tests start the program through the emulator too.
for target in aarch64:AArch64:little s390x:"IBM S/390":big i686:"Intel 80386":little; do
  preset=linux-${target%%:*}
  machine=${target#*:}
  byte_order=${machine#*:}
  machine=${machine%:*}
  started=$(date +%s)
  cmake --preset "$preset" </dev/null
  cmake --build --preset "$preset" -j2 </dev/null
  built=$(date +%s)
  for file in build/"$preset"/starmatrix build/"$preset"/tests/starmatrix_tests; do
    header=$(readelf -h "$file")
    echo "$header" | grep -q "^ *Machine: *$machine\$" &&
      echo "$header" | grep -q "^ *Data: .*, $byte_order endian\$" || {
      echo "test-cross: $file is not built for $machine, $byte_order endian" >&2
      exit 1
    }
  done
  ctest --preset "$preset" </dev/null
  times="$times$preset: built in $((built - started)) s, tested in $(($(date +%s) - built)) s
"
done

started=$(date +%s)
cmake --preset windows-i686 </dev/null
cmake --build --preset windows-i686 -j2 </dev/null
i686-w64-mingw32-objdump -f build/windows-i686/starmatrix.exe | grep -q 'file format pei-i386' || {
  echo "test-cross: build/windows-i686/starmatrix.exe is not a 32-bit Windows program" >&2
  exit 1
}
times="${times}windows-i686: built in $(($(date +%s) - started)) s"
echo "test-cross: all passed"
echo "$times" | sed 's/^/test-cross: /'

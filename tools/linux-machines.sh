#!/bin/sh
# Prints the Linux machines of packaging/linux-machines, one a line: the project's name for the
# machine, then the other names the table gives it, in its order. With "cross", only the machines
# that a cross toolchain file builds for (cmake/linux-MACHINE.cmake), so not this build machine.
#   tools/linux-machines.sh [cross]
set -eu
cd "$(dirname "$0")/.."
awk '!/^#/ && NF { $1 = $1; print }' packaging/linux-machines | while read -r machine names; do
  if [ "${1:-}" != cross ] || [ -f "cmake/linux-$machine.cmake" ]; then
    echo "$machine $names"
  fi
done

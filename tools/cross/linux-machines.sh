#!/bin/sh
# Prints the Linux machines of packaging/linux-machines, one a line: each machine's columns, in
# the table's order, or the columns named, in the order named. With "cross", only the machines
# built by the cross toolchain file (cmake/linux-cross.cmake), so not this build machine.
#   tools/cross/linux-machines.sh [cross] [COLUMN...]
# For example "tools/cross/linux-machines.sh cross machine emulator" prints
# "s390x qemu-s390x-static" among its lines; "-" is a column that a machine lacks. An unknown
# column ends it with status 2.
set -eu
# shellcheck source=tools/lib.sh
. "$(dirname "$0")/../lib.sh"
cd "$root"
cross=no
if [ "${1:-}" = cross ]; then
  cross=yes
  shift
fi
awk -v cross="$cross" -v wanted="$*" '
  /^# machine[ \t]/ {
    for (i = 2; i <= NF; i++) column[$i] = i - 1
    count = split(wanted, name, " ")
    for (i = 1; i <= count; i++) {
      if (!(name[i] in column)) {
        print "linux-machines: no column " name[i] " in packaging/linux-machines" > "/dev/stderr"
        failed = 1
        exit 2
      }
      field[i] = column[name[i]]
    }
    if (count == 0) for (i = 2; i <= NF; i++) field[++count] = i - 1
    next
  }
  /^#/ || !NF { next }
  cross == "yes" && $column["triplet"] == "-" { next }
  {
    line = $field[1]
    for (i = 2; i <= count; i++) line = line " " $field[i]
    print line
  }
  END { if (!failed && !count) { print "linux-machines: no header line" > "/dev/stderr"; exit 1 } }
' packaging/linux-machines

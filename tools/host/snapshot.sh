#!/bin/sh
# Records the state of this machine that a test must leave as it found it, or compares the
# machine with such a record:
#   tools/host/snapshot.sh take FILE      writes the record to FILE
#   tools/host/snapshot.sh compare FILE   fails, and shows the differences, unless the machine
#                                         is as FILE recorded it
# The record: every Debian package that dpkg knows, with its state and version; then every file,
# link and folder under /usr/bin, /usr/local and /usr/share/man: a folder with its mode and
# owner, a link with its target, a file with its mode, owner, size, and modification and change
# times. Writing a file, or replacing it, sets its change time to the present, which nothing can
# set back: a file whose record is the same has kept its bytes.
set -eu
# shellcheck source=tools/lib.sh
. "$(dirname "$0")/../lib.sh"
usage="usage: $0 take|compare FILE"
[ $# -eq 2 ] || misuse "$usage"
export LC_ALL=C

snapshot() {
  dpkg-query -W -f '${db:Status-Abbrev} ${binary:Package} ${Version}\n' | sort
  find /usr/bin /usr/local /usr/share/man \
    -type d -printf 'folder %M %u:%g %p\n' -o \
    -type l -printf 'link %p -> %l\n' -o \
    -printf 'file %M %u:%g %s %T@ %C@ %p\n' | sort
}

case $1 in
  take)
    snapshot >"$2"
    ;;
  compare)
    [ -f "$2" ] || misuse "no record $2"
    now=$(mktemp)
    # shellcheck disable=SC2016 # expanded when the command runs
    on_exit 'rm -f "$now"'
    snapshot >"$now"
    if ! cmp -s "$2" "$now"; then
      say "the machine is not as $2 recorded it (- then, + now):"
      diff -U 0 "$2" "$now" | grep '^[-+][^-+]' | head -n 40 >&2
      exit 1
    fi
    ;;
  *)
    misuse "$usage"
    ;;
esac

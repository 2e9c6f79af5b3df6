#!/bin/sh
# Holds the README's table of the Linux machines, under "## Platforms" (its Debian package, RPM
# package and tarball columns, one row a machine), to packaging/linux-machines, which everything
# else reads. Only the table's rows are compared, its columns found by their headings; the text
# around it may say anything. Prints each difference and fails (status 1) on any;
# tools/quality/analyze.sh runs it.
#   tools/cross/check-machine-tables.sh
set -eu
# shellcheck source=tools/lib.sh
. "$(dirname "$0")/../lib.sh"
cd "$root"
export LC_ALL=C
failed=no

# The rows of the first table below the heading $2 of the Markdown file $1, with the columns
# whose headings contain the words that follow (case ignored), in that order, separated by a
# blank and without backquotes; sorted.
table() {
  file=$1 heading=$2
  shift 2
  found=$(awk -v heading="$heading" -v wanted="$*" -v file="$file" '
    function cells(line, cell,    count, i) {
      sub(/^[ \t]*\|/, "", line)
      sub(/\|[ \t]*$/, "", line)
      count = split(line, cell, "|")
      for (i = 1; i <= count; i++) {
        gsub(/`/, "", cell[i])
        gsub(/^[ \t]+|[ \t]+$/, "", cell[i])
      }
      return count
    }
    $0 == heading { below = 1; next }
    !below { next }
    /^## / && !rows { below = 0; next }
    /^[ \t]*\|/ {
      rows++
      count = cells($0, cell)
      if (rows == 1) {
        n = split(wanted, word, " ")
        for (w = 1; w <= n; w++) {
          for (i = 1; i <= count; i++) if (index(tolower(cell[i]), word[w])) column[w] = i
          if (!column[w]) {
            print file ": the table under \"" heading "\" has no column " word[w] > "/dev/stderr"
            exit 1
          }
        }
      } else if (rows > 2) {
        line = cell[column[1]]
        for (w = 2; w <= n; w++) line = line " " cell[column[w]]
        print line
      }
      next
    }
    rows { exit }
    END { if (!rows) { print file ": no table under \"" heading "\"" > "/dev/stderr"; exit 1 } }
  ' "$file") || return 1
  printf '%s\n' "$found" | sort
}

# Compares the expected rows $2 with the file's $3, printing the difference under the title $1.
compare() {
  printf '%s\n' "$2" | sort >build/machine-tables.expected
  printf '%s\n' "$3" >build/machine-tables.found
  if ! diff -u --label "packaging/linux-machines" --label "$1" build/machine-tables.expected \
    build/machine-tables.found >&2; then
    failed=yes
  fi
}

mkdir -p build
# The tarball is named by the project's name for the machine.
readme=$(table README.md "## Platforms" debian rpm tarball) || exit 1
compare "README.md, ## Platforms" "$(tools/cross/linux-machines.sh debian rpm machine)" "$readme"

rm -f build/machine-tables.expected build/machine-tables.found
[ "$failed" = no ] || fail "the table above differs from packaging/linux-machines"
say "the README's machines are those of packaging/linux-machines"

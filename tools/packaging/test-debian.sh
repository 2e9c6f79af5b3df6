#!/bin/sh
# Tests the Debian packages as a user meets them:
#   tools/packaging/test-debian.sh [FOLDER]
# FOLDER holds the packages of tools/packaging/package.sh; without it they are built into
# build/package.
# Checks every machine's package: owners and modes, version and architecture, the same files as
# the machine's tarball, lintian at every level; lints the manual page (mandoc). Installs this
# machine's package into a scratch root of its own, with a dpkg database of its own, runs
# starmatrix from PATH there, reads its manual page there, runs the end-to-end tests against it,
# removes it and checks that nothing of it is left. Nothing outside the scratch root changes: a
# starmatrix that a person installed stays as it is. Installs what it needs when it is missing.
# Needs root (dpkg); builds the end-to-end tests' binary in build/native.
# shellcheck source=tools/packaging/common.sh
. "$(dirname "$0")/common.sh"

tools/host/install-packages.sh build tests packages
build_end_to_end
use_packages "$@"

# lint OPTIONS DEB...: lintian at every level on the DEBs, with the OPTIONS (a word each), finding
# nothing. Most of lintian's time goes to starting, so the packages go to it in one run; when that
# run finds something, each package is linted alone, so that the failure names the package.
lint() {
  options=$1
  shift
  # Lintian leaves a file of its own in the temporary folder each run; the scratch folder takes it.
  # shellcheck disable=SC2086 # the options, a word each
  lint=$(TMPDIR=$work lintian --fail-on error,warning,info,pedantic --display-info --pedantic \
    $options "$@" 2>/dev/null) && [ -z "$lint" ] && return
  [ $# -gt 1 ] || fail "lintian found problems in ${1##*/}: $lint"
  together=$lint
  for deb; do
    lint "$options" "$deb"
  done
  fail "lintian found problems in the packages together, and none alone: $together"
}
# lint_new OPTIONS LIST: lint OPTIONS on the packages of LIST, lines of a package's file name in
# $packages and the record that it passed (passed_before of tools/build.sh; none without the
# cache folder), and makes the records once they have passed.
lint_new() {
  [ -s "$2" ] || return 0
  options=$1 list=$2
  set --
  while read -r deb _; do
    set -- "$@" "$packages/$deb"
  done <"$list"
  lint "$options" "$@"
  cut -d ' ' -f 2- "$list" | while IFS= read -r path; do
    remember "$path"
  done
}

# Every machine's package. The table comes in on descriptor 3, so that nothing in the loop can
# read it from standard input.
machines >"$work/machines"
while read -r machine architecture _ emulator <&3; do
  deb=starmatrix_${version}_$architecture.deb
  [ -f "$packages/$deb" ] || fail "the Debian package for $machine was not built"
  dpkg-deb -c "$packages/$deb" | modes_ok || fail "$deb has a file with another owner or mode"
  [ "$(dpkg-deb -f "$packages/$deb" Version)" = "$version" ] ||
    fail "$deb does not carry version $version"
  [ "$(dpkg-deb -f "$packages/$deb" Architecture)" = "$architecture" ] ||
    fail "$deb is not for $architecture"
  # CPack installs the tarball's files with a prefix and the Debian package's with DESTDIR; the
  # same files come out, the lintian overrides aside.
  dpkg-deb -c "$packages/$deb" | awk '/^-/ { print $6 }' | sed 's|^\./usr/||' |
    grep -v '^share/lintian/' | sort >"$work/deb.files"
  tarball_files "$machine" >"$work/tgz.files"
  cmp -s "$work/deb.files" "$work/tgz.files" ||
    fail "$deb and starmatrix-$version-linux-$machine.tar.gz hold different files"

  # Lintian at every level, with only the override the package carries, after the loop: this
  # machine's package, then the others' together. Lintian also reads words out of the machine
  # code, where another machine's instructions can spell one it takes for a typo ("TEh" in the
  # aarch64 program); the program's own text is the same on every machine and is checked in this
  # machine's package. A package that passed is not linted again while it, the options and this
  # script stay the same (passed_before of tools/build.sh).
  suppress="" list=$work/lint-native
  [ -z "$emulator" ] || suppress="--suppress-tags spelling-error-in-binary" list=$work/lint-cross
  key=$({ cat "$0"; echo "$deb $suppress"; digest <"$packages/$deb"; } | digest)
  passed_before lintian "$deb" "$key" || echo "$deb $check_record_path" >>"$list"
done 3<"$work/machines"
lint_new "" "$work/lint-native"
lint_new "--suppress-tags spelling-error-in-binary" "$work/lint-cross"

# mandoc's style level, with nothing to say.
man_page=$packages/linux/packaging/starmatrix.1
lint=$(mandoc -T lint -W style "$man_page" 2>&1) || fail "mandoc: $lint"
[ -z "$lint" ] || fail "mandoc: $lint"
mandoc -T ascii "$man_page" | tail -n 1 | grep -q "starmatrix $version" ||
  fail "the manual page's footer does not give version $version"

# This machine's package, installed into a scratch root: dpkg installs below it (--root) and
# keeps its database and its log there, so the system's own packages, files and dpkg log never
# see it. The package depends on nothing, so the database starts empty.
deb=starmatrix_${version}_$(dpkg --print-architecture).deb
scratch=$work/root
admin=$scratch/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
: >"$admin/status"
: >"$admin/available"
in_root_dpkg() {
  dpkg --root="$scratch" --log="$work/dpkg.log" "$@" </dev/null
}
in_root_dpkg -i "$packages/$deb" >/dev/null || fail "dpkg cannot install $deb into a scratch root"
in_root_dpkg -L starmatrix >"$work/installed.list"
in_root_dpkg --verify starmatrix || fail "the files installed from $deb differ from the package's"

# The program as a user meets it: found through PATH in a new process, run by its name.
bin=$scratch/usr/bin
found=$(PATH=$bin:$PATH /bin/sh -c 'command -v starmatrix')
[ "$found" = "$bin/starmatrix" ] || fail "a new shell finds starmatrix at '$found', not in the root"
prints_star "starmatrix from PATH" env PATH="$bin:$PATH" starmatrix

# Its manual page, through a manual path into the root. whatis reads an index, which mandb
# makes in the root's manual tree; the index and the cache folders it adds go again before the
# removal, which must leave the root empty. Without justification man keeps no formatted copy.
man=$scratch/usr/share/man
[ "$(man -M "$man" -w starmatrix)" = "$man/man1/starmatrix.1.gz" ] || fail "man -w does not find it"
mandb -q "$man" </dev/null
whatis -M "$man" starmatrix | grep -qF "starmatrix (1)" || fail "whatis does not find starmatrix"
man -M "$man" --nj starmatrix 2>/dev/null | grep -q "Tisk matice" || fail "man starmatrix shows no page"
rm -rf "$man/index.db" "$man"/cat[1-9]

# The end-to-end tests once more, against the installed program.
end_to_end "$bin/starmatrix" || fail "end-to-end tests failed against the installed program"

# Removed, nothing of it is left: none of its files, and nothing else beside the database.
in_root_dpkg -r starmatrix >/dev/null || fail "dpkg cannot remove starmatrix from the scratch root"
while read -r path; do
  [ "$path" = /. ] || [ ! -e "$scratch$path" ] || fail "$path is left after dpkg -r"
done <"$work/installed.list"
left=$(cd "$scratch" && find . -path ./var/lib/dpkg -prune -o ! -type d -print)
[ -z "$left" ] || fail "$left left after dpkg -r"
found=$(PATH=$bin /bin/sh -c 'command -v starmatrix') && fail "starmatrix is still on PATH at $found"
in_root_dpkg -s starmatrix >/dev/null 2>&1 && fail "dpkg still knows starmatrix after dpkg -r"

say "all passed"

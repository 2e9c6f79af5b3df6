#!/bin/sh
# Tests the RPM packages as a user meets them:
#   tools/packaging/test-rpm.sh [FOLDER]
# FOLDER holds the packages of tools/packaging/package.sh; without it they are built into
# build/package.
# Checks every machine's package: rpm's own name for it, version, architecture and system,
# owners and modes, the same files as the machine's tarball and no folder beside its doc folder,
# rpmlint with the project's settings. Installs each into a scratch root of its own with its own
# database, verifies it, runs the program from there, on this machine or under its emulator,
# erases it and checks that nothing is left. Installs what it needs when it is missing.
# shellcheck source=tools/packaging/common.sh
. "$(dirname "$0")/common.sh"

# shellcheck disable=SC2046 # one word a group
tools/host/install-packages.sh packages $(cross_groups)
use_packages "$@"

# What an RPM package holds, a line for each file or folder: mode, owner/group, path.
rpm_contents() {
  rpm -qp --qf '[%{FILEMODES:perms} %{FILEUSERNAME}/%{FILEGROUPNAME} %{FILENAMES}\n]' "$1"
}
# The machines that rpm installs packages for here without being told to ignore the machine.
rpm_machines=" $(rpm --showrc | sed -n 's/^compatible archs *: //p') "

# lint RPM: rpmlint on RPM with the project's settings, finding nothing.
lint() {
  lint=$(rpmlint -c packaging/rpmlint.toml "$1" 2>&1) ||
    fail "rpmlint found problems in ${1##*/}: $lint"
  case $lint in
    *" 0 errors, 0 warnings, "*) ;;
    *) fail "rpmlint: $lint" ;;
  esac
}

# The table comes in on descriptor 3, so that nothing in the loop can read it from standard input.
machines >"$work/machines"
while read -r machine _ rpm_architecture emulator <&3; do
  # rpm's own name: starmatrix-VERSION-RELEASE.ARCH.rpm, with the release CPack was given.
  rpm=$(cd "$packages" && ls "starmatrix-$version-"*".$rpm_architecture.rpm" 2>/dev/null) ||
    fail "the RPM package for $machine was not built"
  [ "$rpm" = "$(rpm -qp --qf '%{NAME}-%{VERSION}-%{RELEASE}.%{ARCH}.rpm' "$packages/$rpm")" ] ||
    fail "$rpm is not named as rpm names it"
  [ "$(rpm -qp --qf '%{VERSION} %{ARCH} %{OS}' "$packages/$rpm")" = \
    "$version $rpm_architecture linux" ] ||
    fail "$rpm is not version $version for $machine"
  rpm_contents "$packages/$rpm" | modes_ok || fail "$rpm has a file with another owner or mode"
  rpm_contents "$packages/$rpm" | awk '/^-/ { print $3 }' | sed 's|^/usr/||' |
    sort >"$work/rpm.files"
  tarball_files "$machine" >"$work/tgz.files"
  cmp -s "$work/rpm.files" "$work/tgz.files" ||
    fail "$rpm and starmatrix-$version-linux-$machine.tar.gz hold different files"
  # Of the folders, the package owns its doc folder only, none that the system has anyway.
  folders=$(rpm_contents "$packages/$rpm" | awk '/^d/ { print $3 }')
  [ "$folders" = /usr/share/doc/starmatrix ] || fail "$rpm owns the folders $folders"

  # rpmlint with the project's settings, which say why each message left out is; not again on
  # a package that passed while it, the settings and this script stay the same (remembered of
  # tools/build.sh).
  key=$({
    cat "$0"
    contents packaging/rpmlint.toml
    echo "$rpm"
    digest <"$packages/$rpm"
  } | digest)
  remembered rpmlint "$rpm" "$key" lint "$packages/$rpm"

  # Installed into a root of its own with its own database, run from there and erased. It needs
  # nothing but rpm itself (no other package, no scriptlet), so no --nodeps; a machine that this
  # one's rpm does not count as its own needs --ignorearch. Debian's rpm warns on every install
  # and erase that Debian's packages come through dpkg; --force-debian quiets that, since this
  # root is not Debian's.
  scratch=$work/root-$machine
  mkdir "$scratch"
  in_root_rpm() {
    rpm --root "$scratch" --dbpath /var/lib/rpm "$@" </dev/null
  }
  ignorearch=""
  case $rpm_machines in *" $rpm_architecture "*) ;; *) ignorearch=--ignorearch ;; esac
  # shellcheck disable=SC2086 # $ignorearch is an option or nothing
  in_root_rpm --force-debian -i $ignorearch "$packages/$rpm" || fail "rpm cannot install $rpm"
  in_root_rpm -q starmatrix >/dev/null || fail "rpm does not know starmatrix after installing $rpm"
  in_root_rpm -V starmatrix || fail "the files installed from $rpm differ from the package's"
  # shellcheck disable=SC2086 # $emulator is a program or nothing
  prints_star "the $machine program from $rpm" $emulator "$scratch/usr/bin/starmatrix"
  in_root_rpm --force-debian -e starmatrix || fail "rpm cannot erase starmatrix"
  # Nothing of the package is left: none of its files and folders, and nothing but folders
  # beside the database.
  left=$(rpm_contents "$packages/$rpm" | while read -r _ _ path; do
    [ ! -e "$scratch$path" ] || echo "$path"
  done)
  [ -z "$left" ] || fail "$left left after rpm -e starmatrix ($rpm)"
  left=$(cd "$scratch" && find . -path ./var/lib/rpm -prune -o ! -type d -print)
  [ -z "$left" ] || fail "$left left after rpm -e starmatrix ($rpm)"
done 3<"$work/machines"

say "all passed"

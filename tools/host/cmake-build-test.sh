#!/bin/sh
# Proves the README's CMake commands (the block of its section "Building with CMake") on a Debian
# 12 with nothing but a compiler, CMake and make: unpacks a bare Debian 12 root of its own from
# the tarball that tools/host/fresh-root.sh keeps in the cache folder, installs g++, cmake and
# make there alone (without recommended packages, so without GoogleTest), clones COMMIT into a
# folder whose name has a blank and a non-ASCII letter, and runs there the README's commands as
# it writes them, in one shell that stops at the first failing one; then runs the program that
# they installed into the staging folder: fed "5", Enter, Enter, it must print the bytes of the
# file EXPECTED (what the program prints for a size of 5 and an empty line, as the tests' answers
# have it), and --version must print the version of the commit's project(); its manual page must
# be the file MANUAL, the one that the test command's build made (the root here has no
# dpkg-parsechangelog, so its build reads the changelog's top entry by hand: cmake/install.cmake).
# Prints how long each step took.
#   tools/host/cmake-build-test.sh COMMIT EXPECTED MANUAL
# fresh-root.sh runs it, after the test command that builds the expected bytes. Needs root and the
# tarball. The root is made in build/cmake-root and removed after a run that passed; the Debian
# packages that it downloads are kept in the cache folder's debs/, as fresh-root.sh keeps its own.
set -eu
# shellcheck source=tools/lib.sh
. "$(dirname "$0")/../lib.sh"
[ $# -eq 3 ] || misuse "usage: $0 COMMIT EXPECTED MANUAL"
expected=$(CDPATH='' cd -- "$(dirname -- "$2")" && pwd)/$(basename -- "$2")
manual=$(CDPATH='' cd -- "$(dirname -- "$3")" && pwd)/$(basename -- "$3")
cd "$root"
commit=$(git rev-parse --verify "$1^{commit}")
[ -s "$expected" ] || fail "$expected holds no expected bytes"
[ -s "$manual" ] || fail "$manual holds no manual page"
[ "$(id -u)" -eq 0 ] || fail "needs root (mount, chroot)"
bare=$cache_root/bare-root.tar
[ -f "$bare" ] || fail "$bare is missing: tools/host/fresh-root.sh makes it"
work=$root/build/cmake-root
cmake_root=$work/root
# The clone, as the root sees it.
source_tree="/root/star matrix ü"

# The mount points below the root, deepest first, as /proc/mounts has them, where a blank, a tab,
# a line break and a backslash are written in octal (the checkout's path may hold a blank).
mounts_below() {
  cmake_root=$cmake_root awk '{
      path = $2
      gsub(/\\040/, " ", path); gsub(/\\011/, "\t", path); gsub(/\\012/, "\n", path)
      gsub(/\\134/, "\\", path)
      if (index(path, ENVIRON["cmake_root"] "/") == 1) print path
    }' /proc/mounts | sort -r
}
# Every process still running in the root and every mount below it. The root is removed only
# when nothing is mounted there any more: the removal would go on into a mounted folder.
release_cmake_root() {
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/root" 2>/dev/null)" = "$cmake_root" ] &&
      kill -9 "${proc#/proc/}" 2>/dev/null
  done
  mounts_below | while read -r mount_point; do
    umount "$mount_point" 2>/dev/null || umount -l "$mount_point"
  done
}
remove_cmake_root() {
  release_cmake_root
  [ -z "$(mounts_below)" ] || fail "still mounted below $cmake_root, which is left: $(mounts_below)"
  rm -rf "$work"
}
on_exit release_cmake_root
remove_cmake_root
mkdir -p "$cmake_root" "$cache_root/debs"
# The tarball holds the few device files that the commands need (null, zero, random, tty).
tar -xf "$bare" -C "$cmake_root"
cp /etc/resolv.conf "$cmake_root/etc/resolv.conf"
mount -t proc proc "$cmake_root/proc"
mount --bind "$cache_root/debs" "$cmake_root/var/cache/apt/archives"
# in_cmake_root COMMAND INPUT: COMMAND run by sh in the root, in a login shell's environment,
# with INPUT as its standard input; in the background and waited for, so that a signal to this
# script is acted on at once.
in_cmake_root() {
  chroot "$cmake_root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/sh \
    TERM=dumb LANG=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    sh -c "$1" <"$2" &
  wait $!
}
step "bare Debian 12 root ready"

in_cmake_root 'apt-get update -o DPkg::Lock::Timeout=600 &&
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends g++ cmake make' \
  /dev/null >&2 || fail "g++, cmake and make cannot be installed in the root"
[ ! -e "$cmake_root/usr/include/gtest" ] || fail "GoogleTest is installed in the root"
step "g++, cmake and make installed"

git clone --quiet --no-checkout "$root" "$cmake_root$source_tree"
git -C "$cmake_root$source_tree" checkout --quiet "$commit"
# The README's commands: the lines of the first sh block after the section's heading.
awk '/^## Building with CMake$/ { section = 1; next }
     section && /^```sh$/ { block = 1; next }
     block && /^```$/ { exit }
     block { print }' "$cmake_root$source_tree/README.md" >"$work/commands"
[ -s "$work/commands" ] || fail "the README has no commands under \"Building with CMake\""
cp "$work/commands" "$cmake_root/root/readme-commands"
say "the README's commands:"
sed 's/^/  /' "$work/commands" >&2
in_cmake_root "cd '$source_tree' && sh -e /root/readme-commands" /dev/null >&2 ||
  fail "the README's commands failed"
step "the README's commands ran"

staging=$cmake_root$source_tree/staging
program=$source_tree/staging/usr/bin/starmatrix
for file in "$program" "$source_tree/staging/usr/share/man/man1/starmatrix.1.gz"; do
  [ -f "$cmake_root$file" ] || fail "$file was not installed: $(cd "$staging" && find . | sort)"
done
printf '5\n\n' >"$work/run.in"
in_cmake_root "'$program'" "$work/run.in" >"$work/run.out" ||
  fail "the installed program exited with $? for size 5"
cmp "$expected" "$work/run.out" || fail "the installed program printed other bytes"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' \
  "$cmake_root$source_tree/build/CMakeCache.txt")
# Its line end is the end-to-end tests' to check.
printed=$(in_cmake_root "'$program' --version" /dev/null | tr -d '\r')
[ "$printed" = "starmatrix $version" ] ||
  fail "the installed program's --version printed '$printed', not 'starmatrix $version'"
gzip -dc "$staging/usr/share/man/man1/starmatrix.1.gz" | cmp - "$manual" ||
  fail "the installed manual page is not the one that the test command's build made"
step "the installed program passed"

remove_cmake_root
say "the README's CMake commands passed in a bare Debian 12 root in $(since "$started") s"

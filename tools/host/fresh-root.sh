#!/bin/sh
# Proves the README's two commands on a bare Debian 12: makes a minimal root with mmdebstrap
# (variant minbase, the machine's own Debian sources, git and ca-certificates added), mounts what
# a machine has, clones a commit into it, below /tmp in a folder whose path has a blank and a
# letter outside ASCII ($clone), where a newcomer trying the project may well put it, and runs
# there, exactly as the README writes them, the run command fed "5", Enter, Enter, then the test
# command; the run command's standard output is
# then compared byte for byte with the commit's own answer, which the test command has built
# (tests/support/print_expected.cpp). Prints how long each step took.
#   tools/host/fresh-root.sh [COMMIT]      (COMMIT defaults to HEAD)
# Then it proves the README's CMake commands in a second bare root, unpacked from the same tarball,
# with only a compiler, CMake and make: tools/host/cmake-build-test.sh.
# Needs root. Outside the root it keeps, in STARMATRIX_CACHE (default /var/cache/starmatrix), a
# tarball of the bare root (made again when the machine's Debian sources change), the Debian
# packages that the root downloads (debs/), and the test command's
# compiler caches (ccache/, ccache-again/) and record of passed checks (checks/), so that a second
# run is faster; nothing installed is ever kept. The root itself is made in build/fresh-root and
# removed after a run that passed.
set -eu
# shellcheck source=tools/lib.sh
. "$(dirname "$0")/../lib.sh"
cd "$root"
commit=$(git rev-parse --verify "${1:-HEAD}^{commit}")
cache=$cache_root
work=$root/build/fresh-root
bare_root=$work/root
# The clone's path in the root.
clone="/tmp/try it/ü/starmatrix"

[ "$(id -u)" -eq 0 ] || fail "needs root (mmdebstrap, mount, chroot)"
tools/host/install-packages.sh fresh-root

# Every mount below the root, the last mounted first (deepest first: /proc/mounts lists them in
# the order they were mounted), and every process still running in it (Wine's server, say), so
# that a failure or an interrupt leaves nothing behind. /proc/mounts writes a blank, a tab, a line
# break and a backslash in a mount point as an octal escape (\040): mount_point ESCAPED sets
# $point to the mount point that ESCAPED writes so.
mount_point() {
  # printf's %b takes \0NNN for octal, and the path's own backslashes are escapes too (\134).
  # The dot keeps a line break at the end, which the command substitution would drop.
  point=$(printf '%b.' "$(printf '%s' "$1" | sed 's/\\\([0-7][0-7][0-7]\)/\\0\1/g')")
  point=${point%.}
}
release_root() {
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/root" 2>/dev/null)" = "$bare_root" ] &&
      kill -9 "${proc#/proc/}" 2>/dev/null
  done
  if [ -d "$bare_root" ]; then
    tac /proc/mounts | while read -r _ escaped _; do
      mount_point "$escaped"
      case $point in
        "$bare_root" | "$bare_root"/*)
          umount "$point" 2>/dev/null || umount -l "$point"
          ;;
      esac
    done
  fi
}
on_exit release_root

release_root
# Never into a file system mounted below, should one be left there: the root's /dev is this
# machine's own.
rm -rf --one-file-system "$work"
mkdir -p "$bare_root" "$cache/debs"

# The machine's Debian sources, as the root is to use them.
sources=""
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -s "$file" ] && grep -q '^[^#]*debian' "$file" && sources="$sources $file"
done
[ -n "$sources" ] || fail "no Debian sources in /etc/apt"
bare=$cache/bare-root.tar
# shellcheck disable=SC2086 # $sources is a list of files under /etc/apt, whose names have no blanks
stamp=$(cat $sources | sha256sum | cut -c1-16)
if [ ! -f "$bare" ] || [ "$(cat "$bare.sources" 2>/dev/null)" != "$stamp" ]; then
  rm -f "$bare" "$bare.sources"
  # shellcheck disable=SC2086 # $sources is a list of files under /etc/apt, one word each
  mmdebstrap --variant=minbase --include=git,ca-certificates --mode=root --format=tar --quiet bookworm \
    "$bare.new" $sources </dev/null
  mv "$bare.new" "$bare"
  echo "$stamp" >"$bare.sources"
fi
tar -xf "$bare" -C "$bare_root"
cp /etc/resolv.conf "$bare_root/etc/resolv.conf"
step "bare Debian 12 root ready"

mount -t proc proc "$bare_root/proc"
mount -t sysfs sysfs "$bare_root/sys"
mount --bind /dev "$bare_root/dev"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$bare_root/dev/pts"
mount --bind "$bare_root/dev/pts/ptmx" "$bare_root/dev/ptmx"
mount -t tmpfs tmpfs "$bare_root/dev/shm"
# No tmpfs over the root's /tmp: the clone lies below it, and a whole test run's build folders
# take many gigabytes, more than memory should hold; the root's /tmp is its folder on this disk,
# which goes with the root.
# apt-get keeps what it downloads in its archive folder: that folder is the cache's.
mount --bind "$cache/debs" "$bare_root/var/cache/apt/archives"
# The test command's compiler caches and its record of passed checks (compiler_cache and
# remembered of tools/build.sh) are the cache's too, where the test command in the root looks for
# them: the root's environment has no STARMATRIX_CACHE.
for kept in ccache ccache-again checks; do
  mkdir -p "$cache/$kept" "$bare_root/var/cache/starmatrix/$kept"
  mount --bind "$cache/$kept" "$bare_root/var/cache/starmatrix/$kept"
done

mkdir -p "$bare_root$(dirname "$clone")"
git clone --quiet --no-checkout "$root" "$bare_root$clone"
git -C "$bare_root$clone" checkout --quiet "$commit"
step "commit ${commit%"${commit#????????????}"} cloned"

# in_root COMMAND INPUT: COMMAND, a line of the shell, run in the clone with INPUT as its standard
# input, in a login shell's environment, nothing of this one's (the C locale among it, in which
# the clone's path is bytes outside ASCII). The command runs in the background and is waited for,
# so that a signal to this script is acted on at once, not when the command ends; its standard
# input is given explicitly, since a background command's would be /dev/null.
in_root() {
  # shellcheck disable=SC2016 # the inner shell's own arguments
  chroot "$bare_root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/sh TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    sh -c 'cd "$1" && eval "$2"' in_root "$clone" "$1" <"$2" &
  wait $!
}

printf '5\n\n' >"$work/run.in"
in_root ./tools/run.sh "$work/run.in" >"$work/run.out" || fail "the run command exited with $?"
step "run command ran"

in_root ./tools/test.sh /dev/null || fail "the test command exited with $?"
step "test command passed"

in_root './build/native/tests/support/starmatrix_expected 5' /dev/null >"$work/expected.out" ||
  fail "the expected bytes cannot be made"
cmp "$work/expected.out" "$work/run.out" || fail "the run command printed other bytes"
step "run command passed"

# The README's CMake commands, in a bare root of their own, against the expected bytes above.
tools/host/cmake-build-test.sh "$commit" "$work/expected.out" \
  "$bare_root$clone/build/native/packaging/starmatrix.1" ||
  fail "the README's CMake commands failed in a bare root"
step "README's CMake commands passed"

release_root
rm -rf --one-file-system "$work"
say "both commands passed in a bare Debian 12 root in $(since "$started") s"

#!/bin/sh
# Proves the README's two commands on a bare Debian 12: makes a minimal root with mmdebstrap
# (variant minbase, the machine's own Debian sources, git and ca-certificates added), mounts what
# a machine has, clones a commit into it, and runs there, exactly as the README writes them, the
# run command fed "5", Enter, Enter (its standard output compared byte for byte), then the test
# command. Prints how long each step took.
#   tools/test-fresh-root.sh [COMMIT]      (COMMIT defaults to HEAD)
# Needs root. Outside the root it keeps, in STARMATRIX_CACHE (default /var/cache/starmatrix), a
# tarball of the bare root and the Debian packages that the root downloads, so that a second run
# starts faster; nothing installed is ever kept. The root itself is made in build/fresh-root and
# removed after a run that passed.
set -eu
cd "$(dirname "$0")/.."
source_tree=$PWD
commit=$(git rev-parse --verify "${1:-HEAD}^{commit}")
cache=${STARMATRIX_CACHE:-/var/cache/starmatrix}
work=$source_tree/build/fresh-root
root=$work/root
started=$(date +%s)
step_started=$started

step() {
  now=$(date +%s)
  echo "test-fresh-root: $1 in $((now - step_started)) s" >&2
  step_started=$now
}
fail() {
  echo "test-fresh-root: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || fail "needs root (mmdebstrap, mount, chroot)"
tools/install-packages.sh fresh-root

# Every mount below the root, deepest first, and every process still running in it (Wine's
# server, say), so that a failure or an interrupt leaves nothing behind.
cleanup() {
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ] && kill -9 "${proc#/proc/}" 2>/dev/null
  done
  if [ -d "$root" ]; then
    awk -v root="$root" 'index($2, root) == 1 { print $2 }' /proc/mounts | sort -r |
      while read -r mount_point; do
        umount "$mount_point" 2>/dev/null || umount -l "$mount_point"
      done
  fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

cleanup
rm -rf "$work"
mkdir -p "$root" "$cache/debs"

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
tar -xf "$bare" -C "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
step "bare Debian 12 root ready"

mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --bind /dev "$root/dev"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
mount --bind "$root/dev/pts/ptmx" "$root/dev/ptmx"
mount -t tmpfs tmpfs "$root/dev/shm"
mount -t tmpfs tmpfs "$root/tmp"
# apt-get keeps what it downloads in its archive folder: that folder is the cache's.
mount --bind "$cache/debs" "$root/var/cache/apt/archives"

git clone --quiet --no-checkout "$source_tree" "$root/root/starmatrix"
git -C "$root/root/starmatrix" checkout --quiet "$commit"
step "commit ${commit%"${commit#????????????}"} cloned"

# A login shell's environment, nothing of this one's. The command runs in the background and is
# waited for, so that a signal to this script is acted on at once, not when the command ends; its
# standard input is given explicitly, since a background command's would be /dev/null.
in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/sh TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    sh -c "cd /root/starmatrix && $1" <"$2" &
  wait $!
}

row1='  *     *     *\r\n'
row2='     *  *  *   \r\n'
row3='  *  *  *  *  *\r\n'
printf 'Zadej rozmer matice: Tisk matice\r\n%b%b%b%b%b' "$row1" "$row2" "$row3" "$row2" "$row1" \
  >"$work/expected.out"
printf '5\n\n' >"$work/run.in"
in_root ./tools/run.sh "$work/run.in" >"$work/run.out" || fail "the run command exited with $?"
cmp "$work/expected.out" "$work/run.out" || fail "the run command printed other bytes"
step "run command passed"

in_root ./tools/test.sh /dev/null || fail "the test command exited with $?"
step "test command passed"

cleanup
rm -rf "$work"
echo "test-fresh-root: both commands passed in a bare Debian 12 root in $(($(date +%s) - started)) s" >&2

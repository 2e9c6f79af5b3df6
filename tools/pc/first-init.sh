#!/bin/sh
# The emulated PC's first program, /init of its first file system (tools/pc/system.sh makes it;
# busybox runs it): loads the modules, in the order that modules/order gives, mounts the system's
# disk (/dev/vda), the PC's own scratch folders (a tmpfs /tmp and /run, /dev with /dev/pts and
# /dev/shm), the exchange folder (the 9p share "exchange", at /exchange) and last the checkout at
# its own path (the share "checkout", its path in the exchange folder's file root), then hands
# over to tools/pc/inside.sh of the checkout in the system, its path in STARMATRIX_ROOT. The
# checkout comes after the scratch folders, over them, so that none hides it: a checkout may lie
# below /tmp, as a clone made to try a project often does. Its path comes in a file, not on the
# kernel's command line, which splits at blanks and holds 2048 bytes. Whatever fails ends the
# PC, saying what.
export PATH=/bin
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
halt_with() {
  echo "pc: $*" >/dev/console
  poweroff -f
}
while read -r module; do
  insmod "/modules/$module" || halt_with "cannot load $module"
done </modules/order
tries=0
until [ -b /dev/vda ]; do
  tries=$((tries + 1))
  [ "$tries" -le 100 ] || halt_with "no system disk /dev/vda"
  sleep 0.1
done
# The checkout through the page cache (cache=loose): read uncached, a file comes in pieces of at
# most the share's message size, and Wine's loader, which reads a program's sections whole, ran
# the 32-bit tests' programs (sections of over a megabyte) with holes in their code. Nothing
# changes the checkout outside while the PC runs.
nine="-t 9p -o trans=virtio,version=9p2000.L,msize=1048576,cache=loose"
mount -t ext4 /dev/vda /root || halt_with "cannot mount the system disk"
umount /proc /sys
mount --move /dev /root/dev
mkdir -p /root/dev/pts /root/dev/shm
{
  mount -t tmpfs tmpfs /root/tmp && mount -t tmpfs tmpfs /root/run &&
    mount -t devpts -o newinstance,ptmxmode=0666 devpts /root/dev/pts &&
    mount -t tmpfs tmpfs /root/dev/shm
} || halt_with "cannot mount the scratch folders"
mkdir -p /root/exchange
# shellcheck disable=SC2086 # the options, a word each
mount $nine exchange /root/exchange || halt_with "cannot mount the exchange folder"
STARMATRIX_ROOT=$(cat /root/exchange/root) || STARMATRIX_ROOT=""
[ -n "$STARMATRIX_ROOT" ] || halt_with "the exchange folder names no checkout"
export STARMATRIX_ROOT
mkdir -p "/root$STARMATRIX_ROOT"
# shellcheck disable=SC2086
mount $nine checkout "/root$STARMATRIX_ROOT" || halt_with "cannot mount the checkout"
exec switch_root /root /bin/sh "$STARMATRIX_ROOT/tools/pc/inside.sh"

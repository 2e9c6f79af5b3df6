#!/bin/sh
# The emulated PC's first program, /init of its first file system (tools/pc/system.sh makes it;
# busybox runs it): loads the modules, in the order that modules/order gives, mounts the system's
# disk (/dev/vda), the checkout at its own path (the 9p share "checkout", its path in
# STARMATRIX_ROOT, which the kernel's command line sets) and the exchange folder (the share
# "exchange", at /exchange), then hands over to tools/pc/inside.sh of the checkout in the system.
# Whatever fails ends the PC, saying what.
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
mkdir -p "/root$STARMATRIX_ROOT" /root/exchange
# shellcheck disable=SC2086 # the options, a word each
mount $nine checkout "/root$STARMATRIX_ROOT" || halt_with "cannot mount the checkout"
# shellcheck disable=SC2086
mount $nine exchange /root/exchange || halt_with "cannot mount the exchange folder"
umount /proc /sys
mount --move /dev /root/dev
exec switch_root /root /bin/sh "$STARMATRIX_ROOT/tools/pc/inside.sh"

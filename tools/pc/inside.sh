#!/bin/sh
# The emulated PC's init once its system is mounted (tools/pc/first-init.sh hands over to it, with
# the scratch folders, the exchange folder and the checkout mounted): mounts /proc and /sys, the
# PC's kept disk, when tools/pc/run.sh gives one, at /keep, binds each folder of the checkout that
# /exchange/keep lists (a line each) to a folder of that disk, and mounts the cache folder at the
# path that /exchange/cache gives, each at its path over the scratch folders (which may hold it,
# as /tmp may); then runs /exchange/command, its output on the console, its exit status written
# to /exchange/status, and powers the PC off.
# With no command it opens a shell on the console instead (tools/pc/run.sh --shell).
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
export LC_ALL=C.UTF-8 TERM="${TERM:-linux}"
# The system has no mount, poweroff and the like of its own: busybox's, after the system's own
# commands in PATH.
mkdir /run/busybox
/bin/busybox --install -s /run/busybox
export PATH="$PATH:/run/busybox"
mount -t proc proc /proc
mount -t sysfs sysfs /sys
hostname pc
ip link set lo up
status=1
if [ -b /dev/vdb ]; then
  mkdir -p /keep
  mount -t ext4 /dev/vdb /keep || echo "pc: cannot mount the kept disk /dev/vdb" >&2
fi
if [ -f /exchange/keep ]; then
  while IFS= read -r folder; do
    kept=/keep$folder
    mkdir -p "$kept" "$folder" && mount --bind "$kept" "$folder" ||
      echo "pc: cannot keep $folder on the kept disk" >&2
  done </exchange/keep
fi
# The cache folder, where the commands look for it (STARMATRIX_CACHE).
if [ -f /exchange/cache ]; then
  STARMATRIX_CACHE=$(cat /exchange/cache)
  export STARMATRIX_CACHE
  mkdir -p "$STARMATRIX_CACHE"
  mount -t 9p -o trans=virtio,version=9p2000.L,msize=1048576 cache "$STARMATRIX_CACHE" ||
    echo "pc: cannot mount the cache folder at $STARMATRIX_CACHE" >&2
fi
if [ -f /exchange/command ]; then
  # The console is a terminal, but its output is read as a log: no colours.
  TERM=dumb sh /exchange/command </dev/null
  status=$?
  # A process that a fault ended without a handler of its own (a test's "SegFault", where Wine's
  # own handlers were gone) is in the kernel's log alone: where it happened comes back too.
  crashes=$(dmesg | grep -E 'segfault at|traps:|general protection') || true
  [ -z "$crashes" ] || printf 'pc: the kernel saw processes end by a fault:\n%s\n' "$crashes" >&2
  echo "$status" >/exchange/status
else
  echo "pc: a shell in the PC, in the checkout; 'exit' powers the PC off" >&2
  cd "$STARMATRIX_ROOT" && setsid -c sh </dev/console >/dev/console 2>&1
fi
sync
/bin/busybox poweroff -f

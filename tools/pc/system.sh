#!/bin/sh
# Makes the emulated PC's system once, and prints the folder that holds it:
#   tools/pc/system.sh
# The PC runs what this machine's kernel may not (32-bit programs: Wine's 32-bit loader), so it
# boots a kernel of its own. Everything comes from Debian 12's packages: the group pc-system of
# tools/host/debian-packages (tools/host/install-packages.sh --list), installed by mmdebstrap
# (amd64, with i386 added) from this machine's Debian sources into a scratch folder, the kernel
# among them. The folder printed, in the cache folder's "pc" (cache_folder of tools/lib.sh),
# holds:
#   vmlinuz      the kernel of linux-image-amd64, which runs 32-bit programs (Debian's cloud
#                kernel would boot faster, but has no 9p, which the checkout reaches the PC by)
#   system.img   the system, an ext4 image (mke2fs -d), which the PC mounts as its root and
#                never changes (tools/pc/run.sh starts it with snapshot=on)
#   version      the kernel's version
#   initrd       the first file system: busybox, the modules that mount the system's disk and
#                the checkout, taken from system.img (debugfs), and its init,
#                tools/pc/first-init.sh
# The folder is named by its key: the digest of the package list, the kernel package's version
# in this machine's package lists, the Debian sources and the way the system is made ($recipe);
# a second run finds it and makes nothing. Making it takes minutes and about 4 GB of scratch
# space, in the cache folder; other keys' folders go once a new one is made. The first file
# system is made again, in seconds, when first-init.sh or the list of its modules changes (its
# own key, in initrd.key). Two runs at once wait for each other (a lock in the cache folder).
# Needs root (mmdebstrap's root mode) and the group pc.
set -eu
# shellcheck source=tools/lib.sh
. "$(dirname "$0")/../lib.sh"
cd "$root"
tools/host/install-packages.sh pc >&2
packages=$(tools/host/install-packages.sh --list pc-system)
cache=$(cache_folder pc) || fail "the PC's system needs the cache folder"

# The machine's Debian sources, as the system is to use them (as tools/host/fresh-root.sh).
sources=""
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -s "$file" ] && grep -q '^[^#]*debian' "$file" && sources="$sources $file"
done
[ -n "$sources" ] || fail "no Debian sources in /etc/apt"
kernel_package=$(apt-cache policy linux-image-amd64 | sed -n 's/^ *Candidate: //p')
case $kernel_package in
  "" | "(none)") fail "no linux-image-amd64 in this machine's package lists (apt-get update first)" ;;
esac
# How the system is made: mmdebstrap's options (no recommended packages, its default: the
# kernel's would bring an initramfs generator) and the room that its disk has to spare. A change
# to either must change this text, and so the key.
recipe="mmdebstrap --variant=apt --architectures=amd64,i386 --mode=root --format=directory"
spare="size / 4 + 256 MB"
# shellcheck disable=SC2086 # $sources is a list of files under /etc/apt, one word each
key=$({
  echo "$packages"
  echo "linux-image-amd64 $kernel_package"
  echo "$recipe; $spare"
  contents $sources
} | digest | cut -c 1-16)
system=$cache/$key

exec 8>"$cache/lock"
flock 8
if [ ! -f "$system/version" ]; then
  echo "$script: making the PC's system in $system (once; some minutes)" >&2
  rm -rf "$system" "$system.new"
  mkdir "$system.new"
  # shellcheck disable=SC2016 # expanded when the command runs
  on_exit 'rm -rf "$system.new"'
  tree=$system.new/tree
  # shellcheck disable=SC2086 # the lists are one word a package or a file
  $recipe --quiet --include="$(echo $packages | tr ' ' ',')" bookworm "$tree" $sources \
    </dev/null >&2
  step "the PC's system installed"
  version=$(ls "$tree/lib/modules")
  { [ "$(echo "$version" | wc -l)" -eq 1 ] && [ -f "$tree/boot/vmlinuz-$version" ]; } ||
    fail "the PC's system holds no one kernel: $version"
  cp "$tree/boot/vmlinuz-$version" "$system.new/vmlinuz"
  size=$(du -s -m "$tree" | cut -f 1)
  mke2fs -q -t ext4 -L pc-system -d "$tree" "$system.new/system.img" \
    "$((size + size / 4 + 256))M" >&2
  rm -rf "$tree"
  echo "$version" >"$system.new/version"
  step "the PC's system made"
  mv "$system.new" "$system"
  for other in "$cache"/*; do
    [ ! -d "$other" ] || [ "$other" = "$system" ] || rm -rf "$other"
  done
fi

# The first file system: busybox, the modules that mount the system's disk (virtio's block
# device, ext4 and the checksum that it needs, which modules.dep does not name) and the checkout
# (9p over virtio), each after those it needs, as modules.dep (MODULE.ko: NEEDED.ko...) gives
# them, and the init.
wanted="virtio_pci virtio_blk crc32c_generic ext4 9pnet_virtio 9p"
initrd_key=$({
  echo "$wanted"
  contents "$tools/pc/first-init.sh"
} | digest)
if [ "$(cat "$system/initrd.key" 2>/dev/null)" != "$initrd_key" ]; then
  version=$(cat "$system/version")
  first=$(mktemp -d "$cache/first.XXXXXX")
  # shellcheck disable=SC2016 # expanded when the command runs
  on_exit 'rm -rf "$first" "$first.initrd"'
  # from_system PATH FOLDER: the file PATH of the system's disk, copied into FOLDER.
  from_system() {
    debugfs -R "dump -p $1 $2/$(basename "$1")" "$system/system.img" 2>/dev/null
    [ -s "$2/$(basename "$1")" ] || fail "no $1 in the PC's system"
  }
  mkdir -p "$first/bin" "$first/modules" "$first/proc" "$first/sys" "$first/dev" "$first/root"
  from_system /bin/busybox "$first/bin"
  ln -s busybox "$first/bin/sh"
  cp "$tools/pc/first-init.sh" "$first/init"
  chmod 755 "$first/init"
  modules=/lib/modules/$version
  from_system "$modules/modules.dep" "$first"
  # needs MODULE: the paths of MODULE's file and of every module that it needs, those it needs
  # first, each once.
  needs() {
    awk -v wanted="$1" '
      { sub(/:$/, "", $1); file = $1; name = file; sub(/.*\//, "", name); sub(/\.ko.*$/, "", name)
        gsub(/-/, "_", name); of[name] = file; deps[file] = $0 }
      function visit(file,   n, d, i) {
        if (file in seen) return
        seen[file] = 1
        n = split(deps[file], d, " ")
        for (i = n; i >= 2; i--) visit(d[i])
        print file
      }
      END { gsub(/-/, "_", wanted); if (wanted in of) visit(of[wanted]) }' "$first/modules.dep"
  }
  : >"$first/modules/order"
  for module in $wanted; do
    for file in $(needs "$module"); do
      ! grep -q -x -F "$(basename "$file")" "$first/modules/order" || continue
      from_system "$modules/$file" "$first/modules"
      basename "$file" >>"$first/modules/order"
    done
  done
  rm "$first/modules.dep"
  # Written whole under another name first: a PC that starts meanwhile reads the old one whole.
  (cd "$first" && find . | sort | cpio --quiet -o -H newc --reproducible) | gzip -1 \
    >"$first.initrd"
  mv "$first.initrd" "$system/initrd"
  echo "$initrd_key" >"$system/initrd.key"
fi
echo "$system"

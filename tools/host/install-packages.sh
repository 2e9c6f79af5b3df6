#!/bin/sh
# Installs the Debian packages of the groups named, as tools/host/debian-packages lists them, in
# one apt-get run, and only when one of them is missing; "all" names every group, and every cross
# machine's. A cross machine's group, cross-linux-MACHINE, is the group cross-linux and the
# machine's compiler, as packaging/linux-machines gives it (cross_compilers of tools/build.sh).
#   tools/host/install-packages.sh GROUP...
#   tools/host/install-packages.sh --list GROUP...   prints the groups' packages, installs nothing
# The group pc-system is the emulated PC's system's (tools/pc/system.sh lists it with --list): it
# is never installed on this machine, and "all" leaves it out.
# A package named with an architecture (wine32:i386) is checked and installed for it, and that
# architecture is added to dpkg's foreign ones first when missing, as in a bare Debian root.
# apt-get's messages go to standard error. Needs root, or sudo, when something is missing.
set -eu
# shellcheck source=tools/lib.sh
. "$(dirname "$0")/../lib.sh"
# shellcheck source=tools/build.sh
. "$tools/build.sh"
list=$tools/host/debian-packages
list_only=no
if [ "${1:-}" = --list ]; then
  list_only=yes
  shift
fi
[ $# -gt 0 ] || misuse "usage: $0 [--list] GROUP... | all"

# The packages of the group $1 of the list; fails when the list has no such group.
group() {
  awk -v group="$1" '
    /^[ \t]*(#|$)/ { next }
    { name = $1; sub(/:$/, "", name) }
    group == "all" && name == "pc-system" { next }
    group == "all" || name == group { $1 = ""; print; hit = 1 }
    END { exit !hit }' "$list"
}

packages=""
for name; do
  case $name in
    all) found="$(group all) $(cross_compilers | cut -d ' ' -f 2)" ;;
    cross-linux-*)
      machine=${name#cross-linux-}
      compiler=$(cross_compilers | awk -v machine="$machine" '$1 == machine { print $2 }')
      [ -n "$compiler" ] ||
        misuse "no group $name: packaging/linux-machines has no cross machine $machine"
      found="$(group cross-linux) $compiler"
      ;;
    pc-system)
      [ "$list_only" = yes ] ||
        misuse "the group $name is the emulated PC's system's, never this machine's"
      found=$(group "$name")
      ;;
    *)
      found=$(group "$name") || misuse "no group $name in $list"
      ;;
  esac
  packages="$packages $found"
done

if [ "$list_only" = yes ]; then
  # shellcheck disable=SC2086 # one word a package
  echo $packages
  exit 0
fi
missing=""
for package in $packages; do
  case " $missing " in *" $package "*) continue ;; esac
  status=$(dpkg-query -W -f '${db:Status-Abbrev}' "$package" 2>/dev/null || true)
  [ "$status" = "ii " ] || missing="$missing $package"
done
[ -n "$missing" ] || exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "Installing from Debian:$missing" >&2
foreign=""
for package in $missing; do
  case $package in
    *:*) architecture=${package##*:} ;;
    *) continue ;;
  esac
  [ "$architecture" != "$(dpkg --print-architecture)" ] || continue
  dpkg --print-foreign-architectures | grep -qx -F "$architecture" && continue
  case " $foreign " in *" $architecture "*) continue ;; esac
  foreign="$foreign $architecture"
done
# Without recommended packages: nothing here needs them, and qemu-user-static's would register
# the emulators with the kernel, which the tests never count on.
{
  for architecture in $foreign; do
    $sudo dpkg --add-architecture "$architecture"
  done
  $sudo apt-get update -o DPkg::Lock::Timeout=600
  # shellcheck disable=SC2086 # $missing is a list of package names, one word each
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    -o DPkg::Lock::Timeout=600 $missing
} </dev/null >&2

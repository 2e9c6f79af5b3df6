#!/bin/sh
# Installs the Debian packages of the groups named, as tools/debian-packages lists them, in one
# apt-get run, and only when one of them is missing; "all" names every group.
#   tools/install-packages.sh GROUP...
# A package named with an architecture (wine32:i386) is checked and installed for it, and that
# architecture is added to dpkg's foreign ones first when missing, as in a bare Debian root.
# apt-get's messages go to standard error. Needs root, or sudo, when something is missing.
set -eu
list=$(dirname "$0")/debian-packages
[ $# -gt 0 ] || { echo "usage: $0 GROUP... | all" >&2; exit 2; }

packages=""
for group; do
  found=$(awk -v group="$group" '
    /^[ \t]*(#|$)/ { next }
    { name = $1; sub(/:$/, "", name) }
    group == "all" || name == group { $1 = ""; print; hit = 1 }
    END { exit !hit }' "$list") || {
    echo "$0: no group $group in $list" >&2
    exit 2
  }
  packages="$packages $found"
done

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

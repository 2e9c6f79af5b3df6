#!/bin/sh
# Tests the packages as a user meets them, every format, and that the machine is left as it was.
#   tools/test-packages.sh
# Builds the packages twice, in two fresh folders, and checks that the bytes match; then tests
# the first build's packages by format, each script on its own (each runs alone too):
#   tools/test-packages-debian.sh    the Debian packages, one installed into a scratch root
#   tools/test-packages-rpm.sh       the RPM packages, each installed into a scratch root
#   tools/test-packages-tarball.sh   the tarballs, each machine's program run
#   tools/test-packages-windows.sh   a Windows architecture's zip and installer, in a scratch
#                                    Wine prefix: x64, then x86 (whose tests under Wine need a
#                                    kernel that runs 32-bit programs, and say when they cannot)
# A record of the machine (tools/host-snapshot.sh), taken once what the tests need is installed,
# must be the same at the end: the installed Debian packages and the files under /usr/bin,
# /usr/local and /usr/share/man. Needs root (dpkg) and the native test build (build/native with
# BUILD_TESTING=ON), whose test binary holds the end-to-end tests.
# shellcheck source=tools/test-packages-common.sh
. "$(dirname "$0")/test-packages-common.sh"
started=$(date +%s)

# Everything that the builds and the scripts install, first, so that the record comes after it.
# shellcheck disable=SC2046 # one word a group
tools/install-packages.sh build tests windows wine cross-windows-i686 wine32 packages msi \
  $(cross_groups)
tools/host-snapshot.sh take "$work/host"

# Two builds in different folders; the first one's packages are the ones tested below.
a=$root/build/package
b=$root/build/package-again
rm -rf "$a" "$b"
tools/package.sh "$a" >/dev/null
tools/package.sh "$b" >/dev/null
for file in linux/starmatrix windows/starmatrix.exe; do
  [ -f "$a/$file" ] || fail "$file was not built"
done
for file in $(cd "$a" && ls ./*.deb ./*.rpm ./*.tar.gz ./*.zip ./*.msi linux/starmatrix \
  windows/starmatrix.exe); do
  sum_a=$(sha256sum <"$a/$file")
  sum_b=$(sha256sum <"$b/$file")
  [ "$sum_a" = "$sum_b" ] || fail "$file differs between two builds"
  echo "reproducible: $file ${sum_a%% *}"
done

tools/test-packages-debian.sh "$a"
tools/test-packages-rpm.sh "$a"
tools/test-packages-tarball.sh "$a"
tools/test-packages-windows.sh x64 "$a"
tools/test-packages-windows.sh x86 "$a"

tools/host-snapshot.sh compare "$work/host" || fail "the package tests changed the machine"
echo "$script: all passed in $(($(date +%s) - started)) s"

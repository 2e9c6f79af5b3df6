#!/bin/sh
# Tests the packages as a user meets them, every format, and that the machine is left as it was.
#   tools/packaging/test-packages.sh
# Builds the packages twice, in two fresh folders and without the compiler cache, and checks that
# the bytes match; then tests the first build's packages by format, each script on its own (each
# runs alone too):
#   tools/packaging/test-debian.sh    the Debian packages, one installed into a scratch root
#   tools/packaging/test-rpm.sh       the RPM packages, each installed into a scratch root
#   tools/packaging/test-tarball.sh   the tarballs, each machine's program run
#   tools/packaging/test-windows.sh   a Windows architecture's zip and installer, in a scratch
#                                     Wine prefix: x64, then x86 (whose tests under Wine need a
#                                     kernel that runs 32-bit programs, and say when they cannot)
# A record of the machine (tools/host/snapshot.sh), taken once what the tests need is installed,
# must be the same at the end: the installed Debian packages and the files under /usr/bin,
# /usr/local and /usr/share/man. Needs root (dpkg); builds what it needs, the end-to-end tests'
# binary in build/native among it, so that it passes from a fresh clone.
# shellcheck source=tools/packaging/common.sh
. "$(dirname "$0")/common.sh"
# Everything that the builds and the scripts install, first, so that the record comes after it.
# shellcheck disable=SC2046 # one word a group
tools/host/install-packages.sh build tests windows wine cross-windows-i686 wine32 packages msi \
  $(cross_groups)
tools/host/snapshot.sh take "$work/host"

# Two builds in different folders; the first one's packages are the ones tested below. Both
# compile everything, without the compiler cache that tools/test.sh sets up (compiler_cache of
# tools/lib.sh): neither may take an object that the other, or an earlier build, compiled, so
# that the bytes compared come from two compilations. Their folders are new, so CMake gives them
# no launcher, and ccache, were it called, would only start the compiler.
a=$root/build/package
b=$root/build/package-again
rm -rf "$a" "$b"
uncached() {
  env -u CMAKE_C_COMPILER_LAUNCHER -u CMAKE_CXX_COMPILER_LAUNCHER CCACHE_DISABLE=1 "$@"
}
uncached tools/packaging/package.sh "$a" >/dev/null
uncached tools/packaging/package.sh "$b" >/dev/null
grep -E '^CMAKE_(C|CXX)_COMPILER_LAUNCHER:[A-Z]+=.' "$a"/*/CMakeCache.txt "$b"/*/CMakeCache.txt &&
  fail "a build that is compared was configured with a compiler launcher"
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

tools/packaging/test-debian.sh "$a"
tools/packaging/test-rpm.sh "$a"
tools/packaging/test-tarball.sh "$a"
tools/packaging/test-windows.sh x64 "$a"
tools/packaging/test-windows.sh x86 "$a"

tools/host/snapshot.sh compare "$work/host" || fail "the package tests changed the machine"
echo "$script: all passed in $(since "$started") s"

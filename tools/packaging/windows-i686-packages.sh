#!/bin/sh
# Makes the 32-bit Windows packages of the tests' build, alone, for their check in the part
# windows-i686 of tools/test.sh (tools/packaging/test-windows.sh x86 FOLDER):
#   tools/packaging/windows-i686-packages.sh FOLDER
# FOLDER gets starmatrix-VERSION-win32.zip, packed by CPack from build/windows-i686 (built first,
# test_build of tools/build.sh) into FOLDER itself, and starmatrix-VERSION-x86.msi of that zip's
# files, as tools/packaging/package.sh makes them, in UTC, the locale C.UTF-8 and umask 022; and the
# links that test-windows.sh reads the builds by, FOLDER/windows-i686 and FOLDER/linux (the
# native build, whose configuring holds the version). Nothing is written into the build folders,
# whose own packages the packages part makes.
set -eu
# shellcheck source=tools/lib.sh
. "$(dirname "$0")/../lib.sh"
# shellcheck source=tools/build.sh
. "$tools/build.sh"
cd "$root"
[ $# -eq 1 ] || misuse "usage: $0 FOLDER"
out=$1
case $out in
  /*) ;;
  *) out=$PWD/$out ;;
esac
tools/host/install-packages.sh build packages cross-windows-i686 msi
source_date_epoch
test_build windows-i686
test_build native
rm -rf "$out"
mkdir -p "$out"
ln -s "$root/build/windows-i686" "$out/windows-i686"
ln -s "$root/build/native" "$out/linux"
in_build windows-i686 packaging cpack --config build/windows-i686/CPackConfig.cmake -B "$out" \
  </dev/null >&2
rm -rf "$out/_CPack_Packages"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows-i686/CMakeCache.txt)
zip=starmatrix-$version-win32
[ -f "$out/$zip.zip" ] || fail "CPack made no $zip.zip"
msi "$root/build/windows-i686/packaging/starmatrix.wxs" "$out/$zip.zip" \
  "$out/starmatrix-$version-x86.msi"
rm -rf "$out/msi"

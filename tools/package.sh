#!/bin/sh
# Builds the release packages, reproducibly:
#   tools/package.sh [FOLDER]    (FOLDER defaults to build/package)
# The packages are copied to FOLDER: for each Linux machine of packaging/linux-machines (this one,
# x86-64, and each other, built by the cross toolchain file) a Debian package,
# starmatrix_VERSION_ARCH.deb, an RPM package, starmatrix-VERSION-RELEASE.ARCH.rpm (each with its
# format's name for the machine), and a tarball, starmatrix-VERSION-linux-MACHINE.tar.gz; for
# Windows starmatrix-VERSION-win64.zip and the installer starmatrix-VERSION-x64.msi. The same
# sources give the same bytes in any folder: every time stamp is SOURCE_DATE_EPOCH (the last
# commit's time, or the top changelog entry's date without git), in UTC, and every file's mode
# follows from umask 022.
# Build messages go to standard error; standard output gets the packages' paths.
set -eu
cd "$(dirname "$0")/.."
out=${1:-build/package}
case $out in
  /*) ;;
  *) out=$PWD/$out ;;
esac

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
    SOURCE_DATE_EPOCH=$(date -d "$(sed -n 's/^ -- .*>  //p' packaging/changelog | head -n 1)" +%s)
fi
export SOURCE_DATE_EPOCH
export TZ=UTC LC_ALL=C
umask 022

# The other Linux machines, each built by the cross toolchain file. rpmbuild, which CPack makes
# the RPM packages with, comes with the packages' tools.
cross=$(tools/linux-machines.sh cross machine)
groups=""
for machine in $cross; do
  groups="$groups cross-linux-$machine"
done
# shellcheck disable=SC2086 # $groups is a list of group names, one word each
tools/install-packages.sh build packages windows msi $groups
mkdir -p "$out"
# One release build per target, without tests: FOLDER/linux for this machine, FOLDER/linux-MACHINE
# for the other Linux machines, FOLDER/windows.
build() {
  folder=$1
  shift
  cmake -S . -B "$out/$folder" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DSTARMATRIX_WERROR=ON "$@"
  cmake --build "$out/$folder" -j2
  (cd "$out/$folder" && cpack)
}
{
  build linux
  for machine in $cross; do
    build "linux-$machine" --toolchain cmake/linux-cross.cmake -DSTARMATRIX_MACHINE="$machine"
  done
  build windows --toolchain cmake/mingw-w64.cmake
} </dev/null >&2

# The Windows installer, starmatrix-VERSION-x64.msi, of the zip's files (the stripped program,
# README, LICENSE and the notices), unpacked in FOLDER/windows/msi.
windows=$out/windows
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$windows/CMakeCache.txt")
msi=$windows/starmatrix-$version-x64.msi
rm -rf "$windows/msi"
mkdir "$windows/msi"
(cd "$windows/msi" && cmake -E tar xf "$windows/starmatrix-$version-win64.zip")
tools/make-msi.sh "$windows/packaging/starmatrix.wxs" "$windows/msi/starmatrix-$version-win64" \
  "$msi" </dev/null >&2

for package in "$out"/linux*/*.deb "$out"/linux*/*.rpm "$out"/linux*/*.tar.gz \
  "$out"/windows/*.zip "$msi"; do
  cp "$package" "$out/"
  echo "$out/$(basename "$package")"
done

#!/bin/sh
# Builds the release packages, reproducibly:
#   tools/packaging/package.sh [--test-builds] [FOLDER]    (FOLDER defaults to build/package)
# The packages are copied to FOLDER: for each Linux machine of packaging/linux-machines (this
# one, x86-64, and each with a cross toolchain file) a Debian package, starmatrix_VERSION_ARCH.deb,
# an RPM package, starmatrix-VERSION-RELEASE.ARCH.rpm (each with its format's name for the
# machine), and a tarball, starmatrix-VERSION-linux-MACHINE.tar.gz; for 64-bit Windows
# starmatrix-VERSION-win64.zip and the installer starmatrix-VERSION-x64.msi, for 32-bit Windows
# starmatrix-VERSION-win32.zip and starmatrix-VERSION-x86.msi; and SHA256SUMS, the packages'
# digests as sha256sum writes them, which `sha256sum -c SHA256SUMS` checks. The same sources give
# the same bytes in any folder: every time stamp is SOURCE_DATE_EPOCH (the last commit's time, or
# the top changelog entry's date without git), and the packages are made in UTC, in the locale
# C.UTF-8 and with umask 022, whatever the caller's (packaging of tools/build.sh).
# Each target is built in a folder of FOLDER's own, without its tests: FOLDER/linux for this
# machine, FOLDER/linux-MACHINE for the other Linux machines, FOLDER/windows and
# FOLDER/windows-i686. With --test-builds, each is built instead in the folder that the tests
# build and test it in (build/native, build/linux-MACHINE, build/windows, build/windows-i686;
# test_build of tools/build.sh), so that the program packaged is the program tested and nothing
# is built twice; FOLDER/linux and the rest are then links to those folders.
# Build messages go to standard error; standard output gets the packages' paths, then
# SHA256SUMS's.
set -eu
# shellcheck source=tools/lib.sh
. "$(dirname "$0")/../lib.sh"
# shellcheck source=tools/build.sh
. "$tools/build.sh"
cd "$root"
test_builds=no
if [ "${1:-}" = --test-builds ]; then
  test_builds=yes
  shift
fi
out=${1:-build/package}
case $out in
  /*) ;;
  *) out=$PWD/$out ;;
esac

source_date_epoch

# The other Linux machines, each built by the cross toolchain file. rpmbuild, which CPack makes
# the RPM packages with, comes with the packages' tools.
cross=$(cross_machines)
# shellcheck disable=SC2046 # one word a group
tools/host/install-packages.sh build packages windows cross-windows-i686 msi $(cross_groups)
mkdir -p "$out"
# pack FOLDER: CPack's packages of the build in FOLDER; packages left from an earlier version go
# first. CPack makes them in a scratch folder of TMPDIR, and they are moved into FOLDER: rpmbuild
# takes no path with a blank, which CPack says and stops at, and a checkout's path may have one.
pack() (
  cd "$1"
  rm -f ./*.deb ./*.rpm ./*.tar.gz ./*.zip ./*.msi
  staging=$(mktemp -d "${TMPDIR:-/tmp}/cpack.XXXXXX")
  status=0
  packaging cpack -B "$staging" || status=$?
  find "$staging" -maxdepth 1 -type f -exec mv -t . {} +
  rm -rf "$staging"
  return "$status"
)
# pe_time_stamp PROGRAM: the time stamp of a Windows program, in seconds since 1970: the four
# bytes, least significant first, 8 bytes into the header whose offset is at 0x3c.
pe_time_stamp() {
  header=$(od -An -tu1 -j60 -N4 "$1" | awk '{ print $1 + 256 * ($2 + 256 * ($3 + 256 * $4)) }')
  od -An -tu1 -j$((header + 8)) -N4 "$1" | awk '{ print $1 + 256 * ($2 + 256 * ($3 + 256 * $4)) }'
}
# build FOLDER TARGET [ARGUMENT...]: one release build, in FOLDER/TARGET with the ARGUMENTs
# given to cmake, or with --test-builds in build/TARGET (FOLDER/TARGET linking to it), and its
# packages. A Windows program carries a time stamp, SOURCE_DATE_EPOCH when it was linked (the
# test command sets it for every build); a test build's Windows program with another (linked
# for an earlier commit, or by hand) is linked again: only linked, its objects are up to date.
build() {
  folder=$1 target=$2
  shift 2
  if [ "$test_builds" = yes ]; then
    program=build/$target/starmatrix.exe
    case $target in
      windows*)
        [ ! -f "$program" ] || [ "$(pe_time_stamp "$program")" = "$SOURCE_DATE_EPOCH" ] ||
          in_build "$target" rm -f "$program"
        ;;
    esac
    test_build "$target"
    rm -rf "${out:?}/$folder"
    ln -s "$root/build/$target" "$out/$folder"
    in_build "$target" pack "$out/$folder"
  else
    cmake -S . -B "$out/$folder" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DSTARMATRIX_WERROR=ON "$@"
    cmake --build "$out/$folder" -j "$jobs"
    pack "$out/$folder"
  fi
}
{
  build linux native
  for machine in $cross; do
    build "linux-$machine" "linux-$machine" --toolchain cmake/linux-cross.cmake \
      -DSTARMATRIX_MACHINE="$machine"
  done
  build windows windows --toolchain cmake/mingw-w64.cmake
  build windows-i686 windows-i686 --toolchain cmake/mingw-w64-i686.cmake
} </dev/null >&2

# The Windows installers, starmatrix-VERSION-x64.msi and starmatrix-VERSION-x86.msi, each of its
# zip's files (the stripped program, its manual page, README, LICENSE and the notices), unpacked
# in FOLDER/windows*/msi (msi and packaging of tools/build.sh).
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/windows/CMakeCache.txt")
for build in windows:win64:x64 windows-i686:win32:x86; do
  folder=$out/${build%%:*}
  zip=${build#*:} zip=${zip%:*}
  msi "$folder/packaging/starmatrix.wxs" "$folder/starmatrix-$version-$zip.zip" \
    "$folder/starmatrix-$version-${build##*:}.msi"
done

made=""
for package in "$out"/linux*/*.deb "$out"/linux*/*.rpm "$out"/linux*/*.tar.gz \
  "$out"/windows*/*.zip "$out"/windows*/*.msi; do
  cp "$package" "$out/"
  echo "$out/$(basename "$package")"
  made="$made $(basename "$package")"
done
# The digests of the packages just made, a line each, in the order of their names in the C locale.
# shellcheck disable=SC2086 # the packages' names, one word each
(cd "$out" && printf '%s\n' $made | LC_ALL=C sort | xargs sha256sum -- >SHA256SUMS)
echo "$out/SHA256SUMS"

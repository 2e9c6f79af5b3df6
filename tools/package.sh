#!/bin/sh
# Builds the release packages, reproducibly:
#   tools/package.sh [FOLDER]    (FOLDER defaults to build/package)
# FOLDER/linux and FOLDER/windows are the release builds, without tests; the packages are
# copied to FOLDER: starmatrix_VERSION_amd64.deb, starmatrix-VERSION-linux-x86_64.tar.gz and
# starmatrix-VERSION-win64.zip. The same sources give the same bytes in any folder: every time
# stamp is SOURCE_DATE_EPOCH (the last commit's time, or the top changelog entry's date
# without git), in UTC, and every file's mode follows from umask 022.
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

mkdir -p "$out"
{
  cmake -S . -B "$out/linux" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSTARMATRIX_WERROR=ON
  cmake --build "$out/linux" -j2
  (cd "$out/linux" && cpack)

  cmake -S . -B "$out/windows" --toolchain cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF -DSTARMATRIX_WERROR=ON
  cmake --build "$out/windows" -j2
  (cd "$out/windows" && cpack)
} </dev/null >&2

for package in "$out"/linux/*.deb "$out"/linux/*.tar.gz "$out"/windows/*.zip; do
  cp "$package" "$out/"
  echo "$out/$(basename "$package")"
done

#!/bin/sh
# Tests that whoever publishes a build names themselves in its packages without editing a file:
# the settings STARMATRIX_HOMEPAGE, STARMATRIX_MAINTAINER and STARMATRIX_PUBLISHER, given other
# values than their defaults (with characters that XML writes otherwise), reach the Debian
# package (Homepage, Maintainer), the RPM package (URL, packager, vendor), the Windows program's
# file properties (CompanyName) and the Windows installer (its manufacturer, which the list of
# installed programs shows as the publisher, and its contact).
#   tools/packaging/test-settings.sh
# Builds the program without its tests for this machine and for 64-bit Windows in its scratch
# folder, makes their packages there with CPack, the installer of the zip as
# tools/packaging/package.sh makes it, and reads each field back from the package.
# shellcheck source=tools/packaging/common.sh
. "$(dirname "$0")/common.sh"
tools/host/install-packages.sh build packages windows msi
compiler_cache ccache
source_date_epoch

homepage=https://example.net/x
maintainer='A. Packager <packager@example.net>'
publisher='Smith & Sons'
# configure_and_pack FOLDER [ARGUMENT...]: a release build without tests in the scratch folder's
# FOLDER, configured with the settings and the ARGUMENTs, and its packages.
configure_and_pack() {
  folder=$work/$1
  shift
  {
    cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DSTARMATRIX_HOMEPAGE="$homepage" -DSTARMATRIX_MAINTAINER="$maintainer" \
      -DSTARMATRIX_PUBLISHER="$publisher" "$@"
    cmake --build "$folder" -j "$jobs" --target starmatrix starmatrix_docs
    (cd "$folder" && packaging cpack)
  } </dev/null >&2 || fail "the build in $folder, or its packages, failed"
}
# same WHAT ACTUAL EXPECTED: fails unless the field WHAT is EXPECTED.
same() {
  [ "$2" = "$3" ] || fail "$1 is '$2', not '$3'"
}

configure_and_pack linux
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$work/linux/CMakeCache.txt")
deb=$(ls "$work"/linux/*.deb)
same "the Debian package's Homepage" "$(dpkg-deb -f "$deb" Homepage)" "$homepage"
same "the Debian package's Maintainer" "$(dpkg-deb -f "$deb" Maintainer)" "$maintainer"
rpm=$(ls "$work"/linux/*.rpm)
same "the RPM package's URL" "$(rpm -qp --qf '%{URL}' "$rpm")" "$homepage"
same "the RPM package's packager" "$(rpm -qp --qf '%{PACKAGER}' "$rpm")" "$maintainer"
same "the RPM package's vendor" "$(rpm -qp --qf '%{VENDOR}' "$rpm")" "$publisher"

configure_and_pack windows --toolchain cmake/mingw-w64.cmake
zip=$work/windows/starmatrix-$version-win64.zip
msi=$work/windows/starmatrix-$version-x64.msi
msi "$work/windows/packaging/starmatrix.wxs" "$zip" "$msi"
same "starmatrix.exe's CompanyName" \
  "$(strings -el "$work/windows/starmatrix.exe" | sed -n '/^CompanyName$/{n;p;q}')" "$publisher"
# property NAME: the installer's property NAME.
property() {
  msiinfo export "$msi" Property | tr -d '\r' | sed -n "s/^$1\t//p"
}
same "the installer's Manufacturer" "$(property Manufacturer)" "$publisher"
same "the installer's ARPCONTACT" "$(property ARPCONTACT)" "$maintainer"

say "all passed"

#!/bin/sh
# Tests the packages as a user meets them, every format, and that the machine is left as it was.
#   tools/packaging/test-packages.sh
# Makes the packages twice, once in the tests' build folders and once from nothing in folders of
# its own; tests the first packages by format while the second are built, each script on its own
# (each runs alone too), then checks that the bytes of the two match, showing diffoscope's report
# of a package that differs:
#   tools/packaging/test-debian.sh    the Debian packages, one installed into a scratch root
#   tools/packaging/test-rpm.sh       the RPM packages, each installed into a scratch root
#   tools/packaging/test-tarball.sh   the tarballs, each machine's program run
#   tools/packaging/test-windows.sh   a Windows architecture's zip and installer, in a scratch
#                                     Wine prefix: x64 (x86's, which may need the emulated PC,
#                                     the part windows-i686 of tools/test.sh tests)
#   tools/packaging/test-settings.sh  the homepage, maintainer and publisher that a build is
#                                     configured with, in the packages of such a build
# It also checks the packages against their digests, SHA256SUMS, with sha256sum -c, and that
# SHA256SUMS names each package; SHA256SUMS is compared between the two builds too.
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

# The packages, made twice and compared. The first are made in the tests' own build folders
# (package.sh --test-builds), which the other parts build and test the same programs in, through the
# compiler cache that every build of tools/test.sh shares; they are the ones tested below. The
# second are built in folders of their own, through a compiler cache of their own that no other
# build uses, the cache folder's ccache-again (compiler_cache of tools/build.sh), so that no object
# of one build can come from the other; and with what a reproducible build must not depend on set
# otherwise: the build folders' paths, the time (a year on, by faketime), the umask, the locale and
# the time zone, and the sources' own times: it builds a copy of the checkout (all but its build
# folder) whose files are two years older than the last commit, as in a checkout whose files were
# written before it (more than the year that faketime adds to the times the build reads); the copy,
# build/package-sources, lies at the same path in every run, so that that build's compiler cache
# finds its objects again. The second build runs while the first packages are tested, its messages
# kept in build/package-again.log and shown when it fails.
packages=$root/build/package
packages_again=$root/build/package-again
again_log=${packages_again}.log
sources=$root/build/package-sources
rm -rf "$packages" "$packages_again" "$sources"
tools/packaging/package.sh --test-builds "$packages" >/dev/null
source_date_epoch
mkdir "$sources"
tar -C "$root" --exclude=./build -cf - . | tar -C "$sources" -xf -
find "$sources" -exec touch -h -d "@$((SOURCE_DATE_EPOCH - 2 * 366 * 86400))" {} +
(
  compiler_cache ccache-again
  umask 077
  # The time zone fourteen hours east of UTC, named in the POSIX form, which needs no tzdata.
  export LC_ALL=C.UTF-8 TZ=LINT-14
  # ccache itself keeps the real time (FAKETIME_SKIP_CMDS; the compilers it starts keep the
  # year on): it removes the temporary files of its folder that look an hour old, and under the
  # faked clock, files just written by the kernel look a year old, so that concurrent compiles
  # lost their results and compiled again on every run.
  export FAKETIME_SKIP_CMDS=ccache
  exec faketime -f +365d "$sources/tools/packaging/package.sh" "$packages_again" >/dev/null \
    2>"$again_log"
) &
again=$!
# A format test that fails ends this script once the second build has ended, so that nothing of
# it runs on.
# shellcheck disable=SC2016 # expanded when the command runs
on_exit 'wait "$again" 2>/dev/null'

tools/packaging/test-debian.sh "$packages"
tools/packaging/test-rpm.sh "$packages"
tools/packaging/test-tarball.sh "$packages"
tools/packaging/test-windows.sh x64 "$packages"
tools/packaging/test-settings.sh

# The digests beside the packages, as a user checks a download with them, and a line for each
# package.
(cd "$packages" && sha256sum -c SHA256SUMS) || fail "the packages do not match SHA256SUMS"
listed=$(sed 's/^[0-9a-f]\{64\}  //' "$packages/SHA256SUMS")
made=$(cd "$packages" && printf '%s\n' ./*.deb ./*.rpm ./*.tar.gz ./*.zip ./*.msi |
  sed 's|^\./||' | LC_ALL=C sort)
[ "$listed" = "$made" ] || fail "SHA256SUMS names other files than the packages:" \
  "$(printf '%s\n' "$listed")"

wait "$again" || {
  cat "$again_log" >&2
  fail "the second build of the packages failed; its messages above, and in $again_log"
}
shared=$(cache_folder ccache 2>/dev/null) &&
  grep -F "CCACHE_DIR=$shared;" "$packages_again"/*/CMakeCache.txt &&
  fail "the second build was configured with the shared compiler cache"
# differs FIRST SECOND: diffoscope's report of what differs inside the two files, as text on
# standard error, at most 200 kB of it, going into no further archive after two minutes, so that
# a large difference still ends. Its status is 1 when they differ, 2 when it could not say.
differs() {
  diffoscope --no-progress --text - --max-text-report-size 200000 --timeout 120 "$1" "$2" \
    </dev/null >&2 || [ $? -eq 1 ] || say "diffoscope could not compare $1 with $2"
}
for file in linux/starmatrix windows/starmatrix.exe; do
  [ -f "$packages/$file" ] || fail "$file was not built"
done
for file in $(cd "$packages" && ls ./*.deb ./*.rpm ./*.tar.gz ./*.zip ./*.msi SHA256SUMS \
  linux/starmatrix windows/starmatrix.exe); do
  sum=$(sha256sum <"$packages/$file")
  sum_again=$(sha256sum <"$packages_again/$file")
  [ "$sum" = "$sum_again" ] || {
    differs "$packages/$file" "$packages_again/$file"
    fail "$file differs between two builds; diffoscope's report above"
  }
  echo "reproducible: $file ${sum%% *}"
done

tools/host/snapshot.sh compare "$work/host" || fail "the package tests changed the machine"
say "all passed in $(since "$started") s"

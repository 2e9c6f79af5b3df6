#!/bin/sh
# Tests the packages as a user meets them. Builds them twice, in two fresh folders, and checks
# that the bytes match; lints the Debian package (lintian) and the manual page (mandoc); installs
# the Debian package, runs starmatrix from PATH and reads its manual page, then removes it and
# checks that nothing of it is left; unpacks the zip and runs the end-to-end tests against the
# unpacked starmatrix.exe under Wine. Installs what it needs when it is missing. Needs root (dpkg)
# and the native test build (build/native with BUILD_TESTING=ON), whose test binary holds the
# end-to-end tests.
set -eu
cd "$(dirname "$0")/.."
root=$PWD
export LC_ALL=C
started=$(date +%s)

fail() {
  echo "test-packages: $*" >&2
  exit 1
}

groups=""
for machine in $(tools/linux-machines.sh cross | cut -d ' ' -f 1); do
  groups="$groups cross-linux-$machine"
done
tools/install-packages.sh build tests windows wine packages $groups

# Two builds in different folders; the first one's packages are the ones tested below.
a=$root/build/package
b=$root/build/package-again
rm -rf "$a" "$b"
tools/package.sh "$a" >/dev/null
tools/package.sh "$b" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$a/linux/CMakeCache.txt")
description=$(sed -n 's/^CMAKE_PROJECT_DESCRIPTION:STATIC=//p' "$a/linux/CMakeCache.txt")
deb=starmatrix_${version}_amd64.deb
zip=starmatrix-$version-win64.zip
for file in "$zip" linux/starmatrix windows/starmatrix.exe; do
  [ -f "$a/$file" ] || fail "$file was not built"
done
for file in $(cd "$a" && ls ./*.deb ./*.tar.gz ./*.zip linux/starmatrix windows/starmatrix.exe); do
  sum_a=$(sha256sum <"$a/$file")
  sum_b=$(sha256sum <"$b/$file")
  [ "$sum_a" = "$sum_b" ] || fail "$file differs between two builds"
  echo "reproducible: $file ${sum_a%% *}"
done

row1='  *     *     *\r\n'
row2='     *  *  *   \r\n'
row3='  *  *  *  *  *\r\n'
printf "Zadej rozmer matice: Tisk matice\r\n$row1$row2$row3$row2$row1" >"$a/expected.out"

# Package metadata: root owns everything, files are 0644 or 0755, folders 0755.
modes_ok() {
  awk '$2 != "root/root" || $1 !~ /^(-rw-r--r--|-rwxr-xr-x|drwxr-xr-x)$/ { bad = 1; print }
       END { exit bad }'
}
# Each Linux machine's packages: the machine, Debian's name for it, and the emulator that runs its
# programs here, as the machine's toolchain file names it (none for this machine's own). The table
# comes in on descriptor 3, so that nothing in the loop can read it from standard input.
tools/linux-machines.sh >"$a/machines"
while read -r machine architecture _ <&3; do
  emulator=""
  if [ -f "cmake/linux-$machine.cmake" ]; then
    emulator=/usr/bin/$(sed -n 's/^set(STARMATRIX_QEMU \(.*\))$/\1/p' "cmake/linux-$machine.cmake")
  fi
  machine_deb=starmatrix_${version}_$architecture.deb
  tgz=starmatrix-$version-linux-$machine.tar.gz
  [ -f "$a/$machine_deb" ] && [ -f "$a/$tgz" ] || fail "the packages for $machine were not built"
  dpkg-deb -c "$a/$machine_deb" | modes_ok || fail "$machine_deb has a file with another owner or mode"
  tar -tvzf "$a/$tgz" | modes_ok || fail "$tgz has a file with another owner or mode"
  [ "$(dpkg-deb -f "$a/$machine_deb" Version)" = "$version" ] ||
    fail "$machine_deb does not carry version $version"
  [ "$(dpkg-deb -f "$a/$machine_deb" Architecture)" = "$architecture" ] ||
    fail "$machine_deb is not for $architecture"
  # CPack installs the tarball's files with a prefix and the Debian package's with DESTDIR; the
  # same files come out, the lintian overrides aside.
  dpkg-deb -c "$a/$machine_deb" | awk '/^-/ { print $6 }' | sed 's|^\./usr/||' |
    grep -v '^share/lintian/' | sort >"$a/deb.files"
  tar -tvzf "$a/$tgz" | awk '/^-/ { print $6 }' | sed 's|^[^/]*/||' | sort >"$a/tgz.files"
  cmp -s "$a/deb.files" "$a/tgz.files" || fail "$machine_deb and $tgz hold different files"

  # Lint: lintian at every level, with only the override the package carries. Lintian also
  # reads words out of the machine code, where another machine's instructions can spell one it
  # takes for a typo ("TEh" in the aarch64 program); the program's own text is the same on every
  # machine and is checked in this machine's package.
  suppress=""
  [ -z "$emulator" ] || suppress="--suppress-tags spelling-error-in-binary"
  lint=$(lintian --fail-on error,warning,info,pedantic --display-info --pedantic $suppress \
    "$a/$machine_deb" 2>/dev/null) || fail "lintian found problems in $machine_deb: $lint"
  [ -z "$lint" ] || fail "lintian: $lint"

  # The program from the tarball, as unpacked, on its own machine or under the emulator.
  unpacked=$a/unpacked-$machine
  mkdir -p "$unpacked"
  tar -xzf "$a/$tgz" -C "$unpacked"
  program=$(find "$unpacked" -path '*/bin/starmatrix')
  printf '5\n\n' | $emulator "$program" >"$a/actual.out" ||
    fail "the $machine program from $tgz exited with $?"
  cmp -s "$a/expected.out" "$a/actual.out" || fail "the $machine program printed other bytes"
done 3<"$a/machines"

# mandoc's style level, with nothing to say.
man_page=$a/linux/packaging/starmatrix.1
lint=$(mandoc -T lint -W style "$man_page" 2>&1) || fail "mandoc: $lint"
[ -z "$lint" ] || fail "mandoc: $lint"
mandoc -T ascii "$man_page" | tail -n 1 | grep -q "starmatrix $version" ||
  fail "the manual page's footer does not give version $version"

# The Windows file properties: each value follows its name in the version resource.
resource_value() {
  strings -el "$a/windows/starmatrix.exe" | sed -n "/^$1\$/{n;p;q}"
}
[ "$(resource_value FileVersion)" = "$version" ] ||
  fail "starmatrix.exe: FileVersion is not $version"
[ "$(resource_value ProductVersion)" = "$version" ] ||
  fail "starmatrix.exe: ProductVersion is not $version"
[ "$(resource_value FileDescription)" = "$description" ] ||
  fail "starmatrix.exe: FileDescription is not the project's description"

# Install the Debian package and meet the program as a user does.
if dpkg -s starmatrix >/dev/null 2>&1; then
  dpkg -r starmatrix >/dev/null
fi
dpkg -i "$a/$deb" >/dev/null
trap 'dpkg -r starmatrix >/dev/null 2>&1 || true' EXIT
dpkg -L starmatrix >"$a/installed.list"
[ "$(command -v starmatrix)" = /usr/bin/starmatrix ] || fail "starmatrix is not on PATH"

printf '5\n\n' | starmatrix >"$a/actual.out" || fail "starmatrix exited with $? for size 5"
cmp "$a/expected.out" "$a/actual.out" || fail "starmatrix printed other bytes for size 5"

[ "$(man -w starmatrix)" = /usr/share/man/man1/starmatrix.1.gz ] || fail "man -w does not find it"
whatis starmatrix | grep -qF "starmatrix (1)" || fail "whatis does not find starmatrix"
# Without justification man keeps no formatted copy in its cache, which would outlive the package.
man --nj starmatrix 2>/dev/null | grep -q "Tisk matice" || fail "man starmatrix shows no page"

# The end-to-end tests once more, against the installed program.
e2e=$root/build/native/tests/starmatrix_tests
[ -x "$e2e" ] || fail "$e2e is missing: build the native preset with BUILD_TESTING=ON first"
STARMATRIX_PROGRAM=/usr/bin/starmatrix "$e2e" --gtest_filter='EndToEnd.*' --gtest_brief=1 \
  </dev/null || fail "end-to-end tests failed against the installed program"

dpkg -r starmatrix >/dev/null
trap - EXIT
while read -r path; do
  # A folder may stay when another package owns it too.
  if [ -e "$path" ] && ! { [ -d "$path" ] && dpkg -S "$path" >/dev/null 2>&1; }; then
    fail "$path is left after dpkg -r"
  fi
done <"$a/installed.list"
# A new shell, since this one remembers where it found the program.
! sh -c 'command -v starmatrix' >/dev/null || fail "starmatrix is still on PATH after dpkg -r"

# The zip, unpacked into a fresh folder: the stripped program, README, LICENSE and notices.
unpacked=$a/unzipped
mkdir "$unpacked"
unzip -q "$a/$zip" -d "$unpacked"
top=$unpacked/starmatrix-$version-win64
[ "$(ls -A "$unpacked")" = "starmatrix-$version-win64" ] &&
  [ "$(ls -A "$top" | tr '\n' ' ')" = "LICENSE README.md THIRD-PARTY-NOTICES starmatrix.exe " ] ||
  fail "$zip holds other files: $(cd "$unpacked" && find . | sort)"
if x86_64-w64-mingw32-objdump -t "$top/starmatrix.exe" | grep -q '^\['; then
  fail "starmatrix.exe in $zip still has its symbols"
fi

# The end-to-end tests under Wine, in the Windows test build's prefix, as the windows-e2e test
# preset runs them; a terminal's bytes under Wine are Wine's, not the program's, so those tests
# stay out.
wine=/usr/lib/wine/wine64
prefix=$root/build/windows/wineprefix
status=0
STARMATRIX_PROGRAM="sh $root/tools/wine-run.sh $wine $prefix $top/starmatrix.exe" \
  "$e2e" --gtest_filter='EndToEnd.*:-EndToEnd.OnATerminal*' --gtest_brief=1 </dev/null || status=$?
sh tools/wine-prefix.sh "$wine" stop "$prefix"
[ "$status" -eq 0 ] || fail "end-to-end tests failed against the unpacked starmatrix.exe"

echo "test-packages: all passed in $(($(date +%s) - started)) s"

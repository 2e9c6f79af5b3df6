#!/bin/sh
# Tests the packages as a user meets them. Builds them twice, in two fresh folders, and checks
# that the bytes match; lints the Debian packages (lintian), the RPM packages (rpmlint) and the
# manual page (mandoc); installs each machine's RPM package into a scratch root, runs the program
# from there and removes it again; installs the Debian package, runs starmatrix from PATH and
# reads its manual page, then removes it and checks that nothing of it is left; unpacks the zip
# and runs the end-to-end tests against the unpacked starmatrix.exe under Wine; installs the
# Windows installer under Wine, runs starmatrix from PATH and the end-to-end tests against it,
# uninstalls it and checks that nothing of it is left, and replaces an older version with it.
# Installs what it needs when it is missing. Needs root (dpkg) and the native test build
# (build/native with BUILD_TESTING=ON), whose test binary holds the end-to-end tests.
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
tools/install-packages.sh build tests windows wine packages msi $groups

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
for file in "$zip" "starmatrix-$version-x64.msi" linux/starmatrix windows/starmatrix.exe; do
  [ -f "$a/$file" ] || fail "$file was not built"
done
for file in $(cd "$a" && ls ./*.deb ./*.rpm ./*.tar.gz ./*.zip ./*.msi linux/starmatrix \
  windows/starmatrix.exe); do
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
# What an RPM package holds, a line for each file or folder: mode, owner/group, path.
rpm_contents() {
  rpm -qp --qf '[%{FILEMODES:perms} %{FILEUSERNAME}/%{FILEGROUPNAME} %{FILENAMES}\n]' "$1"
}
# The machines that rpm installs packages for here without being told to ignore the machine.
rpm_machines=" $(rpm --showrc | sed -n 's/^compatible archs *: //p') "
# Each Linux machine's packages: the machine, Debian's and rpm's names for it, and the emulator
# that runs its programs here, as the machine's toolchain file names it (none for this machine's
# own). The table comes in on descriptor 3, so that nothing in the loop can read it from standard
# input.
tools/linux-machines.sh >"$a/machines"
while read -r machine architecture rpm_architecture _ <&3; do
  emulator=""
  if [ -f "cmake/linux-$machine.cmake" ]; then
    emulator=/usr/bin/$(sed -n 's/^set(STARMATRIX_QEMU \(.*\))$/\1/p' "cmake/linux-$machine.cmake")
  fi
  machine_deb=starmatrix_${version}_$architecture.deb
  tgz=starmatrix-$version-linux-$machine.tar.gz
  # rpm's own name: starmatrix-VERSION-RELEASE.ARCH.rpm, with the release CPack was given.
  machine_rpm=$(cd "$a" && ls "starmatrix-$version-"*".$rpm_architecture.rpm" 2>/dev/null) || true
  [ -f "$a/$machine_deb" ] && [ -f "$a/$tgz" ] && [ -n "$machine_rpm" ] ||
    fail "the packages for $machine were not built"
  [ "$machine_rpm" = "$(rpm -qp --qf '%{NAME}-%{VERSION}-%{RELEASE}.%{ARCH}.rpm' "$a/$machine_rpm")" ] ||
    fail "$machine_rpm is not named as rpm names it"
  [ "$(rpm -qp --qf '%{VERSION} %{ARCH} %{OS}' "$a/$machine_rpm")" = \
    "$version $rpm_architecture linux" ] || fail "$machine_rpm is not version $version for $machine"
  dpkg-deb -c "$a/$machine_deb" | modes_ok || fail "$machine_deb has a file with another owner or mode"
  tar -tvzf "$a/$tgz" | modes_ok || fail "$tgz has a file with another owner or mode"
  rpm_contents "$a/$machine_rpm" | modes_ok || fail "$machine_rpm has a file with another owner or mode"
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
  rpm_contents "$a/$machine_rpm" | awk '/^-/ { print $3 }' | sed 's|^/usr/||' | sort >"$a/rpm.files"
  cmp -s "$a/rpm.files" "$a/tgz.files" || fail "$machine_rpm and $tgz hold different files"
  # Of the folders, the package owns its doc folder only, none that the system has anyway.
  folders=$(rpm_contents "$a/$machine_rpm" | awk '/^d/ { print $3 }')
  [ "$folders" = /usr/share/doc/starmatrix ] || fail "$machine_rpm owns the folders $folders"

  # Lint: lintian at every level, with only the override the package carries. Lintian also
  # reads words out of the machine code, where another machine's instructions can spell one it
  # takes for a typo ("TEh" in the aarch64 program); the program's own text is the same on every
  # machine and is checked in this machine's package.
  suppress=""
  [ -z "$emulator" ] || suppress="--suppress-tags spelling-error-in-binary"
  lint=$(lintian --fail-on error,warning,info,pedantic --display-info --pedantic $suppress \
    "$a/$machine_deb" 2>/dev/null) || fail "lintian found problems in $machine_deb: $lint"
  [ -z "$lint" ] || fail "lintian: $lint"
  # rpmlint with the project's settings, which say why each message left out is.
  lint=$(rpmlint -c packaging/rpmlint.toml "$a/$machine_rpm" 2>&1) ||
    fail "rpmlint found problems in $machine_rpm: $lint"
  case $lint in
    *" 0 errors, 0 warnings, "*) ;;
    *) fail "rpmlint: $lint" ;;
  esac

  # The program from the tarball, as unpacked, on its own machine or under the emulator.
  unpacked=$a/unpacked-$machine
  mkdir -p "$unpacked"
  tar -xzf "$a/$tgz" -C "$unpacked"
  program=$(find "$unpacked" -path '*/bin/starmatrix')
  printf '5\n\n' | $emulator "$program" >"$a/actual.out" ||
    fail "the $machine program from $tgz exited with $?"
  cmp -s "$a/expected.out" "$a/actual.out" || fail "the $machine program printed other bytes"

  # The RPM package, installed into a root of its own with its own database, run from there and
  # erased. It needs nothing but rpm itself (no other package, no scriptlet), so no --nodeps; a
  # machine that this one's rpm does not count as its own needs --ignorearch. Debian's rpm warns
  # on every install and erase that Debian's packages come through dpkg; --force-debian quiets
  # that, since this root is not Debian's.
  scratch=$a/rpm-root-$machine
  mkdir "$scratch"
  ignorearch=""
  case $rpm_machines in *" $rpm_architecture "*) ;; *) ignorearch=--ignorearch ;; esac
  rpm --root "$scratch" --dbpath /var/lib/rpm --force-debian -i $ignorearch "$a/$machine_rpm" ||
    fail "rpm cannot install $machine_rpm"
  rpm --root "$scratch" --dbpath /var/lib/rpm -q starmatrix >/dev/null ||
    fail "rpm does not know starmatrix after installing $machine_rpm"
  rpm --root "$scratch" --dbpath /var/lib/rpm -V starmatrix ||
    fail "the files installed from $machine_rpm differ from the package's"
  printf '5\n\n' | $emulator "$scratch/usr/bin/starmatrix" >"$a/actual.out" ||
    fail "the $machine program from $machine_rpm exited with $?"
  cmp -s "$a/expected.out" "$a/actual.out" ||
    fail "the $machine program from $machine_rpm printed other bytes"
  rpm --root "$scratch" --dbpath /var/lib/rpm --force-debian -e starmatrix ||
    fail "rpm cannot erase starmatrix"
  # Nothing of the package is left: none of its files and folders, and nothing but folders
  # beside the database.
  left=$(rpm_contents "$a/$machine_rpm" | while read -r _ _ path; do
    [ ! -e "$scratch$path" ] || echo "$path"
  done)
  [ -z "$left" ] || fail "$left left after rpm -e starmatrix ($machine_rpm)"
  left=$(cd "$scratch" && find . -path ./var/lib/rpm -prune -o ! -type d -print)
  [ -z "$left" ] || fail "$left left after rpm -e starmatrix ($machine_rpm)"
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
wine_run="sh $root/tools/wine-run.sh $wine $prefix"
e2e_under_wine() {
  STARMATRIX_PROGRAM="$wine_run $1" \
    "$e2e" --gtest_filter='EndToEnd.*:-EndToEnd.OnATerminal*' --gtest_brief=1 </dev/null
}
# The prefix is made ready first, as the Windows tests' fixture does: making it takes longer than
# one test's time bound.
trap 'sh "$root/tools/wine-prefix.sh" "$wine" stop "$prefix"' EXIT
sh tools/wine-prefix.sh "$wine" start "$prefix"
e2e_under_wine "$top/starmatrix.exe" ||
  fail "end-to-end tests failed against the unpacked starmatrix.exe"

# The installer, in the same prefix, as a user meets it: msiexec installs it into Program Files
# and puts that folder on the system PATH, where a new process finds starmatrix; the end-to-end
# tests run against the program found there; the list of installed programs shows its version
# and publisher; msiexec /x takes it all away again.
msi=starmatrix-$version-x64.msi
installed="$prefix/drive_c/Program Files/starmatrix"
product_code=$(msiinfo export "$a/$msi" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p')
# An older version, made of the same files by the same script, to be replaced in place.
old_version=0.9.0
old_product_code='{6A0C1E52-93D4-4F7B-8E21-5B7F0D3C9A64}'
sed -e "s/<Product Id=\"[^\"]*\"/<Product Id=\"$old_product_code\"/" \
  -e 's/<Package Id="[^"]*"/<Package Id="0F4B8D27-61E3-4C95-A7D0-3E9B2C58F1A6"/' \
  -e "s/ Version=\"$version\"/ Version=\"$old_version\"/" \
  "$a/windows/packaging/starmatrix.wxs" >"$a/old.wxs"
old_msi=old/starmatrix-$old_version-x64.msi
mkdir "$a/old"
SOURCE_DATE_EPOCH=$started tools/make-msi.sh "$a/old.wxs" \
  "$a/windows/msi/starmatrix-$version-win64" "$a/$old_msi" </dev/null 2>/dev/null
# A Windows command in a new process, with the package folder as its working folder; cmd's
# line ends and wixl's warnings are dropped.
in_wine() {
  (cd "$a" && $wine_run "$@" </dev/null 2>/dev/null) | tr -d '\r'
}
run_msiexec() {
  (cd "$a" && $wine_run msiexec "$@" /qn </dev/null >/dev/null 2>&1)
}
# Where a new process finds starmatrix.exe through PATH, in brackets: [] when nowhere.
found_on_path() {
  in_wine cmd /c 'for %i in (starmatrix.exe) do @echo [%~$PATH:i]'
}
# How many of PATH's entries are the installed folder.
path_entries() {
  in_wine cmd /c echo %PATH% | tr ';' '\n' | grep -c -x -F 'C:\Program Files\starmatrix\' ||
    true
}
# A value of the product's entry in the list of installed programs; nothing when there is none.
listed() {
  in_wine reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1" /v "$2" |
    sed -n "s/^ *$2 *REG_SZ *//p"
}
# The system's PATH as the registry holds it: its type, a blank, and its value.
environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
system_path() {
  in_wine reg query "$environment" /v PATH | sed -n 's/^ *PATH  *\(REG_[A-Z_]*\)  */\1 /p'
}
# A PATH without empty entries.
tidy() {
  sed 's/;;*/;/g; s/^\(REG_[A-Z_]*\) ;/\1 /; s/;$//'
}
# Wine's msiexec /x takes the folder off PATH but leaves the separator before it, and Wine's cmd
# finds no program past such an empty entry; so the prefix's PATH is put back as it was before
# the install, lest the separators pile up over runs.
restore_path() {
  in_wine reg add "$environment" /v PATH /t "${path_before%% *}" /d "${path_before#* }" /f \
    >/dev/null
}
gone_check() {
  [ ! -e "$installed" ] || fail "$installed is left after msiexec /x: $(ls -A "$installed")"
  [ "$(found_on_path)" = "[]" ] ||
    fail "starmatrix.exe is still found through PATH after msiexec /x"
  [ "$(system_path | tidy)" = "$path_before" ] ||
    fail "PATH is $(system_path) after msiexec /x, not $path_before"
  [ -z "$(listed "$product_code" DisplayVersion)" ] ||
    fail "starmatrix is still in the list of installed programs after msiexec /x"
  restore_path
}

# What an earlier run that was stopped may have left.
if [ -e "$installed" ]; then
  run_msiexec /x "$product_code" || run_msiexec /x "$old_product_code" || true
fi
path_before=$(system_path | tidy)
case $path_before in
  REG_*' '?*) ;;
  *) fail "the prefix's PATH cannot be read: $path_before" ;;
esac
gone_check
trap 'run_msiexec /x "$product_code" || true
  restore_path
  sh "$root/tools/wine-prefix.sh" "$wine" stop "$prefix"' EXIT
run_msiexec /i "$msi" || fail "msiexec /i $msi failed with $?"
files=$(ls -A "$installed" | tr '\n' ' ')
[ "$files" = "LICENSE README.md THIRD-PARTY-NOTICES starmatrix.exe " ] ||
  fail "$msi installed other files: $(ls -A "$installed")"
cmp -s "$installed/starmatrix.exe" "$top/starmatrix.exe" ||
  fail "the installed starmatrix.exe is not the one in $zip"
[ "$(found_on_path)" = '[C:\Program Files\starmatrix\starmatrix.exe]' ] ||
  fail "a new process finds $(found_on_path) for starmatrix.exe through PATH"
[ "$(path_entries)" -eq 1 ] || fail "the folder is on PATH $(path_entries) times"
printf '5\n\n' | (cd "$a" && $wine_run cmd /c starmatrix 2>/dev/null) >"$a/actual.out" ||
  fail "cmd /c starmatrix exited with $?"
cmp -s "$a/expected.out" "$a/actual.out" || fail "cmd /c starmatrix printed other bytes for size 5"
[ "$(listed "$product_code" DisplayVersion)" = "$version" ] ||
  fail "the list of installed programs does not show version $version"
[ "$(listed "$product_code" Publisher)" = "$(resource_value CompanyName)" ] ||
  fail "the list of installed programs does not show the publisher that starmatrix.exe names"
# The program by its bare name, as the loader finds it through PATH.
e2e_under_wine starmatrix.exe || fail "end-to-end tests failed against the installed starmatrix.exe"
run_msiexec /x "$msi" || fail "msiexec /x $msi failed with $?"
gone_check

# Version $old_version, then this one over it: the older one goes, the folder stays on PATH once.
trap 'run_msiexec /x "$product_code" || run_msiexec /x "$old_product_code" || true
  restore_path
  sh "$root/tools/wine-prefix.sh" "$wine" stop "$prefix"' EXIT
run_msiexec /i "$old_msi" || fail "msiexec /i $old_msi failed with $?"
[ "$(listed "$old_product_code" DisplayVersion)" = "$old_version" ] ||
  fail "the list of installed programs does not show version $old_version"
run_msiexec /i "$msi" || fail "msiexec /i $msi over version $old_version failed with $?"
[ -z "$(listed "$old_product_code" DisplayVersion)" ] ||
  fail "version $old_version is still installed beside $version"
[ "$(listed "$product_code" DisplayVersion)" = "$version" ] ||
  fail "version $version is not installed over version $old_version"
[ "$(path_entries)" -eq 1 ] || fail "after the upgrade the folder is on PATH $(path_entries) times"
cmp -s "$installed/starmatrix.exe" "$top/starmatrix.exe" ||
  fail "the upgrade left no starmatrix.exe"
# And back: the older version refuses to replace the newer one.
! run_msiexec /i "$old_msi" || fail "version $old_version installed over version $version"
[ "$(listed "$product_code" DisplayVersion)" = "$version" ] ||
  fail "version $version is gone after an attempt to install version $old_version"
run_msiexec /x "$msi" || fail "msiexec /x $msi failed with $?"
gone_check
trap - EXIT
sh tools/wine-prefix.sh "$wine" stop "$prefix"

echo "test-packages: all passed in $(($(date +%s) - started)) s"

#!/bin/sh
# Tests one Windows architecture's zip and installer as a user meets them, under Wine:
#   tools/packaging/test-windows.sh [--hand-off HAND_OFF] ARCHITECTURE [FOLDER]
# ARCHITECTURE is the installer's: x64 or x86. FOLDER holds the packages of
# tools/packaging/package.sh; without it they are built into build/package.
# Checks the program's version resource and machine; unpacks the zip into a scratch folder,
# checks its files, that the program is stripped and built for the machine, and that the manual
# page is the rendered one; checks the installer's platform and Program Files folder. Then, under
# Wine: runs the end-to-end tests against the unpacked program; installs the installer with
# msiexec, checks the installed files and the manual page among them, finds starmatrix through
# PATH in a new process, runs it and the end-to-end tests against it, checks the list of
# installed programs, uninstalls it and checks that nothing of it is left; replaces an older
# version with it and refuses the way back. All of it in a Wine prefix of its own, made in the
# scratch folder and thrown away with it. x86's loader needs a kernel that runs 32-bit programs:
# on one that runs none (ia32_emulation=off) the checks under Wine run in the emulated PC
# (tools/pc/run.sh), as this script given --in-pc FOLDER, FOLDER holding what this run made for
# them (in build/pc, which the PC sees), and a line on standard error says so. Given --hand-off
# HAND_OFF, a folder of the checkout, the script makes that folder so and stops, for a caller
# that starts the PC itself (the part windows-i686 of tools/test.sh, whose one boot runs the
# suites too) and removes the folder afterwards. Installs what it needs when it is missing, and
# builds the end-to-end tests' binary in build/native.
# shellcheck source=tools/packaging/common.sh
. "$(dirname "$0")/common.sh"
# shellcheck source=tools/wine/lib.sh
. "$tools/wine/lib.sh"

# Each architecture: the zip's name for it, its build folder in FOLDER, the Wine loader that runs
# its programs (and whether it is a 32-bit program, which some kernels cannot run), its objdump,
# the file format objdump names for its programs, the installer's template (platform and
# language) and Program Files folder as the installer names them, the folder in Program Files of
# its Wine prefix that it installs into, its groups of tools/host/debian-packages.
usage="usage: $0 [--hand-off HAND_OFF] x64|x86 [FOLDER]"
in_pc="" hand_off=""
case ${1:-} in
  --in-pc)
    in_pc=$2
    shift 2
    ;;
  --hand-off)
    hand_off=$2
    shift 2
    ;;
esac
[ $# -ge 1 ] || misuse "$usage"
architecture=$1
shift
case $architecture in
  x64)
    zip_name=win64 build=windows wine=$wine64 wine_32_bit=no
    objdump=x86_64-w64-mingw32-objdump pe_format=pei-x86-64
    msi_template='x64;1033' msi_program_files=ProgramFiles64Folder
    program_files='Program Files' groups="windows wine"
    ;;
  x86)
    # A 32-bit prefix has one Program Files folder, the 32-bit one.
    zip_name=win32 build=windows-i686 wine=$wine32 wine_32_bit=yes
    objdump=i686-w64-mingw32-objdump pe_format=pei-i386
    msi_template='Intel;1033' msi_program_files=ProgramFilesFolder
    program_files='Program Files' groups="cross-windows-i686 wine32"
    ;;
  *) misuse "$usage" ;;
esac

# The files that the zip's folder and the installed folder hold, as names prints them.
files="LICENSE README.md THIRD-PARTY-NOTICES starmatrix.exe starmatrix.html "
# manual_ok FILE: whether FILE is the manual page of this version rendered as HTML: its title,
# a section's heading and the version in its foot.
manual_ok() {
  grep -q -F '<title>STARMATRIX(1)</title>' "$1" &&
    grep -q -F '<h1 class="Sh" id="EXIT_STATUS">' "$1" &&
    grep -q -F "starmatrix $version" "$1"
}
# assignment NAME VALUE: a line of the shell that sets NAME to VALUE.
assignment() {
  printf "%s='%s'\n" "$1" "$(printf '%s' "$2" | sed "s/'/'\\\\''/g")"
}
# The older version that the installer must replace, and must not be replaced by.
old_version=0.9.0
old_product_code='{6A0C1E52-93D4-4F7B-8E21-5B7F0D3C9A64}'
if [ -z "$in_pc" ]; then
  # shellcheck disable=SC2086 # one word a group
  tools/host/install-packages.sh build tests packages msi $groups
  build_end_to_end
  use_packages "$@"
  windows=$packages/$build
  zip=starmatrix-$version-$zip_name.zip
  msi=starmatrix-$version-$architecture.msi
  for file in "$zip" "$msi" "$build/starmatrix.exe"; do
    [ -f "$packages/$file" ] || fail "$file was not built"
  done

  # The Windows file properties: each value follows its name in the version resource.
  resource_value() {
    strings -el "$windows/starmatrix.exe" | sed -n "/^$1\$/{n;p;q}"
  }
  [ "$(resource_value FileVersion)" = "$version" ] || fail "starmatrix.exe: FileVersion is not $version"
  [ "$(resource_value ProductVersion)" = "$version" ] ||
    fail "starmatrix.exe: ProductVersion is not $version"
  [ "$(resource_value FileDescription)" = "$description" ] ||
    fail "starmatrix.exe: FileDescription is not the project's description"

  # The zip, unpacked into a fresh folder: the stripped program, its manual page, README, LICENSE
  # and notices.
  unpacked=$work/unzipped
  mkdir "$unpacked"
  unzip -q "$packages/$zip" -d "$unpacked"
  top=$unpacked/${zip%.zip}
  if [ "$(names "$unpacked")" != "${zip%.zip} " ] ||
    [ "$(names "$top")" != "$files" ]; then
    fail "$zip holds other files: $(cd "$unpacked" && find . | sort)"
  fi
  manual_ok "$top/starmatrix.html" || fail "starmatrix.html in $zip is not the manual page"
  if "$objdump" -t "$top/starmatrix.exe" | grep -q '^\['; then
    fail "starmatrix.exe in $zip still has its symbols"
  fi
  for program in "$windows/starmatrix.exe" "$top/starmatrix.exe"; do
    format=$("$objdump" -f "$program" 2>&1 | sed -n 's/.*file format //p')
    [ "$format" = "$pe_format" ] || fail "$program is not a $pe_format program: $format"
  done

  # The installer's platform, in its summary, and the Program Files folder it installs into.
  template=$(msiinfo suminfo "$packages/$msi" | sed -n 's/^Template: //p')
  [ "$template" = "$msi_template" ] || fail "$msi: its template is $template, not $msi_template"
  msiinfo export "$packages/$msi" Directory | tr -d '\r' |
    grep -q -x "INSTALLDIR	$msi_program_files	starmatrix" ||
    fail "$msi does not install into starmatrix in $msi_program_files"

  product_code=$(msiinfo export "$packages/$msi" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p')
  # An older version, made of the same files by the same script, to be replaced in place.
  sed -e "s/<Product Id=\"[^\"]*\"/<Product Id=\"$old_product_code\"/" \
    -e 's/<Package Id="[^"]*"/<Package Id="0F4B8D27-61E3-4C95-A7D0-3E9B2C58F1A6"/' \
    -e "s/ Version=\"$version\"/ Version=\"$old_version\"/" \
    "$windows/packaging/starmatrix.wxs" >"$work/old.wxs"
  old_msi=old/starmatrix-$old_version-$architecture.msi
  # Its files are the zip's, unpacked once more: make-msi.sh sets their times.
  mkdir "$work/old" "$work/old/files"
  unzip -q "$packages/$zip" -d "$work/old/files"
  SOURCE_DATE_EPOCH=$(date +%s) tools/packaging/make-msi.sh "$work/old.wxs" \
    "$work/old/files/${zip%.zip}" "$work/$old_msi" </dev/null 2>/dev/null
  # The installers are run from the scratch folder, by their names there.
  cp "$packages/$msi" "$work/$msi"
  company=$(resource_value CompanyName)

  # The rest runs programs under Wine. A kernel that runs no 32-bit program runs no 32-bit
  # loader: there the rest runs in the emulated PC (tools/pc/run.sh), this script once more,
  # given what it made here in a folder of the checkout, which the PC sees; a 64-bit loader that
  # does not run is a failure.
  if [ -n "$hand_off" ] || ! loader_runs "$wine"; then
    [ "$wine_32_bit" = yes ] || fail "$wine does not run on this machine"
    if [ -n "$hand_off" ]; then
      handoff=$hand_off
    else
      say "$architecture: this machine's kernel starts no 32-bit program; the checks" \
        "under Wine run in the emulated PC"
      handoff=$root/build/pc/test-windows-$architecture
      # shellcheck disable=SC2016 # expanded when the command runs
      on_exit 'rm -rf "$handoff"'
    fi
    rm -rf "$handoff"
    mkdir -p "$handoff"
    cp -R "$top" "$work/$msi" "$work/old" "$handoff/"
    # The bytes that a size of 5 prints, made here: the PC has no compiler to make them with.
    expected_star 5 >"$handoff/expected.out" || fail "the expected bytes cannot be made"
    # The values, each as a line of the shell that sets it.
    {
      assignment version "$version"
      assignment zip "$zip"
      assignment msi "$msi"
      assignment product_code "$product_code"
      assignment old_msi "$old_msi"
      assignment company "$company"
    } >"$handoff/values"
    [ -z "$hand_off" ] || exit 0
    tools/pc/run.sh "tools/packaging/test-windows.sh --in-pc $(quoted "$handoff") $architecture"
    exit
  fi
else
  # In the PC: what the run outside made, its files copied into this run's scratch folder.
  # shellcheck source=/dev/null
  . "$in_pc/values"
  top=$in_pc/${zip%.zip}
  cp -R "$in_pc/$msi" "$in_pc/old" "$work/"
  cp "$in_pc/expected.out" "$expected"
fi

# A Wine prefix of this run's own, made ready first, as the Windows tests' fixture does: making
# it takes longer than one test's time bound. Its server ends before the scratch folder goes.
prefix=$work/wineprefix
# wine_run COMMAND...: a Windows command under Wine in the prefix.
wine_run() {
  sh "$tools/wine/run.sh" "$wine" "$prefix" "$@"
}
# shellcheck disable=SC2016 # expanded when the command runs
on_exit 'sh "$tools/wine/prefix.sh" "$wine" stop "$prefix"'
sh tools/wine/prefix.sh "$wine" start "$prefix"
end_to_end sh "$tools/wine/run.sh" "$wine" "$prefix" "$top/starmatrix.exe" ||
  fail "end-to-end tests failed against the unpacked starmatrix.exe"

# The installer, as a user meets it: msiexec installs it into Program Files and puts that folder
# on the system PATH, where a new process finds starmatrix; the end-to-end tests run against the
# program found there; the list of installed programs shows its version and publisher; msiexec
# /x takes it all away again.
installed="$prefix/drive_c/$program_files/starmatrix"
folder="C:\\$program_files\\starmatrix\\"
# A Windows command in a new process, with the scratch folder as its working folder; its output
# is printed without cmd's line ends. Its output, its standard error (with Wine's error channel)
# and its status are also kept in the scratch folder for the checks below: wine_said gives a
# failure message what it said on standard error, reg_answered whether reg ran and answered.
in_wine() {
  status=0
  (cd "$work" && wine_run "$@" </dev/null >"$work/wine.out" 2>"$work/wine.log") || status=$?
  echo "$status" >"$work/wine.status"
  tr -d '\r' <"$work/wine.out"
}
run_msiexec() {
  in_wine msiexec "$@" /qn >/dev/null
  return "$(cat "$work/wine.status")"
}
wine_said() {
  if [ -s "$work/wine.log" ]; then
    printf '; its standard error, with Wine'"'"'s messages:\n%s' "$(cat "$work/wine.log")"
  else
    printf '; it wrote nothing to standard error'
  fi
}
# Whether the last reg query ran and answered: found, or said on its output that it found no such
# key or value (status 1), so that an empty answer means "not there", not "Wine never started
# reg".
reg_answered() {
  case $(cat "$work/wine.status") in
    0) ;;
    1) grep -q '^reg: Unable to find the specified registry' "$work/wine.out" ;;
    *) false ;;
  esac
}
# Where a new process finds starmatrix.exe through PATH, in brackets: [] when nowhere.
found_on_path() {
  # shellcheck disable=SC2016 # cmd's own syntax
  in_wine cmd /c 'for %i in (starmatrix.exe) do @echo [%~$PATH:i]'
}
# How many of PATH's entries are the installed folder.
path_entries() {
  in_wine cmd /c echo %PATH% | tr ';' '\n' | grep -c -x -F "$folder" || true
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
# finds no program past such an empty entry; so after each check the prefix's PATH is put back
# as it was before the install, for the next install to start from the same PATH.
restore_path() {
  in_wine reg add "$environment" /v PATH /t "${path_before%% *}" /d "${path_before#* }" /f \
    >/dev/null
}
gone_check() {
  [ ! -e "$installed" ] || fail "$installed is left after msiexec /x: $(names "$installed")"
  found=$(found_on_path)
  [ "$found" = "[]" ] ||
    fail "a new process finds '$found' for starmatrix.exe through PATH after msiexec /x (exit" \
      "$(cat "$work/wine.status"))$(wine_said)"
  [ "$(system_path | tidy)" = "$path_before" ] ||
    fail "PATH is $(system_path) after msiexec /x, not $path_before$(wine_said)"
  [ -z "$(listed "$product_code" DisplayVersion)" ] ||
    fail "starmatrix is still in the list of installed programs after msiexec /x"
  reg_answered || fail "reg did not answer whether starmatrix is still listed (exit" \
    "$(cat "$work/wine.status"))$(wine_said)"
  restore_path
}
# A program that cmd starts by its bare name, in a new process.
cmd_starmatrix() {
  (cd "$work" && wine_run cmd /c starmatrix 2>/dev/null)
}

path_before=$(system_path | tidy)
case $path_before in
  REG_*' '?*) ;;
  *) fail "the prefix's PATH cannot be read: $path_before" ;;
esac
gone_check
run_msiexec /i "$msi" || fail "msiexec /i $msi failed with $?$(wine_said)"
[ "$(names "$installed")" = "$files" ] || fail "$msi installed other files: $(names "$installed")"
manual_ok "$installed/starmatrix.html" ||
  fail "the installed starmatrix.html is not the manual page"
cmp -s "$installed/starmatrix.exe" "$top/starmatrix.exe" ||
  fail "the installed starmatrix.exe is not the one in $zip"
[ "$(found_on_path)" = "[${folder}starmatrix.exe]" ] ||
  fail "a new process finds $(found_on_path) for starmatrix.exe through PATH"
[ "$(path_entries)" -eq 1 ] || fail "the folder is on PATH $(path_entries) times"
prints_star "cmd /c starmatrix" cmd_starmatrix
[ "$(listed "$product_code" DisplayVersion)" = "$version" ] ||
  fail "the list of installed programs does not show version $version"
[ "$(listed "$product_code" Publisher)" = "$company" ] ||
  fail "the list of installed programs does not show the publisher that starmatrix.exe names"
# The installed program, by its path in Program Files. Not by its bare name: for a name that is
# no file, Wine's loader starts start.exe, which then finds the program through PATH, two
# processes for each of the suite's runs, which doubled the suite's time in the emulated PC. That
# a new process finds it through PATH, and cmd by its bare name, is checked above.
end_to_end sh "$tools/wine/run.sh" "$wine" "$prefix" "$installed/starmatrix.exe" ||
  fail "end-to-end tests failed against the installed starmatrix.exe"
run_msiexec /x "$msi" || fail "msiexec /x $msi failed with $?$(wine_said)"
gone_check

# Version $old_version, then this one over it: the older one goes, the folder stays on PATH once.
run_msiexec /i "$old_msi" || fail "msiexec /i $old_msi failed with $?$(wine_said)"
[ "$(listed "$old_product_code" DisplayVersion)" = "$old_version" ] ||
  fail "the list of installed programs does not show version $old_version"
run_msiexec /i "$msi" || fail "msiexec /i $msi over version $old_version failed with $?$(wine_said)"
[ -z "$(listed "$old_product_code" DisplayVersion)" ] ||
  fail "version $old_version is still installed beside $version"
[ "$(listed "$product_code" DisplayVersion)" = "$version" ] ||
  fail "version $version is not installed over version $old_version"
[ "$(path_entries)" -eq 1 ] || fail "after the upgrade the folder is on PATH $(path_entries) times"
cmp -s "$installed/starmatrix.exe" "$top/starmatrix.exe" || fail "the upgrade left no starmatrix.exe"
# And back: the older version refuses to replace the newer one.
! run_msiexec /i "$old_msi" || fail "version $old_version installed over version $version"
[ "$(listed "$product_code" DisplayVersion)" = "$version" ] ||
  fail "version $version is gone after an attempt to install version $old_version"
run_msiexec /x "$msi" || fail "msiexec /x $msi failed with $?$(wine_said)"
gone_check

say "all passed ($architecture)"

#!/bin/sh
# Builds a Windows installer from the WiX source that CMake makes (packaging/starmatrix.wxs in a
# Windows build folder), of the files in FOLDER, reproducibly:
#   tools/packaging/make-msi.sh WXS FOLDER MSI
# wixl builds the package; msibuild adds what wixl leaves out: the package code that the source
# gives (wixl makes up a random one) and the folder on the system PATH (wixl has no Environment
# element). Both stamp the package with the current time, which faketime holds still at
# SOURCE_DATE_EPOCH (-f: a clock that does not run on, so a slow build cannot cross a second),
# and the cabinet keeps each file's time, which is set to it. wixl writes neither the install
# location of the entry in the list of installed programs nor a version in the File table; an
# upgrade works without them. Used through msi of tools/build.sh (by tools/packaging/package.sh
# and windows-i686-packages.sh) and by tools/packaging/test-windows.sh, each of which installs
# wixl, msitools and faketime first.
set -eu
# shellcheck source=tools/lib.sh
. "$(dirname "$0")/../lib.sh"
[ $# -eq 3 ] || misuse "usage: $0 WXS FOLDER MSI"
wxs=$1 files=$2 msi=$3
: "${SOURCE_DATE_EPOCH:?must be set}"
export TZ=UTC LC_ALL=C.UTF-8

touch -d "@$SOURCE_DATE_EPOCH" "$files"/*
rm -f "$msi"
frozen=$(date -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')
# wixl finds the files by the names in the source, in its working folder.
# The package's platform, x64 or x86, is the one the source defines.
platform=$(sed -n 's/^<?define Platform = "\([^"]*\)"?>$/\1/p' "$wxs")
[ -n "$platform" ] || fail "$wxs names no platform"
(cd "$files" && faketime -f "$frozen" wixl --arch "$platform" --output "$msi" "$wxs")

package_code=$(sed -n 's/.*<Package Id="\([^"]*\)".*/{\1}/p' "$wxs")
[ -n "$package_code" ] || fail "$wxs gives no package code"
# msibuild sets the summary's subject, author and template along with the package code: the ones
# wixl wrote.
summary() {
  msiinfo suminfo "$msi" | sed -n "s/^$1: //p"
}
# The variable's name says: set on install (=), removed on uninstall (-), for the whole system
# (*); [~] keeps what PATH held before the folder. It goes with the component Program, and the
# actions take Windows' usual places in the sequence. -s goes last, or msibuild takes the queries
# after it for its arguments.
# shellcheck disable=SC2016 # the backquotes quote SQL names, for msibuild, not for the shell
faketime -f "$frozen" msibuild "$msi" \
  -q 'CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL,
      `Value` CHAR(255), `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)' \
  -q "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`)
      VALUES ('PATH', '=-*PATH', '[~];[INSTALLDIR]', 'Program')" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`)
      VALUES ('RemoveEnvironmentStrings', 3300)" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`)
      VALUES ('WriteEnvironmentStrings', 5200)" \
  -s "$(summary Subject)" "$(summary Author)" "$(summary Template)" "$package_code"

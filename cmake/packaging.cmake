# The packages `cpack` makes in the build folder: a Debian package, an RPM package and a tarball
# on Linux, a zip on Windows. tools/packaging/package.sh makes them reproducibly, with SOURCE_DATE_EPOCH,
# TZ=UTC and umask 022.
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
# The publisher, maintainer and homepage, from their settings (CMakeLists.txt).
set(CPACK_PACKAGE_VENDOR "${STARMATRIX_PUBLISHER}")
set(CPACK_PACKAGE_CONTACT "${STARMATRIX_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${STARMATRIX_HOMEPAGE}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
# Lines of at most 80 characters, as Debian's package descriptions have them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "starmatrix asks for the size of a square matrix, accepts an odd whole number"
  "from 1 to 99, draws a star of asterisks into the matrix (both diagonals, the"
  "middle row and the middle column) and prints it under a heading, with CR LF"
  "line breaks on every platform. The dialogue is in Czech, without diacritics."
  "It reads its answers from standard input, so it can be driven by a pipe or a"
  "file as well as from the keyboard.")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
# Runs on the staged files before each package is made (see the script).
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack-stage.cmake)
set(CPACK_STARMATRIX_LINTIAN_OVERRIDES ${STARMATRIX_PACKAGING_DIR}/lintian-overrides)

if(WIN32)
  set(CPACK_GENERATOR ZIP)

  # The WiX source of the installer, which tools/packaging/package.sh builds with wixl from the zip's files.
  # The upgrade code is the same for every version, so that Windows finds the older one to
  # replace; the product and package codes follow from it and the version, so that each version
  # has its own and a rebuild of the same version has the same. The 64-bit and the 32-bit
  # installers are two products, each with its own upgrade code and its own components' codes (a
  # component's code goes with the folder it installs into), so that neither replaces the other:
  #   64-bit (x64): upgrade code DB607D0B-6779-4CAC-A8B4-02F539FD5D1E, in Program Files
  #   32-bit (x86): upgrade code E18C0FB2-FFB3-4382-BCEC-91D6856AAE43, in Program Files (x86)
  #                 on 64-bit Windows, the 32-bit Program Files folder
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
    set(STARMATRIX_MSI_PLATFORM x64)
    set(STARMATRIX_MSI_WIN64 yes)
    set(STARMATRIX_MSI_PROGRAM_FILES ProgramFiles64Folder)
    set(STARMATRIX_MSI_UPGRADE_CODE DB607D0B-6779-4CAC-A8B4-02F539FD5D1E)
    set(STARMATRIX_MSI_PROGRAM_GUID 1FB4C89E-EFAD-4CEE-AE86-8C48EE2B8A45)
    set(STARMATRIX_MSI_DOCUMENTS_GUID F66F1B35-3054-4427-BB8D-AA7FC6BF5344)
  else()
    set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win32)
    set(STARMATRIX_MSI_PLATFORM x86)
    set(STARMATRIX_MSI_WIN64 no)
    set(STARMATRIX_MSI_PROGRAM_FILES ProgramFilesFolder)
    set(STARMATRIX_MSI_UPGRADE_CODE E18C0FB2-FFB3-4382-BCEC-91D6856AAE43)
    set(STARMATRIX_MSI_PROGRAM_GUID E408330E-5110-4D27-922A-91E118E12433)
    set(STARMATRIX_MSI_DOCUMENTS_GUID A8391235-C14B-4BB3-8B3C-557ADD7BE26C)
  endif()
  foreach(code PRODUCT PACKAGE)
    string(UUID STARMATRIX_MSI_${code}_CODE NAMESPACE ${STARMATRIX_MSI_UPGRADE_CODE}
           NAME "${code} ${PROJECT_VERSION}" TYPE SHA1 UPPER)
  endforeach()
  # The publisher and the contact as XML writes them in an attribute.
  function(starmatrix_xml_attribute variable text)
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
    string(REPLACE "\"" "&quot;" text "${text}")
    set(${variable} "${text}" PARENT_SCOPE)
  endfunction()
  starmatrix_xml_attribute(STARMATRIX_MSI_PUBLISHER "${CPACK_PACKAGE_VENDOR}")
  starmatrix_xml_attribute(STARMATRIX_MSI_CONTACT "${CPACK_PACKAGE_CONTACT}")
  configure_file(${STARMATRIX_PACKAGING_DIR}/starmatrix.wxs.in
                 ${STARMATRIX_GENERATED_DIR}/starmatrix.wxs @ONLY)
else()
  set(CPACK_GENERATOR DEB RPM TGZ)
  string(TOLOWER "${PROJECT_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}"
         CPACK_PACKAGE_FILE_NAME)

  # Debian's and rpm's names for the machine the program is built for, which may not be the one
  # that builds it, from the table of machines (its debian and rpm columns); on a machine of
  # another kind, building for itself, CPack asks dpkg and uname.
  include(${CMAKE_CURRENT_LIST_DIR}/linux-machines.cmake)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${STARMATRIX_LINUX_MACHINES})
  starmatrix_linux_machine(${CMAKE_SYSTEM_PROCESSOR})
  if(STARMATRIX_MACHINE_FOUND)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${STARMATRIX_MACHINE_DEBIAN})
    set(CPACK_RPM_PACKAGE_ARCHITECTURE ${STARMATRIX_MACHINE_RPM})
  elseif(CMAKE_CROSSCOMPILING)
    message(FATAL_ERROR
      "${STARMATRIX_LINUX_MACHINES} names no machine for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()

  # A native Debian package: the version has no Debian revision, and the changelog is
  # changelog.gz.
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${CPACK_PACKAGE_HOMEPAGE_URL})
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The program is linked statically, so it depends on no other package.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

  # The RPM package, named as rpm names packages: starmatrix-VERSION-RELEASE.ARCH.rpm.
  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
  set(CPACK_RPM_PACKAGE_RELEASE 1)
  set(CPACK_RPM_PACKAGE_LICENSE MIT)
  set(CPACK_RPM_PACKAGE_GROUP Applications/Text)
  set(CPACK_RPM_PACKAGE_URL ${CPACK_PACKAGE_HOMEPAGE_URL})
  set(CPACK_RPM_PACKAGE_VENDOR "${CPACK_PACKAGE_VENDOR}")
  set(CPACK_RPM_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
  set(CPACK_RPM_COMPRESSION_TYPE xz)
  # Installed where the package says, as a distribution's packages are: the manual page is found
  # only below /usr.
  set(CPACK_PACKAGE_RELOCATABLE OFF)
  # The package owns its files and its doc folder, none of the system's folders they lie in.
  set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man /usr/share/man/man1)
  # rpmbuild takes the staged files as they are: stripped by the target's strip, the manual page
  # compressed. Its own finishing scripts would run this machine's strip on another machine's
  # program.
  set(CPACK_RPM_SPEC_INSTALL_POST /bin/true)
  # The same bytes from any build folder on any host: the build time is SOURCE_DATE_EPOCH (or,
  # without it, the top changelog entry's date), no file is newer, and the build host has one
  # name. Without links under /usr/lib/.build-id, which would make the package own folders there;
  # the build ID stays in the program.
  string(JOIN "\n" CPACK_RPM_SPEC_MORE_DEFINE
    "%define packager ${CPACK_PACKAGE_CONTACT}"
    "%define _build_id_links none"
    "%define _buildhost reproducible"
    "%define source_date_epoch_from_changelog 1"
    "%define use_source_date_epoch_as_buildtime 1"
    "%define clamp_mtime_to_source_date_epoch 1")

  # rpm's changelog, made from the Debian one: each entry's heading from its trailer line, each
  # item a dash, and the release added to the version. Taken a line at a time by hand, not as a
  # CMake list, which would split a line at a semicolon.
  file(READ ${changelog} text)
  set(rpm_changelog "")
  while(NOT text STREQUAL "")
    string(FIND "${text}" "\n" end)
    if(end EQUAL -1)
      set(line "${text}")
      set(text "")
    else()
      string(SUBSTRING "${text}" 0 ${end} line)
      math(EXPR end "${end} + 1")
      string(SUBSTRING "${text}" ${end} -1 text)
    endif()
    if(line MATCHES "^${PROJECT_NAME} \\(([^)]+)\\) ")
      set(entry_version ${CMAKE_MATCH_1})
      set(entry "")
    elseif(line MATCHES "^  \\* (.*)")
      string(APPEND entry "- ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^    (.*)")
      string(APPEND entry "  ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES
           "^ -- (.*>)  ([A-Z][a-z][a-z]), ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
      string(APPEND rpm_changelog
        "* ${CMAKE_MATCH_2} ${CMAKE_MATCH_4} ${CMAKE_MATCH_3} ${CMAKE_MATCH_5} ${CMAKE_MATCH_1}"
        " - ${entry_version}-${CPACK_RPM_PACKAGE_RELEASE}\n${entry}\n")
    endif()
  endwhile()
  file(WRITE ${STARMATRIX_GENERATED_DIR}/rpm-changelog "${rpm_changelog}")
  set(CPACK_RPM_CHANGELOG_FILE ${STARMATRIX_GENERATED_DIR}/rpm-changelog)
endif()

include(CPack)

# What `cmake --install` puts where, and the packages CPack makes of it. On Linux: the program in
# bin, its manual page in man1, and README, copyright, changelog and the notices of what is
# linked into the program in the doc folder (GNUInstallDirs). On Windows: one flat folder with
# the program, its manual page as HTML, README, LICENSE and the notices, as in the zip.
include(GNUInstallDirs)

set(STARMATRIX_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(STARMATRIX_GENERATED_DIR ${PROJECT_BINARY_DIR}/packaging)

# Folders the install creates are 0755 whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The changelog's top entry is the release being made: its version must be the project's, and
# its date (in UTC) dates the manual page. Debian's dpkg-parsechangelog reads them (dpkg-dev, in
# the group "build" of tools/host/debian-packages, which tools/run.sh installs). A packager's
# system may lack it (a plain CMake build needs only a compiler, CMake and make): there the top
# entry's heading and trailer are read by hand, and tools/host/cmake-build-test.sh, whose root
# has no dpkg-dev, holds the manual page made so to the one that dpkg-parsechangelog dated.
set(changelog ${STARMATRIX_PACKAGING_DIR}/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
find_program(STARMATRIX_DPKG_PARSECHANGELOG dpkg-parsechangelog)
if(STARMATRIX_DPKG_PARSECHANGELOG)
  foreach(field Version Timestamp)
    execute_process(
      COMMAND ${STARMATRIX_DPKG_PARSECHANGELOG} -l ${changelog} -S ${field}
      OUTPUT_VARIABLE changelog_${field} OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  # string(TIMESTAMP) formats the time that SOURCE_DATE_EPOCH gives, set to the entry's for it
  # alone.
  set(source_date_epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} ${changelog_Timestamp})
  string(TIMESTAMP release_month "%B" UTC)
  string(TIMESTAMP release_day "%d" UTC)
  string(TIMESTAMP release_year "%Y" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${source_date_epoch}")
else()
  file(STRINGS ${changelog} changelog_top LIMIT_COUNT 1)
  if(NOT changelog_top MATCHES "^${PROJECT_NAME} \\(([^)]+)\\) ")
    message(FATAL_ERROR "${changelog}: the first line is not a changelog entry's heading")
  endif()
  set(changelog_Version ${CMAKE_MATCH_1})
  file(STRINGS ${changelog} changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
  # The trailer's time is the release's in UTC, as Debian writes it (+0000).
  if(NOT changelog_trailer MATCHES
     ">  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) [0-9:]+ \\+0000$")
    message(FATAL_ERROR "${changelog}: the top entry's trailer has no date in UTC")
  endif()
  set(release_day ${CMAKE_MATCH_1})
  set(release_year ${CMAKE_MATCH_3})
  foreach(month IN ITEMS January February March April May June July August September October
                         November December)
    string(SUBSTRING ${month} 0 3 abbreviation)
    if(abbreviation STREQUAL CMAKE_MATCH_2)
      set(release_month ${month})
    endif()
  endforeach()
endif()
if(NOT changelog_Version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "${changelog}: the top entry is version ${changelog_Version}, "
                      "but the project is version ${PROJECT_VERSION}")
endif()
math(EXPR release_day "${release_day}")
set(STARMATRIX_RELEASE_DATE "${release_month} ${release_day}, ${release_year}")

# The manual page, dated and versioned.
configure_file(${STARMATRIX_PACKAGING_DIR}/starmatrix.1.in
               ${STARMATRIX_GENERATED_DIR}/starmatrix.1 @ONLY)

if(WIN32)
  # The version resource: version, description and publisher in the executable's file
  # properties. windres takes none of the compiler's options, so the rule leaves them out.
  enable_language(RC)
  set(CMAKE_RC_COMPILE_OBJECT "<CMAKE_RC_COMPILER> -O coff <DEFINES> <INCLUDES> <SOURCE> <OBJECT>")
  configure_file(${STARMATRIX_PACKAGING_DIR}/starmatrix.rc.in
                 ${STARMATRIX_GENERATED_DIR}/starmatrix.rc @ONLY)
  target_sources(starmatrix PRIVATE ${STARMATRIX_GENERATED_DIR}/starmatrix.rc)

  # The manual page for a system without man: mandoc's HTML, one file with its own style, which
  # a browser opens; the program's help names it.
  find_program(STARMATRIX_MANDOC mandoc REQUIRED)
  add_custom_command(
    OUTPUT ${STARMATRIX_GENERATED_DIR}/starmatrix.html
    COMMAND ${STARMATRIX_MANDOC} -T html starmatrix.1 > starmatrix.html
    DEPENDS ${STARMATRIX_GENERATED_DIR}/starmatrix.1
    WORKING_DIRECTORY ${STARMATRIX_GENERATED_DIR}
    VERBATIM)
  add_custom_target(starmatrix_docs ALL DEPENDS ${STARMATRIX_GENERATED_DIR}/starmatrix.html)

  install(TARGETS starmatrix RUNTIME DESTINATION .)
  install(FILES README.md LICENSE THIRD-PARTY-NOTICES ${STARMATRIX_GENERATED_DIR}/starmatrix.html
          DESTINATION .)
else()
  # The manual page and the changelog, compressed as Debian has them: gzip -9n leaves out the
  # name and the time, so the same text gives the same bytes.
  configure_file(${changelog} ${STARMATRIX_GENERATED_DIR}/changelog COPYONLY)
  add_custom_command(
    OUTPUT ${STARMATRIX_GENERATED_DIR}/starmatrix.1.gz ${STARMATRIX_GENERATED_DIR}/changelog.gz
    COMMAND gzip -9nkf starmatrix.1 changelog
    DEPENDS ${STARMATRIX_GENERATED_DIR}/starmatrix.1 ${STARMATRIX_GENERATED_DIR}/changelog
    WORKING_DIRECTORY ${STARMATRIX_GENERATED_DIR}
    VERBATIM)
  add_custom_target(starmatrix_docs ALL
    DEPENDS ${STARMATRIX_GENERATED_DIR}/starmatrix.1.gz ${STARMATRIX_GENERATED_DIR}/changelog.gz)

  install(TARGETS starmatrix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # A stripping install also drops the .comment section and the section named .note, as
  # Debian's tools do; the named notes (.note.ABI-tag, .note.gnu.build-id) stay.
  set(installed_program "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}")
  string(APPEND installed_program "/$<TARGET_FILE_NAME:starmatrix>")
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(
        COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                \"${installed_program}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
  install(FILES ${STARMATRIX_GENERATED_DIR}/starmatrix.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md THIRD-PARTY-NOTICES ${STARMATRIX_PACKAGING_DIR}/copyright
                ${STARMATRIX_GENERATED_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

include(${CMAKE_CURRENT_LIST_DIR}/packaging.cmake)

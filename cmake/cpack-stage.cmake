# Run by CPack on the staged files, before it makes each package from them.

# Only the Debian package carries the lintian overrides; a plain install and the tarball do not.
if(CPACK_GENERATOR STREQUAL "DEB")
  # The destination is a full path into the staging folder, so no DESTDIR goes before it.
  set(ENV{DESTDIR} "")
  set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
  set(overrides_dir
      ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides)
  file(INSTALL ${CPACK_STARMATRIX_LINTIAN_OVERRIDES}
       DESTINATION ${overrides_dir}
       RENAME ${CPACK_PACKAGE_NAME}
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

# Every staged file and folder takes SOURCE_DATE_EPOCH as its time, as in every package. The
# install gives a staged file its source's time, and rpmbuild only brings later times down to it:
# a file of the checkout written before the last commit kept its own time in the RPM packages.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND find ${CPACK_TEMPORARY_DIRECTORY} -exec touch -h -d
                          @$ENV{SOURCE_DATE_EPOCH} {} + COMMAND_ERROR_IS_FATAL ANY)
endif()

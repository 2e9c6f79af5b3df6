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

# What `cmake --install` and the Debian package carry besides the program:
#   share/man/man8/vardock.8.gz                  the manual page, compressed without a time stamp
#   share/bash-completion/completions/vardock    completion of options, disks, commands, switches
#   share/doc/vardock/                           README.md, copyright, changelog.gz,
#                                                vardock.schema.json (the --json documents)
#   share/vardock/ansible/                       the Ansible module (library/vardock.py) and
#                                                the example playbooks
#   share/lintian/overrides/vardock              why a static binary is wanted (static builds)
# and the CPack settings of the Debian package (bash scripts/package.sh).

find_program(VARDOCK_GZIP gzip REQUIRED)

# A compressed copy of a file: gzip -9n, so that the same input always gives the same bytes.
function(vardock_gzipped source output)
  get_filename_component(name ${output} NAME_WLE)
  get_filename_component(folder ${output} DIRECTORY)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${folder}/${name}
    COMMAND ${VARDOCK_GZIP} -9nf ${folder}/${name}
    DEPENDS ${source}
    VERBATIM)
endfunction()

set(VARDOCK_DIST_OUT ${CMAKE_BINARY_DIR}/dist)
string(TIMESTAMP VARDOCK_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_SOURCE_DIR}/dist/changelog.in ${VARDOCK_DIST_OUT}/changelog.in @ONLY)
vardock_gzipped(${CMAKE_SOURCE_DIR}/docs/vardock.8 ${VARDOCK_DIST_OUT}/man/vardock.8.gz)
vardock_gzipped(${VARDOCK_DIST_OUT}/changelog.in ${VARDOCK_DIST_OUT}/doc/changelog.gz)
add_custom_target(vardock_dist ALL DEPENDS ${VARDOCK_DIST_OUT}/man/vardock.8.gz ${VARDOCK_DIST_OUT}/doc/changelog.gz)

install(FILES ${VARDOCK_DIST_OUT}/man/vardock.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
install(FILES ${CMAKE_SOURCE_DIR}/dist/vardock.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME vardock)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/dist/copyright ${VARDOCK_DIST_OUT}/doc/changelog.gz
              ${CMAKE_SOURCE_DIR}/docs/vardock.schema.json
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/dist/ansible/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vardock/ansible
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
if(VARDOCK_LINKAGE STREQUAL "static")
  install(FILES ${CMAKE_SOURCE_DIR}/dist/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME vardock)
endif()

# The Debian package: vardock_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vardock)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vardock developers <maintainers@vardock.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are the shared libraries the binary needs: none for the static build.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "back up, verify, restore and repair the MBR and track 0 of disks")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
Vardock safeguards and repairs the Master Boot Record and track 0 of up to
four disks, raw disk image files or block devices: MBR backups in spare
sectors of track 0 or in checksummed text files, restore and verify,
hexadecimal dumps with the decoded partition table, wiping and rewriting
parts of the MBR, partition attribute changes, a full-screen partition
table editor and track 0 images, from colour text menus or one command
line, with exit codes that scripts can test.

No action asks for confirmation: a command that writes does so at once.
Without --disk it opens the machine's first four disks; use --read-only to
look at a real disk.]=])
include(CPack)

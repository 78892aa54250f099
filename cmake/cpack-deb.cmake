# Run by cpack on the packages it has made.  The members of its .deb have
# the modes that the umask gave them; dpkg-deb makes the same package from
# the same tree with fixed modes, entries in order and SOURCE_DATE_EPOCH's
# time.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(DPKG_DEB dpkg-deb)
if(NOT DPKG_DEB)
  message(FATAL_ERROR "cpack-deb.cmake: no dpkg-deb")
endif()
set(tree ${CPACK_TOPLEVEL_DIRECTORY}/dpkg-deb)
file(REMOVE_RECURSE ${tree})
file(MAKE_DIRECTORY ${tree})
file(COPY ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}
     DESTINATION ${tree}${CPACK_PACKAGING_INSTALL_PREFIX}/..)
file(COPY ${CPACK_TEMPORARY_DIRECTORY}/control ${CPACK_TEMPORARY_DIRECTORY}/md5sums
     DESTINATION ${tree}/DEBIAN
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# dpkg-deb only lowers a later time to SOURCE_DATE_EPOCH: every file is
# made later than that, whatever its source's time.
file(GLOB_RECURSE files ${tree}/*)
file(TOUCH ${files})
file(CHMOD_RECURSE ${tree} DIRECTORY_PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Zgzip -z9 --build ${tree} ${deb}
                  OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb --build ${tree} ${deb}: ${status}")
  endif()
endforeach()

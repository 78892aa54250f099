# Run by cpack on the packages it has made, before it copies them out.

# cpack's .tar.gz names the builder as each file's owner, and holds the
# files in the order the file system lists them.  GNU tar makes the same
# archive with root as the owner, in order of name.
if(CPACK_GENERATOR STREQUAL "TGZ")
  find_program(TAR NAMES gtar tar)
  find_program(GZIP gzip)
  if(TAR AND GZIP)
    execute_process(COMMAND ${TAR} --version OUTPUT_VARIABLE tar_version)
  endif()
  if(NOT tar_version MATCHES "GNU tar")
    message(STATUS "The .tar.gz as cpack made it: it wants GNU tar and gzip to name no builder")
    return()
  endif()
  get_filename_component(top ${CPACK_TEMPORARY_DIRECTORY} NAME)
  foreach(archive IN LISTS CPACK_PACKAGE_FILES)
    execute_process(COMMAND ${TAR} --sort=name --owner=0 --group=0 --numeric-owner
                            --mtime=@$ENV{SOURCE_DATE_EPOCH} --format=gnu
                            -C ${CPACK_TOPLEVEL_DIRECTORY} -cf - ${top}
                    COMMAND ${GZIP} -9n
                    OUTPUT_FILE ${archive} RESULTS_VARIABLE status)
    if(NOT status STREQUAL "0;0")
      message(FATAL_ERROR "tar and gzip of ${top} into ${archive}: ${status}")
    endif()
  endforeach()
  return()
endif()

# cpack's .zip names the builder as each file's owner, with times of the
# build, in the order the file system lists them.  Info-ZIP's zip, without
# extra attributes (-X), makes the same archive from every build: no owner,
# names in order, and each time SOURCE_DATE_EPOCH's, kept as the time of
# day in UTC (cpack-project.cmake sets TZ).  A Windows host keeps cpack's.
if(CPACK_GENERATOR STREQUAL "ZIP")
  find_program(ZIP zip)
  find_program(TOUCH touch)
  # Only GNU's touch takes a time as -d @SECONDS.
  set(gnu_touch 1)
  if(TOUCH)
    execute_process(COMMAND ${TOUCH} --version OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE gnu_touch)
  endif()
  if(CMAKE_HOST_WIN32 OR NOT ZIP OR NOT gnu_touch EQUAL 0)
    message(STATUS "The .zip as cpack made it: it wants zip and GNU touch on a host other than "
                   "Windows to name no builder")
    return()
  endif()
  # Options zip would take from the environment.
  unset(ENV{ZIP})
  unset(ENV{ZIPOPT})
  get_filename_component(top ${CPACK_TEMPORARY_DIRECTORY} NAME)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${CPACK_TOPLEVEL_DIRECTORY}
       ${CPACK_TEMPORARY_DIRECTORY}/*)
  list(SORT entries)
  list(JOIN entries "\n" names)
  set(list_file ${CPACK_TOPLEVEL_DIRECTORY}/zip-names.txt)
  file(WRITE ${list_file} "${names}\n")
  execute_process(COMMAND ${TOUCH} -d @$ENV{SOURCE_DATE_EPOCH} ${entries}
                  WORKING_DIRECTORY ${CPACK_TOPLEVEL_DIRECTORY} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "touch -d @$ENV{SOURCE_DATE_EPOCH} on ${top}: ${status}")
  endif()
  foreach(archive IN LISTS CPACK_PACKAGE_FILES)
    # zip adds to an archive that is there.
    file(REMOVE ${archive})
    execute_process(COMMAND ${ZIP} -X -9 -q ${archive} -@
                    INPUT_FILE ${list_file} WORKING_DIRECTORY ${CPACK_TOPLEVEL_DIRECTORY}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "zip of ${top} into ${archive}: ${status}")
    endif()
  endforeach()
  return()
endif()

# The members of cpack's .deb have the modes that the umask gave them;
# dpkg-deb makes the same package from the same tree with fixed modes,
# entries in order and SOURCE_DATE_EPOCH's time.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(DPKG_DEB dpkg-deb)
if(NOT DPKG_DEB)
  message(FATAL_ERROR "cpack-built.cmake: no dpkg-deb")
endif()
set(tree ${CPACK_TOPLEVEL_DIRECTORY}/dpkg-deb)
file(REMOVE_RECURSE ${tree})
file(MAKE_DIRECTORY ${tree})
file(COPY ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}
     DESTINATION ${tree}${CPACK_PACKAGING_INSTALL_PREFIX}/..)
file(COPY ${CPACK_TEMPORARY_DIRECTORY}/control ${CPACK_TEMPORARY_DIRECTORY}/md5sums
     DESTINATION ${tree}/DEBIAN
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# dpkg-deb only lowers a later time to SOURCE_DATE_EPOCH, so each entry is
# given that time itself, which may even lie ahead of the clock.  dpkg-deb
# is Debian's, and so is its GNU touch.
file(GLOB_RECURSE entries LIST_DIRECTORIES true ${tree}/*)
execute_process(COMMAND touch -d @$ENV{SOURCE_DATE_EPOCH} ${entries} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "touch -d @$ENV{SOURCE_DATE_EPOCH} in ${tree}: ${status}")
endif()
file(CHMOD_RECURSE ${tree} DIRECTORY_PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Zgzip -z9 --build ${tree} ${deb}
                  OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb --build ${tree} ${deb}: ${status}")
  endif()
endforeach()

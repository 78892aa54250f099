# Run by cpack on what it has installed, before it packs it.
set(staged ${CPACK_TEMPORARY_DIRECTORY})
if(CPACK_GENERATOR STREQUAL "DEB")
  set(staged ${staged}${CPACK_PACKAGING_INSTALL_PREFIX})
  # The readme tells how to run the programs from an unpacked archive;
  # the .deb installs them.
  file(REMOVE ${staged}/README.txt)
else()
  # Only Debian's tools read these.
  file(REMOVE_RECURSE ${staged}/share/lintian)
endif()

# What the umask gave the directories cpack made itself.
file(CHMOD_RECURSE ${CPACK_TEMPORARY_DIRECTORY} DIRECTORY_PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The compilers' and the C library's version notes, which stripping
# leaves and nothing reads.
if(CPACK_ELF_OBJCOPY)
  file(GLOB programs ${staged}/bin/*)
  foreach(program IN LISTS programs)
    execute_process(COMMAND ${CPACK_ELF_OBJCOPY} --remove-section=.comment ${program}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${CPACK_ELF_OBJCOPY} --remove-section=.comment ${program}: ${status}")
    endif()
  endforeach()
endif()

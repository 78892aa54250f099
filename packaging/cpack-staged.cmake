# Run by cpack on what it has installed, before it packs it.  What only a
# package needs is added here, so that a plain install puts just the
# programs and their pages in its prefix: the .deb's changelog, copyright
# and lintian override where Debian keeps them (the changelog and copyright
# in the .tar.gz too), and the archives' readme, which tells how to run the
# programs from the unpacked folder.
set(staged ${CPACK_TEMPORARY_DIRECTORY})
set(modes FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
if(CPACK_GENERATOR STREQUAL "DEB")
  set(staged ${staged}${CPACK_PACKAGING_INSTALL_PREFIX})
endif()
if(CPACK_PAPERS)
  file(COPY ${CPACK_PAPERS} DESTINATION ${staged}/${CPACK_PAPERS_DIR} ${modes})
endif()
if(CPACK_GENERATOR STREQUAL "DEB")
  set(overrides ${staged}/share/lintian/overrides)
  file(COPY ${CPACK_DEB_LINTIAN_OVERRIDES} DESTINATION ${overrides} ${modes})
  file(RENAME ${overrides}/lintian-overrides ${overrides}/${CPACK_PACKAGE_NAME})
else()
  file(COPY ${CPACK_ARCHIVE_README} DESTINATION ${staged} ${modes})
endif()

# The GNU C library the programs need: the newest version among the
# symbols they bind, as dpkg-shlibdeps finds it for the .deb.
file(READ ${CPACK_ARCHIVE_README} readme)
if(NOT CPACK_GENERATOR STREQUAL "DEB" AND readme MATCHES "@glibc@")
  set(newest "")
  file(GLOB programs ${staged}/bin/*)
  foreach(program IN LISTS programs)
    execute_process(COMMAND ${CPACK_ELF_OBJDUMP} -T ${program} OUTPUT_VARIABLE symbols
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${CPACK_ELF_OBJDUMP} -T ${program}: ${status}")
    endif()
    string(REGEX MATCHALL "GLIBC_[0-9.]+" versions "${symbols}")
    foreach(version IN LISTS versions)
      string(REPLACE "GLIBC_" "" version ${version})
      if(version VERSION_GREATER newest)
        set(newest ${version})
      endif()
    endforeach()
  endforeach()
  if(newest)
    string(REPLACE "@glibc@" "${newest}" readme "${readme}")
  else()
    string(REGEX REPLACE " with the GNU C library @glibc@ or later" "" readme "${readme}")
  endif()
  file(WRITE ${staged}/README.txt "${readme}")
  file(CHMOD ${staged}/README.txt PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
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

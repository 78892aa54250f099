# How Windows programs are linked.  mingw-w64's C and C++ runtimes linked
# in: its DLLs are no part of Windows, and the programs must run without
# them, from a package too.  Without a link time in the PE header, the same
# sources give the same .exe files.
if(MINGW)
  add_link_options(-static -Wl,--no-insert-timestamp)
elseif(MSVC)
  add_compile_options(/Brepro)
  add_link_options(/Brepro)
endif()

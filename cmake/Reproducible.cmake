# SPDX-License-Identifier: MIT
# The same sources give the same bytes, whoever builds them, wherever and
# whenever.
#
# Static archives are always written deterministically: members with mtime 0,
# owner 0 and mode 644, whatever the binutils' own default is.
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")
endforeach()

# Directories that cmake --install (and so CPack) makes are 755 whatever the
# builder's umask; the files' modes are the install rules' own.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# A build for the release packages (scripts/release.sh) also leaves no trace of
# where it was built: the source and build directories are written as "." in
# anything the compiler records (file names in debug information and in
# __FILE__), and the Windows linker writes 0 where the PE header would take
# the link time (binutils writes the link time there, or SOURCE_DATE_EPOCH
# when that is set). A developer's build keeps its real paths, for the
# debugger.
option(KM_RELEASE "Build for the release packages: no build paths or link times in the binaries" OFF)
if(KM_RELEASE)
  # GCC tries the last map given first, so the build directory (inside the
  # source tree) goes after the source directory.
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                      -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
  if(WIN32)
    add_link_options(-Wl,--no-insert-timestamp)
  endif()
endif()

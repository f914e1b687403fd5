# SPDX-License-Identifier: MIT
# kaleidomist(1) and the bash completion script, written at build time by a
# small program linked against the host library from the definitions the
# program parses with, so neither can drift from --help. A cross build runs
# that program under its emulator; without one it makes neither.
include(GNUInstallDirs)

add_executable(km_write_manual cli/write_manual.cpp)
target_compile_definitions(km_write_manual PRIVATE KM_VERSION="${PROJECT_VERSION}")
target_link_libraries(km_write_manual PRIVATE km_host)
km_program_flags(km_write_manual)

if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(STATUS "No emulator for the target: the manual page and completion are not made")
  return()
endif()

# The page's date only from SOURCE_DATE_EPOCH (string(TIMESTAMP) reads it),
# so two builds of one commit write the same page.
set(KM_MANUAL_DATE "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP KM_MANUAL_DATE "%Y-%m-%d" UTC)
endif()

set(KM_MAN_PAGE ${PROJECT_BINARY_DIR}/share/man/man1/kaleidomist.1)
set(KM_BASH_COMPLETION ${PROJECT_BINARY_DIR}/share/bash-completion/completions/kaleidomist)
add_custom_command(
  OUTPUT ${KM_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/share/man/man1
  COMMAND km_write_manual man-page ${KM_MAN_PAGE} "${KM_MANUAL_DATE}"
  DEPENDS km_write_manual
  COMMENT "Writing kaleidomist(1)")
add_custom_command(
  OUTPUT ${KM_BASH_COMPLETION}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/share/bash-completion/completions
  COMMAND km_write_manual bash-completion ${KM_BASH_COMPLETION}
  DEPENDS km_write_manual
  COMMENT "Writing the bash completion for kaleidomist")

# Installed compressed, as Debian's policy wants man pages; -n keeps the
# name and time out of the gzip header.
find_program(KM_GZIP gzip)
if(KM_GZIP)
  set(KM_MAN_PAGE_INSTALLED ${KM_MAN_PAGE}.gz)
  add_custom_command(
    OUTPUT ${KM_MAN_PAGE_INSTALLED}
    COMMAND ${KM_GZIP} -9n -c ${KM_MAN_PAGE} > ${KM_MAN_PAGE_INSTALLED}
    DEPENDS ${KM_MAN_PAGE}
    VERBATIM)
else()
  set(KM_MAN_PAGE_INSTALLED ${KM_MAN_PAGE})
endif()
add_custom_target(km_manual ALL DEPENDS ${KM_MAN_PAGE_INSTALLED} ${KM_BASH_COMPLETION})

# Where bash-completion looks for completions: its pkg-config file says,
# when it is installed for this prefix; else share/bash-completion/completions.
set(KM_BASH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND AND NOT CMAKE_CROSSCOMPILING)
  pkg_get_variable(KM_BASH_COMPLETIONS_PC bash-completion completionsdir)
  if(KM_BASH_COMPLETIONS_PC MATCHES "^${CMAKE_INSTALL_PREFIX}/(.+)$")
    set(KM_BASH_COMPLETION_DIR ${CMAKE_MATCH_1})
  endif()
endif()
install(FILES ${KM_MAN_PAGE_INSTALLED} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
install(FILES ${KM_BASH_COMPLETION} DESTINATION ${KM_BASH_COMPLETION_DIR} COMPONENT runtime)

# SPDX-License-Identifier: MIT
# Debian packages of a Linux build, made by CPack from the install rules, split
# the Debian way by install component:
#   runtime      -> kaleidomist         the host program and the plug-in
#   development  -> libkaleidomist-dev  headers, static library, .pc, CMake package
# Each carries a machine-readable copyright file made from LICENSE, the
# upstream changelog (CHANGELOG.md) and a Debian changelog. Versions come from
# project(VERSION). scripts/release.sh builds them with the release-linux-*
# presets, which install into /usr with Debian's multiarch library directory
# (lib/x86_64-linux-gnu, lib/aarch64-linux-gnu; GNUInstallDirs picks it for a
# native build only); `cpack` in any configured Linux build directory works
# too.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()
include(GNUInstallDirs)

set(KM_PACKAGE_MAINTAINER "The Kaleidomist authors <maintainers@kaleidomist.org>")
set(KM_DEBIAN_REVISION 1)
set(KM_DEBIAN_VERSION ${PROJECT_VERSION}-${KM_DEBIAN_REVISION})
set(KM_PACKAGE_NAMES_runtime kaleidomist)
set(KM_PACKAGE_NAMES_development libkaleidomist-dev)

# The changelog must have an entry for the version being released.
file(READ ${PROJECT_SOURCE_DIR}/CHANGELOG.md km_changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/LICENSE)
string(REPLACE "." "\\." km_version_pattern ${PROJECT_VERSION})
if(NOT km_changelog MATCHES "\n## \\[${km_version_pattern}\\] - [0-9]+-[0-9]+-[0-9]+\n")
  if(KM_RELEASE)
    message(FATAL_ERROR "CHANGELOG.md has no entry \"## [${PROJECT_VERSION}] - YYYY-MM-DD\" for this release")
  endif()
  message(WARNING "CHANGELOG.md has no entry for ${PROJECT_VERSION} yet")
endif()

# debian/copyright in the machine-readable form, from LICENSE: its copyright
# line, and its text as the licence paragraph (lines indented by one space,
# an empty line written " .").
file(READ ${PROJECT_SOURCE_DIR}/LICENSE km_license)
if(NOT km_license MATCHES "Copyright \\(c\\) ([^\n]+)")
  message(FATAL_ERROR "LICENSE has no \"Copyright (c) YEAR HOLDER\" line")
endif()
set(KM_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${km_license}" "Permission is hereby granted" km_license_start)
string(SUBSTRING "${km_license}" ${km_license_start} -1 km_license)
string(STRIP "${km_license}" km_license)
string(REPLACE "\n\n" "\n.\n" km_license "${km_license}")
string(REPLACE "\n" "\n " KM_LICENSE_PARAGRAPHS " ${km_license}")

# The Debian changelog's one entry is dated with the release's time
# (string(TIMESTAMP) reads SOURCE_DATE_EPOCH, which scripts/release.sh sets
# from the last commit).
string(TIMESTAMP KM_DEBIAN_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(km_doc ${PROJECT_BINARY_DIR}/packaging)
# The templates' first line is their licence line, which is not copied.
foreach(file copyright changelog.Debian)
  set(template ${CMAKE_CURRENT_LIST_DIR}/packaging/${file}.in)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${template})
  file(READ ${template} km_text)
  string(REGEX REPLACE "^# SPDX-License-Identifier:[^\n]*\n" "" km_text "${km_text}")
  file(CONFIGURE OUTPUT ${km_doc}/${file} CONTENT "${km_text}" @ONLY)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${km_doc}/changelog COPYONLY)
foreach(file changelog changelog.Debian)
  # -n: no name or time in the gzip header.
  execute_process(COMMAND gzip -9 -n -c ${km_doc}/${file}
                  OUTPUT_FILE ${km_doc}/${file}.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()
foreach(component runtime development)
  install(FILES ${km_doc}/copyright ${km_doc}/changelog.gz ${km_doc}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KM_PACKAGE_NAMES_${component}}
          COMPONENT ${component})
endforeach()

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(KM_DEBIAN_ARCHITECTURE arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(KM_DEBIAN_ARCHITECTURE amd64)
else()
  message(STATUS "Packaging: no Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}; cpack is not set up")
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kaleidomist)
set(CPACK_PACKAGE_VENDOR "The Kaleidomist authors")
set(CPACK_PACKAGE_CONTACT "${KM_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# CPack writes SOURCE_DATE_EPOCH as the time of every entry of the .deb and
# its archives, and root as their owner.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/packaging/cpack_config.cmake)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KM_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KM_DEBIAN_ARCHITECTURE})
set(CPACK_DEBIAN_PACKAGE_SOURCE kaleidomist)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${KM_PACKAGE_NAMES_runtime})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION graphics)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
"tumbling fountain of glowing particles, as a visual plug-in
Kaleidomist is a visual plug-in for media players: every frame it adds a
tumbling 3-D fountain of glowing particles to the player's picture. This
package holds the plug-in built for Linux and kaleidomist, a stand-in host
program that loads it as a player does: it checks a plug-in's side of the
contract, renders to images and videos (PNG, GIF, MP4, WebM, MKV, WebP,
APNG, YUV4MPEG2), plays it in a window and times it. A frame is the same
bits on every build, Windows and WebAssembly included.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${KM_PACKAGE_NAMES_development})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# The static library needs the C library's maths (-lm in kaleidomist.pc).
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libc6-dev | libc-dev")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
"exact software raster toolkit of the Kaleidomist visual (development files)
The library behind the Kaleidomist visual plug-in: packed-colour arithmetic,
sub-pixel splats, glow discs, gradient lines, triangles, smooth lines and
circles, a digit font, clear and blend-copy, the particle scene and two
measures over blocks of signed 8-bit samples. Its results are exact to the
bit on every build. This package holds the headers, the static library, its
pkg-config file and its CMake package.")

include(CPack)

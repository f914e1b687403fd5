# SPDX-License-Identifier: MIT
# The docs target: HTML pages of the public headers' documentation comments
# (Doxygen), in <build>/docs/html/. Optional: without Doxygen there is no
# such target. A warning (an undocumented declaration, a broken reference)
# fails the build of the pages.
find_package(Doxygen)
if(NOT DOXYGEN_FOUND)
  return()
endif()
set(DOXYGEN_PROJECT_NAME Kaleidomist)
set(DOXYGEN_PROJECT_NUMBER ${PROJECT_VERSION})
set(DOXYGEN_PROJECT_BRIEF "Software raster toolkit, particle scene and signal measures of a visual plug-in")
set(DOXYGEN_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/docs)
set(DOXYGEN_FULL_PATH_NAMES YES)
set(DOXYGEN_STRIP_FROM_PATH ${PROJECT_SOURCE_DIR})
set(DOXYGEN_STRIP_FROM_INC_PATH ${PROJECT_SOURCE_DIR})
set(DOXYGEN_JAVADOC_AUTOBRIEF YES)
set(DOXYGEN_QT_AUTOBRIEF YES)
# One comment documents a group of declarations (///@{ ... ///@}).
set(DOXYGEN_DISTRIBUTE_GROUP_DOC YES)
set(DOXYGEN_SORT_MEMBER_DOCS NO)
set(DOXYGEN_ENABLE_PREPROCESSING YES)
set(DOXYGEN_WARN_IF_UNDOCUMENTED YES)
set(DOXYGEN_WARN_NO_PARAMDOC NO)
set(DOXYGEN_WARN_AS_ERROR FAIL_ON_WARNINGS)
set(DOXYGEN_QUIET YES)
set(DOXYGEN_GENERATE_TREEVIEW YES)
# The front page: how to build against the library, and the headers.
set(mainpage ${PROJECT_BINARY_DIR}/docs/mainpage.md)
set(text "Kaleidomist ${PROJECT_VERSION} {#mainpage}\n====\n\n")
string(APPEND text
  "The library of the Kaleidomist visual plug-in: the raster toolkit, the particle scene, "
  "the signal measures and the plug-in's interface. Link `Kaleidomist::core` "
  "(`find_package(Kaleidomist 1.0 REQUIRED)`) or use `pkg-config --cflags --libs kaleidomist`; "
  "the C++ headers need C++17, the C header for players any C compiler. Each header is "
  "included by its folder, `#include \"raster/raster.h\"`:\n\n")
foreach(header IN LISTS KM_PUBLIC_HEADERS)
  get_filename_component(name ${header} NAME)
  string(APPEND text "- @ref ${name} \"${header}\"\n")
endforeach()
file(CONFIGURE OUTPUT ${mainpage} CONTENT "${text}")
set(DOXYGEN_USE_MDFILE_AS_MAINPAGE ${mainpage})
doxygen_add_docs(docs ${mainpage} ${KM_PUBLIC_HEADERS}
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "HTML pages of the public headers in ${DOXYGEN_OUTPUT_DIRECTORY}/html")

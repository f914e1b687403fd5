# SPDX-License-Identifier: MIT
# Fails when an include points the wrong way:
# - the host's rooms each include only themselves and the rooms below them,
#   as the table says (cli on top, common at the bottom);
# - the web page includes nothing of the host or the tests;
# - nothing but the library itself, its tests, benchmarks and fuzz targets
#   includes a header under an internal/ folder.
# Run with -DSOURCE_DIR=the checkout.
set(KM_ROOM_cli "cli|output|pipeline|plugin_host|sandbox|common")
set(KM_ROOM_output "output|pipeline|plugin_host|sandbox|common")
set(KM_ROOM_pipeline "pipeline|common")
set(KM_ROOM_plugin_host "plugin_host|sandbox|common")
set(KM_ROOM_sandbox "sandbox|common")
set(KM_ROOM_common "common")

set(faults)
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/host/*.cpp ${SOURCE_DIR}/host/*.h ${SOURCE_DIR}/web/*.cpp ${SOURCE_DIR}/web/*.h)
foreach(source IN LISTS sources)
  if(source MATCHES "^host/tests/")
    continue()
  endif()
  set(room "")
  if(source MATCHES "^host/([a-z_]+)/")
    set(room ${CMAKE_MATCH_1})
    if(NOT DEFINED KM_ROOM_${room})
      list(APPEND faults "${source}: host/${room}/ is not a room this check knows")
    endif()
  elseif(source MATCHES "^host/")
    list(APPEND faults "${source}: the host's sources live in its rooms")
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${line}")
    if(header MATCHES "/internal/" OR header MATCHES "^tests/")
      list(APPEND faults "${source}: ${header} is not for programs outside the library")
    elseif(source MATCHES "^web/" AND header MATCHES "^host/")
      list(APPEND faults "${source}: the page includes the host program's ${header}")
    elseif(DEFINED KM_ROOM_${room} AND header MATCHES "^host/"
           AND NOT header MATCHES "^host/(${KM_ROOM_${room}})/")
      list(APPEND faults "${source}: ${header} is above host/${room}/")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes that point the wrong way:\n  ${text}")
endif()
message(STATUS "the host's rooms and the page include only what they may")

# SPDX-License-Identifier: MIT
# What a developer builds against, installed in the development component:
# the public headers, the static library libkaleidomist.a with the imported
# target Kaleidomist::core, a CMake package (find_package(Kaleidomist)) and
# kaleidomist.pc for pkg-config. The plug-in installs itself
# (plugin/CMakeLists.txt), the host program likewise (host/CMakeLists.txt).
include(CMakePackageConfigHelpers)

# The library's interface, listed by name: everything else (raster/internal/,
# raster/simd/, the scene's tables and helpers) is the library's own and is
# not installed. The docs target documents the same list.
set(KM_PUBLIC_HEADERS
  raster/raster.h
  raster/color.h
  raster/surface.h
  scene/scene.h
  signal/signal.h
  plugin/module.h
  plugin/kaleidomist_plugin.h)

foreach(header IN LISTS KM_PUBLIC_HEADERS)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${header} DESTINATION ${KM_HEADER_INSTALL_DIR}/${folder} COMPONENT development)
endforeach()

install(TARGETS kaleidomist_core EXPORT KaleidomistTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(EXPORT KaleidomistTargets
  NAMESPACE Kaleidomist::
  DESTINATION ${KM_CMAKE_PACKAGE_INSTALL_DIR}
  COMPONENT development)

configure_package_config_file(cmake/KaleidomistConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/KaleidomistConfig.cmake
  INSTALL_DESTINATION ${KM_CMAKE_PACKAGE_INSTALL_DIR})
# 1.x serves any request for 1.y with y <= x; 2.0 will not claim to.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/KaleidomistConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/package/KaleidomistConfig.cmake
  ${PROJECT_BINARY_DIR}/package/KaleidomistConfigVersion.cmake
  DESTINATION ${KM_CMAKE_PACKAGE_INSTALL_DIR}
  COMPONENT development)

# pkg-config: absolute paths, from the FULL_ variables, so that an absolute
# CMAKE_INSTALL_LIBDIR or INCLUDEDIR is written as it is. The library needs
# the C maths library where that is a library of its own.
set(KM_PC_EXTRA_LIBS "")
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(KM_PC_EXTRA_LIBS " -lm")
endif()
configure_file(cmake/kaleidomist.pc.in ${PROJECT_BINARY_DIR}/package/kaleidomist.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/kaleidomist.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)

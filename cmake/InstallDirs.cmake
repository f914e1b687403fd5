# SPDX-License-Identifier: MIT
# Where cmake --install puts things, the GNU way (CMAKE_INSTALL_BINDIR,
# CMAKE_INSTALL_LIBDIR, ... may each be relative to the prefix or absolute),
# and the install components, which the packages are split by:
#   runtime      the host program and the plug-in
#   development  the headers, the static library, the pkg-config and CMake
#                package files
include(GNUInstallDirs)

# The plug-in: lib/kaleidomist/kaleidomist.so where players look for it on
# Linux; bin/kaleidomist.dll on Windows, beside the programs as DLLs are.
set(KM_PLUGIN_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/kaleidomist)
set(KM_PLUGIN_INSTALL_FULL_DIR ${CMAKE_INSTALL_FULL_LIBDIR}/kaleidomist)

# The headers go under include/kaleidomist/, in the same folders as in the
# tree, so that "raster/raster.h" names the same file in both.
set(KM_HEADER_INSTALL_DIR ${CMAKE_INSTALL_INCLUDEDIR}/kaleidomist)
set(KM_CMAKE_PACKAGE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kaleidomist)

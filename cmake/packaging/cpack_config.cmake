# SPDX-License-Identifier: MIT
# Read by cpack itself before each package. dpkg-shlibdeps, which CPack runs
# to work out the packages' dependencies, looks for the libraries of the
# architecture dpkg-architecture reports; for a cross build that is the
# packages' architecture, not the machine's.
set(ENV{DEB_HOST_ARCH} "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")

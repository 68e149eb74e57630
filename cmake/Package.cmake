# The Debian package, built with `cpack -G DEB` in the build folder. Library
# dependencies are read from the linked shared objects by dpkg-shlibdeps; the
# programs the client starts at run time and the font it reads are listed here.
set(HOPWISE_PACKAGE_MAINTAINER "DORVANTEX Support <support@dorvantex.example>" CACHE STRING
    "Maintainer field of the Debian package: name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hopwise-client)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR DORVANTEX)
set(CPACK_PACKAGE_CONTACT "${HOPWISE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DORVANTEX network diagnostics for the desktop")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HOPWISE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "iputils-ping, traceroute, xdg-utils, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The summary becomes the first line of the package description; CPack
# indents the text below and marks its empty line the way dpkg wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "When the connection to the DORVANTEX datacenters in Orlando or Miami seems
bad, this program measures it from the user's own machine with one click:
packet loss, latency and jitter towards three public DNS resolvers and the
datacenter addresses, and the path to each datacenter hop by hop.

It tells routers that only limit their ping replies apart from loss that
reaches the destination, explains the result in English, Portuguese or
Spanish, and saves a text and a JSON report for DORVANTEX support.
Measurements use the system ping and traceroute programs.")

# The RPM, for the Fedora family, carries the portable build's program and
# lays out its files as the Debian package does. rpmbuild reads the shared
# libraries it needs from the program itself (by soname, which every RPM
# distribution resolves); the programs it starts are required by their
# Fedora names.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_LICENSE "LicenseRef-proprietary")
set(CPACK_RPM_PACKAGE_GROUP "Applications/Internet")
set(CPACK_RPM_PACKAGE_ARCHITECTURE x86_64)
set(CPACK_RPM_PACKAGE_REQUIRES "iputils, traceroute, xdg-utils")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
# The files go in as the install made them (already stripped and compressed;
# rpmbuild's own post-processing would strip the program again), and without
# /usr/lib/.build-id links, as in the Debian package.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none
%define __os_install_post %{nil}")
# Folders that the system's own packages own; the RPM owns only its files.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/licenses /usr/share/applications /usr/share/metainfo /usr/share/man /usr/share/man/man1
    /usr/share/icons /usr/share/icons/hicolor /usr/share/icons/hicolor/scalable
    /usr/share/icons/hicolor/scalable/apps)
foreach(size 48 128 256)
  list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
       /usr/share/icons/hicolor/${size}x${size} /usr/share/icons/hicolor/${size}x${size}/apps)
endforeach()

# What differs between the generators is decided when cpack runs.
set(CPACK_HOPWISE_PORTABLE ${HOPWISE_PORTABLE})
set(CPACK_HOPWISE_ARCH ${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackagePerGenerator.cmake)

include(CPack)

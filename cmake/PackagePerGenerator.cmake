# Read by cpack for each generator it runs (CPACK_PROJECT_CONFIG_FILE).
#   DEB  any build; the files under /usr (unchanged here).
#   TGZ  the portable build only: the "portable" component, one folder named
#        hopwise-client-<version>-linux-<arch> to unpack and start from.
#   RPM  the portable build only: the files under /usr as the DEB has them,
#        and the licences of what is linked in.
if(CPACK_GENERATOR STREQUAL "TGZ" OR CPACK_GENERATOR STREQUAL "RPM")
  if(NOT CPACK_HOPWISE_PORTABLE)
    message(FATAL_ERROR "The ${CPACK_GENERATOR} package carries the portable program: "
                        "configure a separate build folder with -DHOPWISE_PORTABLE=ON "
                        "-DHOPWISE_BUILD_TESTS=OFF and run cpack there")
  endif()
endif()

if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-linux-${CPACK_HOPWISE_ARCH}")
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL portable)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_PACKAGING_INSTALL_PREFIX "/")
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()

# Menus find the program in /usr/bin: the RPM cannot be installed elsewhere.
if(CPACK_GENERATOR STREQUAL "RPM")
  set(CPACK_PACKAGE_RELOCATABLE OFF)
endif()

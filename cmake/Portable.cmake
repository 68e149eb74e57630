# The portable build (-DHOPWISE_PORTABLE=ON): one program that starts on any
# x86_64 desktop with glibc 2.34 or newer, whatever versions of RE2, stb,
# FreeType or SDL2 that desktop has, if any. It is shipped two ways:
#   cpack -G TGZ  a folder to unpack anywhere and start from (component
#                 "portable": the program at the top, README, share/...);
#   cpack -G RPM  the same program laid out as the Debian package is.
#
# RE2, FreeType (with PNG, zlib and Brotli), stb, ImGui and SDL2 are linked
# from their static archives. SDL2 is linked in rather than shipped as a
# private copy: one file is simpler to start and to check, and no other SDL2
# on the desktop can be picked up instead. The display and sound libraries
# that SDL2 itself links (X11, Wayland, libdecor, xkbcommon, ALSA,
# PulseAudio, libsamplerate, libgbm) stay shared: every desktop has them and
# they must match its display server. libstdc++ and libgcc_s stay shared
# too: their static archives here need glibc 2.35 and 2.36.
if(NOT HOPWISE_PORTABLE)
  return()
endif()

if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  message(FATAL_ERROR "The portable build is made for x86_64 only")
endif()

# The libraries linked from static archives, by their pkg-config names.
set(HOPWISE_STATIC_LIBRARIES re2 freetype png16 z brotlidec brotlicommon stb SDL2)

# The path of the static archive of library `name`.
function(hopwise_static_archive out name)
  find_library(HOPWISE_STATIC_${name} NAMES lib${name}.a REQUIRED)
  set(${out} ${HOPWISE_STATIC_${name}} PARENT_SCOPE)
endfunction()

# Makes `target` link the given libraries (the `pkg-config --static` list,
# in its order): static archives for the names above, shared for the rest.
# Of a name listed twice the last place is kept, after everything that
# needs it, as a static link wants.
function(hopwise_link_static target)
  set(items)
  foreach(name IN LISTS ARGN)
    if(name IN_LIST HOPWISE_STATIC_LIBRARIES)
      hopwise_static_archive(archive ${name})
      list(APPEND items ${archive})
    else()
      list(APPEND items ${name})
    endif()
  endforeach()
  list(REVERSE items)
  list(REMOVE_DUPLICATES items)
  list(REVERSE items)
  set_property(TARGET ${target} PROPERTY INTERFACE_LINK_LIBRARIES ${items})
endfunction()

hopwise_link_static(PkgConfig::RE2 ${RE2_STATIC_LIBRARIES})
hopwise_link_static(PkgConfig::FREETYPE ${FREETYPE_STATIC_LIBRARIES})
hopwise_link_static(PkgConfig::SDL2 ${SDL2_STATIC_LIBRARIES})

# stb is found as a file, not through pkg-config: swap it in place.
get_target_property(imgui_links hopwise_imgui INTERFACE_LINK_LIBRARIES)
list(FIND imgui_links "${STB_LIBRARY}" stb_at)
if(stb_at LESS 0)
  message(FATAL_ERROR "hopwise_imgui no longer links ${STB_LIBRARY}; update Portable.cmake")
endif()
hopwise_static_archive(stb_archive stb)
list(REMOVE_AT imgui_links ${stb_at})
list(INSERT imgui_links ${stb_at} ${stb_archive})
set_property(TARGET hopwise_imgui PROPERTY INTERFACE_LINK_LIBRARIES ${imgui_links})

# Only the shared libraries the program really calls are recorded as needed,
# so the list in the README is the whole of what the system must provide.
target_link_options(hopwise-client PRIVATE -Wl,--as-needed)

# Linking them in means shipping their licences with the program.
# THIRD-PARTY-NOTICES gathers the Debian copyright file of every package whose
# archive is built into it, and of the embedded fallback font.
find_program(HOPWISE_DPKG_QUERY dpkg-query REQUIRED)
set(notice_sources ${IMGUI_LIBRARY} ${HOPWISE_FALLBACK_FONT_DIR}/LiberationSans-Regular.ttf)
foreach(name IN LISTS HOPWISE_STATIC_LIBRARIES)
  list(APPEND notice_sources ${HOPWISE_STATIC_${name}})
endforeach()
set(notices "The libraries and the font built into hopwise-client, each with the\n"
            "Debian copyright file of the package it was taken from.\n")
set(notice_packages)
foreach(file IN LISTS notice_sources)
  execute_process(COMMAND ${HOPWISE_DPKG_QUERY} -S ${file} OUTPUT_VARIABLE owner
                  RESULT_VARIABLE status ERROR_QUIET)
  string(REGEX REPLACE "[:,].*" "" package "${owner}")
  if(NOT status EQUAL 0 OR package STREQUAL "")
    message(FATAL_ERROR "No Debian package owns ${file}; its licence cannot be shipped")
  endif()
  if(package IN_LIST notice_packages)
    continue()
  endif()
  list(APPEND notice_packages ${package})
  set(copyright /usr/share/doc/${package}/copyright)
  if(NOT EXISTS ${copyright})
    message(FATAL_ERROR "${copyright} is missing; the licence of ${package} cannot be shipped")
  endif()
  file(READ ${copyright} text)
  string(APPEND notices "\n==== ${package} ====\n\n${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${copyright})
endforeach()
set(HOPWISE_NOTICES ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES)
file(WRITE ${HOPWISE_NOTICES} "${notices}")
# The RPM puts it where Fedora keeps licence files.
install(FILES ${HOPWISE_NOTICES} DESTINATION ${CMAKE_INSTALL_DATADIR}/licenses/hopwise-client)

# The unpacked folder: start ./hopwise-client; its reports land next to it
# when started from there. share/ has the layout of ~/.local/share, so the
# README can tell how to add the program to the menu with one copy.
set(HOPWISE_PORTABLE_SHARE share)
install(TARGETS hopwise-client RUNTIME DESTINATION .
        COMPONENT portable EXCLUDE_FROM_ALL)
# Beside the program, where it looks for it; it links the desktop's own ATK.
install(TARGETS hopwise-a11y LIBRARY DESTINATION .
        COMPONENT portable EXCLUDE_FROM_ALL)
install(FILES ${HOPWISE_DATA_DIR}/README.portable DESTINATION . RENAME README
        COMPONENT portable EXCLUDE_FROM_ALL)
install(FILES ${HOPWISE_NOTICES} DESTINATION . COMPONENT portable EXCLUDE_FROM_ALL)
install(FILES ${HOPWISE_DATA_DIR}/${HOPWISE_APP_ID}.desktop
        DESTINATION ${HOPWISE_PORTABLE_SHARE}/applications
        COMPONENT portable EXCLUDE_FROM_ALL)
install(FILES ${HOPWISE_DATA_DIR}/icons/${HOPWISE_APP_ID}.svg
        DESTINATION ${HOPWISE_PORTABLE_SHARE}/icons/hicolor/scalable/apps
        COMPONENT portable EXCLUDE_FROM_ALL)
foreach(size 48 128 256)
  install(FILES ${HOPWISE_DATA_DIR}/icons/${HOPWISE_APP_ID}-${size}.png
          DESTINATION ${HOPWISE_PORTABLE_SHARE}/icons/hicolor/${size}x${size}/apps
          RENAME ${HOPWISE_APP_ID}.png
          COMPONENT portable EXCLUDE_FROM_ALL)
endforeach()
install(FILES ${HOPWISE_MAN_PAGE} DESTINATION ${HOPWISE_PORTABLE_SHARE}/man/man1
        COMPONENT portable EXCLUDE_FROM_ALL)

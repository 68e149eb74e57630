# Everything comes from Debian 12 packages; nothing is downloaded.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
# Screen readers: the accessibility module links ATK and its AT-SPI bridge;
# the program itself needs libdbus's declarations only.
pkg_check_modules(ATK_BRIDGE REQUIRED IMPORTED_TARGET atk-bridge-2.0 atk atspi-2 dbus-1 glib-2.0 gobject-2.0)
pkg_check_modules(DBUS REQUIRED dbus-1)
# Reading reports back: a parser, so the hand-written writer stays the one
# place that fixes the byte form.
find_package(nlohmann_json 3.11 REQUIRED)

# Dear ImGui 1.86 from libimgui-dev: a static library plus headers.
find_path(IMGUI_INCLUDE_DIR imgui.h PATHS /usr/include/imgui REQUIRED)
find_library(IMGUI_LIBRARY imgui REQUIRED)
find_library(STB_LIBRARY stb REQUIRED)
add_library(hopwise_imgui INTERFACE)
target_include_directories(hopwise_imgui INTERFACE ${IMGUI_INCLUDE_DIR} ${IMGUI_INCLUDE_DIR}/backends /usr/include/stb)
target_link_libraries(hopwise_imgui INTERFACE ${IMGUI_LIBRARY} ${STB_LIBRARY} PkgConfig::FREETYPE)

# The SDL2 platform backend ships as a source only. No renderer backend: the
# program draws its frames itself (backend/draw_raster.cpp).
set(IMGUI_BACKENDS /usr/share/doc/libimgui-dev/examples/backends)
add_library(hopwise_imgui_sdl STATIC
  ${IMGUI_BACKENDS}/imgui_impl_sdl.cpp)
target_link_libraries(hopwise_imgui_sdl PUBLIC hopwise_imgui PkgConfig::SDL2)

// A decoded picture (the logo) and, once the shell has uploaded it, the
// texture the renderer draws it from.
#pragma once

#include <vector>

#include <imgui.h>

namespace ui {

struct Image {
  int W = 0, H = 0;
  std::vector<unsigned char> RGBA;  // 4 bytes per pixel, rows top to bottom
  ImTextureID Texture = nullptr;    // set by the shell when drawing for real
};

}  // namespace ui

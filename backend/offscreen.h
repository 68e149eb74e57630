// Pictures drawn without a window, for the files saved with a report: a
// frame's draw lists turned into plain RGB pixels in memory. The drawing
// happens in one function, so a different rasteriser can take draw_raster's
// place for the pictures here alone.
#pragma once

#include <vector>

#include <imgui.h>

#include "text/format.h"

namespace app {

// 8-bit RGB, rows top to bottom, no padding.
struct RgbPicture {
  int W = 0, H = 0;
  std::vector<unsigned char> Pixels;
};

// The texture of the shared off-screen font atlas (ui::layoutAtlas) as the
// rasteriser below reads it; the pictures' layouts draw their text with it.
ImTextureID offscreenFonts();

// The draw lists over a white background of the given size.
RgbPicture drawOffscreen(const ImDrawData& data, diag::Size size);

}  // namespace app

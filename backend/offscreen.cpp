// Off-screen pictures on the window's own CPU rasteriser.
#include "backend/offscreen.h"

#include <cstdint>

#include "backend/draw_raster.h"
#include "ui/headless.h"

namespace app {

ImTextureID offscreenFonts() {
  // The atlas is built once and never freed, so its pixels stay put.
  static const Texture fonts = [] {
    unsigned char* alpha = nullptr;
    int w = 0, h = 0;
    ui::layoutAtlas()->GetTexDataAsAlpha8(&alpha, &w, &h);
    return Texture{w, h, 1, alpha};
  }();
  return static_cast<ImTextureID>(const_cast<Texture*>(&fonts));
}

RgbPicture drawOffscreen(const ImDrawData& data, diag::Size size) {
  RgbPicture pic;
  pic.W = static_cast<int>(size.W);
  pic.H = static_cast<int>(size.H);
  if (pic.W <= 0 || pic.H <= 0) return pic;
  // Red in the lowest byte: the words hold the colours in RGBA order.
  std::vector<uint32_t> rgba(static_cast<std::size_t>(pic.W) * static_cast<std::size_t>(pic.H), 0xFFFFFFFFu);
  PixelTarget target;
  target.Pixels = rgba.data();
  target.W = pic.W;
  target.H = pic.H;
  target.PitchPx = pic.W;
  target.RShift = 0;
  target.GShift = 8;
  target.BShift = 16;
  target.Opaque = 0xFF000000u;
  drawLists(data, target);

  pic.Pixels.resize(rgba.size() * 3);
  unsigned char* out = pic.Pixels.data();
  for (const uint32_t px : rgba) {
    *out++ = static_cast<unsigned char>(px);
    *out++ = static_cast<unsigned char>(px >> 8);
    *out++ = static_cast<unsigned char>(px >> 16);
  }
  return pic;
}

}  // namespace app

// The window's pixels: where a frame is drawn and how it reaches the screen.
// Where the video driver has a framebuffer of its own (X11: shared memory,
// no GL) the frame is drawn straight into it. Elsewhere (SDL's Wayland
// driver has none) it is drawn into a streaming texture of an SDL renderer
// at the window's pixel size and copied to the screen by that renderer.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "backend/draw_raster.h"

namespace app {

class WindowCanvas {
 public:
  // Set before the video subsystem starts: the window's framebuffer is then
  // plain memory on X11 rather than a GL texture that SDL sets up for it.
  static void preferPlainFramebuffer();

  // The canvas for `window`; null, with SDL's reason in `err`, when neither
  // way works.
  static std::unique_ptr<WindowCanvas> open(SDL_Window* window, std::string* err);

  ~WindowCanvas();
  WindowCanvas(const WindowCanvas&) = delete;
  WindowCanvas& operator=(const WindowCanvas&) = delete;

  // The size of the window in pixels (larger than its size in window units
  // on a high-density Wayland output).
  void pixelSize(int* w, int* h) const;

  // The pixels of the next frame, sized to the window as it is now. False,
  // with nothing to draw into, while the window has no pixels (minimised)
  // or when the framebuffer cannot be had.
  bool begin(PixelTarget* target);
  // Shows the frame drawn since begin().
  void present();

  // Which way the frame reaches the screen: "framebuffer" or the renderer's
  // name (for the benchmark's figures).
  std::string way() const;

 private:
  WindowCanvas() = default;

  SDL_Window* window_ = nullptr;
  // Only when the driver has no framebuffer of its own:
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int textureW_ = 0, textureH_ = 0;
  // Only when the window's framebuffer is not 32 bits per pixel:
  SDL_Surface* staging_ = nullptr;
};

// The channel layout of a 32-bit SDL pixel format as a drawing target.
PixelTarget targetFor(const SDL_PixelFormat& format, void* pixels, int w, int h, int pitchBytes);

}  // namespace app

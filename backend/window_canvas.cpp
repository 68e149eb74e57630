// The window's framebuffer, or a renderer's streaming texture where the
// video driver has no framebuffer.
#include "backend/window_canvas.h"

namespace app {

namespace {

// Counts the zero bits below the mask: 0x00FF0000 gives 16. An empty mask gives 0, and without
// that test the loop would never end.
int shiftOf(Uint32 mask) {
  int s = 0;
  while (mask != 0 && (mask & 1u) == 0) {
    mask >>= 1;
    ++s;
  }
  return s;
}

}  // namespace

// Expects 4-byte pixels, as the pitch is turned from bytes into pixels. A format without alpha has
// a zero Amask, so nothing is OR-ed in.
PixelTarget targetFor(const SDL_PixelFormat& format, void* pixels, int w, int h, int pitchBytes) {
  PixelTarget t;
  t.Pixels = static_cast<uint32_t*>(pixels);
  t.W = w;
  t.H = h;
  t.PitchPx = pitchBytes / 4;
  t.RShift = shiftOf(format.Rmask);
  t.GShift = shiftOf(format.Gmask);
  t.BShift = shiftOf(format.Bmask);
  t.Opaque = format.Amask;
  return t;
}

void WindowCanvas::preferPlainFramebuffer() { SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0"); }

std::unique_ptr<WindowCanvas> WindowCanvas::open(SDL_Window* window, std::string* err) {
  std::unique_ptr<WindowCanvas> c(new WindowCanvas());
  c->window_ = window;
  // The way is chosen once here: a null renderer_ tells every other method to use the framebuffer.
  if (SDL_GetWindowSurface(window) != nullptr) return c;
  // No framebuffer of the driver's own: a renderer, accelerated where the
  // system has it. Its output is the window's pixel size.
  c->renderer_ =
      SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (c->renderer_ == nullptr) c->renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (c->renderer_ == nullptr) {
    *err = SDL_GetError();
    return nullptr;
  }
  return c;
}

// The texture goes before its renderer, because destroying a renderer also frees its textures. The
// window is not destroyed here.
WindowCanvas::~WindowCanvas() {
  if (staging_ != nullptr) SDL_FreeSurface(staging_);
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
}

// With no renderer, or when its query fails, the size comes in window units.
void WindowCanvas::pixelSize(int* w, int* h) const {
  if (renderer_ == nullptr || SDL_GetRendererOutputSize(renderer_, w, h) != 0)
    SDL_GetWindowSize(window_, w, h);
}

// After a true result the caller draws and then calls present(); on the renderer path the texture
// stays locked in between.
bool WindowCanvas::begin(PixelTarget* target) {
  if (renderer_ == nullptr) {
    // Valid until the window is resized; SDL hands out a new one then.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr || surface->w <= 0 || surface->h <= 0) return false;
    if (surface->format->BytesPerPixel == 4) {
      *target =
          targetFor(*surface->format, surface->pixels, surface->w, surface->h, surface->pitch);
      return true;
    }
    // A 16- or 24-bit display: draw in 32 bits and convert when showing.
    if (staging_ == nullptr || staging_->w != surface->w || staging_->h != surface->h) {
      if (staging_ != nullptr) SDL_FreeSurface(staging_);
      staging_ =
          SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_XRGB8888);
      if (staging_ == nullptr) return false;
    }
    *target =
        targetFor(*staging_->format, staging_->pixels, staging_->w, staging_->h, staging_->pitch);
    return true;
  }
  int w = 0, h = 0;
  pixelSize(&w, &h);
  if (w <= 0 || h <= 0) return false;
  // A failed creation leaves texture_ null, so the next call tries again; the stored size changes
  // only on success.
  if (texture_ == nullptr || w != textureW_ || h != textureH_) {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (texture_ == nullptr) return false;
    textureW_ = w;
    textureH_ = h;
  }
  void* pixels = nullptr;
  int pitch = 0;
  // Locked memory is write-only and need not hold the last frame, so each frame must paint every
  // pixel. The pitch may exceed w * 4.
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return false;
  SDL_PixelFormat* format = SDL_AllocFormat(SDL_PIXELFORMAT_XRGB8888);
  if (format == nullptr) {
    SDL_UnlockTexture(texture_);
    return false;
  }
  *target = targetFor(*format, pixels, w, h, pitch);
  // targetFor copied the shifts and the alpha mask, so the target does not depend on the format
  // any more.
  SDL_FreeFormat(format);
  return true;
}

void WindowCanvas::present() {
  if (renderer_ == nullptr) {
    if (staging_ != nullptr) {
      // The surface is fetched again rather than kept from begin(), since a resize invalidates it.
      // The blit converts to the display's format.
      if (SDL_Surface* surface = SDL_GetWindowSurface(window_))
        SDL_BlitSurface(staging_, nullptr, surface, nullptr);
    }
    SDL_UpdateWindowSurface(window_);
    return;
  }
  // Unlocking hands the drawn pixels to the renderer, so it has to precede the copy.
  SDL_UnlockTexture(texture_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

std::string WindowCanvas::way() const {
  if (renderer_ == nullptr) return "framebuffer";
  SDL_RendererInfo info{};
  // If SDL cannot name the renderer, the plain word still tells this way from the framebuffer.
  if (SDL_GetRendererInfo(renderer_, &info) != 0 || info.name == nullptr) return "renderer";
  return std::string("renderer ") + info.name;
}

}  // namespace app

// Logo decoding with stb_image. The format is recognised from the content;
// the decoder's own reason becomes the error text.
#include "logo.h"

#include <climits>
#include <string>

#include <stb_image.h>

#include "assets/embedded.h"

namespace app {

// Turns encoded image bytes into RGBA pixels and returns either a filled Image or an Err, freeing
// the decoder's buffer on each path that received one; loadLogo sends the embedded logo through
// it.
Logo decodeLogo(std::span<const unsigned char> bytes) {
  Logo out;
  if (bytes.empty()) {
    out.Err = diag::Error("no image data");
    return out;
  }
  // The decoder takes the length as an int, so a larger size would not survive the cast below.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    out.Err = diag::Error("image data too large");
    return out;
  }
  int w = 0, h = 0, channels = 0;
  unsigned char* pixels =
      stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
  if (pixels == nullptr) {
    const char* why = stbi_failure_reason();
    out.Err = diag::Error(std::string("image: ") + (why != nullptr ? why : "unknown format"));
    return out;
  }
  if (w < 1 || h < 1) {
    stbi_image_free(pixels);
    out.Err = diag::Error("image: empty picture");
    return out;
  }
  out.Image.W = w;
  out.Image.H = h;
  // Four channels were requested, so the buffer holds w * h * 4 bytes whatever `channels` says.
  out.Image.RGBA.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
  stbi_image_free(pixels);
  return out;
}

Logo loadLogo() { return decodeLogo(assets::LogoPng()); }

}  // namespace app

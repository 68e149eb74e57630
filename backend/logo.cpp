// Logo decoding with stb_image. The format is recognised from the content;
// the decoder's own reason becomes the error text.
#include "backend/logo.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include <stb_image.h>

#include "assets/embedded.h"

namespace app {

// Each failure returns early with Err set and Image still empty; Err stays unset on success.
Logo decodeLogo(std::span<const unsigned char> bytes) {
  Logo out;
  if (bytes.empty()) {
    out.Err = diag::Error("no image data");
    return out;
  }
  // stb_image takes the length as an int, so a larger size would not survive the cast below.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    out.Err = diag::Error("image data too large");
    return out;
  }
  int w = 0, h = 0, channels = 0;
  // The final 4 asks for RGBA whatever the data holds, which is why the copy below counts four
  // bytes per pixel.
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
  // Widening the first factor keeps the whole product out of int arithmetic. The copy must come
  // before the free, as stb_image owns the buffer.
  out.Image.RGBA.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
  stbi_image_free(pixels);
  return out;
}

Logo loadLogo() { return decodeLogo(assets::LogoPng()); }

namespace {

// One axis of area averaging: every output cell covers `ratio` input cells,
// partly covered cells counting in proportion. Works on float RGBA rows or
// columns given by their stride.
void resampleAxis(const float* in, int inLen, std::size_t inStride, float* out, int outLen,
                  std::size_t outStride) {
  // Shrinking 5 cells to 2 gives a ratio of 2.5: output 0 weighs inputs 0, 1, 2 by 1, 1, 0.5, and
  // output 1 weighs inputs 2, 3, 4 by 0.5, 1, 1.
  const double ratio = static_cast<double>(inLen) / outLen;
  for (int o = 0; o < outLen; ++o) {
    const double lo = o * ratio, hi = (o + 1) * ratio;
    double acc[4] = {0, 0, 0, 0};
    // The test against inLen guards the last cell, where rounding could leave hi slightly above
    // the input's length.
    for (int i = static_cast<int>(lo); i < inLen && i < hi; ++i) {
      const double w = std::min<double>(i + 1, hi) - std::max<double>(i, lo);
      for (int c = 0; c < 4; ++c) acc[c] += w * in[i * inStride + c];
    }
    for (int c = 0; c < 4; ++c) out[o * outStride + c] = static_cast<float>(acc[c] / ratio);
  }
}

}  // namespace

ui::Image scaleToHeight(const ui::Image& image, int height) {
  if (height <= 0 || height >= image.H || image.W < 1 || image.H < 1) return image;
  // A 400 by 100 picture at height 30 becomes 120 wide; the lower bound keeps a very narrow one
  // from rounding to no columns.
  const int width = std::max(1, static_cast<int>(std::lround(
                                    static_cast<double>(image.W) * height / image.H)));
  const std::size_t W = image.W, H = image.H;
  // Premultiplied alpha, so transparent pixels lend no colour to the edges.
  std::vector<float> src(W * H * 4);
  for (std::size_t p = 0; p < W * H; ++p) {
    const float a = image.RGBA[p * 4 + 3] / 255.f;
    for (int c = 0; c < 3; ++c) src[p * 4 + c] = image.RGBA[p * 4 + c] * a;
    src[p * 4 + 3] = a * 255.f;
  }
  // Rows are averaged first, so this buffer has the new width but still the old height; the second
  // pass then shrinks its columns.
  std::vector<float> rows(static_cast<std::size_t>(width) * H * 4);
  for (std::size_t y = 0; y < H; ++y) {
    resampleAxis(&src[y * W * 4], image.W, 4, &rows[y * width * 4], width, 4);
  }
  std::vector<float> dst(static_cast<std::size_t>(width) * height * 4);
  for (int x = 0; x < width; ++x) {
    // One step down a column skips a whole row of width * 4 floats.
    resampleAxis(&rows[x * 4], image.H, static_cast<std::size_t>(width) * 4, &dst[x * 4], height,
                 static_cast<std::size_t>(width) * 4);
  }
  ui::Image out;
  out.W = width;
  out.H = height;
  out.RGBA.resize(dst.size());
  for (std::size_t p = 0; p < static_cast<std::size_t>(width) * height; ++p) {
    const float a = dst[p * 4 + 3];
    for (int c = 0; c < 3; ++c) {
      // Undoes the premultiplication: 200 at alpha 128 was stored as about 100.4 and returns to
      // 200. Zero alpha has no colour to recover and would divide by zero.
      const float v = a > 0 ? dst[p * 4 + c] * 255.f / a : 0.f;
      out.RGBA[p * 4 + c] = static_cast<unsigned char>(std::clamp(std::lround(v), 0L, 255L));
    }
    out.RGBA[p * 4 + 3] = static_cast<unsigned char>(std::clamp(std::lround(a), 0L, 255L));
  }
  return out;
}

}  // namespace app

// The embedded logo decodes to the picture the window shows; damaged bytes
// give the decoder's reason instead of a picture.
#include "backend/logo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/embedded.h"

namespace app {
namespace {

TEST(Logo, EmbeddedPictureDecodesToOpaqueRgbaOfTheExpectedSize) {
  const Logo logo = loadLogo();
  ASSERT_FALSE(logo.Err) << logo.Err->message;
  EXPECT_EQ(logo.Image.W, 720);
  EXPECT_EQ(logo.Image.H, 254);
  ASSERT_EQ(logo.Image.RGBA.size(), 720u * 254u * 4u);
  // White background, every pixel opaque, and both brand colours present.
  const auto px = [&](int x, int y) { return &logo.Image.RGBA[(static_cast<std::size_t>(y) * 720 + x) * 4]; };
  EXPECT_EQ(px(0, 0)[0], 255);
  EXPECT_EQ(px(719, 253)[2], 255);
  bool navy = false, accent = false, opaque = true;
  for (int y = 0; y < 254; ++y) {
    for (int x = 0; x < 720; ++x) {
      const unsigned char* p = px(x, y);
      opaque = opaque && p[3] == 255;
      navy = navy || (p[0] == 0x08 && p[1] == 0x31 && p[2] == 0x53);
      accent = accent || (p[0] == 0x27 && p[1] == 0x81 && p[2] == 0xE9);
    }
  }
  EXPECT_TRUE(opaque);
  EXPECT_TRUE(navy);
  EXPECT_TRUE(accent);
}

TEST(Logo, DamagedBytesGiveAnErrorAndNoPicture) {
  const auto png = assets::LogoPng();
  const std::vector<unsigned char> truncated(png.begin(), png.begin() + png.size() / 2);
  std::vector<unsigned char> badHeader(png.begin(), png.end());
  badHeader[20] ^= 0xFF;  // IHDR width turns absurd
  const std::string text = "not a picture at all";
  const std::vector<unsigned char> garbage(text.begin(), text.end());

  const std::vector<unsigned char>* inputs[] = {&truncated, &badHeader, &garbage};
  for (const auto* bytes : inputs) {
    const Logo logo = decodeLogo(*bytes);
    ASSERT_TRUE(logo.Err);
    EXPECT_FALSE(logo.Err->message.empty());
    EXPECT_EQ(logo.Image.W, 0);
    EXPECT_TRUE(logo.Image.RGBA.empty());
  }
  EXPECT_TRUE(decodeLogo({}).Err);
}

ui::Image solid(int w, int h, std::vector<unsigned char> pattern) {
  ui::Image img;
  img.W = w;
  img.H = h;
  for (int i = 0; i < w * h; ++i) img.RGBA.insert(img.RGBA.end(), pattern.begin(), pattern.end());
  return img;
}

TEST(Logo, ScalingDownAveragesAreasAndKeepsTheProportions) {
  // Left half white, right half navy: halving keeps a clean split.
  ui::Image split = solid(4, 2, {255, 255, 255, 255});
  for (int y = 0; y < 2; ++y) {
    for (int x = 2; x < 4; ++x) {
      unsigned char* p = &split.RGBA[(y * 4 + x) * 4];
      p[0] = 0x08, p[1] = 0x31, p[2] = 0x53;
    }
  }
  const ui::Image half = scaleToHeight(split, 1);
  ASSERT_EQ(half.W, 2);
  ASSERT_EQ(half.H, 1);
  EXPECT_EQ(std::vector<unsigned char>(half.RGBA.begin(), half.RGBA.end()),
            (std::vector<unsigned char>{255, 255, 255, 255, 0x08, 0x31, 0x53, 255}));

  // A 3x3 checker of black and white shrinks to the mean grey; a fully
  // transparent pixel lends no colour.
  ui::Image checker = solid(3, 3, {0, 0, 0, 255});
  for (int i = 0; i < 9; i += 2) checker.RGBA[i * 4] = checker.RGBA[i * 4 + 1] = checker.RGBA[i * 4 + 2] = 255;
  const ui::Image grey = scaleToHeight(checker, 1);
  ASSERT_EQ(grey.W, 1);
  EXPECT_EQ(grey.RGBA[0], 142);  // 5/9 of 255
  ui::Image edge = solid(2, 2, {200, 0, 0, 255});
  for (int i : {1, 3}) {  // right column: transparent green
    edge.RGBA[i * 4] = 0, edge.RGBA[i * 4 + 1] = 255, edge.RGBA[i * 4 + 3] = 0;
  }
  const ui::Image merged = scaleToHeight(edge, 1);
  EXPECT_EQ(std::vector<unsigned char>(merged.RGBA.begin(), merged.RGBA.end()),
            (std::vector<unsigned char>{200, 0, 0, 128}));

  const Logo logo = loadLogo();
  ASSERT_FALSE(logo.Err);
  const ui::Image small = scaleToHeight(logo.Image, 56);
  EXPECT_EQ(small.H, 56);
  EXPECT_EQ(small.W, 159);  // 720 * 56 / 254, rounded
  EXPECT_EQ(small.RGBA.size(), 159u * 56u * 4u);
  EXPECT_EQ(small.RGBA[0], 255);
  // Not shrinking returns the picture as it is.
  EXPECT_EQ(scaleToHeight(logo.Image, 254).RGBA, logo.Image.RGBA);
  EXPECT_EQ(scaleToHeight(logo.Image, 0).W, 720);
}

}  // namespace
}  // namespace app

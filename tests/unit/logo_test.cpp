// The embedded logo decodes to the picture the window shows; damaged bytes
// give the decoder's reason instead of a picture.
#include "logo.h"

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

}  // namespace
}  // namespace app

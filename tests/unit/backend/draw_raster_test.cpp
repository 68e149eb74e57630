// Drawing Dear ImGui's draw lists into pixels: coverage, the fill rule on
// shared edges, clipping, blending, texture filtering and channel order.
#include "backend/draw_raster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A target of W x H pixels with red at bit 16, green 8, blue 0, filled white.
struct Canvas {
  int W, H;
  std::vector<uint32_t> px;
  app::PixelTarget t;
  Canvas(int w, int h) : W(w), H(h), px(static_cast<size_t>(w) * h, 0xFFFFFF) {
    t.Pixels = px.data();
    t.W = w;
    t.H = h;
    t.PitchPx = w;
  }
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * W + x]; }
  int red(int x, int y) const { return static_cast<int>((at(x, y) >> 16) & 0xFF); }
};

// One draw list of triangles, given as vertices and indices, one command.
struct Mesh {
  ImDrawList list{nullptr};
  void vertex(float x, float y, ImU32 col, float u = 0, float v = 0) {
    ImDrawVert vert;
    vert.pos = ImVec2(x, y);
    vert.uv = ImVec2(u, v);
    vert.col = col;
    list.VtxBuffer.push_back(vert);
  }
  void tri(int a, int b, int c) {
    list.IdxBuffer.push_back(static_cast<ImDrawIdx>(a));
    list.IdxBuffer.push_back(static_cast<ImDrawIdx>(b));
    list.IdxBuffer.push_back(static_cast<ImDrawIdx>(c));
  }
  // A rectangle in Dear ImGui's own layout (a b c d from the top left,
  // indices a b c, a c d), or split along the other diagonal, which the
  // rectangle path does not recognise.
  void rect(float x0, float y0, float x1, float y1, ImU32 col, bool otherDiagonal = false,
            ImVec2 uv0 = ImVec2(0, 0), ImVec2 uv1 = ImVec2(0, 0)) {
    const int base = list.VtxBuffer.Size;
    vertex(x0, y0, col, uv0.x, uv0.y);
    vertex(x1, y0, col, uv1.x, uv0.y);
    vertex(x1, y1, col, uv1.x, uv1.y);
    vertex(x0, y1, col, uv0.x, uv1.y);
    if (otherDiagonal) {
      tri(base, base + 1, base + 3);
      tri(base + 1, base + 2, base + 3);
    } else {
      tri(base, base + 1, base + 2);
      tri(base, base + 2, base + 3);
    }
  }
  void draw(const app::PixelTarget& t, ImVec4 clip = ImVec4(0, 0, 1e6f, 1e6f),
            const app::Texture* tex = nullptr) {
    ImDrawCmd cmd;
    cmd.ClipRect = clip;
    cmd.TextureId = const_cast<app::Texture*>(tex);
    cmd.ElemCount = static_cast<unsigned>(list.IdxBuffer.Size);
    list.CmdBuffer.push_back(cmd);
    ImDrawList* lists[] = {&list};
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = lists;
    data.CmdListsCount = 1;
    data.DisplaySize = ImVec2(static_cast<float>(t.W), static_cast<float>(t.H));
    app::drawLists(data, t);
  }
};

constexpr ImU32 kHalfBlack = IM_COL32(0, 0, 0, 128);

// A rectangle covers exactly the pixels whose centres lie in [x0, x1) x
// [y0, y1), each blended once, whether drawn as a rectangle or as two
// triangles along either diagonal (a shared edge drawn twice would show
// darker, a gap lighter).
TEST(DrawLists, RectangleCoversCentresOnceAlongAnyDiagonal) {
  struct Case {
    float x0, y0, x1, y1;
    int px0, py0, px1, py1;  // the covered pixels, half-open
  };
  for (const Case& c :
       std::vector<Case>{{2, 3, 7, 6, 2, 3, 7, 6},
                         {2.5f, 3.5f, 7.5f, 6.5f, 2, 3, 7, 6},  // centres on every edge
                         {2.6f, 3.4f, 7.4f, 6.6f, 3, 3, 7, 7},
                         {2.25f, 3, 2.75f, 9, 2, 3, 3, 9},  // narrower than a pixel
                         {4.1f, 4.1f, 4.4f, 4.4f, 0, 0, 0, 0}}) {
    for (int way = 0; way < 2; ++way) {
      Canvas cv(12, 12);
      Mesh m;
      m.rect(c.x0, c.y0, c.x1, c.y1, kHalfBlack, way == 1);
      m.draw(cv.t);
      for (int y = 0; y < cv.H; ++y) {
        for (int x = 0; x < cv.W; ++x) {
          const bool in = x >= c.px0 && x < c.px1 && y >= c.py0 && y < c.py1;
          EXPECT_EQ(cv.red(x, y), in ? 127 : 255)
              << "rect " << c.x0 << "," << c.y0 << "-" << c.x1 << "," << c.y1 << " way " << way
              << " pixel " << x << "," << y;
        }
      }
    }
  }
}

// A fan of triangles around a centre (as Dear ImGui fills a rounded
// rectangle) leaves no pixel drawn twice or missed.
TEST(DrawLists, FanOfTrianglesTilesWithoutSeams) {
  Canvas cv(40, 40);
  Mesh m;
  m.vertex(20.3f, 19.7f, kHalfBlack);
  const float ring[][2] = {{5, 5},   {20.5f, 3},  {35, 5.5f}, {37, 20},
                           {35, 35}, {20, 36.5f}, {5, 35},    {3.5f, 20}};
  for (const auto& p : ring) m.vertex(p[0], p[1], kHalfBlack);
  for (int i = 0; i < 8; ++i) m.tri(0, 1 + i, 1 + (i + 1) % 8);
  m.draw(cv.t);
  int covered = 0;
  for (int y = 0; y < cv.H; ++y) {
    for (int x = 0; x < cv.W; ++x) {
      const int r = cv.red(x, y);
      ASSERT_TRUE(r == 255 || r == 127) << x << "," << y << " = " << r;
      covered += r == 127;
    }
  }
  EXPECT_TRUE(cv.red(20, 20) == 127 && cv.red(6, 6) == 127 && cv.red(34, 34) == 127);
  EXPECT_GT(covered, 900);
}

// Pixels outside the command's clip rectangle (truncated to whole pixels,
// as a scissor is) are left alone.
TEST(DrawLists, ClipRectangleBoundsEveryPath) {
  for (int way = 0; way < 2; ++way) {
    Canvas cv(10, 10);
    Mesh m;
    m.rect(0, 0, 10, 10, IM_COL32(0, 0, 0, 255), way == 1);
    m.draw(cv.t, ImVec4(2.7f, 3.2f, 6.9f, 8.5f));
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x)
        EXPECT_EQ(cv.red(x, y), (x >= 2 && x < 6 && y >= 3 && y < 8) ? 0 : 255)
            << way << ": " << x << "," << y;
  }
}

// A fill reaching far past the window (a long list's background) still
// paints its visible part; geometry wholly outside the clip, or absurdly
// far, paints nothing.
TEST(DrawLists, FarGeometryDrawsOnlyWhatIsVisible) {
  Canvas cv(6, 6);
  Mesh m;
  m.rect(1, -1e9f, 3, 1e9f, IM_COL32(0, 0, 0, 255));
  m.rect(40, 40, 50, 50, IM_COL32(0, 0, 0, 255), true);
  m.vertex(0, 0, IM_COL32(0, 0, 0, 255));
  m.vertex(5, 3e9f, IM_COL32(0, 0, 0, 255));
  m.vertex(6, 0, IM_COL32(0, 0, 0, 255));
  m.tri(8, 9, 10);
  m.draw(cv.t);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(cv.red(x, y), (x == 1 || x == 2) ? 0 : 255) << x << "," << y;
}

// "Source over": alpha 0 leaves the pixel, alpha 255 replaces it, between
// them a rounded mix; an alpha texture scales the colour's alpha.
TEST(DrawLists, BlendsSourceOverWithRounding) {
  struct Case {
    ImU32 col;
    int texAlpha;
    int red;
  };
  for (const Case& c : std::vector<Case>{{IM_COL32(0, 0, 0, 0), 255, 255},
                                         {IM_COL32(0, 0, 0, 255), 255, 0},
                                         {IM_COL32(0, 0, 0, 128), 255, 127},
                                         {IM_COL32(0, 0, 0, 255), 64, 191},
                                         {IM_COL32(100, 0, 0, 255), 0, 255},
                                         {IM_COL32(100, 0, 0, 255), 255, 100}}) {
    const unsigned char texel = static_cast<unsigned char>(c.texAlpha);
    const app::Texture tex{1, 1, 1, &texel};
    Canvas cv(4, 4);
    Mesh m;
    m.rect(1, 1, 3, 3, c.col, false, ImVec2(0, 0), ImVec2(1, 1));
    m.draw(cv.t, ImVec4(0, 0, 4, 4), &tex);
    EXPECT_EQ(cv.red(1, 1), c.red) << std::hex << c.col << " texel " << std::dec << c.texAlpha;
    EXPECT_EQ(cv.red(0, 0), 255);
  }
}

// An alpha texture drawn at its own size lands texel for texel (text at
// 1:1 keeps its exact coverage); halfway between two texel centres the
// filter gives their mean.
TEST(DrawLists, TextureAtOwnSizeIsExactAndFiltersBetweenTexels) {
  const unsigned char alpha[] = {0, 255, 40, 200, 90, 10};  // 3 x 2
  const app::Texture tex{3, 2, 1, alpha};
  Canvas cv(8, 8);
  Mesh m;
  m.rect(2, 4, 5, 6, IM_COL32(0, 0, 0, 255), false, ImVec2(0, 0), ImVec2(1, 1));
  m.draw(cv.t, ImVec4(0, 0, 8, 8), &tex);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(cv.red(2 + x, 4 + y), 255 - alpha[y * 3 + x]) << x << "," << y;

  // Two texels 0 and 254 stretched over four pixels: centres sample at
  // 1/8, 3/8, 5/8 and 7/8 of the way, clamped at the ends.
  const unsigned char ramp[] = {0, 254};
  const app::Texture wide{2, 1, 1, ramp};
  Canvas cv2(4, 1);
  Mesh m2;
  m2.rect(0, 0, 4, 1, IM_COL32(0, 0, 0, 255), false, ImVec2(0, 0), ImVec2(1, 1));
  m2.draw(cv2.t, ImVec4(0, 0, 4, 1), &wide);
  EXPECT_EQ(cv2.red(0, 0), 255);
  EXPECT_EQ(cv2.red(1, 0), 255 - 64);
  EXPECT_EQ(cv2.red(2, 0), 255 - 191);
  EXPECT_EQ(cv2.red(3, 0), 255 - 254);

  // A colour picture (the logo): its own colours, its alpha blended.
  const unsigned char rgba[] = {200, 10, 20, 255, 60, 70, 80, 0};
  const app::Texture logo{2, 1, 4, rgba};
  Canvas cv3(2, 1);
  Mesh m3;
  m3.rect(0, 0, 2, 1, IM_COL32_WHITE, false, ImVec2(0, 0), ImVec2(1, 1));
  m3.draw(cv3.t, ImVec4(0, 0, 2, 1), &logo);
  EXPECT_EQ(cv3.at(0, 0), 0xC80A14u);
  EXPECT_EQ(cv3.at(1, 0), 0xFFFFFFu);
}

// Colours interpolate across a triangle (Dear ImGui's anti-aliased fringe
// fades alpha to 0 at the outer edge): the fade is linear in x.
TEST(DrawLists, ColoursInterpolateAcrossTriangles) {
  Canvas cv(10, 1);
  Mesh m;
  m.vertex(0, 0, IM_COL32(0, 0, 0, 255));
  m.vertex(10, 0, IM_COL32(0, 0, 0, 0));
  m.vertex(10, 1, IM_COL32(0, 0, 0, 0));
  m.vertex(0, 1, IM_COL32(0, 0, 0, 255));
  m.tri(0, 1, 3);
  m.tri(1, 2, 3);
  m.draw(cv.t);
  for (int x = 0; x < 10; ++x) {
    const double alpha = 255.0 * (1.0 - (x + 0.5) / 10.0);
    EXPECT_NEAR(cv.red(x, 0), 255.0 - alpha, 1.0) << x;
  }
}

// The target's channel order is honoured and its opaque bits are set.
TEST(DrawLists, WritesTheTargetsChannelOrder) {
  Canvas cv(2, 1);
  cv.t.RShift = 0;
  cv.t.GShift = 8;
  cv.t.BShift = 16;
  cv.t.Opaque = 0xFF000000u;
  Mesh m;
  m.rect(0, 0, 1, 1, IM_COL32(0x12, 0x34, 0x56, 0xFF));
  m.draw(cv.t);
  EXPECT_EQ(cv.at(0, 0), 0xFF563412u);
  EXPECT_EQ(cv.at(1, 0), 0xFFFFFFu);  // untouched
}

}  // namespace

// Draw lists into pixels: rectangles (text, fills, the logo) take a direct
// path, every other triangle a scan-line one with exact integer edge tests.
#include "backend/draw_raster.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace app {

namespace {

// Vertex positions are snapped to 1/256 pixel, as GL rasterisers do, so
// every inside/outside decision is exact integer arithmetic.
constexpr int kSub = 256;

int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}
int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

int64_t snap(float v) { return static_cast<int64_t>(std::lround(static_cast<double>(v) * kSub)); }

// x / 255 rounded, for 0 <= x <= 255 * 255.
inline int div255(int x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

struct Rgba {
  int r, g, b, a;
};

// The rectangle of pixels a command may touch: half-open [X0, X1) x [Y0, Y1).
struct Clip {
  int X0, Y0, X1, Y1;
};

class Painter {
 public:
  explicit Painter(const PixelTarget& t) : t_(t) {}

  [[gnu::always_inline]] void put(int x, int y, const Rgba& s) const {
    if (s.a <= 0) return;
    uint32_t& d = t_.Pixels[static_cast<std::ptrdiff_t>(y) * t_.PitchPx + x];
    if (s.a >= 255) {
      d = pack(s.r, s.g, s.b);
      return;
    }
    const int k = 255 - s.a;
    d = pack(div255(s.r * s.a + static_cast<int>((d >> t_.RShift) & 0xFF) * k),
             div255(s.g * s.a + static_cast<int>((d >> t_.GShift) & 0xFF) * k),
             div255(s.b * s.a + static_cast<int>((d >> t_.BShift) & 0xFF) * k));
  }

  // One colour over a run of pixels of a row.
  void span(int x0, int x1, int y, const Rgba& s) const {
    if (s.a <= 0 || x0 >= x1) return;
    uint32_t* row = t_.Pixels + static_cast<std::ptrdiff_t>(y) * t_.PitchPx;
    if (s.a >= 255) {
      std::fill(row + x0, row + x1, pack(s.r, s.g, s.b));
      return;
    }
    for (int x = x0; x < x1; ++x) put(x, y, s);
  }

 private:
  uint32_t pack(int r, int g, int b) const {
    return (static_cast<uint32_t>(r) << t_.RShift) | (static_cast<uint32_t>(g) << t_.GShift) |
           (static_cast<uint32_t>(b) << t_.BShift) | t_.Opaque;
  }

  const PixelTarget& t_;
};

// Where a texture coordinate falls between two texel centres along one
// axis: the two texels (clamped to the edge) and the weight of the second
// in 1/256.
struct Tap {
  int i0, i1, w;
};

Tap tapAt(float coord, int size) {
  const float s = coord * static_cast<float>(size) - 0.5f;
  const float fs = std::floor(s);
  const int i = static_cast<int>(fs);
  return {std::clamp(i, 0, size - 1), std::clamp(i + 1, 0, size - 1),
          std::clamp(static_cast<int>((s - fs) * 256.f), 0, 256)};
}

// One channel filtered bilinearly between four texels with 8-bit weights.
[[gnu::always_inline]] inline int mixTaps(const unsigned char* row0, const unsigned char* row1,
                                          const Tap& tx, int wy, int n, int c) {
  const int top = row0[tx.i0 * n + c] * (256 - tx.w) + row0[tx.i1 * n + c] * tx.w;
  const int bottom = row1[tx.i0 * n + c] * (256 - tx.w) + row1[tx.i1 * n + c] * tx.w;
  return (top * (256 - wy) + bottom * wy + 32768) >> 16;
}

bool usable(const Texture* tex) {
  return tex != nullptr && tex->Pixels != nullptr && tex->W > 0 && tex->H > 0;
}

// The texel at (u, v), filtered bilinearly between the four nearest texel
// centres with 8-bit weights, edges clamped. Null means white.
inline Rgba sample(const Texture* tex, float u, float v) {
  if (!usable(tex)) return {255, 255, 255, 255};
  const Tap tx = tapAt(u, tex->W), ty = tapAt(v, tex->H);
  const int n = tex->Channels;
  const unsigned char* r0 = tex->Pixels + static_cast<std::ptrdiff_t>(ty.i0) * tex->W * n;
  const unsigned char* r1 = tex->Pixels + static_cast<std::ptrdiff_t>(ty.i1) * tex->W * n;
  if (n == 1) return {255, 255, 255, mixTaps(r0, r1, tx, ty.w, 1, 0)};
  return {mixTaps(r0, r1, tx, ty.w, n, 0), mixTaps(r0, r1, tx, ty.w, n, 1),
          mixTaps(r0, r1, tx, ty.w, n, 2), mixTaps(r0, r1, tx, ty.w, n, 3)};
}

// Vertex colour times texel, as the fixed-function "modulate" stage does.
[[gnu::always_inline]] inline Rgba modulate(int r, int g, int b, int a, const Rgba& t) {
  return {div255(r * t.r), div255(g * t.g), div255(b * t.b), div255(a * t.a)};
}

[[gnu::always_inline]] inline Rgba unpack(ImU32 c) {
  return {static_cast<int>((c >> IM_COL32_R_SHIFT) & 0xFF),
          static_cast<int>((c >> IM_COL32_G_SHIFT) & 0xFF),
          static_cast<int>((c >> IM_COL32_B_SHIFT) & 0xFF),
          static_cast<int>((c >> IM_COL32_A_SHIFT) & 0xFF)};
}

// Pixels whose centres lie in [a, b) along one axis (positions in 1/256).
void centresWithin(int64_t a, int64_t b, int lo, int hi, int* first, int* end) {
  *first = static_cast<int>(std::clamp<int64_t>(ceilDiv(a - kSub / 2, kSub), lo, hi));
  *end = static_cast<int>(std::clamp<int64_t>(ceilDiv(b - kSub / 2, kSub), lo, hi));
}

// Dear ImGui writes rectangles (text glyphs, fills, images) as four
// vertices a, b, c, d clockwise from the top left and the indices
// a b c, a c d. Drawn directly they cost a fraction of two triangles and
// cover exactly the same pixels.
bool drawRect(const Painter& p, const Clip& clip, const Texture* tex, const ImDrawVert* v,
              const ImDrawIdx* idx, std::vector<Tap>& columns) {
  const ImDrawIdx i0 = idx[0];
  if (idx[1] != i0 + 1 || idx[2] != i0 + 2 || idx[3] != i0 || idx[4] != i0 + 2 || idx[5] != i0 + 3)
    return false;
  const ImDrawVert &a = v[i0], &b = v[i0 + 1], &c = v[i0 + 2], &d = v[i0 + 3];
  if (a.pos.y != b.pos.y || b.pos.x != c.pos.x || c.pos.y != d.pos.y || d.pos.x != a.pos.x)
    return false;
  if (a.uv.y != b.uv.y || b.uv.x != c.uv.x || c.uv.y != d.uv.y || d.uv.x != a.uv.x) return false;
  if (a.col != b.col || a.col != c.col || a.col != d.col) return false;
  if (!(a.pos.x < c.pos.x && a.pos.y < c.pos.y)) return false;
  if (c.pos.x < static_cast<float>(clip.X0) || a.pos.x > static_cast<float>(clip.X1) ||
      c.pos.y < static_cast<float>(clip.Y0) || a.pos.y > static_cast<float>(clip.Y1)) {
    return true;  // wholly outside the clip
  }
  // A fill may reach far beyond the window (a long list's background): only
  // its visible part matters. A textured rectangle that far is left out.
  constexpr float kFar = 1 << 20;
  const bool flat = a.uv.x == c.uv.x && a.uv.y == c.uv.y;
  if (!flat && (a.pos.x < -kFar || a.pos.y < -kFar || c.pos.x > kFar || c.pos.y > kFar))
    return true;
  auto near = [&](float at) { return std::clamp(at, -kFar, kFar); };

  const int64_t X0 = snap(near(a.pos.x)), X1 = snap(near(c.pos.x)), Y0 = snap(near(a.pos.y)),
                Y1 = snap(near(c.pos.y));
  if (X0 >= X1 || Y0 >= Y1) return true;  // thinner than the snap: covers nothing
  int x0, x1, y0, y1;
  centresWithin(X0, X1, clip.X0, clip.X1, &x0, &x1);
  centresWithin(Y0, Y1, clip.Y0, clip.Y1, &y0, &y1);
  if (x0 >= x1 || y0 >= y1) return true;

  const Rgba col = unpack(a.col);
  if (flat) {
    const Rgba s = modulate(col.r, col.g, col.b, col.a, sample(tex, a.uv.x, a.uv.y));
    for (int y = y0; y < y1; ++y) p.span(x0, x1, y, s);
    return true;
  }
  // Texture coordinates vary along each axis alone.
  const double fx0 = static_cast<double>(X0) / kSub, fy0 = static_cast<double>(Y0) / kSub;
  const double du = (static_cast<double>(c.uv.x) - a.uv.x) / (static_cast<double>(X1 - X0) / kSub);
  const double dv = (static_cast<double>(c.uv.y) - a.uv.y) / (static_cast<double>(Y1 - Y0) / kSub);
  if (usable(tex) && tex->Channels == 1) {
    // Text: the texel columns are the same on every row, so they are found
    // once; most of a glyph's box is empty and costs one test per pixel.
    columns.resize(static_cast<size_t>(x1 - x0));
    for (int x = x0; x < x1; ++x)
      columns[static_cast<size_t>(x - x0)] =
          tapAt(static_cast<float>(a.uv.x + (x + 0.5 - fx0) * du), tex->W);
    for (int y = y0; y < y1; ++y) {
      const Tap ty = tapAt(static_cast<float>(a.uv.y + (y + 0.5 - fy0) * dv), tex->H);
      const unsigned char* r0 = tex->Pixels + static_cast<std::ptrdiff_t>(ty.i0) * tex->W;
      const unsigned char* r1 = tex->Pixels + static_cast<std::ptrdiff_t>(ty.i1) * tex->W;
      for (int x = x0; x < x1; ++x) {
        const int alpha = mixTaps(r0, r1, columns[static_cast<size_t>(x - x0)], ty.w, 1, 0);
        if (alpha != 0) p.put(x, y, {col.r, col.g, col.b, div255(col.a * alpha)});
      }
    }
    return true;
  }
  for (int y = y0; y < y1; ++y) {
    const float texV = static_cast<float>(a.uv.y + (y + 0.5 - fy0) * dv);
    for (int x = x0; x < x1; ++x) {
      const float u = static_cast<float>(a.uv.x + (x + 0.5 - fx0) * du);
      p.put(x, y, modulate(col.r, col.g, col.b, col.a, sample(tex, u, texV)));
    }
  }
  return true;
}

// One attribute as a plane over the target: value = base + gx * x + gy * y.
struct Plane {
  double base = 0, gx = 0, gy = 0;
};

void drawTriangle(const Painter& p, const Clip& clip, const Texture* tex, const ImDrawVert* va,
                  const ImDrawVert* vb, const ImDrawVert* vc) {
  // Wholly outside the clip: nothing to do. Coordinates beyond a million
  // pixels (content scrolled far away) are left out too, which keeps every
  // edge product well inside 64 bits.
  const float minX = std::min({va->pos.x, vb->pos.x, vc->pos.x}),
              maxX = std::max({va->pos.x, vb->pos.x, vc->pos.x});
  const float minY = std::min({va->pos.y, vb->pos.y, vc->pos.y}),
              maxY = std::max({va->pos.y, vb->pos.y, vc->pos.y});
  if (!(maxX >= static_cast<float>(clip.X0) && minX <= static_cast<float>(clip.X1) &&
        maxY >= static_cast<float>(clip.Y0) && minY <= static_cast<float>(clip.Y1))) {
    return;
  }
  constexpr float kFar = 1 << 20;
  if (minX < -kFar || maxX > kFar || minY < -kFar || maxY > kFar) return;
  int64_t ax = snap(va->pos.x), ay = snap(va->pos.y);
  int64_t bx = snap(vb->pos.x), by = snap(vb->pos.y);
  int64_t cx = snap(vc->pos.x), cy = snap(vc->pos.y);
  int64_t area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
  if (area == 0) return;
  if (area < 0) {  // one winding for the edge tests below
    std::swap(vb, vc);
    std::swap(bx, cx);
    std::swap(by, cy);
    area = -area;
  }

  // Edge P -> Q: E(x, y) = (Qx - Px)(y - Py) - (Qy - Py)(x - Px), positive
  // inside. A centre on an edge belongs to the triangle only if the edge is
  // a top or a left one, so two triangles sharing it never both draw it.
  struct Edge {
    int64_t px, py, dx, dy;
    int64_t bias;  // 0 on top and left edges, 1 elsewhere
  };
  auto edge = [](int64_t px, int64_t py, int64_t qx, int64_t qy) {
    const int64_t dx = qx - px, dy = qy - py;
    const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
    return Edge{px, py, dx, dy, topLeft ? 0 : 1};
  };
  const Edge edges[3] = {edge(ax, ay, bx, by), edge(bx, by, cx, cy), edge(cx, cy, ax, ay)};

  int y0, y1;
  centresWithin(std::min({ay, by, cy}), std::max({ay, by, cy}) + 1, clip.Y0, clip.Y1, &y0, &y1);

  const bool flat = va->col == vb->col && va->col == vc->col && va->uv.x == vb->uv.x &&
                    va->uv.x == vc->uv.x && va->uv.y == vb->uv.y && va->uv.y == vc->uv.y;
  Rgba flatColour{};
  Plane planes[6];  // r, g, b, a, u, v
  bool uvFixed = true;
  if (flat) {
    const Rgba col = unpack(va->col);
    flatColour = modulate(col.r, col.g, col.b, col.a, sample(tex, va->uv.x, va->uv.y));
  } else {
    const double x0 = static_cast<double>(ax) / kSub, yy0 = static_cast<double>(ay) / kSub;
    const double x1 = static_cast<double>(bx) / kSub, yy1 = static_cast<double>(by) / kSub;
    const double x2 = static_cast<double>(cx) / kSub, yy2 = static_cast<double>(cy) / kSub;
    const double den = (x1 - x0) * (yy2 - yy0) - (x2 - x0) * (yy1 - yy0);
    const Rgba ca = unpack(va->col), cb = unpack(vb->col), cc = unpack(vc->col);
    const double values[6][3] = {{double(ca.r), double(cb.r), double(cc.r)},
                                 {double(ca.g), double(cb.g), double(cc.g)},
                                 {double(ca.b), double(cb.b), double(cc.b)},
                                 {double(ca.a), double(cb.a), double(cc.a)},
                                 {va->uv.x, vb->uv.x, vc->uv.x},
                                 {va->uv.y, vb->uv.y, vc->uv.y}};
    for (int i = 0; i < 6; ++i) {
      const double d1 = values[i][1] - values[i][0], d2 = values[i][2] - values[i][0];
      Plane& pl = planes[i];
      pl.gx = (d1 * (yy2 - yy0) - d2 * (yy1 - yy0)) / den;
      pl.gy = (d2 * (x1 - x0) - d1 * (x2 - x0)) / den;
      pl.base = values[i][0] - pl.gx * x0 - pl.gy * yy0;
    }
    uvFixed = planes[4].gx == 0 && planes[4].gy == 0 && planes[5].gx == 0 && planes[5].gy == 0;
  }
  const Rgba fixedTexel = uvFixed ? sample(tex, va->uv.x, va->uv.y) : Rgba{};

  for (int y = y0; y < y1; ++y) {
    // Each edge bounds the row's run from one side: E is linear in x with
    // slope -dy per pixel, so the bound is one exact integer division.
    const int64_t cyc = static_cast<int64_t>(y) * kSub + kSub / 2;
    int64_t lo = clip.X0, hi = static_cast<int64_t>(clip.X1) - 1;
    for (const Edge& e : edges) {
      // E at pixel x: slope * x + offset, inside when >= bias.
      const int64_t slope = -e.dy * kSub;
      const int64_t offset = e.dx * (cyc - e.py) - e.dy * (kSub / 2 - e.px) - e.bias;
      if (slope > 0) {
        lo = std::max(lo, ceilDiv(-offset, slope));
      } else if (slope < 0) {
        hi = std::min(hi, floorDiv(offset, -slope));
      } else if (offset < 0) {
        hi = lo - 1;
      }
    }
    if (lo > hi) continue;
    const int x0 = static_cast<int>(lo), x1 = static_cast<int>(hi) + 1;
    if (flat) {
      p.span(x0, x1, y, flatColour);
      continue;
    }
    const double fy = y + 0.5;
    for (int x = x0; x < x1; ++x) {
      const double fx = x + 0.5;
      auto at = [&](const Plane& pl) { return pl.base + pl.gx * fx + pl.gy * fy; };
      auto channel = [&](const Plane& pl) {
        return std::clamp(static_cast<int>(at(pl) + 0.5), 0, 255);
      };
      const Rgba t = uvFixed ? fixedTexel
                             : sample(tex, static_cast<float>(at(planes[4])),
                                      static_cast<float>(at(planes[5])));
      p.put(x, y,
            modulate(channel(planes[0]), channel(planes[1]), channel(planes[2]), channel(planes[3]),
                     t));
    }
  }
}

}  // namespace

void drawLists(const ImDrawData& data, const PixelTarget& target) {
  if (target.Pixels == nullptr || target.W <= 0 || target.H <= 0) return;
  const Painter p(target);
  const ImVec2 off = data.DisplayPos;
  std::vector<Tap> scratch;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList* list = data.CmdLists[n];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback != nullptr || cmd.ElemCount == 0) continue;
      // Whole pixels, truncated as a scissor rectangle is.
      const float cx0 = std::max(cmd.ClipRect.x - off.x, 0.f),
                  cy0 = std::max(cmd.ClipRect.y - off.y, 0.f);
      const float cx1 = std::min(cmd.ClipRect.z - off.x, static_cast<float>(target.W));
      const float cy1 = std::min(cmd.ClipRect.w - off.y, static_cast<float>(target.H));
      if (cx1 <= cx0 || cy1 <= cy0) continue;
      const Clip clip{static_cast<int>(cx0), static_cast<int>(cy0),
                      static_cast<int>(cx0) + static_cast<int>(cx1 - cx0),
                      static_cast<int>(cy0) + static_cast<int>(cy1 - cy0)};
      const Texture* tex = static_cast<const Texture*>(cmd.TextureId);
      const ImDrawVert* v = list->VtxBuffer.Data + cmd.VtxOffset;
      const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset;
      ImDrawVert moved[3];
      std::vector<Tap>& columns = scratch;
      for (unsigned i = 0; i < cmd.ElemCount;) {
        if (off.x == 0 && off.y == 0 && i + 6 <= cmd.ElemCount &&
            drawRect(p, clip, tex, v, idx + i, columns)) {
          i += 6;
          continue;
        }
        if (i + 3 > cmd.ElemCount) break;
        const ImDrawVert* tri[3] = {&v[idx[i]], &v[idx[i + 1]], &v[idx[i + 2]]};
        if (off.x != 0 || off.y != 0) {
          for (int k = 0; k < 3; ++k) {
            moved[k] = *tri[k];
            moved[k].pos.x -= off.x;
            moved[k].pos.y -= off.y;
            tri[k] = &moved[k];
          }
        }
        drawTriangle(p, clip, tex, tri[0], tri[1], tri[2]);
        i += 3;
      }
    }
  }
}

}  // namespace app

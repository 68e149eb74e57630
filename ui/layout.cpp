// Constraints, insets and stacks.
#include "ui/layout.h"

#include <algorithm>
#include <cmath>

namespace ui {

void Extent::add(ImVec2 a, ImVec2 b) {
  // Rectangles without area show nothing, so they must not set Any or stretch the extent.
  if (b.x <= a.x || b.y <= a.y) return;
  // The first rectangle replaces the initial zeros instead of competing with them, so a negative
  // edge is kept as it is.
  MaxX = Any ? std::max(MaxX, b.x) : b.x;
  MaxY = Any ? std::max(MaxY, b.y) : b.y;
  Any = true;
}

Dims Extent::dims() const {
  if (!Any) return {};
  // The small subtraction absorbs float error before rounding up: 100.0005 gives 100, while 100.01
  // still gives 101.
  return {static_cast<int>(std::ceil(MaxX - 0.001f)), static_cast<int>(std::ceil(MaxY - 0.001f)), 0};
}

int toPx(float v, float factor) {
  if (factor == 0) factor = 1;
  return static_cast<int>(std::round(v * factor));  // std::round: halves away from zero
}

void Ctx::note(float x0, float y0, float x1, float y1) const {
  if (Ext && drawing())
    Ext->add(ImVec2(Origin.x + x0, Origin.y + y0), ImVec2(Origin.x + x1, Origin.y + y1));
}

Ctx Ctx::child(Point offset, Constraints c) const {
  // Copying the whole context hands the child the measure flag, scales, extent and access builder;
  // just the corner and the constraints differ.
  Ctx k = *this;
  k.Origin = ImVec2(Origin.x + static_cast<float>(offset.X), Origin.y + static_cast<float>(offset.Y));
  k.C = c;
  return k;
}

Dims constrain(Dims d, const Constraints& c) {
  // std::clamp is undefined when its low bound exceeds its high one, so the upper bound is raised
  // to the minimum first: in a conflict the minimum wins.
  d.W = std::clamp(d.W, c.Min.X, std::max(c.Min.X, c.Max.X));
  d.H = std::clamp(d.H, c.Min.Y, std::max(c.Min.Y, c.Max.Y));
  return d;
}

Dims inset(const Ctx& ctx, Insets in, const Widget& w) {
  const int t = ctx.dp(in.Top), b = ctx.dp(in.Bottom), l = ctx.dp(in.Left), r = ctx.dp(in.Right);
  Constraints c = ctx.C;
  c.Max.X = std::max(0, c.Max.X - l - r);
  c.Max.Y = std::max(0, c.Max.Y - t - b);
  // The minimum shrinks with the maximum and never passes it: an exact width of 100 with 14 on
  // both sides gives the child exactly 72.
  c.Min.X = std::clamp(c.Min.X - l - r, 0, c.Max.X);
  c.Min.Y = std::clamp(c.Min.Y - t - b, 0, c.Max.Y);
  Dims d = w(ctx.child({l, t}, c));
  // The sum isn't clamped: when the insets alone exceed the space, the size returned is larger
  // than ctx.C allows.
  return {d.W + l + r, d.H + t + b, d.Baseline + b};
}

namespace {

int mainOf(Axis a, int x, int y) { return a == Axis::Horizontal ? x : y; }
int crossOf(Axis a, int x, int y) { return a == Axis::Horizontal ? y : x; }
Point pointOf(Axis a, int main, int cross) {
  return a == Axis::Horizontal ? Point{main, cross} : Point{cross, main};
}
Constraints axisConstraints(Axis a, int mainMin, int mainMax, int crossMin, int crossMax) {
  return {pointOf(a, mainMin, crossMin), pointOf(a, mainMax, crossMax)};
}

}  // namespace

// When drawing, each child runs twice with the same constraints, first to measure and then to
// draw. A child must therefore yield the same size both times, and keep side effects for the
// drawing pass.
Dims flex(const Ctx& ctx, Axis axis, Cross align, const std::vector<Child>& children) {
  const int mainMin = mainOf(axis, ctx.C.Min.X, ctx.C.Min.Y);
  const int mainMax = mainOf(axis, ctx.C.Max.X, ctx.C.Max.Y);
  const int crossMax = crossOf(axis, ctx.C.Max.X, ctx.C.Max.Y);
  const size_t n = children.size();
  std::vector<Dims> dims(n);
  std::vector<Constraints> cs(n);

  Ctx measure = ctx;
  measure.Measure = true;
  int size = 0, remaining = mainMax;
  float totalWeight = 0;
  for (size_t i = 0; i < n; ++i) {
    if (children[i].Weight > 0) {
      totalWeight += children[i].Weight;
      continue;
    }
    // Each rigid child may take whatever the earlier ones left, so once the space is used up the
    // later ones get a maximum of 0.
    cs[i] = axisConstraints(axis, 0, remaining, 0, crossMax);
    dims[i] = constrain(children[i].W(measure.child({}, cs[i])), cs[i]);
    const int sz = mainOf(axis, dims[i].W, dims[i].H);
    size += sz;
    remaining = std::max(0, remaining - sz);
  }
  // Weighted children share what the rigid ones left, carrying the rounding
  // error from one to the next.
  const int flexTotal = remaining;
  float fraction = 0;
  for (size_t i = 0; i < n; ++i) {
    if (children[i].Weight <= 0) continue;
    int flexSize = 0;
    if (remaining > 0 && totalWeight > 0) {
      const float share = static_cast<float>(flexTotal) * children[i].Weight / totalWeight;
      // With 100 px for three children of weight 1, each share is 33.33. The first gets 33 and
      // carries 0.33, the second gets 34 and carries -0.67, the third gets 33: the sum is 100
      // again.
      flexSize = static_cast<int>(share + fraction + .5f);
      fraction = share - static_cast<float>(flexSize);
      flexSize = std::min(flexSize, remaining);
    }
    // Equal minimum and maximum make the child fill its share exactly, even when its content is
    // smaller.
    cs[i] = axisConstraints(axis, flexSize, flexSize, 0, crossMax);
    dims[i] = constrain(children[i].W(measure.child({}, cs[i])), cs[i]);
    const int sz = mainOf(axis, dims[i].W, dims[i].H);
    size += sz;
    remaining = std::max(0, remaining - sz);
  }

  // Starting from the parent's cross minimum lets Middle centre within it: a child 16 high in a
  // row of at least 40 is placed 12 down.
  int maxCross = crossOf(axis, ctx.C.Min.X, ctx.C.Min.Y);
  for (const Dims& d : dims) maxCross = std::max(maxCross, crossOf(axis, d.W, d.H));

  int pos = 0;
  for (size_t i = 0; i < n; ++i) {
    const int childCross = crossOf(axis, dims[i].W, dims[i].H);
    const int cross = align == Cross::Middle ? (maxCross - childCross) / 2 : 0;
    if (ctx.drawing()) children[i].W(ctx.child(pointOf(axis, pos, cross), cs[i]));
    // Positions advance by the measured sizes; what the drawing call returns is ignored.
    pos += mainOf(axis, dims[i].W, dims[i].H);
  }
  const int mainSize = std::max(pos, mainMin);  // free space at the end
  const Point p = pointOf(axis, mainSize, maxCross);
  return constrain({p.X, p.Y, 0}, ctx.C);
}

Dims flow(const Ctx& ctx, float gapDp, float lineGapDp, const std::vector<Widget>& children) {
  const int maxW = std::max(0, ctx.C.Max.X);
  const int gap = ctx.dp(gapDp), lineGap = ctx.dp(lineGapDp);
  Ctx measure = ctx;
  measure.Measure = true;
  const Constraints free{{0, 0}, {maxW, std::max(0, ctx.C.Max.Y)}};
  std::vector<Dims> dims(children.size());
  for (std::size_t i = 0; i < children.size(); ++i)
    dims[i] = constrain(children[i](measure.child({}, free)), free);

  // Lines as runs [begin, end) of the children, with their heights.
  struct Line {
    std::size_t begin, end;
    int h;
  };
  std::vector<Line> lines;
  int x = 0, width = 0;
  for (std::size_t i = 0; i < children.size(); ++i) {
    // The gap counts towards the width, and an exact fit stays: with a maximum of 100 and a gap of
    // 10, widths 50 and 40 share a line, 50 and 41 don't. Requiring x > 0 avoids a break while the
    // line has no width yet.
    const bool fresh = lines.empty() || (x > 0 && x + gap + dims[i].W > maxW);
    if (fresh) {
      lines.push_back({i, i, 0});
      x = 0;
    } else {
      x += gap;
    }
    Line& line = lines.back();
    line.end = i + 1;
    line.h = std::max(line.h, dims[i].H);
    x += dims[i].W;
    width = std::max(width, x);
  }
  int y = 0;
  for (const Line& line : lines) {
    // Comparing addresses finds the first line, which gets no gap above it.
    if (&line != &lines.front()) y += lineGap;
    int at = 0;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      if (i != line.begin) at += gap;
      if (ctx.drawing()) children[i](ctx.child({at, y + (line.h - dims[i].H) / 2}, free));
      at += dims[i].W;
    }
    y += line.h;
  }
  return constrain({width, y, 0}, ctx.C);
}

Widget spacer(float wDp, float hDp) {
  // The constraints still apply, so a gap shrinks when its stack has less room left than it asks
  // for.
  return [wDp, hDp](const Ctx& ctx) { return constrain({ctx.dp(wDp), ctx.dp(hDp), 0}, ctx.C); };
}

}  // namespace ui

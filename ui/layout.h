// A tiny constraints layer over Dear ImGui: elements are functions that,
// given the space their parent allows and a top-left corner, draw there
// and yield the size they took. Stacks (flex) and insets place children;
// a measure-only pass lets a stack learn its children's sizes before it
// draws them. Everything drawn is also noted in the frame's extent, so
// the layout self-test can see what really went outside the window.
#pragma once

#include <functional>
#include <vector>

#include <imgui.h>

#include "ui/access.h"
#include "ui/ui.h"

namespace ui {

struct Point {
  int X = 0, Y = 0;
};

struct Constraints {
  Point Min, Max;
};

// The union of the rectangles drawn in one frame, from the window origin.
struct Extent {
  float MaxX = 0, MaxY = 0;
  bool Any = false;
  void add(ImVec2 a, ImVec2 b);
  Dims dims() const;
};

// dp or sp to whole pixels: times the factor (0 counts as 1), rounded half
// away from zero.
int toPx(float v, float factor);

struct Ctx {
  Constraints C;
  ImVec2 Origin{0, 0};  // top-left corner, screen pixels
  float PxPerDp = 1, PxPerSp = 1;
  bool Measure = false;     // compute sizes only, draw nothing, submit no widget
  Extent* Ext = nullptr;    // null inside scroll lists: they count with their own rectangle
  // Where the items drawn are declared for screen readers; null while
  // none listens, and where a widget declares what it draws itself.
  AccessBuilder* Acc = nullptr;

  int dp(float v) const { return toPx(v, PxPerDp); }
  int sp(float v) const { return toPx(v, PxPerSp); }
  bool drawing() const { return !Measure; }
  // Notes a drawn rectangle (relative to Origin) in the frame's extent.
  void note(float x0, float y0, float x1, float y1) const;
  // The same context for a child at an offset with other constraints.
  Ctx child(Point offset, Constraints c) const;
  ImDrawList* drawList() const { return ImGui::GetWindowDrawList(); }
};

using Widget = std::function<Dims(const Ctx&)>;

// Clamps a size into the constraints.
Dims constrain(Dims d, const Constraints& c);

struct Insets {
  float Top = 0, Bottom = 0, Left = 0, Right = 0;  // dp
};
inline Insets uniform(float v) { return {v, v, v, v}; }

Dims inset(const Ctx& ctx, Insets in, const Widget& w);

enum class Axis { Horizontal, Vertical };
enum class Cross { Start, Middle };

struct Child {
  float Weight = 0;  // 0: rigid (natural size); > 0 shares the remaining space
  Widget W;
};
inline Child rigid(Widget w) { return {0, std::move(w)}; }
inline Child flexed(float weight, Widget w) { return {weight, std::move(w)}; }

// A stack along the axis: rigid children first take their natural size,
// weighted ones share what remains, free space stays at the end; children
// are placed in order, aligned on the cross axis.
Dims flex(const Ctx& ctx, Axis axis, Cross align, const std::vector<Child>& children);

// A row that wraps: children at their natural size, left to right with
// gapDp between them, going on a new line lineGapDp lower when the next one
// would pass the maximum width; each line's children centred on its height.
Dims flow(const Ctx& ctx, float gapDp, float lineGapDp, const std::vector<Widget>& children);

// Empty space of a fixed size in dp.
Widget spacer(float wDp, float hDp);
inline Widget vgap(float dp) { return spacer(0, dp); }
inline Widget hgap(float dp) { return spacer(dp, 0); }

}  // namespace ui

// A vertical scrollable list (a Dear ImGui child window) whose scroll
// position lives in the interface object, not only in the toolkit.
#pragma once

#include <functional>

#include "ui/layout.h"

namespace ui {

struct ListState {
  float ScrollY = 0;  // kept across frames and runs
  // Frames left in which ScrollY is handed back to the toolkit: a window it
  // has just created can only scroll once it knows its content's height.
  int RestoreFrames = 0;
  // Scrolling asked for from the keyboard, applied at the next layout:
  // pixels, pages (the visible height less a line) and an edge (-1 top,
  // 1 bottom, 0 none).
  float ScrollBy = 0;
  int ScrollPages = 0;
  int ScrollEdge = 0;
  // An item to bring into view at the next layout (the keyboard focus
  // moved to it), -1 for none.
  int Reveal = -1;
};

using ListItem = std::function<Dims(const Ctx&, int index)>;

// Lays out `count` items top to bottom at the list's width inside a
// scrolling region as large as the content, within the constraints. With
// uniformItemH > 0 only the visible items are laid out. The list counts in
// the frame's extent with its own rectangle, not its clipped content. For
// screen readers the items are cut to the list's rectangle (see
// AccessBuilder::beginView).
Dims scrollList(const Ctx& ctx, ListState& st, const char* id, int count, const ListItem& item,
                int uniformItemH = 0);

}  // namespace ui

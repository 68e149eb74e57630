// A clickable area's state across frames: clicks recorded while the area
// was laid out, handed out one per ask on the next frame.
#pragma once

#include <imgui.h>

namespace ui {

struct Clickable {
  int Pending = 0;        // clicks recorded and not yet asked for
  bool Drawn = false;     // laid out in the most recent frame
  bool Hovered = false;   // for the hover and press feedback
  bool Pressed = false;
  ImVec2 Min{0, 0}, Max{0, 0};  // where it was last laid out, screen pixels
  ImGuiID Id = 0;               // its toolkit id, which names it to screen readers

  // Consumes one pending click. A state whose area was not laid out in the
  // last frame has nothing to report: its stale clicks are dropped.
  bool Clicked() {
    if (!Drawn) Pending = 0;
    if (Pending <= 0) return false;
    --Pending;
    return true;
  }
};

}  // namespace ui

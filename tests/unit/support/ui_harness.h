// Headless interface tests: a Dear ImGui context on the shared font atlas,
// frames driven like the window loop does, and the drawn shapes read back
// from the draw data.
#pragma once

#include <string>
#include <vector>

#include <imgui.h>

#include "ui/headless.h"
#include "ui/state.h"
#include "ui/ui.h"

namespace uitest {

// A filled shape or a run of text as drawn: consecutive vertices of one colour.
struct Shape {
  ImU32 Col = 0;
  ImVec2 Min, Max;
  int List = 0;  // index of the draw list (root window first, then lists)
  float W() const { return Max.x - Min.x; }
  float H() const { return Max.y - Min.y; }
};

class Harness {
 public:
  explicit Harness(int w, int h, float pxPerDp = 1.f) : ctx_({w, h}) {
    frame_.PxPerDp = frame_.PxPerSp = pxPerDp;
    frame_.Width = static_cast<float>(w);
    frame_.Height = static_cast<float>(h);
    // Without anti-aliasing a filled shape's vertices lie exactly on its outline.
    ImGuiStyle& style = ImGui::GetStyle();
    style.AntiAliasedFill = false;
    style.AntiAliasedLines = false;
  }

  // One frame as the window loop runs it: input, then layout.
  ui::Dims frame(ui::UI& u) {
    u.HandleEvents(frame_);
    ImGui::NewFrame();
    ui::Dims d = u.Layout(frame_);
    ImGui::Render();
    return d;
  }

  // A press and release of the left button at p, over two frames, then one
  // more frame so HandleEvents sees the click.
  void click(ui::UI& u, ImVec2 p) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = p;
    frame(u);
    io.MouseDown[0] = true;
    frame(u);
    io.MouseDown[0] = false;
    frame(u);
    io.MousePos = ImVec2(-1, -1);
    frame(u);
  }

  // A key pressed and released over two frames, then one more frame so
  // HandleEvents sees what it did. Keys are their own indices here.
  void key(ui::UI& u, ImGuiKey k, bool shift = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[k] = k;
    io.KeyShift = shift;
    io.KeysDown[k] = true;
    frame(u);
    io.KeysDown[k] = false;
    io.KeyShift = false;
    frame(u);
    frame(u);
  }

  // Every shape drawn in the last frame, in drawing order.
  static std::vector<Shape> shapes() {
    std::vector<Shape> out;
    ImDrawData* dd = ImGui::GetDrawData();
    if (!dd) return out;
    for (int l = 0; l < dd->CmdListsCount; ++l) {
      const ImDrawList* dl = dd->CmdLists[l];
      for (const ImDrawVert& v : dl->VtxBuffer) {
        if (out.empty() || out.back().Col != v.col || out.back().List != l) {
          out.push_back({v.col, v.pos, v.pos, l});
        } else {
          Shape& s = out.back();
          s.Min = ImVec2(std::min(s.Min.x, v.pos.x), std::min(s.Min.y, v.pos.y));
          s.Max = ImVec2(std::max(s.Max.x, v.pos.x), std::max(s.Max.y, v.pos.y));
        }
      }
    }
    return out;
  }

  static std::vector<Shape> shapesOf(ImU32 col) {
    std::vector<Shape> out;
    for (const Shape& s : shapes())
      if (s.Col == col) out.push_back(s);
    return out;
  }

  ui::Frame& frameInfo() { return frame_; }

 private:
  ui::HeadlessContext ctx_;
  ui::Frame frame_;
};

// An all-white logo of the shipped proportions.
inline ui::Image testLogo() {
  ui::Image img;
  img.W = 720;
  img.H = 254;
  img.RGBA.assign(static_cast<size_t>(img.W) * img.H * 4, 0xFF);
  return img;
}

}  // namespace uitest

// Dear ImGui without a window: one font atlas built once per process and
// shared by every off-screen context, and a context that is current for
// its lifetime. Used by the layout self-test and the interface tests.
#pragma once

#include <imgui.h>

#include "text/format.h"

namespace ui {

// The interface fonts at one pixel per sp, built on first use; never freed.
ImFontAtlas* layoutAtlas();

class HeadlessContext {
 public:
  explicit HeadlessContext(diag::Size window);
  ~HeadlessContext();
  HeadlessContext(const HeadlessContext&) = delete;
  HeadlessContext& operator=(const HeadlessContext&) = delete;

 private:
  ImGuiContext* ctx_;
  ImGuiContext* prev_;
};

}  // namespace ui

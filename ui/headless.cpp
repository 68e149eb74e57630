// Off-screen Dear ImGui contexts on a shared atlas.
#include "ui/headless.h"

#include "ui/theme.h"

namespace ui {

ImFontAtlas* layoutAtlas() {
  static ImFontAtlas* atlas = [] {
    auto* a = new ImFontAtlas();
    buildFonts(*NewTheme("linux"), *a, 1.f);
    return a;
  }();
  return atlas;
}

HeadlessContext::HeadlessContext(diag::Size window) : prev_(ImGui::GetCurrentContext()) {
  ctx_ = ImGui::CreateContext(layoutAtlas());
  ImGui::SetCurrentContext(ctx_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // no imgui.ini left behind
  io.LogFilename = nullptr;
  io.DisplaySize = ImVec2(static_cast<float>(window.W), static_cast<float>(window.H));
  // Dear ImGui insists on a positive frame time after the first frame; no
  // animation depends on it here.
  io.DeltaTime = 1.f / 60.f;
  // As the window's renderer, the off-screen drawing takes lists of more
  // vertices than 16-bit indices reach (a picture of many paths).
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
}

HeadlessContext::~HeadlessContext() {
  ImGui::DestroyContext(ctx_);
  ImGui::SetCurrentContext(prev_);
}

}  // namespace ui

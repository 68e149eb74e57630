// The program's only window onto Dear ImGui's internal state.
#include "ui/imgui_compat.h"

#include <imgui_internal.h>

namespace ui::imgui_compat {

void setFontSizePx(float px) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // Widgets read the context's size, while a draw list falls back on the shared one when text is
  // added without a size, so both must agree. The toolkit sets them again on a font push or pop,
  // so call this after those.
  g.FontSize = g.DrawListSharedData.FontSize = px;
}

void renderTextEllipsis(ImDrawList* list, ImVec2 a, ImVec2 b, float clipMaxX, float ellipsisMaxX,
                        const char* text, const ImVec2* size) {
  ImGui::RenderTextEllipsis(list, a, b, clipMaxX, ellipsisMaxX, text, nullptr, size);
}

void pushNoTabStop() { ImGui::PushItemFlag(ImGuiItemFlags_NoTabStop, true); }

void popNoTabStop() { ImGui::PopItemFlag(); }

bool namedKeyPressed(ImGuiKey key, bool repeat) { return ImGui::IsKeyPressedMap(key, repeat); }

bool textEditorActive() {
  const ImGuiContext& g = *GImGui;
  // The edit state keeps its ID after the field lets go, so it must still match the active item.
  return g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID;
}

void releaseTextEditor() {
  if (textEditorActive()) ImGui::ClearActiveID();
}

std::optional<float> caretClock() {
  if (!textEditorActive()) return std::nullopt;
  return GImGui->InputTextState.CursorAnim;
}

bool childWindowExists(const char* id) {
  // The name BeginChild gives the child window of `id` in this release.
  ImGuiWindow* parent = ImGui::GetCurrentWindow();
  char title[256];
  // GetID hashes with the current ID stack, so call this at the stack level where BeginChild runs.
  ImFormatString(title, sizeof title, "%s/%s_%08X", parent->Name, id, parent->GetID(id));
  return ImGui::FindWindowByName(title) != nullptr;
}

// A negative x leaves the horizontal scroll alone.
void setNextWindowScrollY(float y) { ImGui::SetNextWindowScroll(ImVec2(-1.f, y)); }

}  // namespace ui::imgui_compat

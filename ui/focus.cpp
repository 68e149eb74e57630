// Keyboard focus, the keys that act on it and the focus ring.
#include "ui/focus.h"

#include <imgui.h>

#include "ui/imgui_compat.h"
#include "ui/theme.h"
#include "ui/ui_impl.h"

namespace ui {

namespace {

bool pressed(ImGuiKey key, bool repeat = false) { return imgui_compat::namedKeyPressed(key, repeat); }

// The focus moves to entry i of the order: the name field takes the
// keyboard, or gives it up to a button.
void moveTo(Focus& f, const std::vector<TabStop>& order, int i) {
  f.Index = i;
  const bool field =
      i >= 0 && i < static_cast<int>(order.size()) && order[static_cast<std::size_t>(i)].Area == nullptr;
  f.FieldRequest = field;
  if (!field) imgui_compat::releaseTextEditor();
}

// How far one press of an arrow key scrolls a list.
constexpr float kLineDp = 40;

void scrollKeys(const Ctx& ctx, ListState& list) {
  const float line = static_cast<float>(ctx.dp(kLineDp));
  if (pressed(ImGuiKey_UpArrow, true)) list.ScrollBy -= line;
  if (pressed(ImGuiKey_DownArrow, true)) list.ScrollBy += line;
  if (pressed(ImGuiKey_PageUp, true)) list.ScrollPages -= 1;
  if (pressed(ImGuiKey_PageDown, true)) list.ScrollPages += 1;
  if (pressed(ImGuiKey_Home)) list.ScrollEdge = -1;
  if (pressed(ImGuiKey_End)) list.ScrollEdge = 1;
}

}  // namespace

namespace {

// A card that takes the focus is scrolled into view.
void revealFocused(UIImpl& u) {
  const Focus& f = u.focus;
  const std::vector<TabStop> order = tabOrder(u, f.Stage);
  if (f.Index < 0 || f.Index >= static_cast<int>(order.size())) return;
  const Clickable* c = order[static_cast<std::size_t>(f.Index)].Area;
  for (auto [stops, list] : {std::pair{&u.cardStops, &u.concList}, std::pair{&u.pathStops, &u.pathsList},
                             std::pair{&u.watch.episodeStops, &u.watch.episodeList}})
    for (std::size_t i = 0; i < stops->size(); ++i)
      if (c == &(*stops)[i]) list->Reveal = static_cast<int>(i);
}

}  // namespace

void focusKeys(UIImpl& u, int screen) {
  Focus& f = u.focus;
  const std::vector<TabStop> order = tabOrder(u, screen);
  const int n = static_cast<int>(order.size());
  // A new screen starts at its first control, never at one no longer drawn.
  if (screen != f.Stage) {
    f.Stage = screen;
    moveTo(f, order, 0);
  }

  const ImGuiIO& io = ImGui::GetIO();
  for (int b = 0; b < 3; ++b)
    if (ImGui::IsMouseClicked(b)) f.Ring = false;
  // Shortcuts of the desktop or the editor (Ctrl+Tab, Alt+Enter) are not ours.
  if (io.KeyCtrl || io.KeyAlt || io.KeySuper) return;

  if (n > 0 && pressed(ImGuiKey_Tab, true)) {
    moveTo(f, order, io.KeyShift ? (f.Index <= 0 ? n - 1 : f.Index - 1) : (f.Index + 1) % n);
    f.Ring = true;
    revealFocused(u);
  }
  Clickable* focused = f.Index >= 0 && f.Index < n ? order[static_cast<std::size_t>(f.Index)].Area : nullptr;
  if (focused != nullptr &&
      (pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter) || pressed(ImGuiKey_Space))) {
    ++focused->Pending;
  }
  if (pressed(ImGuiKey_Escape)) pressEscape(u, screen);
}

AccessId focusedItem(UIImpl& u) {
  const Focus& f = u.focus;
  const std::vector<TabStop> order = tabOrder(u, f.Stage);
  if (f.Index < 0 || f.Index >= static_cast<int>(order.size())) return 0;
  const Clickable* c = order[static_cast<std::size_t>(f.Index)].Area;
  if (c == nullptr) return f.FieldId;
  return c->Drawn ? c->Id : 0;
}

bool focusItem(UIImpl& u, AccessId id) {
  Focus& f = u.focus;
  const std::vector<TabStop> order = tabOrder(u, f.Stage);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Clickable* c = order[i].Area;
    if (id != 0 && id == (c == nullptr ? f.FieldId : c->Id)) {
      moveTo(f, order, static_cast<int>(i));
      f.Ring = true;
      revealFocused(u);
      return true;
    }
  }
  return false;
}

void focusAfterLayout(UIImpl& u, const Ctx& root) {
  Focus& f = u.focus;
  const std::vector<TabStop> order = tabOrder(u, f.Stage);
  if (f.Stage == ScreenResults || f.Stage == ScreenEpisode) scrollKeys(root, u.concList);
  if (f.Stage == ScreenWatch) scrollKeys(root, u.watch.episodeList);
  if (f.Stage == ScreenPaths) scrollKeys(root, u.pathsList);

  // The focus follows the mouse: to the field when the click put the caret
  // there, to a button clicked, else to nothing.
  if (ImGui::IsMouseClicked(0)) {
    const ImVec2 at = ImGui::GetIO().MouseClickedPos[0];
    int hit = -1;
    for (std::size_t i = 0; i < order.size(); ++i) {
      const Clickable* c = order[i].Area;
      const bool on = c == nullptr ? u.editorActive
                                   : c->Drawn && at.x >= c->Min.x && at.x < c->Max.x &&
                                         at.y >= c->Min.y && at.y < c->Max.y;
      if (on) hit = static_cast<int>(i);
    }
    f.Index = hit;
    f.FieldRequest = false;
  }

  if (!f.Ring || f.Index < 0 || f.Index >= static_cast<int>(order.size()) || !root.drawing()) return;
  const TabStop& focused = order[static_cast<std::size_t>(f.Index)];
  const Clickable* c = focused.Area;
  if (c != nullptr && !c->Drawn) return;
  ImVec2 a = c ? c->Min : f.FieldMin, b = c ? c->Max : f.FieldMax;
  if (b.x <= a.x || b.y <= a.y) return;
  // 2 dp wide, 2 dp clear of the control, so it also stands out around a
  // button filled in the same accent colour.
  const float width = static_cast<float>(root.dp(2)), gap = static_cast<float>(root.dp(2));
  const float out = gap + width / 2;
  a = ImVec2(a.x - out, a.y - out);
  b = ImVec2(b.x + out, b.y + out);
  const float radius = static_cast<float>(root.dp(focused.Of->RingRadiusDp)) + out;
  root.drawList()->AddRect(a, b, colAccent, radius, 0, width);
}

}  // namespace ui

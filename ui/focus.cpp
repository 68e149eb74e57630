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
void moveTo(Focus& f, const std::vector<Clickable*>& order, int i) {
  f.Index = i;
  const bool field = i >= 0 && order[static_cast<std::size_t>(i)] == nullptr;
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

// The corner radius each control is drawn with, in dp.
float radiusOf(const UIImpl& u, const Clickable* c) {
  if (c == nullptr) return 8;  // the name field's box
  if (c == &u.enBtn || c == &u.ptBtn || c == &u.esBtn) return 6;
  return 9;
}

}  // namespace

std::vector<Clickable*> focusOrder(UIImpl& u, int screen) {
  std::vector<Clickable*> order;
  std::vector<Clickable>* cards = nullptr;
  switch (screen) {
    case ScreenProgress:
      order = {&u.cancelBtn, &u.enBtn, &u.ptBtn, &u.esBtn};
      break;
    case ScreenResults:
      order = {&u.saveBtn, &u.folderBtn, &u.againBtn, &u.pathsBtn, &u.enBtn, &u.ptBtn, &u.esBtn};
      cards = &u.cardStops;
      break;
    case ScreenPaths:
      order = {&u.backBtn, &u.enBtn, &u.ptBtn, &u.esBtn};
      cards = &u.pathStops;
      break;
    case ScreenWatch:
      if (u.watch.shown.Running)
        order = {&u.watch.stopBtn, &u.watch.pauseBtn, &u.watch.exportBtn, &u.enBtn, &u.ptBtn, &u.esBtn};
      else
        order = {&u.watch.exportBtn, &u.watch.leaveBtn, &u.enBtn, &u.ptBtn, &u.esBtn};
      cards = &u.watch.episodeStops;
      break;
    case ScreenEpisode:
      order = {&u.watch.episodeBackBtn, &u.pathsBtn, &u.enBtn, &u.ptBtn, &u.esBtn};
      cards = &u.cardStops;
      break;
    case ScreenClose:
      order = {&u.watch.closeStopBtn, &u.watch.closeKeepBtn, &u.enBtn, &u.ptBtn, &u.esBtn};
      break;
    default:
      order = {nullptr, &u.startBtn, &u.quickBtn, &u.watch.startBtn, &u.enBtn, &u.ptBtn, &u.esBtn};
      // The offer of a watch left unfinished, while it is shown.
      if (u.watch.shown.Unfinished)
        order.insert(order.end(), {&u.watch.exportUnfinishedBtn, &u.watch.continueBtn, &u.watch.dismissBtn});
      break;
  }
  // The cards come after the buttons, top to bottom.
  if (cards != nullptr)
    for (Clickable& c : *cards) order.push_back(&c);
  return order;
}

namespace {

// A card that takes the focus is scrolled into view.
void revealFocused(UIImpl& u) {
  const Focus& f = u.focus;
  const std::vector<Clickable*> order = focusOrder(u, f.Stage);
  if (f.Index < 0 || f.Index >= static_cast<int>(order.size())) return;
  const Clickable* c = order[static_cast<std::size_t>(f.Index)];
  for (auto [stops, list] : {std::pair{&u.cardStops, &u.concList}, std::pair{&u.pathStops, &u.pathsList},
                             std::pair{&u.watch.episodeStops, &u.watch.episodeList}})
    for (std::size_t i = 0; i < stops->size(); ++i)
      if (c == &(*stops)[i]) list->Reveal = static_cast<int>(i);
}

}  // namespace

void focusKeys(UIImpl& u, int screen) {
  Focus& f = u.focus;
  const std::vector<Clickable*> order = focusOrder(u, screen);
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

  if (pressed(ImGuiKey_Tab, true)) {
    moveTo(f, order, io.KeyShift ? (f.Index <= 0 ? n - 1 : f.Index - 1) : (f.Index + 1) % n);
    f.Ring = true;
    revealFocused(u);
  }
  Clickable* focused = f.Index >= 0 && f.Index < n ? order[static_cast<std::size_t>(f.Index)] : nullptr;
  if (focused != nullptr &&
      (pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter) || pressed(ImGuiKey_Space))) {
    ++focused->Pending;
  }
  if (pressed(ImGuiKey_Escape)) {
    if (screen == ScreenProgress) ++u.cancelBtn.Pending;
    if (screen == ScreenPaths) ++u.backBtn.Pending;
    if (screen == ScreenEpisode) ++u.watch.episodeBackBtn.Pending;
    if (screen == ScreenClose) u.watch.closeAsked = false;  // the window stays as it was
  }
}

AccessId focusedItem(UIImpl& u) {
  const Focus& f = u.focus;
  const std::vector<Clickable*> order = focusOrder(u, f.Stage);
  if (f.Index < 0 || f.Index >= static_cast<int>(order.size())) return 0;
  const Clickable* c = order[static_cast<std::size_t>(f.Index)];
  if (c == nullptr) return f.FieldId;
  return c->Drawn ? c->Id : 0;
}

bool focusItem(UIImpl& u, AccessId id) {
  Focus& f = u.focus;
  const std::vector<Clickable*> order = focusOrder(u, f.Stage);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Clickable* c = order[i];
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
  const std::vector<Clickable*> order = focusOrder(u, f.Stage);
  if (f.Stage == ScreenResults || f.Stage == ScreenEpisode) scrollKeys(root, u.concList);
  if (f.Stage == ScreenWatch) scrollKeys(root, u.watch.episodeList);
  if (f.Stage == ScreenPaths) scrollKeys(root, u.pathsList);

  // The focus follows the mouse: to the field when the click put the caret
  // there, to a button clicked, else to nothing.
  if (ImGui::IsMouseClicked(0)) {
    const ImVec2 at = ImGui::GetIO().MouseClickedPos[0];
    int hit = -1;
    for (std::size_t i = 0; i < order.size(); ++i) {
      const Clickable* c = order[i];
      const bool on = c == nullptr ? u.editorActive
                                   : c->Drawn && at.x >= c->Min.x && at.x < c->Max.x &&
                                         at.y >= c->Min.y && at.y < c->Max.y;
      if (on) hit = static_cast<int>(i);
    }
    f.Index = hit;
    f.FieldRequest = false;
  }

  if (!f.Ring || f.Index < 0 || f.Index >= static_cast<int>(order.size()) || !root.drawing()) return;
  const Clickable* c = order[static_cast<std::size_t>(f.Index)];
  if (c != nullptr && !c->Drawn) return;
  ImVec2 a = c ? c->Min : f.FieldMin, b = c ? c->Max : f.FieldMax;
  if (b.x <= a.x || b.y <= a.y) return;
  // 2 dp wide, 2 dp clear of the control, so it also stands out around a
  // button filled in the same accent colour.
  const float width = static_cast<float>(root.dp(2)), gap = static_cast<float>(root.dp(2));
  const float out = gap + width / 2;
  a = ImVec2(a.x - out, a.y - out);
  b = ImVec2(b.x + out, b.y + out);
  const float radius = static_cast<float>(root.dp(radiusOf(u, c))) + out;
  root.drawList()->AddRect(a, b, colAccent, radius, 0, width);
}

}  // namespace ui

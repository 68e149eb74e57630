// The start screen and its client-name field.
#include "ui/start_screen.h"

#include <algorithm>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "text/i18n.h"
#include "ui/i18n.h"
#include "ui/imgui_compat.h"
#include "ui/primitives.h"

namespace ui {

namespace {

// Hides one key's press from the widgets submitted while it lives.
class KeyHidden {
 public:
  explicit KeyHidden(ImGuiKey key) {
    const int index = ImGui::GetIO().KeyMap[key];
    if (index < 0) return;
    slot_ = &ImGui::GetIO().KeysDownDuration[index];
    saved_ = *slot_;
    *slot_ = -1.f;
  }
  ~KeyHidden() {
    if (slot_) *slot_ = saved_;
  }
  KeyHidden(const KeyHidden&) = delete;
  KeyHidden& operator=(const KeyHidden&) = delete;

 private:
  float* slot_ = nullptr;
  float saved_ = 0;
};

// The editor itself, one line of 14 sp text across the width it is given.
Dims nameField(UIImpl& u, const Ctx& ctx) {
  const int w = ctx.C.Max.X;
  const int h = ctx.sp(14);
  if (ctx.drawing() && w > 0) {
    ImFont* font = fontFor(14, Weight::Normal);
    const std::string hint = Gt("field.hint");
    ImGui::SetCursorScreenPos(ctx.Origin);
    ImGui::PushFont(font);
    imgui_compat::setFontSizePx(static_cast<float>(h));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.f);
    // Transparent frame: the rounded box painted beneath is the field's look.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Text, colText);
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, colFaint);  // the hint
    ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, withAlpha(colAccent, 0x60));
    ImGui::PushStyleColor(ImGuiCol_NavHighlight, IM_COL32(0, 0, 0, 0));
    ImGui::SetNextItemWidth(static_cast<float>(w));
    // The keyboard comes here from our own Tab order, never the toolkit's.
    if (u.focus.FieldRequest) ImGui::SetKeyboardFocusHere();
    // The field as screen readers know it: labelled by the caption above it.
    u.fieldId = u.focus.FieldId = ImGui::GetID("##client");
    if (ctx.Acc) {
      AccessItem field;
      field.Id = u.fieldId;
      field.Role = AccessRole::Entry;
      field.Text = u.clientEd;
      field.Description = hint;
      field.Focusable = true;
      field.X = ctx.Origin.x, field.Y = ctx.Origin.y, field.W = static_cast<float>(w), field.H = static_cast<float>(h);
      ctx.Acc->add(std::move(field));
    }
    imgui_compat::pushNoTabStop();
    {
      // Enter would make the toolkit's editor let go of the keyboard and
      // Escape would also throw away what was typed since it took it; in
      // this field both do nothing.
      const KeyHidden enter(ImGuiKey_Enter), padEnter(ImGuiKey_KeyPadEnter), escape(ImGuiKey_Escape);
      ImGui::InputTextWithHint("##client", hint.c_str(), &u.clientEd);
    }
    imgui_compat::popNoTabStop();
    u.editorActive = ImGui::IsItemActive();
    if (u.editorActive) u.focus.FieldRequest = false;
    ImGui::PopStyleColor(7);
    ImGui::PopStyleVar(3);
    ImGui::PopFont();
    ctx.note(0, 0, static_cast<float>(w), static_cast<float>(h));
  }
  return constrain({w, h, 0}, ctx.C);
}

}  // namespace

Dims editor(UIImpl& u, const Ctx& ctx) {
  const int maxW = std::min(ctx.C.Max.X, ctx.dp(420));
  Ctx lim = ctx;
  lim.C.Max.X = std::max(0, maxW);
  lim.C.Min.X = std::min(lim.C.Min.X, lim.C.Max.X);
  const Dims d = withBackground(
      lim, [&](const Ctx& c) { return inset(c, {11, 11, 12, 12}, [&](const Ctx& k) { return nameField(u, k); }); },
      // As wide as the limit, not as the typed text.
      [&u, maxW](const Ctx& c, Dims content) {
        roundedRect(c, maxW, content.H, colSurface, kFieldRadiusDp);
        u.focus.FieldMin = c.Origin;
        u.focus.FieldMax = ImVec2(c.Origin.x + static_cast<float>(maxW), c.Origin.y + static_cast<float>(content.H));
      });
  return {std::max(0, maxW), d.H, d.Baseline};
}

Dims idle(UIImpl& u, const Ctx& ctx) {
  // Before a run the programs are not known yet: the method under their usual names.
  const std::string method = Gt("note.method") + ": " +
                             diag::TextsIn(diag::CurrentLang())("method.unix", "ping", "traceroute", "linux");
  // On a line of their own where the window is too narrow for all three.
  auto buttons = [&](const Ctx& c) {
    return flow(c, 10, 10,
                {[&](const Ctx& k) { return primaryButton(k, u.startBtn, Gt("btn.start")); },
                 [&](const Ctx& k) { return secondaryButton(k, u.quickBtn, Gt("btn.quick")); },
                 [&](const Ctx& k) { return button(k, u.watch.startBtn, Gt("btn.watch"), colBg, colNavy); }});
  };
  // A watch an earlier start left unfinished: export it, go on with it, or
  // leave it for later.
  auto unfinished = [&](const Ctx& c) {
    auto row = [&](const Ctx& k) {
      return flex(k, Axis::Horizontal, Cross::Middle,
                  {rigid(label(Weight::SemiBold, colText, Gt("unfinished.title"), 13)), rigid(hgap(14)),
                   rigid([&](const Ctx& b) { return secondaryButton(b, u.watch.exportUnfinishedBtn, Gt("btn.unfinished.export")); }),
                   rigid(hgap(8)),
                   rigid([&](const Ctx& b) { return secondaryButton(b, u.watch.continueBtn, Gt("btn.unfinished.continue")); }),
                   rigid(hgap(8)),
                   rigid([&](const Ctx& b) { return secondaryButton(b, u.watch.dismissBtn, Gt("btn.unfinished.dismiss")); })});
    };
    return row(c);
  };
  const WatchShown& w = u.watch.shown;
  Widget outcome = spacer(0, 0);
  if (!w.ExportedTo.empty()) outcome = label(Weight::SemiBold, colMuted, Gt("watch.exported", w.ExportedTo), 12);
  if (!w.ExportErr.empty()) outcome = label(Weight::Normal, colCrit, Gt("save.failed", w.ExportErr), 12);
  if (!w.Error.empty()) outcome = label(Weight::Normal, colCrit, Gt("note.watch.failed", w.Error), 12);
  return flex(ctx, Axis::Vertical, Cross::Start,
              {rigid(label(Weight::SemiBold, colText, Gt("headline"), 26)), rigid(vgap(6)),
               rigid(label(Weight::Normal, colMuted, Gt("tagline"), 14)), rigid(vgap(26)),
               rigid(label(Weight::SemiBold, colMuted, Gt("field.client"), 12)), rigid(vgap(8)),
               rigid([&](const Ctx& c) { return editor(u, c); }), rigid(vgap(20)), rigid(buttons),
               rigid(vgap(16)), rigid(label(Weight::Normal, colFaint, Gt("note.duration"), 12)),
               rigid(vgap(5)), rigid(label(Weight::Normal, colFaint, Gt("note.watch"), 12)), rigid(vgap(5)),
               rigid(label(Weight::Normal, colFaint, method, 12)), rigid(vgap(14)), rigid(outcome),
               rigid(w.Unfinished ? Widget(unfinished) : spacer(0, 0))});
}

}  // namespace ui

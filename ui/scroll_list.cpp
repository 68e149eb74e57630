// Scrollable lists on Dear ImGui child windows.
#include "ui/scroll_list.h"

#include <algorithm>

#include <imgui.h>

#include "ui/imgui_compat.h"
#include "ui/theme.h"

namespace ui {

Dims scrollList(const Ctx& ctx, ListState& st, const char* id, int count, const ListItem& item,
                int uniformItemH) {
  const int width = ctx.C.Max.X;
  int contentH = 0;
  if (uniformItemH > 0) {
    contentH = count * uniformItemH;
  } else {
    Ctx m = ctx;
    m.Measure = true;
    m.C = {{0, 0}, {width, 1 << 24}};
    for (int i = 0; i < count; ++i) contentH += item(m, i).H;
  }
  const Dims d = constrain({width, contentH, 0}, ctx.C);
  if (!ctx.drawing() || d.W < 1 || d.H < 1) return d;  // an empty region would mean "fill" to ImGui

  // A child window the toolkit does not have yet (the first frame in this
  // context) starts from the position we kept.
  if (!imgui_compat::childWindowExists(id)) st.RestoreFrames = 2;
  if (st.RestoreFrames > 0) {
    imgui_compat::setNextWindowScrollY(st.ScrollY);
    --st.RestoreFrames;
  }
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ScrollbarGrab, withAlpha(colText, 0x50));
  ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabHovered, withAlpha(colText, 0x80));
  ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabActive, withAlpha(colText, 0xA0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, static_cast<float>(ctx.dp(8)));
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarRounding, static_cast<float>(ctx.dp(4)));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::SetCursorScreenPos(ctx.Origin);
  ImGui::BeginChild(id, ImVec2(static_cast<float>(d.W), static_cast<float>(d.H)), false);

  Ctx in = ctx;
  in.Ext = nullptr;
  const int innerW = std::max(0, static_cast<int>(ImGui::GetContentRegionAvail().x));
  in.C = {{0, 0}, {innerW, 1 << 24}};
  if (ctx.Acc)
    ctx.Acc->beginView(ctx.Origin.x, ctx.Origin.y, static_cast<float>(d.W), static_cast<float>(d.H));
  float revealTop = -1, revealBottom = -1;  // the item to bring into view, in content pixels
  auto place = [&](int i) {
    in.Origin = ImGui::GetCursorScreenPos();
    const float top = ImGui::GetCursorPosY();
    const Dims got = item(in, i);
    const int h = uniformItemH > 0 ? uniformItemH : got.H;
    if (i == st.Reveal) revealTop = top, revealBottom = top + static_cast<float>(h);
    ImGui::Dummy(ImVec2(static_cast<float>(std::max(1, innerW)), static_cast<float>(h)));
  };
  if (uniformItemH > 0) {
    ImGuiListClipper clipper;
    clipper.Begin(count, static_cast<float>(uniformItemH));
    while (clipper.Step())
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) place(i);
    clipper.End();
  } else {
    for (int i = 0; i < count; ++i) place(i);
  }
  if (ctx.Acc) ctx.Acc->endView();
  if (st.Reveal >= 0 && revealTop >= 0) {
    // The least scroll that shows it whole, or its top where it is taller
    // than the list.
    const float y = ImGui::GetScrollY(), view = static_cast<float>(d.H);
    float to = y;
    if (revealBottom > y + view) to = revealBottom - view;
    if (revealTop < to) to = revealTop;
    ImGui::SetScrollY(std::clamp(to, 0.f, ImGui::GetScrollMaxY()));
  }
  st.Reveal = -1;
  if (st.ScrollBy != 0 || st.ScrollPages != 0 || st.ScrollEdge != 0) {
    const float maxY = ImGui::GetScrollMaxY();
    const float page = std::max(1.f, static_cast<float>(d.H - ctx.dp(40)));
    float y = st.ScrollEdge < 0 ? 0.f : st.ScrollEdge > 0 ? maxY : ImGui::GetScrollY();
    y += st.ScrollBy + page * static_cast<float>(st.ScrollPages);
    ImGui::SetScrollY(std::clamp(y, 0.f, maxY));
    st.ScrollBy = 0;
    st.ScrollPages = st.ScrollEdge = 0;
  }
  if (st.RestoreFrames == 0) st.ScrollY = ImGui::GetScrollY();
  ImGui::EndChild();
  ImGui::PopStyleVar(4);
  ImGui::PopStyleColor(5);
  ctx.note(0, 0, static_cast<float>(d.W), static_cast<float>(d.H));
  return d;
}

}  // namespace ui

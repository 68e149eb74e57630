// Drawing primitives on the current window's draw list.
#include "ui/primitives.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <imgui.h>

#include "ui/imgui_compat.h"

namespace ui {

// Paints boxes, text and buttons at a context's origin and reports sizes to the layout code. The
// same calls serve for measuring: when ctx.drawing() is false, nothing reaches the draw list. Text
// comes as widgets that pick their font when they run. Chips and buttons pass such a widget
// through withBackground, which puts a shape beneath content whose size is known only once it has
// run. clickableArea adds hit testing to this and hands the hover and press state to the painter.
Dims fillBackground(const Ctx& ctx, ImU32 col) {
  const int w = ctx.C.Max.X, h = ctx.C.Max.Y;
  if (ctx.drawing() && w > 0 && h > 0) {
    ctx.drawList()->AddRectFilled(ctx.Origin, ImVec2(ctx.Origin.x + w, ctx.Origin.y + h), col);
    ctx.note(0, 0, static_cast<float>(w), static_cast<float>(h));
  }
  return {w, h, 0};
}

// Half the shorter side is the most two corners can share: 80 x 27 with r = 999 gives 13. A
// negative size or radius ends as 0, which means square corners.
int clampRadius(int w, int h, int r) {
  int m = std::min(w, h) / 2;
  if (m < 0) m = 0;
  if (r > m) r = m;
  if (r < 0) r = 0;
  return r;
}

void roundedRect(const Ctx& ctx, int w, int h, ImU32 col, float radiusDp) {
  if (w <= 0 || h <= 0 || !ctx.drawing()) return;
  const int r = clampRadius(w, h, ctx.dp(radiusDp));
  ImDrawList* dl = ctx.drawList();
  const ImVec2 a = ctx.Origin, b(a.x + w, a.y + h);
  if (r == 0) {
    dl->AddRectFilled(a, b, col);
  } else {
    // Our own path: ImDrawList::AddRectFilled would shave another pixel off
    // the radius of a box whose ends should be exact half circles.
    const float rf = static_cast<float>(r);
    // Angles are in twelfths of a circle, 0 pointing right and growing clockwise because y points
    // down, so 6 to 9 runs from the left edge to the top. The corners must follow in this
    // clockwise order: the fill joins them with straight sides and expects that winding for its
    // smoothed edge.
    dl->PathArcToFast(ImVec2(a.x + rf, a.y + rf), rf, 6, 9);
    dl->PathArcToFast(ImVec2(b.x - rf, a.y + rf), rf, 9, 12);
    dl->PathArcToFast(ImVec2(b.x - rf, b.y - rf), rf, 0, 3);
    dl->PathArcToFast(ImVec2(a.x + rf, b.y - rf), rf, 3, 6);
    dl->PathFillConvex(col);
  }
  ctx.note(0, 0, static_cast<float>(w), static_cast<float>(h));
}

Dims hairline(const Ctx& ctx) {
  const int w = ctx.C.Max.X, h = ctx.dp(1);
  if (ctx.drawing() && w > 0 && h > 0) {
    ctx.drawList()->AddRectFilled(ctx.Origin, ImVec2(ctx.Origin.x + w, ctx.Origin.y + h), colLine);
    ctx.note(0, 0, static_cast<float>(w), static_cast<float>(h));
  }
  return constrain({w, h, 0}, ctx.C);
}

namespace {

// Descent is negative below the baseline and belongs to the font's built size, so it is negated
// and scaled: -4 at size 16 drawn at 24 px gives 6.
int baselineFromBottom(const ImFont* font, float px) {
  if (!font || font->FontSize <= 0) return 0;
  return static_cast<int>(std::lround(-font->Descent * px / font->FontSize));
}

}  // namespace

Widget label(Weight w, ImU32 col, std::string text, int sizeSp) {
  return [w, col, text = std::move(text), sizeSp](const Ctx& ctx) -> Dims {
    ImFont* font = fontFor(sizeSp, w);
    const float px = static_cast<float>(ctx.sp(static_cast<float>(sizeSp)));
    // Dear ImGui treats a wrap width of 0 as "no wrapping"; keep at least one
    // pixel so a zero-width slot still wraps (and shows as overflow).
    const float wrap = static_cast<float>(std::max(1, ctx.C.Max.X));
    // Measured with the same wrap width that AddText gets below, so the size reported matches the
    // lines drawn.
    const ImVec2 sz = font->CalcTextSizeA(px, FLT_MAX, wrap, text.c_str());
    Dims d{static_cast<int>(std::ceil(sz.x)), static_cast<int>(std::ceil(sz.y)),
           baselineFromBottom(font, px)};
    if (ctx.drawing()) {
      ctx.drawList()->AddText(font, px, ctx.Origin, col, text.c_str(), nullptr, wrap);
      ctx.note(0, 0, sz.x, sz.y);
      if (ctx.Acc) ctx.Acc->text(text, ctx.Origin.x, ctx.Origin.y, sz.x, sz.y);
    }
    return constrain(d, ctx.C);
  };
}

Widget lineLabel(Weight w, ImU32 col, std::string text, int sizeSp) {
  return [w, col, text = std::move(text), sizeSp](const Ctx& ctx) -> Dims {
    ImFont* font = fontFor(sizeSp, w);
    const float px = static_cast<float>(ctx.sp(static_cast<float>(sizeSp)));
    // Here the wrap width of 0 is wanted: it gives the full width of the text, which decides
    // whether it must be cut.
    const ImVec2 full = font->CalcTextSizeA(px, FLT_MAX, 0, text.c_str());
    const float maxW = static_cast<float>(std::max(0, ctx.C.Max.X));
    const float shown = std::min(full.x, maxW);
    Dims d{static_cast<int>(std::ceil(shown)), static_cast<int>(std::ceil(full.y)),
           baselineFromBottom(font, px)};
    if (ctx.drawing() && maxW > 0) {
      if (full.x <= maxW) {
        ctx.drawList()->AddText(font, px, ctx.Origin, col, text.c_str());
      } else {
        // The ellipsis call takes neither font nor colour, so both are set as ImGui's current ones
        // and popped again in reverse order.
        ImGui::PushFont(font);
        // Draw at this size even when the atlas was built for another scale.
        imgui_compat::setFontSizePx(px);
        ImGui::PushStyleColor(ImGuiCol_Text, col);
        const ImVec2 a = ctx.Origin, b(a.x + maxW, a.y + full.y);
        imgui_compat::renderTextEllipsis(ctx.drawList(), a, b, b.x, b.x, text.c_str(), &full);
        ImGui::PopStyleColor();
        ImGui::PopFont();
      }
      ctx.note(0, 0, shown, full.y);
      // The whole text, also where the window shows it cut.
      if (ctx.Acc) ctx.Acc->text(text, ctx.Origin.x, ctx.Origin.y, shown, full.y);
    }
    return constrain(d, ctx.C);
  };
}

// The content is recorded first, into the upper channel, because paint needs its size; merging
// then puts channel 0 beneath it. While measuring, paint is not called at all.
Dims withBackground(const Ctx& ctx, const Widget& content, const Painter& paint) {
  if (!ctx.drawing()) return content(ctx);
  ImDrawList* dl = ctx.drawList();
  // A splitter of its own for each call lets these nest, as a chip inside a card does; the draw
  // list's built-in one cannot be split twice.
  ImDrawListSplitter splitter;
  splitter.Split(dl, 2);
  splitter.SetCurrentChannel(dl, 1);
  const Dims d = content(ctx);
  splitter.SetCurrentChannel(dl, 0);
  paint(ctx, d);
  splitter.Merge(dl);
  return d;
}

Dims onRoundedRect(const Ctx& ctx, ImU32 col, float radiusDp, const Widget& content) {
  return withBackground(ctx, content, [col, radiusDp](const Ctx& c, Dims d) {
    roundedRect(c, d.W, d.H, col, radiusDp);
  });
}

// The radius of 999 dp is far more than fits, so clampRadius cuts it to half the height and the
// ends become half circles.
Dims chip(const Ctx& ctx, ImU32 col, const std::string& text) {
  return onRoundedRect(ctx, col, 999, [&](const Ctx& c) {
    return inset(c, {6, 6, 12, 12}, label(Weight::SemiBold, colBg, text, 13));
  });
}

Dims clickableArea(const Ctx& ctx, Clickable& clk, const Widget& content,
                   const std::function<void(const Ctx&, Dims, const Clickable&)>& paint,
                   std::optional<bool> checked, const std::string& accessName) {
  if (!ctx.drawing()) return content(ctx);
  Ctx measure = ctx;
  measure.Measure = true;
  const Dims size = content(measure);
  clk.Drawn = true;
  clk.Hovered = clk.Pressed = false;
  clk.Min = ctx.Origin;
  clk.Max = ImVec2(ctx.Origin.x + size.W, ctx.Origin.y + size.H);
  ImGui::PushID(&clk);
  clk.Id = ImGui::GetID("##area");
  ImGui::PopID();
  // Dear ImGui refuses an empty item; an area of no size cannot be clicked anyway.
  if (size.W > 0 && size.H > 0) {
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ctx.Origin);
    ImGui::PushID(&clk);
    if (ImGui::InvisibleButton("##area", ImVec2(static_cast<float>(size.W), static_cast<float>(size.H))))
      ++clk.Pending;
    clk.Hovered = ImGui::IsItemHovered();
    clk.Pressed = ImGui::IsItemActive();
    ImGui::PopID();
    ImGui::SetCursorScreenPos(cursor);
  }
  // A button, named by the text drawn on it.
  if (ctx.Acc)
    ctx.Acc->beginControl(clk.Id, checked ? AccessRole::Toggle : AccessRole::Button, checked.value_or(false),
                          clk.Min.x, clk.Min.y, static_cast<float>(size.W), static_cast<float>(size.H));
  const Dims d = withBackground(ctx, content, [&](const Ctx& c, Dims inner) { paint(c, inner, clk); });
  if (ctx.Acc) ctx.Acc->endControl(accessName);
  return d;
}

// acc_ stays null while measuring, so the destructor closes a panel only if this constructor
// opened one.
AccessGroup::AccessGroup(const Ctx& ctx, AccessId id, const std::string& name)
    : acc_(ctx.drawing() ? ctx.Acc : nullptr) {
  if (acc_)
    acc_->open(id, AccessRole::Panel, name, ctx.Origin.x, ctx.Origin.y, static_cast<float>(ctx.C.Max.X),
               static_cast<float>(ctx.C.Max.Y));
}

Dims AccessGroup::fit(Dims d) {
  if (acc_) acc_->fitHeight(static_cast<float>(d.H));
  return d;
}

AccessGroup::~AccessGroup() {
  if (acc_) acc_->close();
}

void pressFeedback(const Ctx& ctx, Dims d, const Clickable& clk, float radiusDp) {
  // Pressed is tested first because a held button is normally hovered too; its black veil is twice
  // as opaque (0x24 against 0x12).
  if (clk.Pressed)
    roundedRect(ctx, d.W, d.H, IM_COL32(0, 0, 0, 0x24), radiusDp);
  else if (clk.Hovered)
    roundedRect(ctx, d.W, d.H, IM_COL32(0, 0, 0, 0x12), radiusDp);
}

Dims button(const Ctx& ctx, Clickable& clk, const std::string& text, ImU32 textCol, ImU32 fill) {
  return clickableArea(
      ctx, clk,
      [&](const Ctx& c) { return inset(c, {12, 12, 22, 22}, label(Weight::SemiBold, textCol, text, 14)); },
      [fill](const Ctx& c, Dims d, const Clickable& k) {
        roundedRect(c, d.W, d.H, fill, kButtonRadiusDp);
        pressFeedback(c, d, k, kButtonRadiusDp);
      });
}

Dims primaryButton(const Ctx& ctx, Clickable& clk, const std::string& text) {
  return button(ctx, clk, text, colBg, colAccent);
}

Dims secondaryButton(const Ctx& ctx, Clickable& clk, const std::string& text) {
  return button(ctx, clk, text, colText, colSurface);
}

}  // namespace ui

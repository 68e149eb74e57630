// The paths picture's layout, off screen.
#include "ui/paths_picture.h"

#include "ui/headless.h"
#include "ui/i18n.h"
#include "ui/layout.h"
#include "ui/paths_view.h"
#include "ui/primitives.h"

namespace ui {

namespace {

// The card padding has to equal the inset pathCard uses, or the row inside a card no longer has
// the width pictureWidth() reckons with.
constexpr float kMarginDp = 24, kCardPaddingDp = 14;
constexpr int kPictureHops = 24;

// Title, legend and the cards one under the other: the Paths screen's
// body without its button and without scrolling.
Dims content(const Ctx& ctx, const diag::Report& r, const std::string& lang) {
  return inset(ctx, uniform(kMarginDp), [&](const Ctx& c) {
    std::vector<Child> rows = {rigid(label(Weight::SemiBold, colText, GtIn(lang, "paths.title"), 20)),
                               rigid(vgap(12)), rigid([&](const Ctx& k) { return pathsLegend(k, lang); }),
                               rigid(vgap(14))};
    if (r.Paths.empty()) rows.push_back(rigid(noPathsNote(lang)));
    for (std::size_t i = 0; i < r.Paths.size(); ++i) {
      if (i > 0) rows.push_back(rigid(vgap(10)));
      // The index is captured by value because flex calls these functions after the loop has
      // ended; the references stay valid until then.
      rows.push_back(rigid([&, i](const Ctx& k) { return pathCard(k, r.Paths[i], lang); }));
    }
    return flex(c, Axis::Vertical, Cross::Start, rows);
  });
}

}  // namespace

int pictureWidth() {
  Ctx unit;  // one pixel per dp
  // The extra marker is this computer. In numbers: 2 * (24 + 14) = 76 for margins and padding,
  // plus 12 + 25 * 88 + 24 * 8 = 2404 for the row, gives 2480 pixels.
  return unit.dp(2 * (kMarginDp + kCardPaddingDp)) + rowWidthFor(unit, kPictureHops + 1);
}

diag::MaybeError layoutPicture(int width, ImTextureID fonts, const std::function<Dims(const Ctx&)>& content,
                               const std::function<void(const ImDrawData&, diag::Size)>& draw) {
  HeadlessContext context({width, 1});
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->SetTexID(fonts);

  Ctx measure;
  measure.Measure = true;
  measure.C = {{width, 0}, {width, 1 << 24}};
  const int h = content(measure).H;
  if (h > kPictureMaxHeight)
    return diag::Error(diag::Sprintf("too many paths to draw: the picture would be %d pixels high, more than %d",
                                     h, kPictureMaxHeight));

  io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(h));
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.f);
  ImGui::Begin("##picture", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoInputs);
  Ctx root;
  root.C = {{width, h}, {width, h}};
  root.Origin = ImGui::GetWindowPos();
  fillBackground(root, colBg);
  content(root);
  ImGui::End();
  ImGui::PopStyleVar(2);
  ImGui::Render();
  draw(*ImGui::GetDrawData(), {width, h});
  return std::nullopt;
}

diag::MaybeError layoutPathsPicture(const diag::Report& report, const std::string& lang, ImTextureID fonts,
                                    const std::function<void(const ImDrawData&, diag::Size)>& draw) {
  return layoutPicture(pictureWidth(), fonts, [&](const Ctx& c) { return content(c, report, lang); }, draw);
}

}  // namespace ui

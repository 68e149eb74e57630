// The drawing primitives and the layout layer, read back from the draw list.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ui/primitives.h"
#include "unit/support/ui_harness.h"

namespace {

using uitest::Harness;
using uitest::Shape;

// Draws one frame with `body` in a plain window covering the display.
ui::Dims drawFrame(const std::function<ui::Dims(const ui::Ctx&)>& body, ImVec2 origin = {10, 10},
                   ui::Constraints c = {{0, 0}, {600, 400}}, ui::Extent* ext = nullptr) {
  // ImGui builds its draw data in steps, so the order here is fixed: the window must be open
  // before the body draws, and both Begin and NewFrame need the context that a live Harness in the
  // calling test provides.
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin("##t", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
  ui::Ctx ctx;
  ctx.C = c;
  ctx.Origin = origin;
  ctx.Ext = ext;
  const ui::Dims d = body(ctx);
  ImGui::End();
  // Render finalises the draw data. The shape lookups and the corner helper read that data
  // afterwards, so they see the most recent frame only.
  ImGui::Render();
  return d;
}

// How far along the top edge the filled shape of this colour starts: its
// corner radius.
float topCornerRadius(ImU32 col) {
  // Only vertices with exactly this colour count, so the shape must be the sole user of the colour
  // in the first draw list. With no match at all the result is 0, the same as for a square corner.
  const ImDrawList* dl = ImGui::GetDrawData()->CmdLists[0];
  float minY = 1e9f, minX = 1e9f;
  for (const ImDrawVert& v : dl->VtxBuffer)
    if (v.col == col) minY = std::min(minY, v.pos.y), minX = std::min(minX, v.pos.x);
  // A second pass is needed because the top edge is known only once every vertex has been seen. On
  // a rounded shape the leftmost vertex of that edge lies one radius to the right of the shape's
  // left side.
  float firstOnTop = 1e9f;
  for (const ImDrawVert& v : dl->VtxBuffer)
    if (v.col == col && std::fabs(v.pos.y - minY) < 0.01f) firstOnTop = std::min(firstOnTop, v.pos.x);
  return firstOnTop - minX;
}

TEST(RoundedRect, RadiusClampedToHalfTheShorterSide) {
  Harness h(800, 600);
  struct Case {
    int w, h;
    float radiusDp;
    float pxPerDp;
    float radius;
  };
  // The 999 dp radius forces the clamp, which halves the shorter side in whole pixels: 31 gives
  // 15, and 1 gives 0, a square corner. The 9 dp rows stay under the limit and show the scaling.
  for (const Case& c : std::vector<Case>{{100, 30, 999, 1, 15},
                                         {30, 100, 999, 1, 15},
                                         {3, 1, 999, 1, 0},
                                         {200, 100, 9, 1, 9},
                                         {200, 100, 9, 1.5f, 14},  // 13.5 rounds up
                                         {31, 100, 999, 1, 15}}) {
    drawFrame([&](const ui::Ctx& ctx) {
      // The context arrives const, so the scale is set on a copy. Width and height are already
      // pixels; only the radius is multiplied by the scale.
      ui::Ctx k = ctx;
      k.PxPerDp = c.pxPerDp;
      ui::roundedRect(k, c.w, c.h, ui::colAccent, c.radiusDp);
      return ui::Dims{};
    });
    const auto shapes = Harness::shapesOf(ui::colAccent);
    ASSERT_EQ(shapes.size(), 1u) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(shapes[0].Min.x, 10);
    EXPECT_FLOAT_EQ(shapes[0].Min.y, 10);
    EXPECT_FLOAT_EQ(shapes[0].W(), static_cast<float>(c.w));
    EXPECT_FLOAT_EQ(shapes[0].H(), static_cast<float>(c.h));
    EXPECT_NEAR(topCornerRadius(ui::colAccent), c.radius, 0.01f) << c.w << "x" << c.h;
  }
  // A zero or negative side must produce no shape at all, whatever the other side is.
  for (auto [w, hh] : std::vector<std::pair<int, int>>{{0, 30}, {30, 0}, {-5, 30}}) {
    drawFrame([&](const ui::Ctx& ctx) {
      ui::roundedRect(ctx, w, hh, ui::colAccent, 10);
      return ui::Dims{};
    });
    EXPECT_TRUE(Harness::shapesOf(ui::colAccent).empty()) << w << "x" << hh;
  }
  // Half of 7 is cut to 3, and a negative radius is raised to 0.
  EXPECT_EQ(ui::clampRadius(7, 7, 999), 3);
  EXPECT_EQ(ui::clampRadius(10, 10, -4), 0);
}

TEST(Primitives, ChipAndButtonSizesFollowTheirText) {
  Harness h(800, 600);
  ui::Clickable clk;
  ui::Dims text, chipD, buttonD, hair;
  drawFrame([&](const ui::Ctx& ctx) {
    // The labels are sized through a measuring copy, which gives the expected text sizes without
    // adding glyphs to the frame under test.
    ui::Ctx m = ctx;
    m.Measure = true;
    const ui::Dims t13 = ui::label(ui::Weight::SemiBold, ui::colBg, "DEGRADED", 13)(m);
    text = ui::label(ui::Weight::SemiBold, ui::colBg, "Start test", 14)(m);
    chipD = ui::chip(ctx, ui::colWarn, "DEGRADED");
    EXPECT_EQ(chipD.W, t13.W + 24);
    EXPECT_EQ(chipD.H, t13.H + 12);
    // The child offset adds to the frame origin of 10, so the button's top edge is expected at 10
    // + 100 = 110.
    buttonD = ui::primaryButton(ctx.child({0, 100}, ctx.C), clk, "Start test");
    hair = ui::hairline(ctx.child({0, 200}, ctx.C));
    return ui::Dims{};
  });
  EXPECT_EQ(buttonD.W, text.W + 44);
  EXPECT_EQ(buttonD.H, 14 + 24);  // one line of 14 px text
  EXPECT_EQ(hair.W, 600);
  EXPECT_EQ(hair.H, 1);

  const auto warn = Harness::shapesOf(ui::colWarn);
  ASSERT_EQ(warn.size(), 1u);
  EXPECT_FLOAT_EQ(warn[0].W(), static_cast<float>(chipD.W));
  // The division is between integers: a chip 25 px high has a corner radius of 12, matching the
  // whole-pixel clamp.
  EXPECT_NEAR(topCornerRadius(ui::colWarn), chipD.H / 2, 0.01f);  // a pill
  const auto accent = Harness::shapesOf(ui::colAccent);
  ASSERT_EQ(accent.size(), 1u);
  EXPECT_FLOAT_EQ(accent[0].Min.y, 110);
  EXPECT_FLOAT_EQ(accent[0].W(), static_cast<float>(buttonD.W));
  EXPECT_NEAR(topCornerRadius(ui::colAccent), 9, 0.01f);
  // Drawing the button also fills in the clickable's rectangle, which has to span the full button
  // and not just its text.
  EXPECT_TRUE(clk.Drawn);
  EXPECT_FLOAT_EQ(clk.Max.x - clk.Min.x, static_cast<float>(buttonD.W));
}

// Content is laid out first, yet its background ends up beneath it.
TEST(Primitives, BackgroundIsDrawnBeneathTheContent) {
  Harness h(800, 600);
  drawFrame([&](const ui::Ctx& ctx) { return ui::chip(ctx, ui::colCrit, "CRITICAL"); });
  // Drawing order is the order of the indices (vertices stay where they were added).
  const ImDrawList* dl = ImGui::GetDrawData()->CmdLists[0];
  // Each variable keeps the first index position at which its colour appears; -1 means not found,
  // which the assertions rule out before the two are compared.
  int bg = -1, text = -1;
  for (int i = 0; i < dl->IdxBuffer.Size; ++i) {
    const ImU32 col = dl->VtxBuffer[dl->IdxBuffer[i]].col;
    if (col == ui::colCrit && bg < 0) bg = i;
    if (col == ui::colBg && text < 0) text = i;
  }
  ASSERT_GE(bg, 0);
  ASSERT_GE(text, 0);
  EXPECT_LT(bg, text);
}

TEST(Primitives, LabelsWrapAndLineLabelsEndWithAnEllipsis) {
  Harness h(800, 600);
  const std::string longText =
      "Prueba de conectividad con los centros de datos DORVANTEX en Orlando y Miami.";
  ui::Dims wide, narrow, line;
  drawFrame([&](const ui::Ctx& ctx) {
    ui::Ctx m = ctx;
    m.Measure = true;
    wide = ui::label(ui::Weight::Normal, ui::colMuted, longText, 14)(m);
    // Only the maximum width changes between the two measurements, so the extra height comes from
    // wrapping alone.
    m.C.Max.X = 200;
    narrow = ui::label(ui::Weight::Normal, ui::colMuted, longText, 14)(m);
    // This label uses a drawing context, unlike the two measured ones. It is the only thing drawn
    // in the frame, which is why the last vertex in the buffer belongs to its last glyph.
    ui::Ctx k = ctx;
    k.C.Max.X = 200;
    line = ui::lineLabel(ui::Weight::Normal, ui::colFaint, "    " + longText, 12)(k);
    return ui::Dims{};
  });
  EXPECT_EQ(wide.H, 14);
  EXPECT_LE(narrow.W, 200);
  EXPECT_GE(narrow.H, 3 * 14);  // nothing cut: the text goes on further lines
  EXPECT_EQ(line.W, 200);
  EXPECT_EQ(line.H, 12);
  const auto faint = Harness::shapesOf(ui::colFaint);
  ASSERT_EQ(faint.size(), 1u);
  EXPECT_LE(faint[0].Max.x, 10 + 200.5f);
  EXPECT_LE(faint[0].H(), 12.5f);  // one line
  // The last glyph drawn is the ellipsis mark.
  const ImFont* font = ui::fontFor(12, ui::Weight::Normal);
  const ImFontGlyph* ell = font->FindGlyph(0x2026);
  ASSERT_NE(ell, nullptr);
  const ImDrawList* dl = ImGui::GetDrawData()->CmdLists[0];
  // A glyph quad ends with its bottom-left corner, whose horizontal texture coordinate is the
  // glyph's left edge, U0. Comparing the two identifies the glyph without reading any text.
  const ImDrawVert& last = dl->VtxBuffer[dl->VtxBuffer.Size - 1];
  EXPECT_NEAR(last.uv.x, ell->U0, 1e-6f);
}

TEST(Flex, RigidFirstWeightedShareTheRestCrossCentred) {
  Harness h(800, 600);
  std::vector<ui::Point> at;
  // Builds a child that records its origin only when really drawn, so a measuring pass adds no
  // entries to the list. The sizes are captured by value because the returned widget outlives this
  // call.
  auto box = [&](int w, int hh) {
    return [&at, w, hh](const ui::Ctx& c) {
      if (c.drawing()) at.push_back({static_cast<int>(c.Origin.x), static_cast<int>(c.Origin.y)});
      return ui::constrain({w, hh, 0}, c.C);
    };
  };
  ui::Dims row;
  drawFrame(
      [&](const ui::Ctx& ctx) {
        // The first weighted child asks for no width, yet the next one starts at 200: it takes up
        // its whole 100 px share.
        row = ui::flex(ctx, ui::Axis::Horizontal, ui::Cross::Middle,
                       {ui::rigid(box(100, 20)), ui::flexed(1, box(0, 40)), ui::flexed(3, box(0, 10)),
                        ui::rigid(box(50, 30))});
        return row;
      },
      {0, 0}, {{0, 0}, {550, 400}});
  ASSERT_EQ(at.size(), 4u);
  // 400 px left by the rigid children: 100 and 300 for weights 1 and 3.
  EXPECT_EQ(at[0].X, 0);
  EXPECT_EQ(at[1].X, 100);
  EXPECT_EQ(at[2].X, 200);
  EXPECT_EQ(at[3].X, 500);
  EXPECT_EQ(at[0].Y, 10);  // (40 - 20) / 2
  EXPECT_EQ(at[1].Y, 0);
  // The tallest child, 40 px, sets the row height, and the others are centred in it: (40 - 10) / 2
  // = 15 here and (40 - 30) / 2 = 5 for the last.
  EXPECT_EQ(at[2].Y, 15);
  EXPECT_EQ(at[3].Y, 5);
  EXPECT_EQ(row.W, 550);
  EXPECT_EQ(row.H, 40);

  // Rigid children larger than the space leave nothing to the weighted one,
  // and are still placed one after the other (the overflow stays visible).
  at.clear();
  // The extent collects what is actually drawn. The boxes only report a size, so the last one's
  // 300 px are absent from it although the layout places them.
  ui::Extent ext;
  drawFrame(
      [&](const ui::Ctx& ctx) {
        return ui::flex(ctx, ui::Axis::Vertical, ui::Cross::Start,
                        {ui::rigid([](const ui::Ctx& c) {
                           ui::roundedRect(c, 10, 300, ui::colLine, 0);
                           return ui::Dims{10, 300, 0};
                         }),
                         ui::flexed(1, box(10, 0)), ui::rigid(box(10, 300))});
      },
      {0, 0}, {{0, 0}, {100, 400}}, &ext);
  // The first child draws a rectangle instead of recording itself, so the entries are the weighted
  // box and the last rigid one. Both start at 300 because the weighted box has zero height.
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(at[0].Y, 300);
  EXPECT_EQ(at[1].Y, 300);
  EXPECT_EQ(ext.dims().H, 300);  // only the drawn rectangle counts
}

TEST(Inset, ShrinksTheConstraintsAndGrowsTheSize) {
  Harness h(800, 600);
  ui::Constraints seen;
  ImVec2 origin;
  ui::Dims d = drawFrame(
      [&](const ui::Ctx& ctx) {
        // The four insets act as top, bottom, left and right. Widths therefore change by 3 + 4 = 7
        // and heights by 1 + 2 = 3, for the minimum as well as the maximum constraint.
        return ui::inset(ctx, {1, 2, 3, 4}, [&](const ui::Ctx& c) {
          seen = c.C;
          origin = c.Origin;
          return ui::Dims{10, 20, 5};
        });
      },
      {0, 0}, {{100, 50}, {200, 100}});
  EXPECT_EQ(seen.Max.X, 193);
  EXPECT_EQ(seen.Max.Y, 97);
  EXPECT_EQ(seen.Min.X, 93);
  EXPECT_EQ(seen.Min.Y, 47);
  EXPECT_FLOAT_EQ(origin.x, 3);
  EXPECT_FLOAT_EQ(origin.y, 1);
  EXPECT_EQ(d.W, 17);
  EXPECT_EQ(d.H, 23);
  // The baseline grows by the bottom inset alone: 5 + 2 = 7.
  EXPECT_EQ(d.Baseline, 7);
}

}  // namespace

// The window frame and the three screens, laid out headless and read back
// from the draw data: positions and sizes in pixels at a given scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "text/i18n.h"
#include "ui/i18n.h"
#include "ui/progress_screen.h"
#include "ui/results_screen.h"
#include "ui/selftest.h"
#include "ui/ui_impl.h"
#include "unit/support/ui_harness.h"

namespace {

using uitest::Harness;
using uitest::Shape;

std::vector<Shape> inList(const std::vector<Shape>& shapes, bool root) {
  std::vector<Shape> out;
  for (const Shape& s : shapes)
    if ((s.List == 0) == root) out.push_back(s);
  return out;
}

struct Screen {
  ui::State state;
  std::unique_ptr<ui::UI> ui;
  std::unique_ptr<Harness> h;
  Screen(int w, int hh, float pxPerDp = 1.f) {
    h = std::make_unique<Harness>(w, hh, pxPerDp);
    ui = ui::UI::New("linux", uitest::testLogo(), state, {});
  }
  void frames() {
    h->frame(*ui);
    h->frame(*ui);
  }
};

class ScreensTest : public ::testing::Test {
 protected:
  void SetUp() override { diag::SetLang("en"); }
  void TearDown() override { diag::SetLang("en"); }
};

TEST_F(ScreensTest, FieldBoxIs420DpWideOrTheWholeInnerWidth) {
  struct Case {
    int w, h;
    float scale;
    float boxW, boxX;
  };
  for (const Case& c : std::vector<Case>{{900, 680, 1, 420, 28},
                                         {356, 680, 1, 300, 28},   // inner width 300 < 420
                                         {1800, 1360, 2, 840, 56},
                                         {1000, 900, 1.5f, 630, 42}}) {
    Screen s(c.w, c.h, c.scale);
    s.frames();
    const auto boxes = inList(Harness::shapesOf(ui::colSurface), true);
    ASSERT_EQ(boxes.size(), 2u) << c.w;  // the field and the quick-test button
    EXPECT_FLOAT_EQ(boxes[0].W(), c.boxW) << c.w;
    EXPECT_FLOAT_EQ(boxes[0].Min.x, c.boxX) << c.w;
    EXPECT_FLOAT_EQ(boxes[0].H(), std::round(14 * c.scale) + 2 * std::round(11 * c.scale)) << c.w;
    // The primary button sits 20 dp below the box.
    const auto accent = inList(Harness::shapesOf(ui::colAccent), true);
    ASSERT_EQ(accent.size(), 1u);
    EXPECT_FLOAT_EQ(accent[0].Min.y, boxes[0].Max.y + std::round(20 * c.scale));
  }
}

TEST_F(ScreensTest, BodyGetsTheWindowHeightMinus151Dp) {
  for (auto [w, hh, scale] : std::vector<std::tuple<int, int, float>>{{900, 680, 1}, {720, 540, 1}, {1800, 1360, 2}}) {
    Screen s(w, hh, scale);
    s.state.Reset(ui::StageRunning);
    s.state.OnProgress(2, 6, 3, "[2/3] x", "");
    s.frames();
    const auto lines = inList(Harness::shapesOf(ui::colLine), true);
    ASSERT_EQ(lines.size(), 2u);  // the hairline, then the progress track
    const Shape& hair = lines[0];
    EXPECT_FLOAT_EQ(hair.Min.y, (28 + 56 + 18) * scale);
    EXPECT_FLOAT_EQ(hair.H(), 1 * scale);
    EXPECT_FLOAT_EQ(hair.Min.x, 28 * scale);
    EXPECT_FLOAT_EQ(hair.W(), w - 56 * scale);
    // The log box fills the body down to the Cancel button, 14 dp above
    // it; the button sits on the bottom margin at the right.
    const auto boxes = inList(Harness::shapesOf(ui::colSurface), true);
    ASSERT_EQ(boxes.size(), 2u);
    const Shape& cancel = boxes[1];
    const float bodyTop = hair.Max.y + 20 * scale;
    const float bodyBottom = cancel.Max.y;
    EXPECT_FLOAT_EQ(bodyBottom, hh - 28 * scale);
    EXPECT_FLOAT_EQ(bodyBottom - bodyTop, hh - 151 * scale);
    EXPECT_FLOAT_EQ(boxes[0].W(), w - 56 * scale);
    EXPECT_FLOAT_EQ(cancel.Min.y - boxes[0].Max.y, 14 * scale);
    EXPECT_FLOAT_EQ(cancel.Max.x, w - 28 * scale);
    // Progress: the track spans the width, the fill 0.15 + 0.35 * 3/6 of it.
    const Shape& track = lines[1];
    EXPECT_FLOAT_EQ(track.W(), w - 56 * scale);
    EXPECT_FLOAT_EQ(track.H(), 4 * scale);
    const auto fill = inList(Harness::shapesOf(ui::colAccent), true);
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_FLOAT_EQ(fill[0].W(), std::floor((w - 56 * scale) * 0.325f));
    EXPECT_FLOAT_EQ(fill[0].Min.y, track.Min.y);
  }
}

TEST_F(ScreensTest, HeaderLogoAndActiveLanguage) {
  diag::SetLang("pt");
  Screen s(720, 540);
  s.frames();
  // In the header one navy background, behind PT, the middle of three
  // buttons at the right edge (the Watch button below is navy too).
  std::vector<Shape> navy;
  for (const Shape& sh : inList(Harness::shapesOf(ui::colNavy), true))
    if (sh.Max.y <= 28 + 56) navy.push_back(sh);
  ASSERT_EQ(navy.size(), 1u);
  ui::UIImpl& u = ui::UIAccess::of(*s.ui);
  EXPECT_FLOAT_EQ(navy[0].Min.x, u.ptBtn.Min.x);
  EXPECT_FLOAT_EQ(navy[0].W(), u.ptBtn.Max.x - u.ptBtn.Min.x);
  EXPECT_FLOAT_EQ(u.esBtn.Max.x, 720 - 28);
  EXPECT_FLOAT_EQ(u.ptBtn.Min.x, u.enBtn.Max.x + 4);
  EXPECT_FLOAT_EQ(u.esBtn.Min.x, u.ptBtn.Max.x + 4);
  EXPECT_FLOAT_EQ(u.ptBtn.Max.y - u.ptBtn.Min.y, 12 + 10);
  // Centred on the 56 dp header.
  EXPECT_FLOAT_EQ((u.ptBtn.Min.y + u.ptBtn.Max.y) / 2, 28 + 28);
  // Inactive labels are faint, the active one white.
  EXPECT_GE(inList(Harness::shapesOf(ui::colFaint), true).size(), 2u);
}

TEST_F(ScreensTest, LogoIsScaledTo56DpAndClippedWhenNarrow) {
  ui::State state;
  ui::Image logo = uitest::testLogo();
  logo.Texture = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(0x1234));
  for (auto [w, visibleW] : std::vector<std::pair<int, float>>{{900, 159}, {100, 44}}) {
    Harness h(w, 680);
    auto u = ui::UI::New("linux", logo, state, {});
    h.frame(*u);
    h.frame(*u);
    const ImDrawList* dl = ImGui::GetDrawData()->CmdLists[0];
    bool found = false;
    for (const ImDrawCmd& cmd : dl->CmdBuffer) {
      if (cmd.TextureId != logo.Texture) continue;
      found = true;
      const ImDrawVert& a = dl->VtxBuffer[dl->IdxBuffer[cmd.IdxOffset]];
      // The image keeps 56 x 159 px; what does not fit is clipped.
      EXPECT_FLOAT_EQ(a.pos.x, 28);
      EXPECT_FLOAT_EQ(a.pos.y, 28);
      EXPECT_FLOAT_EQ(cmd.ClipRect.z - cmd.ClipRect.x, visibleW) << w;
      EXPECT_FLOAT_EQ(cmd.ClipRect.w - cmd.ClipRect.y, 56);
    }
    EXPECT_TRUE(found) << w;
  }
}

TEST_F(ScreensTest, BadgeColourPerOverallState) {
  struct Case {
    std::string state;
    ImU32 col;
  };
  for (const Case& c : std::vector<Case>{{"OK", ui::colOK},
                                         {"DEGRADED", ui::colWarn},
                                         {"CRITICAL", ui::colCrit},
                                         {"", ui::colOK},
                                         {"weird", ui::colOK}}) {
    EXPECT_EQ(ui::stateColor(c.state), c.col) << c.state;
    Screen s(900, 680);
    s.state.Reset(ui::StageDone);
    auto r = std::make_shared<diag::Report>();
    r->OverallState = c.state;
    s.state.Finish(r);  // no conclusions: an empty list area
    s.frames();
    // The chip sits on the state row at the top of the body.
    int chips = 0;
    for (const Shape& sh : inList(Harness::shapes(), true))
      if (sh.Col == c.col && sh.Min.y == 123 && sh.H() == 25) ++chips;
    EXPECT_EQ(chips, 1) << c.state;
    EXPECT_EQ(inList(Harness::shapes(), false).size(), 0u);  // no card
  }
}

TEST_F(ScreensTest, CardChipColourPerLevel) {
  Screen s(1600, 900);
  s.state.Reset(ui::StageDone);
  auto r = std::make_shared<diag::Report>();
  r->OverallState = "OK";
  for (const char* level : {"INFO", "WARNING", "CRITICAL", "OK", "UNKNOWN"}) {
    diag::Conclusion c;
    c.Level = level;
    c.Title = std::string("Title ") + level;
    c.Measured = "measured";
    c.Action = "act";
    r->Conclusions.push_back(c);
  }
  s.state.Finish(r);
  s.frames();
  const std::vector<ImU32> want = {ui::colAccent, ui::colWarn, ui::colCrit, ui::colOK, ui::colOK};
  std::vector<ImU32> got;
  std::vector<Shape> cards;
  for (const Shape& sh : inList(Harness::shapes(), false)) {
    if (std::find(want.begin(), want.end(), sh.Col) != want.end() && sh.H() == 25) got.push_back(sh.Col);
    if (sh.Col == ui::colSurface) cards.push_back(sh);
  }
  EXPECT_EQ(got, want);
  ASSERT_EQ(cards.size(), 5u);
  // Full width less the 6 dp right inset; 10 dp between cards.
  EXPECT_FLOAT_EQ(cards[0].W(), 1600 - 56 - 6);
  EXPECT_FLOAT_EQ(cards[1].Min.y, cards[0].Max.y + 10);
  EXPECT_EQ(ui::levelColor("INFO"), ui::colAccent);
  EXPECT_EQ(ui::levelColor("WARNING"), ui::colWarn);
  EXPECT_EQ(ui::levelColor("CRITICAL"), ui::colCrit);
  EXPECT_EQ(ui::levelColor("OK"), ui::colOK);
}

TEST_F(ScreensTest, ExportStatusVariants) {
  ui::Snapshot s;
  auto lines = ui::exportStatus(s);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Text, "Not exported yet - press Export report to save the files.");
  EXPECT_EQ(lines[0].Col, ui::colWarn);
  EXPECT_EQ(lines[0].W, ui::Weight::SemiBold);
  EXPECT_EQ(lines[0].SizeSp, 12);

  s.TxtPath = "/home/user/r/x.txt";
  s.JSONPath = "/home/user/r/x.json";
  lines = ui::exportStatus(s);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].Text, "Report exported: /home/user/r");
  EXPECT_EQ(lines[0].Col, ui::colMuted);
  EXPECT_EQ(lines[0].W, ui::Weight::SemiBold);
  EXPECT_EQ(lines[1].Text, "x.txt  |  x.json");
  EXPECT_EQ(lines[1].SizeSp, 11);
  EXPECT_EQ(lines[1].Col, ui::colFaint);
  EXPECT_EQ(lines[2].Text, ui::Gt("saved.hint") + "  " + ui::Gt("detail.hint"));
  // The picture of the paths is named after the two files.
  s.PNGPath = "/home/user/r/x.png";
  EXPECT_EQ(ui::exportStatus(s)[1].Text, "x.txt  |  x.json  |  x.png");

  // A failure wins over the paths of an earlier save, and names no file.
  s.SaveErr = "access is denied";
  lines = ui::exportStatus(s);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Text, "Could not save the files: access is denied");
  EXPECT_EQ(lines[0].Col, ui::colCrit);
  EXPECT_EQ(lines[0].W, ui::Weight::Normal);

  diag::SetLang("pt");
  s.SaveErr.clear();
  EXPECT_EQ(ui::exportStatus(s)[0].Text, "Relatorio exportado: /home/user/r");
}

TEST_F(ScreensTest, ExportStatusIsDrawnUnderTheButtons) {
  Screen s(900, 680);
  s.state.Reset(ui::StageDone);
  s.state.Finish(ui::fakeReport("OK"));
  s.frames();
  auto warn = inList(Harness::shapesOf(ui::colWarn), true);
  ASSERT_EQ(warn.size(), 1u);
  const ui::UIImpl& u = ui::UIAccess::of(*s.ui);
  // Glyph quads sit a pixel or two inside (or past) the line box.
  EXPECT_NEAR(warn[0].Min.y, u.saveBtn.Max.y + 12, 3);
  EXPECT_FLOAT_EQ(u.folderBtn.Min.x, u.saveBtn.Max.x + 10);
  EXPECT_FLOAT_EQ(u.againBtn.Min.x, u.folderBtn.Max.x + 10);
  EXPECT_NEAR(warn[0].Max.y, 680 - 28, 2);  // the list took the rest of the height

  s.state.SetSaved("", "", diag::Error("access is denied"));
  s.frames();
  EXPECT_TRUE(inList(Harness::shapesOf(ui::colWarn), true).empty());
  EXPECT_EQ(inList(Harness::shapesOf(ui::colCrit), true).size(), 1u);
}

TEST_F(ScreensTest, LogLinesStepLabelsStandOut) {
  struct Case {
    std::string line;
    ui::Weight w;
    ImU32 col;
  };
  for (const Case& c : std::vector<Case>{{"[1/3] Testing", ui::Weight::SemiBold, ui::colText},
                                         {"    1.1.1.1  loss 0.0%", ui::Weight::Normal, ui::colMuted},
                                         {"", ui::Weight::Normal, ui::colMuted},
                                         {" x", ui::Weight::Normal, ui::colMuted}}) {
    const ui::LineStyle st = ui::logLineStyle(c.line);
    EXPECT_EQ(st.W, c.w) << c.line;
    EXPECT_EQ(st.Col, c.col) << c.line;
  }
}

// 400 lines: only what the box shows is drawn, every item on one line, and
// the scroll position kept in the interface survives a new toolkit context.
TEST_F(ScreensTest, LongLogScrollsAndKeepsItsPosition) {
  ui::State state;
  state.Reset(ui::StageRunning);
  for (int i = 0; i < 400; ++i) state.OnProgress(3, 6, 0, "", "line " + std::to_string(i) + std::string(300, 'x'));
  auto u = ui::UI::New("linux", uitest::testLogo(), state, {});
  ui::UIAccess::of(*u).logList.ScrollY = 1500;
  {
    Harness h(900, 680);
    h.frame(*u);
    h.frame(*u);
    float top = 1e9f, bottom = 0;
    for (const Shape& sh : Harness::shapesOf(ui::colMuted))
      if (sh.List != 0) top = std::min(top, sh.Min.y), bottom = std::max(bottom, sh.Max.y);
    EXPECT_LT(bottom - top, 680);  // a few dozen lines, not 400
    EXPECT_GT(bottom - top, 200);
  }
  EXPECT_FLOAT_EQ(ui::UIAccess::of(*u).logList.ScrollY, 1500);
  Harness h2(900, 680);
  h2.frame(*u);
  EXPECT_FLOAT_EQ(ui::UIAccess::of(*u).logList.ScrollY, 1500);
  h2.frame(*u);
  EXPECT_FLOAT_EQ(ui::UIAccess::of(*u).logList.ScrollY, 1500);
  // The wheel over the box scrolls on from there; nothing else moves it.
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(450, 500);
  h2.frame(*u);
  io.MouseWheel = -1;
  h2.frame(*u);
  io.MouseWheel = 0;
  h2.frame(*u);
  EXPECT_GT(ui::UIAccess::of(*u).logList.ScrollY, 1500);
}

TEST_F(ScreensTest, UnknownStageShowsTheStartScreenAndMissingReportNothing) {
  Screen s(900, 680);
  s.state.Reset(7);
  s.frames();
  EXPECT_EQ(inList(Harness::shapesOf(ui::colSurface), true).size(), 2u);  // field and quick button

  Screen d(900, 680);
  d.state.Reset(ui::StageDone);  // done without a report
  d.frames();
  EXPECT_TRUE(Harness::shapesOf(ui::colSurface).empty());
  EXPECT_TRUE(Harness::shapesOf(ui::colAccent).empty());
  EXPECT_EQ(Harness::shapesOf(ui::colNavy).size(), 1u);  // the header is still there
}

}  // namespace

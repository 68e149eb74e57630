// The paths drawing and the Paths screen: what each hop's marker says, the
// compact run of silent hops, the suspect segment (in the alarm colour and
// only where there is a culprit), and the layout at every window size,
// scale and language with six paths of 24 hops, long host names, an error
// path and the compact run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "text/i18n.h"
#include "ui/paths_view.h"
#include "ui/primitives.h"
#include "ui/selftest.h"
#include "ui/ui_impl.h"
#include "unit/support/paths_report.h"
#include "unit/support/ui_harness.h"

namespace {

using hopwise_test::pathsHop;
using hopwise_test::sixPathsReport;
using uitest::Harness;
using uitest::Shape;

diag::Finding finding(int64_t hop, const char* type) {
  diag::Finding f;
  f.Hop = hop;
  f.Type = type;
  return f;
}

TEST(PathNodes, HopStatesComeFromTheFindingsAsStored) {
  diag::Path p;
  p.Hops = {pathsHop(1, "a", "", true, 0, 1),  pathsHop(2, "b", "", true, 30, 1), pathsHop(3, "c", "", true, 20, 1),
            pathsHop(4, "d", "", true, 5, 1),  pathsHop(5, "e", "", false, 0, 0),  pathsHop(6, "f", "", true, 50, 1)};
  // A reply limit listed before real loss loses to it; loss without a
  // finding (too little to count) is no loss; no figures is no answer.
  p.Findings = {finding(2, "ICMP_RATELIMIT"), finding(3, "ICMP_RATELIMIT"), finding(3, "REAL_LOSS"),
                finding(4, "LATENCY_STEP"),   finding(5, "NO_ICMP_REPLY"),  finding(6, "JITTER")};
  const std::vector<ui::HopState> want = {ui::HopState::Clean, ui::HopState::Limited, ui::HopState::Lossy,
                                          ui::HopState::Clean, ui::HopState::Silent,  ui::HopState::Clean};
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(ui::hopState(p, p.Hops[i]), want[i]) << "hop " << i + 1;
}

// The nodes of a path as letters: O this computer, a hop's number, R<a-b>
// a run; a "!" before a node whose incoming link is suspect.
std::string shape(const diag::Path& p) {
  std::string out;
  for (const ui::PathNode& n : ui::pathNodes(p)) {
    if (!out.empty()) out += " ";
    if (n.SuspectIn) out += "!";
    switch (n.K) {
      case ui::PathNode::Kind::Origin: out += "O"; break;
      case ui::PathNode::Kind::Hop: out += std::to_string(n.Hop->Index); break;
      case ui::PathNode::Kind::Run: out += "R" + std::to_string(n.First) + "-" + std::to_string(n.Last); break;
    }
  }
  return out;
}

TEST(PathNodes, SilentTailIsOneRunAndTheSuspectSegmentRunsFromThePreviousHop) {
  auto hops = [](std::vector<std::pair<std::string, bool>> listed) {
    diag::List<diag::Hop> out;
    int i = 0;
    for (auto& [ip, data] : listed) out.push_back(pathsHop(++i, ip, "", data, 0, 1));
    return out;
  };
  auto culprit = [](int64_t hop, std::string previous) {
    diag::Culprit c;
    c.Hop = hop;
    c.Previous = std::move(previous);
    return c;
  };
  struct Case {
    const char* name;
    diag::List<diag::Hop> hops;
    std::optional<diag::Culprit> culprit;
    std::string want;
  };
  const Case cases[] = {
      {"clean", hops({{"a", true}, {"b", true}}), std::nullopt, "O 1 2"},
      {"silent tail of three", hops({{"a", true}, {"", false}, {"", false}, {"", false}}), std::nullopt,
       "O 1 R2-4"},
      {"one silent hop at the end stays a hop", hops({{"a", true}, {"", false}}), std::nullopt, "O 1 2"},
      {"silent hops inside stay hops", hops({{"a", true}, {"", false}, {"", false}, {"d", true}}), std::nullopt,
       "O 1 2 3 4"},
      {"a silent hop with an address ends the run", hops({{"a", true}, {"b", false}, {"", false}, {"", false}}),
       std::nullopt, "O 1 2 R3-4"},
      {"culprit after its previous hop", hops({{"a", true}, {"b", true}, {"c", true}}), culprit(3, "b"),
       "O 1 2 !3"},
      {"silent hops between belong to the segment", hops({{"a", true}, {"", false}, {"c", true}}),
       culprit(3, "a"), "O 1 !2 !3"},
      {"no previous hop: from this computer", hops({{"a", true}, {"b", true}}), culprit(1, ""), "O !1 2"},
      {"a culprit the hops do not hold marks nothing", hops({{"a", true}}), culprit(9, "a"), "O 1"},
  };
  for (const Case& c : cases) {
    diag::Path p;
    p.Hops = c.hops;
    p.Culprit = c.culprit;
    EXPECT_EQ(shape(p), c.want) << c.name;
  }
  // The fixture's paths, judged by the engine: the culprits at hops 10 and 1.
  const auto r = sixPathsReport();
  EXPECT_NE(shape(r->Paths[0]).find("9 !10 11"), std::string::npos) << shape(r->Paths[0]);
  EXPECT_EQ(shape(r->Paths[2]), "O 1 2 3 4 5 R6-24");
  EXPECT_EQ(shape(r->Paths[5]).rfind("O !1 2 ", 0), 0u) << shape(r->Paths[5]);
}

// Draws one widget in a frame of its own and returns the shapes drawn.
std::vector<Shape> drawn(Harness&, const ui::Widget& w, int width, float scale = 1) {
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin("##t", nullptr, ImGuiWindowFlags_NoDecoration);
  ui::Ctx ctx;
  ctx.PxPerDp = ctx.PxPerSp = scale;
  ctx.Origin = ImGui::GetWindowPos();
  ctx.C = {{0, 0}, {width, 1 << 20}};
  w(ctx);
  ImGui::End();
  ImGui::Render();
  return Harness::shapes();
}

TEST(PathCard, TheAlarmColourIsOnlyWhereThereIsACulprit) {
  diag::SetLang("en");
  Harness h(2600, 2000);
  const auto r = sixPathsReport();
  for (const diag::Path& p : r->Paths) {
    const auto shapes = drawn(h, [&](const ui::Ctx& c) { return ui::pathCard(c, p, "en"); }, 2480);
    const auto crit = std::count_if(shapes.begin(), shapes.end(), [](const Shape& s) { return s.Col == ui::colCrit; });
    EXPECT_EQ(crit > 0, p.Culprit.has_value()) << p.Label << ": " << crit << " shapes in the alarm colour";
  }
  // The heavy link of the culprit's segment: 4 dp of the alarm colour
  // between hops 9 and 10 of the first path.
  const auto shapes = drawn(h, [&](const ui::Ctx& c) { return ui::pathCard(c, r->Paths[0], "en"); }, 2480, 2);
  const auto link = std::find_if(shapes.begin(), shapes.end(),
                                 [](const Shape& s) { return s.Col == ui::colCrit && s.H() == 8 && s.W() > 60; });
  EXPECT_NE(link, shapes.end());
}

// Cells never overlap, stay within the row, and the segment's text stands
// clear above the markers of its line: at the window's smallest list width
// up to the picture's, at both scales and in every language.
TEST(PathRow, CellsStayApartAndInsideTheRow) {
  Harness h(100, 100);
  const auto r = sixPathsReport();
  for (const char* lang : {"en", "pt", "es"}) {
    for (float scale : {1.f, 2.f}) {
      ui::Ctx ctx;
      ctx.PxPerDp = ctx.PxPerSp = scale;
      for (int widthDp : {300, 600, 1000, 1500, 2404}) {
        ctx.C = {{0, 0}, {static_cast<int>(widthDp * scale), 1 << 20}};
        for (const diag::Path& p : r->Paths) {
          if (p.Hops.empty()) continue;
          SCOPED_TRACE(std::string(lang) + " " + std::to_string(scale) + "x " + std::to_string(widthDp) + "dp " +
                       p.Label);
          const ui::RowLayout row = ui::layoutRow(ctx, p, lang);
          ASSERT_EQ(row.Cells.size(), row.Nodes.size());
          for (std::size_t i = 0; i < row.Cells.size(); ++i) {
            const auto& a = row.Cells[i];
            EXPECT_GE(a.X, 0);
            EXPECT_LE(a.X + row.CellW, row.W);
            EXPECT_LE(a.MarkerW, row.CellW);
            EXPECT_LE(a.Y + a.H, row.H);
            for (std::size_t j = i + 1; j < row.Cells.size(); ++j) {
              const auto& b = row.Cells[j];
              const bool apart = a.X + row.CellW <= b.X || b.X + row.CellW <= a.X || a.Y + a.H <= b.Y ||
                                 b.Y + b.H <= a.Y;
              EXPECT_TRUE(apart) << "cells " << i << " and " << j;
            }
          }
          if (p.Culprit) {
            ASSERT_GE(row.SegmentLine, 0);
            EXPECT_GE(row.SegmentX, 0);
            EXPECT_LE(row.SegmentX + row.SegmentW, row.W);
            for (const auto& c : row.Cells)
              if (c.Line == row.SegmentLine) EXPECT_GT(c.Y, row.LineTop[static_cast<std::size_t>(c.Line)]);
          } else {
            EXPECT_EQ(row.SegmentLine, -1);
          }
        }
      }
    }
  }
  // The picture's width holds 24 hops after this computer on one line.
  ui::Ctx unit;
  unit.C = {{0, 0}, {ui::rowWidthFor(unit, 25), 1 << 20}};
  const ui::RowLayout row = ui::layoutRow(unit, r->Paths[0], "en");
  ASSERT_EQ(row.Cells.size(), 25u);
  EXPECT_EQ(row.Cells.back().Line, 0);
}

struct Size {
  int w, h;
};

// The whole window on the Paths screen and on the results screen beside it:
// nothing drawn outside the window, and nothing in the list of cards
// outside the list.
TEST(PathsScreen, LaysOutAtEverySizeScaleAndLanguage) {
  const auto report = sixPathsReport();
  for (const char* lang : {"en", "pt", "es"}) {
    diag::SetLang(lang);
    for (float scale : {1.f, 2.f}) {
      for (const Size& size : {Size{720, 540}, Size{900, 680}, Size{1600, 900}}) {
        const int w = static_cast<int>(size.w * scale), hh = static_cast<int>(size.h * scale);
        SCOPED_TRACE(std::string(lang) + " " + std::to_string(w) + "x" + std::to_string(hh));
        ui::State state;
        state.Reset(ui::StageDone);
        state.Finish(report);
        state.SetSaved("/home/user/reports/dorvantex-hopwise-DESKTOP-EXAMPLE-20260810-143000.txt",
                       "/home/user/reports/dorvantex-hopwise-DESKTOP-EXAMPLE-20260810-143000.json", std::nullopt,
                       "/home/user/reports/dorvantex-hopwise-DESKTOP-EXAMPLE-20260810-143000.png");
        auto u = ui::UI::New("linux", uitest::testLogo(), state, {});
        Harness h(w, hh, scale);
        for (bool paths : {false, true}) {
          ui::UIAccess::of(*u).pathsShown = paths;
          h.frame(*u);
          const ui::Dims d = h.frame(*u);
          const ui::Verdict v = ui::judgeLayout({d, ""}, {w, hh});
          EXPECT_TRUE(v.Passed) << (paths ? "paths: " : "results: ") << v.Detail;
        }
        EXPECT_TRUE(ui::UIAccess::of(*u).backBtn.Drawn);
        EXPECT_TRUE(ui::UIAccess::of(*u).pathsList.ScrollY == 0);
        // Every shape of the cards lies within the list (glyph quads may
        // reach a pixel past their line).
        const ImDrawData* dd = ImGui::GetDrawData();
        int listShapes = 0;
        for (const Shape& s : Harness::shapes()) {
          if (s.List == 0) continue;
          const ImVec4 clip = dd->CmdLists[s.List]->CmdBuffer[0].ClipRect;
          ++listShapes;
          EXPECT_GE(s.Min.x, clip.x - 1);
          EXPECT_LE(s.Max.x, clip.z + 1);
        }
        EXPECT_GT(listShapes, 20);  // the cards were drawn
      }
    }
  }
  diag::SetLang("en");
}

TEST(PathsScreen, WithoutPathsSaysSoAndErrorsTakeThePlaceOfHops) {
  diag::SetLang("pt");
  ui::State state;
  state.Reset(ui::StageDone);
  auto none = std::make_shared<diag::Report>();
  state.Finish(none);
  auto u = ui::UI::New("linux", uitest::testLogo(), state, {});
  ui::UIAccess::of(*u).pathsShown = true;
  Harness h(720, 540);
  h.frame(*u);
  EXPECT_TRUE(ui::judgeLayout({h.frame(*u), ""}, {720, 540}).Passed);
  EXPECT_TRUE(Harness::shapesOf(ui::colSurface).size() == 1u);  // the Back button, no card

  // A path that could not be traced: its error, no marker.
  Harness h2(2600, 600);
  const auto r = sixPathsReport();
  const auto shapes = drawn(h2, [&](const ui::Ctx& c) { return ui::pathCard(c, r->Paths[3], "es"); }, 2480);
  EXPECT_TRUE(std::none_of(shapes.begin(), shapes.end(), [](const Shape& s) {
    return s.Col == ui::colOK || s.Col == ui::colNavy || s.Col == ui::colFaint;
  }));
  diag::SetLang("en");
}

// What a screen reader is told of the Paths screen: the screen named by its
// heading with its Back button, a card per path named by its label and
// address, and in each card a marker per hop that says in words what its
// shape and colour say, holding its texts and lying where it is drawn.
TEST(PathsScreen, ScreenReadersHearEachMarkerInWords) {
  diag::SetLang("pt");
  ui::State state;
  state.Reset(ui::StageDone);
  state.Finish(sixPathsReport("pt"));
  auto u = ui::UI::New("linux", uitest::testLogo(), state, {});
  ui::UIAccess::of(*u).pathsShown = true;
  u->SetAccessible(true);
  Harness h(1600, 2400);  // every card in view
  h.frame(*u);
  h.frame(*u);
  const ui::AccessTree* tree = u->AccessibleTree();
  ASSERT_NE(tree, nullptr);
  const auto& items = tree->Items;
  auto named = [&](ui::AccessId parent, const std::string& name) -> const ui::AccessItem* {
    for (const ui::AccessItem& it : items)
      if (it.Name == name && (parent == 0 || it.Parent == parent)) return &it;
    return nullptr;
  };
  auto within = [](const ui::AccessItem& in, const ui::AccessItem& out) {
    return in.X >= out.X && in.Y >= out.Y && in.X + in.W <= out.X + out.W && in.Y + in.H <= out.Y + out.H;
  };

  const ui::AccessItem* screen = named(0, "O caminho ate cada datacenter");
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->Role, ui::AccessRole::Panel);
  bool back = false;
  for (const ui::AccessItem& it : items) back |= it.Role == ui::AccessRole::Button && it.Name == "Voltar";
  EXPECT_TRUE(back);

  struct Case {
    const char* card;
    const char* marker;
    const char* text;  // a text the marker holds; "" for none
  };
  const Case cases[] = {
      {"DORVANTEX Orlando - transit edge A (192.0.2.10)", "Este computador", ""},
      {"DORVANTEX Orlando - transit edge A (192.0.2.10)", "Hop 1: Sem perda", "198.18.100.1"},
      {"DORVANTEX Orlando - transit edge A (192.0.2.10)", "Hop 5: Respostas limitadas - nao e falha", "nao e falha"},
      {"DORVANTEX Orlando - transit edge A (192.0.2.10)", "Hop 10: Perda que persiste", "198.18.100.10"},
      {"DORVANTEX Orlando - transit edge B (192.0.2.11)", "Hop 4: Sem resposta", "198.18.101.4"},
      {"DORVANTEX Orlando - primary router (192.0.2.1)", "hops 6-24: sem resposta", ""},
      {"DORVANTEX Miami - router (198.51.100.1)", "Hop 24: Perda que persiste", "150.0ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.card) + " / " + c.marker);
    const ui::AccessItem* card = named(0, c.card);
    ASSERT_NE(card, nullptr);
    const ui::AccessItem* marker = named(card->Id, c.marker);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->Role, ui::AccessRole::Panel);
    // A marker's own cell, not the whole row.
    EXPECT_TRUE(within(*marker, *card));
    EXPECT_LT(marker->W, card->W / 4);
    if (*c.text) EXPECT_NE(named(marker->Id, c.text), nullptr);
  }
  // The path that could not be traced says why, and has no marker.
  const ui::AccessItem* failed = named(0, "DORVANTEX Orlando - secondary router (192.0.2.2)");
  ASSERT_NE(failed, nullptr);
  EXPECT_NE(named(failed->Id, "Nao foi possivel tracar: traceroute unavailable: timed out"), nullptr);
  EXPECT_EQ(std::count_if(items.begin(), items.end(),
                          [&](const ui::AccessItem& it) { return it.Parent == failed->Id && it.Role == ui::AccessRole::Panel; }),
            0);
  diag::SetLang("en");
}

}  // namespace

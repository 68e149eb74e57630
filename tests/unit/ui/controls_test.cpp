// Every control a screen draws is reachable every way a user has: it is a
// stop of the screen's Tab order, a screen reader can focus it (and press
// it, if it is a button), and Tab to it and Enter run what it does. What a
// screen draws is read from what the drawing primitives tell screen
// readers, not from the screens' tables, so a control drawn but left out
// of its table (or declared but not drawn) fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "text/i18n.h"
#include "ui/controls.h"
#include "ui/selftest.h"
#include "ui/ui_impl.h"
#include "unit/support/paths_report.h"
#include "unit/support/ui_harness.h"

namespace {

bool contains(const std::vector<ui::AccessId>& ids, ui::AccessId id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

const char* screenName(int screen) {
  switch (screen) {
    case ui::ScreenStart: return "start";
    case ui::ScreenProgress: return "progress";
    case ui::ScreenResults: return "results";
    case ui::ScreenPaths: return "paths";
    case ui::ScreenWatch: return "watch";
    case ui::ScreenEpisode: return "episode";
    case ui::ScreenClose: return "close";
  }
  return "?";
}

class ControlsTest : public ::testing::Test {
 protected:
  ui::State state;
  std::unique_ptr<ui::UI> u;
  uitest::Harness h{900, 680};
  std::vector<std::string> calls;
  std::shared_ptr<const diag::Report> report;
  ui::WatchShown watch;  // what the watch's snapshot gives the frame

  void SetUp() override {
    diag::SetLang("en");
    // Cards on both lists: the conclusions of one report, the paths of another.
    auto r = std::make_shared<diag::Report>(*hopwise_test::sixPathsReport());
    r->Conclusions = ui::fakeReport("DEGRADED")->Conclusions;
    report = r;
    // The actions move the run through its stages as the shell's do.
    ui::Callbacks cb;
    cb.Start = [this](bool quick) {
      calls.push_back(quick ? "quick" : "start");
      state.Reset(ui::StageRunning);
    };
    cb.Cancel = [this] {
      calls.push_back("cancel");
      state.Reset(ui::StageIdle);
    };
    cb.Save = [this] { calls.push_back("save"); };
    cb.Reveal = [this] { calls.push_back("reveal"); };
    cb.Again = [this] {
      calls.push_back("again");
      state.Reset(ui::StageIdle);
    };
    cb.Watch.Shown = [this] { return watch; };
    const auto call = [this](const char* what) { return [this, what] { calls.push_back(what); }; };
    cb.Watch.Start = call("watch");
    cb.Watch.Stop = call("stop");
    cb.Watch.Pause = call("pause");
    cb.Watch.Resume = call("resume");
    cb.Watch.Export = call("export watch");
    cb.Watch.Leave = call("leave");
    cb.Watch.ExportUnfinished = call("export unfinished");
    cb.Watch.ContinueUnfinished = call("continue unfinished");
    cb.Watch.DismissUnfinished = call("dismiss unfinished");
    u = ui::UI::New("linux", uitest::testLogo(), state, cb);
    u->SetAccessible(true);
  }
  void TearDown() override { diag::SetLang("en"); }

  ui::UIImpl& impl() { return ui::UIAccess::of(*u); }
  int shown() { return impl().focus.Stage; }

  // Arrives at the screen afresh, from another one, so that its first
  // control has the focus, in the language given. `variant` picks what the
  // screen shows of a watch: "offer" (the start screen's offer of a watch
  // left unfinished), "stopped" (a watch no longer running).
  void show(int screen, const char* lang, const std::string& variant = "") {
    diag::SetLang(lang);
    const bool watching = screen == ui::ScreenWatch || screen == ui::ScreenEpisode || screen == ui::ScreenClose;
    watch = ui::WatchShown{};
    impl().watch.episodeShown = -1;
    impl().watch.closeAsked = false;
    state.Reset(screen == ui::ScreenProgress ? ui::StageIdle : ui::StageRunning);
    h.frame(*u);
    state.Reset(screen == ui::ScreenProgress ? ui::StageRunning : ui::StageIdle);
    if (screen == ui::ScreenResults || screen == ui::ScreenPaths) {
      state.Reset(ui::StageRunning);
      state.Finish(report);
    }
    if (watching) watch = ui::fakeWatch();
    if (variant == "stopped") watch.Running = false;
    if (variant == "offer") watch.Unfinished = true;
    h.frame(*u);
    impl().pathsShown = screen == ui::ScreenPaths;
    if (screen == ui::ScreenEpisode) impl().watch.episodeShown = 0;  // the episode with a full test
    if (screen == ui::ScreenClose) EXPECT_FALSE(u->RequestClose());
    h.frame(*u);
    h.frame(*u);
    ASSERT_EQ(shown(), screen);
    calls.clear();
  }

  // The ids of what this frame drew that a user can act on.
  std::vector<ui::AccessId> drawnControls() {
    std::vector<ui::AccessId> ids;
    for (const ui::AccessItem& it : u->AccessibleTree()->Items)
      if (it.Focusable) ids.push_back(it.Id);
    return ids;
  }

  ui::AccessId idOf(const ui::TabStop& s) { return s.Area ? s.Area->Id : impl().focus.FieldId; }

  // What came of a press: the actions run, else the language or the screen
  // it changed to.
  std::string effect(const std::string& langBefore, int screenBefore) {
    std::string out;
    for (const std::string& c : calls) out += (out.empty() ? "" : ",") + c;
    if (out.empty() && diag::CurrentLang() != langBefore) out = "lang=" + diag::CurrentLang();
    if (out.empty() && shown() != screenBefore) out = std::string("screen=") + screenName(shown());
    return out;
  }
};

TEST_F(ControlsTest, EveryControlDrawnIsATabStopAScreenReaderCanUseAndEnterRunsIt) {
  // What pressing each control does; the field and the cards only take the focus.
  const std::map<std::string, std::string> expected = {
      {"start", "start"},
      {"quick", "quick"},
      {"cancel", "cancel"},
      {"export", "save"},
      {"folder", "reveal"},
      {"again", "again"},
      {"paths", "screen=paths"},
      {"back", "screen=results"},
      {"EN", "lang=en"},
      {"PT", "lang=pt"},
      {"ES", "lang=es"},
      {"watch", "watch"},
      {"export unfinished", "export unfinished"},
      {"continue unfinished", "continue unfinished"},
      {"dismiss unfinished", "dismiss unfinished"},
      {"stop", "stop"},
      {"pause", "pause"},
      {"export watch", "export watch"},
      {"leave", "leave"},
      {"back to watch", "screen=watch"},
      {"stop and close", "stop"},
      {"keep watching", "screen=watch"},
  };
  // Every screen, and each way it can look that draws other controls.
  const std::vector<std::pair<int, std::string>> views = {
      {ui::ScreenStart, ""},          {ui::ScreenStart, "offer"},   {ui::ScreenProgress, ""},
      {ui::ScreenResults, ""},        {ui::ScreenPaths, ""},        {ui::ScreenWatch, ""},
      {ui::ScreenWatch, "stopped"},   {ui::ScreenEpisode, ""},      {ui::ScreenClose, ""},
  };
  for (int screen = 0; screen < ui::kScreenCount; ++screen)
    EXPECT_TRUE(std::any_of(views.begin(), views.end(), [&](const auto& v) { return v.first == screen; }))
        << "no view of " << screenName(screen);
  for (const auto& [screen, variant] : views) {
    SCOPED_TRACE(std::string(screenName(screen)) + " " + variant);
    show(screen, "en", variant);
    const std::vector<ui::TabStop> order = ui::tabOrder(impl(), screen);
    std::vector<ui::AccessId> stops;
    for (const ui::TabStop& s : order) stops.push_back(idOf(s));
    const std::vector<ui::AccessId> drawn = drawnControls();
    for (const ui::AccessItem& it : u->AccessibleTree()->Items)
      if (it.Focusable) EXPECT_TRUE(contains(stops, it.Id)) << "not a Tab stop: " << it.Name;
    int cards = 0;
    for (const ui::TabStop& s : order) {
      EXPECT_TRUE(contains(drawn, idOf(s))) << "not drawn: " << s.Of->Name;
      cards += s.Of->Kind == ui::ControlKind::Cards;
    }
    if (screen == ui::ScreenResults || screen == ui::ScreenPaths || screen == ui::ScreenWatch ||
        screen == ui::ScreenEpisode)
      EXPECT_GE(cards, 2);

    for (std::size_t k = 0; k < order.size(); ++k) {
      const std::string name = order[k].Of->Name;
      SCOPED_TRACE(name + " at " + std::to_string(k));
      // A language button is pressed from another language, to see it change.
      const char* lang = name == "EN" ? "pt" : "en";

      show(screen, lang, variant);
      ASSERT_TRUE(u->Apply({ui::AccessAction::Focus, idOf(ui::tabOrder(impl(), screen)[k]), {}}));
      h.frame(*u);
      EXPECT_EQ(u->AccessibleTree()->Focused, idOf(ui::tabOrder(impl(), screen)[k]));

      if (order[k].Of->Press == nullptr) continue;
      const auto want = expected.find(name);
      ASSERT_NE(want, expected.end()) << "no expectation for a new control";

      show(screen, lang, variant);
      for (std::size_t t = 0; t < k; ++t) h.key(*u, ImGuiKey_Tab);
      h.key(*u, ImGuiKey_Enter);
      EXPECT_EQ(effect(lang, screen), want->second) << "by Tab and Enter";

      show(screen, lang, variant);
      ASSERT_TRUE(u->Apply({ui::AccessAction::Press, idOf(ui::tabOrder(impl(), screen)[k]), {}}));
      h.frame(*u);
      EXPECT_EQ(effect(lang, screen), want->second) << "pressed by a screen reader";
    }
  }
}

// A screen reader presses only a button of the screen shown: a card is
// focused, not pressed, and the id of a button not drawn names nothing.
TEST_F(ControlsTest, AScreenReaderPressesOnlyButtonsOfTheScreenShown) {
  show(ui::ScreenStart, "en");
  show(ui::ScreenResults, "en");
  const ui::AccessId start = impl().startBtn.Id, card = impl().cardStops[0].Id;
  ASSERT_NE(start, 0u);
  ASSERT_NE(card, 0u);
  EXPECT_FALSE(u->Apply({ui::AccessAction::Press, start, {}}));
  EXPECT_FALSE(u->Apply({ui::AccessAction::Press, card, {}}));
  h.frame(*u);
  h.frame(*u);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(shown(), ui::ScreenResults);
}

}  // namespace

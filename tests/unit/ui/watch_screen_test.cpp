// The watch in the window: the start screen's Watch button and its offer of
// a watch left unfinished, the watch screen's buttons, an episode opening
// its full test, the question when the window is closed during a watch,
// and what screen readers are told of it.
#include "ui/watch_screen.h"

#include <gtest/gtest.h>

#include "text/i18n.h"
#include "ui/selftest.h"
#include "ui/theme.h"
#include "ui/ui_impl.h"
#include "unit/support/ui_harness.h"

namespace {

using uitest::Harness;

ImVec2 centre(const ui::Clickable& c) { return ImVec2((c.Min.x + c.Max.x) / 2, (c.Min.y + c.Max.y) / 2); }

class WatchScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    diag::SetLang("en");
    ui::Callbacks cb;
    auto rec = [this](const char* name) { return [this, name] { calls.push_back(name); }; };
    cb.Watch.Shown = [this] { return watch; };
    cb.Watch.Start = [this] {
      calls.push_back("start");
      watch = ui::fakeWatch();  // as the actions start one
    };
    cb.Watch.Stop = rec("stop");
    cb.Watch.Pause = rec("pause");
    cb.Watch.Resume = rec("resume");
    cb.Watch.Export = rec("export");
    cb.Watch.Leave = rec("leave");
    cb.Watch.ExportUnfinished = rec("export unfinished");
    cb.Watch.ContinueUnfinished = rec("continue");
    cb.Watch.DismissUnfinished = rec("dismiss");
    u = ui::UI::New("linux", uitest::testLogo(), state, cb);
    h.frame(*u);
  }
  void TearDown() override { diag::SetLang("en"); }
  ui::UIImpl& impl() { return ui::UIAccess::of(*u); }
  void frames() {
    h.frame(*u);
    h.frame(*u);
  }

  ui::State state;
  ui::WatchShown watch;
  std::vector<std::string> calls;
  std::unique_ptr<ui::UI> u;
  Harness h{900, 680};
};

TEST_F(WatchScreen, TheWatchButtonIsNavyBesideTheTestsAndStartsAWatch) {
  const ui::Clickable& btn = impl().watch.startBtn;
  ASSERT_TRUE(btn.Drawn);
  EXPECT_FLOAT_EQ(btn.Min.y, impl().startBtn.Min.y);
  EXPECT_GT(btn.Min.x, impl().quickBtn.Max.x);
  bool navy = false;
  for (const uitest::Shape& s : Harness::shapesOf(ui::colNavy))
    navy = navy || (s.Min.x >= btn.Min.x - 1 && s.Max.x <= btn.Max.x + 1 && s.Min.y >= btn.Min.y - 1);
  EXPECT_TRUE(navy);
  h.click(*u, centre(btn));
  EXPECT_EQ(calls, std::vector<std::string>{"start"});
  frames();
  EXPECT_TRUE(impl().watch.stopBtn.Drawn) << "the watch screen follows";
  EXPECT_FALSE(impl().startBtn.Drawn);
}

TEST_F(WatchScreen, ItsButtonsRunTheirActionsAndFollowTheWatchsState) {
  struct Case {
    const char* name;
    bool running, paused;
    ui::Clickable ui::UIImpl::WatchControls::*button;
    const char* call;
  };
  const Case cases[] = {
      {"stop", true, false, &ui::UIImpl::WatchControls::stopBtn, "stop"},
      {"pause", true, false, &ui::UIImpl::WatchControls::pauseBtn, "pause"},
      {"resume", true, true, &ui::UIImpl::WatchControls::pauseBtn, "resume"},
      {"export while running", true, false, &ui::UIImpl::WatchControls::exportBtn, "export"},
      {"export once stopped", false, false, &ui::UIImpl::WatchControls::exportBtn, "export"},
      {"leave once stopped", false, false, &ui::UIImpl::WatchControls::leaveBtn, "leave"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    watch = ui::fakeWatch();
    watch.Running = c.running;
    watch.Paused = c.paused;
    frames();
    EXPECT_EQ(impl().watch.stopBtn.Drawn, c.running);
    EXPECT_EQ(impl().watch.pauseBtn.Drawn, c.running);
    EXPECT_EQ(impl().watch.leaveBtn.Drawn, !c.running);
    h.click(*u, centre(impl().watch.*c.button));
    EXPECT_EQ(calls, std::vector<std::string>{c.call});
  }
}

TEST_F(WatchScreen, AnEpisodeWithItsFullTestOpensItOnTheResultsScreenAndBackReturns) {
  watch = ui::fakeWatch();
  frames();
  ASSERT_EQ(impl().watch.episodeStops.size(), 2u);
  // The second has no full test: its row opens nothing.
  h.click(*u, centre(impl().watch.episodeStops[1]));
  EXPECT_TRUE(impl().watch.stopBtn.Drawn);
  h.click(*u, centre(impl().watch.episodeStops[0]));
  frames();
  EXPECT_FALSE(impl().watch.stopBtn.Drawn);
  EXPECT_TRUE(impl().watch.episodeBackBtn.Drawn);
  EXPECT_TRUE(impl().pathsBtn.Drawn);
  EXPECT_FALSE(impl().saveBtn.Drawn) << "it is saved with the watch, not on its own";
  EXPECT_EQ(impl().cardStops.size(), watch.Report.Episodes[0].Diagnosis->Conclusions.size());
  EXPECT_TRUE(impl().cardStops[0].Drawn);
  // Its paths, and Back to its results, then Escape back to the watch.
  h.click(*u, centre(impl().pathsBtn));
  EXPECT_TRUE(impl().backBtn.Drawn);
  h.click(*u, centre(impl().backBtn));
  EXPECT_TRUE(impl().watch.episodeBackBtn.Drawn);
  h.key(*u, ImGuiKey_Escape);
  EXPECT_TRUE(impl().watch.stopBtn.Drawn);
  h.click(*u, centre(impl().watch.episodeStops[0]));
  h.click(*u, centre(impl().watch.episodeBackBtn));
  EXPECT_TRUE(impl().watch.stopBtn.Drawn);
  EXPECT_TRUE(calls.empty()) << "looking runs nothing";
}

TEST_F(WatchScreen, ClosingDuringAWatchAsksToStopOrKeepItMinimised) {
  EXPECT_TRUE(u->RequestClose()) << "no watch: the window closes at once";
  watch = ui::fakeWatch();
  frames();
  // Stop and close: stopped, not exported; the loop is told to quit, once.
  EXPECT_FALSE(u->RequestClose());
  frames();
  ASSERT_TRUE(impl().watch.closeStopBtn.Drawn);
  EXPECT_FALSE(impl().watch.stopBtn.Drawn);
  h.click(*u, centre(impl().watch.closeStopBtn));
  EXPECT_EQ(calls, std::vector<std::string>{"stop"});
  EXPECT_TRUE(u->TakeQuit());
  EXPECT_FALSE(u->TakeQuit());
  EXPECT_FALSE(u->TakeMinimise());
  // Keep watching: minimised, nothing stopped, the watch screen back.
  calls.clear();
  EXPECT_FALSE(u->RequestClose());
  frames();
  h.click(*u, centre(impl().watch.closeKeepBtn));
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(u->TakeMinimise());
  EXPECT_FALSE(u->TakeQuit());
  EXPECT_TRUE(impl().watch.stopBtn.Drawn);
  // Escape leaves the question without an answer.
  EXPECT_FALSE(u->RequestClose());
  frames();
  h.key(*u, ImGuiKey_Escape);
  EXPECT_TRUE(impl().watch.stopBtn.Drawn);
  EXPECT_FALSE(u->TakeQuit() || u->TakeMinimise());
  // A stopped watch is kept already: nothing to ask.
  watch.Running = false;
  frames();
  EXPECT_TRUE(u->RequestClose());
}

TEST_F(WatchScreen, TheOfferOfAnUnfinishedWatchRunsItsThreeAnswers) {
  EXPECT_FALSE(impl().watch.continueBtn.Drawn);
  watch.Unfinished = true;
  frames();
  for (auto [btn, call] :
       {std::pair{&impl().watch.exportUnfinishedBtn, "export unfinished"},
        std::pair{&impl().watch.continueBtn, "continue"}, std::pair{&impl().watch.dismissBtn, "dismiss"}}) {
    calls.clear();
    ASSERT_TRUE(btn->Drawn) << call;
    EXPECT_GT(btn->Min.y, impl().startBtn.Max.y);
    h.click(*u, centre(*btn));
    EXPECT_EQ(calls, std::vector<std::string>{call});
  }
}

TEST_F(WatchScreen, ScreenReadersHearTheHeadlineTheRowsAndEachNewEpisode) {
  u->SetAccessible(true);
  ui::WatchShown two = ui::fakeWatch();
  watch = two;
  watch.Report.Episodes.pop_back();
  frames();
  // The headline is the screen's notice; the episodes found before it showed are not news.
  EXPECT_EQ(impl().notice.rfind("Watching since ", 0), 0u) << impl().notice;
  const ui::AccessTree* tree = u->AccessibleTree();
  ASSERT_NE(tree, nullptr);
  int rows = 0;
  for (const ui::AccessItem& it : tree->Items)
    if (it.Role == ui::AccessRole::Button && it.Focusable &&
        it.Name.find("ORLANDO only") != std::string::npos)
      ++rows;
  EXPECT_EQ(rows, 1);
  watch = two;  // the second episode is found
  frames();
  EXPECT_EQ(impl().notice.rfind("New episode: ", 0), 0u) << impl().notice;
  EXPECT_NE(impl().notice.find("MIAMI only"), std::string::npos) << impl().notice;
  const std::uint32_t serial = impl().noticeSerial;
  frames();
  EXPECT_EQ(impl().noticeSerial, serial) << "told once";
}

}  // namespace

// Input handling: clickable states, the fixed order of HandleEvents, real
// mouse clicks through the toolkit, the language switch on every screen
// and the client-name editor.
#include <gtest/gtest.h>

#include "diag/i18n.h"
#include "ui/selftest.h"
#include "ui/ui_impl.h"
#include "ui_harness.h"

namespace {

using uitest::Harness;

ImVec2 centre(const ui::Clickable& c) { return ImVec2((c.Min.x + c.Max.x) / 2, (c.Min.y + c.Max.y) / 2); }

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override { diag::SetLang("en"); }
  void TearDown() override { diag::SetLang("en"); }

  std::vector<std::string> calls;
  ui::Callbacks recording() {
    ui::Callbacks cb;
    cb.Start = [this](bool quick) { calls.push_back(std::string(quick ? "quick" : "start") + "@" + diag::CurrentLang()); };
    cb.Save = [this] { calls.push_back("save"); };
    cb.Reveal = [this] { calls.push_back("reveal"); };
    cb.Again = [this] { calls.push_back("again"); };
    return cb;
  }
};

TEST(Clickable, OneClickPerAskAndNoneForAnUndrawnArea) {
  ui::Clickable c;
  c.Drawn = true;
  c.Pending = 2;
  EXPECT_TRUE(c.Clicked());
  EXPECT_TRUE(c.Clicked());
  EXPECT_FALSE(c.Clicked());
  c.Pending = 1;
  c.Drawn = false;  // its screen is no longer shown
  EXPECT_FALSE(c.Clicked());
  c.Drawn = true;
  EXPECT_FALSE(c.Clicked());  // the stale click is gone
}

TEST_F(InputTest, HandleEventsAsksEachStateOnceInTheFixedOrder) {
  ui::State state;
  auto u = ui::UI::New("linux", uitest::testLogo(), state, recording());
  ui::UIImpl& impl = ui::UIAccess::of(*u);
  for (ui::Clickable* c : impl.clickables) {
    c->Drawn = true;
    c->Pending = 1;
  }
  impl.startBtn.Pending = 2;
  impl.enBtn.Pending = 0;
  ui::Frame f;
  u->HandleEvents(f);
  // pt then es switch the language before Start runs, in the same call.
  EXPECT_EQ(calls, (std::vector<std::string>{"start@es", "quick@es", "save", "reveal", "again"}));
  EXPECT_EQ(diag::CurrentLang(), "es");
  calls.clear();
  u->HandleEvents(f);
  EXPECT_EQ(calls, (std::vector<std::string>{"start@es"}));  // the second start click
  calls.clear();
  u->HandleEvents(f);
  EXPECT_TRUE(calls.empty());
}

TEST_F(InputTest, MouseClicksRunTheActionsOfTheScreenShown) {
  ui::State state;
  ui::Callbacks cb = recording();
  cb.Start = [&](bool quick) {
    calls.push_back(quick ? "quick" : "start");
    state.Reset(ui::StageRunning);
  };
  cb.Again = [&] {
    calls.push_back("again");
    state.Reset(ui::StageIdle);
  };
  auto u = ui::UI::New("linux", uitest::testLogo(), state, cb);
  ui::UIImpl& impl = ui::UIAccess::of(*u);
  Harness h(900, 680);
  h.frame(*u);

  // Type a name into the field.
  const ImVec2 field(28 + 100, impl.startBtn.Min.y - 20 - 18);
  h.click(*u, field);
  EXPECT_TRUE(u->Animating());  // the caret blinks while the field has focus
  ImGui::GetIO().AddInputCharacter('A');
  ImGui::GetIO().AddInputCharacter(' ');
  h.frame(*u);
  EXPECT_EQ(u->ClientName(), "A ");  // exactly as typed

  h.click(*u, centre(impl.quickBtn));
  EXPECT_EQ(calls, (std::vector<std::string>{"quick"}));
  EXPECT_FALSE(u->Animating());
  // The progress screen has no buttons: the start area no longer takes clicks.
  const ImVec2 oldStart = centre(impl.startBtn);
  EXPECT_FALSE(impl.startBtn.Drawn);
  h.click(*u, oldStart);
  EXPECT_EQ(calls.size(), 1u);

  // The language switch works during the run.
  h.click(*u, centre(impl.ptBtn));
  EXPECT_EQ(diag::CurrentLang(), "pt");
  EXPECT_TRUE(state.IsRunning());

  state.Finish(ui::fakeReport("OK"));
  h.frame(*u);
  h.click(*u, centre(impl.saveBtn));
  h.click(*u, centre(impl.folderBtn));
  h.click(*u, centre(impl.againBtn));
  EXPECT_EQ(calls, (std::vector<std::string>{"quick", "save", "reveal", "again"}));

  // Back on the start screen the name is still there.
  EXPECT_EQ(u->ClientName(), "A ");
  h.click(*u, centre(impl.startBtn));
  EXPECT_EQ(calls.back(), "start");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "start"), 1);
}

TEST_F(InputTest, WithoutCallbacksOnlyTheLanguageButtonsDoAnything) {
  ui::State state;
  auto u = ui::UI::New("linux", uitest::testLogo(), state, {});
  ui::UIImpl& impl = ui::UIAccess::of(*u);
  Harness h(720, 540);
  h.frame(*u);
  h.click(*u, centre(impl.startBtn));
  h.click(*u, centre(impl.quickBtn));
  EXPECT_EQ(state.snapshot().Stage, ui::StageIdle);
  h.click(*u, centre(impl.esBtn));
  EXPECT_EQ(diag::CurrentLang(), "es");
  h.click(*u, centre(impl.esBtn));  // clicking the current language changes nothing
  EXPECT_EQ(diag::CurrentLang(), "es");
  h.click(*u, centre(impl.enBtn));
  EXPECT_EQ(diag::CurrentLang(), "en");

  state.Reset(ui::StageDone);
  state.Finish(ui::fakeReport("CRITICAL"));
  h.frame(*u);
  for (ui::Clickable* c : {&impl.saveBtn, &impl.folderBtn, &impl.againBtn}) h.click(*u, centre(*c));
  EXPECT_EQ(state.snapshot().Stage, ui::StageDone);
}

}  // namespace

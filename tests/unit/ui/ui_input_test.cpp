// Input handling: clickable states, the fixed order of HandleEvents, real
// mouse clicks through the toolkit, the language switch on every screen,
// the client-name editor, and keyboard operation (Tab order, focus ring,
// Enter, Space and Escape, scrolling keys).
#include <gtest/gtest.h>

#include "text/i18n.h"
#include "ui/controls.h"
#include "ui/selftest.h"
#include "ui/spoken.h"
#include "ui/theme.h"
#include "ui/ui_impl.h"
#include "unit/support/paths_report.h"
#include "unit/support/ui_harness.h"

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
    cb.Cancel = [this] { calls.push_back("cancel"); };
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

TEST_F(InputTest, HandleEventsAsksEachStateOnceLanguagesFirst) {
  ui::State state;
  auto u = ui::UI::New("linux", uitest::testLogo(), state, recording());
  ui::UIImpl& impl = ui::UIAccess::of(*u);
  for (ui::Clickable* c : ui::allAreas(impl)) {
    c->Drawn = true;
    c->Pending = 1;
  }
  impl.startBtn.Pending = 2;
  impl.enBtn.Pending = 0;
  ui::Frame f;
  u->HandleEvents(f);
  // pt then es switch the language before Start runs, in the same call;
  // then the screens' own buttons, screen by screen.
  EXPECT_EQ(calls, (std::vector<std::string>{"start@es", "quick@es", "cancel", "save", "reveal", "again"}));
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
  // The progress screen's only button is Cancel: the start area no longer takes clicks.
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


// What the keyboard tests look at: the screen's controls by name, the one
// the focus ring is drawn around, and a state that the callbacks drive
// through its stages as the shell's actions do.
class KeyboardTest : public InputTest {
 protected:
  ui::State state;
  ui::WatchShown watch;  // what the watch's snapshot gives; none on screen by default
  std::unique_ptr<ui::UI> u;
  Harness h{900, 680};

  void SetUp() override {
    InputTest::SetUp();
    ui::Callbacks cb = recording();
    ui::Callbacks rec = cb;
    cb.Start = [this, rec](bool quick) {
      rec.Start(quick);
      state.Reset(ui::StageRunning);
    };
    cb.Again = [this, rec] {
      rec.Again();
      state.Reset(ui::StageIdle);
    };
    cb.Cancel = [this, rec] {
      rec.Cancel();
      state.Reset(ui::StageIdle);
    };
    cb.Watch.Shown = [this] { return watch; };
    u = ui::UI::New("linux", uitest::testLogo(), state, cb);
    h.frame(*u);
    h.frame(*u);
  }
  ui::UIImpl& impl() { return ui::UIAccess::of(*u); }

  std::vector<std::pair<std::string, ImVec4>> controls() {
    ui::UIImpl& i = impl();
    auto box = [](const ui::Clickable& c) { return ImVec4(c.Min.x, c.Min.y, c.Max.x, c.Max.y); };
    std::vector<std::pair<std::string, ImVec4>> all = {
        {"field", ImVec4(i.focus.FieldMin.x, i.focus.FieldMin.y, i.focus.FieldMax.x, i.focus.FieldMax.y)},
        {"start", box(i.startBtn)}, {"quick", box(i.quickBtn)}, {"cancel", box(i.cancelBtn)},
        {"export", box(i.saveBtn)}, {"folder", box(i.folderBtn)}, {"again", box(i.againBtn)},
        {"paths", box(i.pathsBtn)}, {"back", box(i.backBtn)},
        {"EN", box(i.enBtn)}, {"PT", box(i.ptBtn)}, {"ES", box(i.esBtn)},
        {"watch", box(i.watch.startBtn)}, {"stop", box(i.watch.stopBtn)}, {"pause", box(i.watch.pauseBtn)},
        {"wexport", box(i.watch.exportBtn)}, {"leave", box(i.watch.leaveBtn)},
        {"wback", box(i.watch.episodeBackBtn)}, {"cstop", box(i.watch.closeStopBtn)},
        {"ckeep", box(i.watch.closeKeepBtn)}};
    for (std::size_t k = 0; k < i.watch.episodeStops.size(); ++k)
      if (i.watch.episodeStops[k].Drawn) all.push_back({"episode" + std::to_string(k), box(i.watch.episodeStops[k])});
    // The cards of the screen shown (the other screen's are not drawn).
    for (std::size_t k = 0; k < i.cardStops.size(); ++k)
      if (i.cardStops[k].Drawn) all.push_back({"card" + std::to_string(k), box(i.cardStops[k])});
    for (std::size_t k = 0; k < i.pathStops.size(); ++k)
      if (i.pathStops[k].Drawn) all.push_back({"path" + std::to_string(k), box(i.pathStops[k])});
    return all;
  }

  // The control whose box the accent ring encloses, 2 dp clear of it and
  // 2 dp wide; "" when no ring is drawn.
  std::string ringed() {
    std::string found;
    for (const uitest::Shape& s : Harness::shapesOf(ui::colAccent)) {
      for (const auto& [name, b] : controls()) {
        if (b.z <= b.x) continue;
        const float d[4] = {b.x - s.Min.x, b.y - s.Min.y, s.Max.x - b.z, s.Max.y - b.w};
        bool ring = true;
        for (float v : d) ring = ring && v >= 3.f && v <= 5.f;
        if (ring) {
          EXPECT_EQ(found, "") << "more than one ring";
          found = name;
        }
      }
    }
    return found;
  }

  std::vector<std::string> tabThrough(int n, bool back = false) {
    std::vector<std::string> seen;
    for (int k = 0; k < n; ++k) {
      h.key(*u, ImGuiKey_Tab, back);
      seen.push_back(ringed());
    }
    return seen;
  }

  void toResults(std::shared_ptr<const diag::Report> r = ui::fakeReport("DEGRADED")) {
    state.Reset(ui::StageRunning);
    state.Finish(std::move(r));
    h.frame(*u);
    h.frame(*u);
  }

  // From the results screen by the keyboard, as a user without a mouse goes.
  void toPaths(std::shared_ptr<const diag::Report> r = hopwise_test::sixPathsReport()) {
    state.Reset(ui::StageIdle);  // so the results screen is new and focuses Export
    h.frame(*u);
    toResults(std::move(r));
    tabThrough(3);
    h.key(*u, ImGuiKey_Enter);
    h.frame(*u);
  }
};

TEST_F(KeyboardTest, TabAndShiftTabFollowEachScreensOrderAndWrapAround) {
  struct Case {
    const char* screen;
    std::vector<std::string> order;  // the buttons; the cards follow them
    const char* cards;               // their name, "" for none
  };
  const Case cases[] = {
      {"start", {"field", "start", "quick", "watch", "EN", "PT", "ES"}, ""},
      {"progress", {"cancel", "EN", "PT", "ES"}, ""},
      {"results", {"export", "folder", "again", "paths", "EN", "PT", "ES"}, "card"},
      {"paths", {"back", "EN", "PT", "ES"}, "path"},
      {"watching", {"stop", "pause", "wexport", "EN", "PT", "ES"}, "episode"},
      {"watch stopped", {"wexport", "leave", "EN", "PT", "ES"}, "episode"},
      {"episode", {"wback", "paths", "EN", "PT", "ES"}, "card"},
      {"close", {"cstop", "ckeep", "EN", "PT", "ES"}, ""},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.screen);
    const std::string screen = c.screen;
    if (screen == "progress") state.Reset(ui::StageRunning);
    if (screen == "results") toResults();
    if (screen == "paths") toPaths();
    if (screen.rfind("watch", 0) == 0 || screen == "episode" || screen == "close") {
      state.Reset(ui::StageIdle);
      watch = ui::fakeWatch();
      watch.Running = screen != "watch stopped";
    }
    if (screen == "episode") impl().watch.episodeShown = 0;
    if (screen == "close") EXPECT_FALSE(u->RequestClose());
    h.frame(*u);
    h.frame(*u);
    const std::size_t cards = std::string(c.cards) == "card"      ? impl().cardStops.size()
                              : std::string(c.cards) == "path"    ? impl().pathStops.size()
                              : std::string(c.cards) == "episode" ? impl().watch.episodeStops.size()
                                                                  : 0;
    if (*c.cards) EXPECT_GE(cards, 2u);
    for (std::size_t k = 0; k < cards; ++k) c.order.push_back(c.cards + std::to_string(k));
    const int n = static_cast<int>(c.order.size());
    // The first Tab shows the ring on the second control: the screen's
    // first one already has the focus.
    std::vector<std::string> forward(c.order.begin() + 1, c.order.end());
    forward.push_back(c.order[0]);
    forward.push_back(c.order[1]);  // round again
    EXPECT_EQ(tabThrough(n + 1), forward);
    // Back from the second: the first, then round to the last.
    EXPECT_EQ(tabThrough(2, true), (std::vector<std::string>{c.order[0], c.order[n - 1]}));
  }
  EXPECT_TRUE(calls.empty());  // moving the focus runs nothing
}

TEST_F(KeyboardTest, TheNameFieldHasTheKeyboardAtOpenAndEnterOrEscapeThereDoNothing) {
  EXPECT_EQ(ringed(), "");  // no ring before the first Tab
  EXPECT_TRUE(u->Animating());  // the caret blinks
  ImGui::GetIO().AddInputCharacter('A');
  h.frame(*u);
  h.key(*u, ImGuiKey_Enter);
  h.key(*u, ImGuiKey_Escape);
  h.key(*u, ImGuiKey_Space);  // as a key; its character arrives apart from it
  ImGui::GetIO().AddInputCharacter('b');
  h.frame(*u);
  EXPECT_EQ(u->ClientName(), "Ab");
  EXPECT_TRUE(u->Animating());
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(state.snapshot().Stage, ui::StageIdle);

  // Tab takes the keyboard away from the field: typing no longer reaches it.
  h.key(*u, ImGuiKey_Tab);
  ImGui::GetIO().AddInputCharacter('x');
  h.frame(*u);
  EXPECT_EQ(u->ClientName(), "Ab");
  EXPECT_FALSE(u->Animating());
  // Shift+Tab brings it back, to go on typing.
  h.key(*u, ImGuiKey_Tab, true);
  h.frame(*u);
  EXPECT_EQ(ringed(), "field");
  ImGui::GetIO().AddInputCharacter('c');
  h.frame(*u);
  EXPECT_EQ(u->ClientName().back(), 'c');
}

TEST_F(KeyboardTest, EnterAndSpaceOnAFocusedButtonDoWhatAClickDoes) {
  struct Case {
    const char* screen;
    int tabs;
    const char* call;
  };
  const Case cases[] = {
      {"start", 1, "start@en"}, {"start", 2, "quick@en"}, {"progress", 0, "cancel"},
      {"results", 0, "save"},   {"results", 1, "reveal"}, {"results", 2, "again"},
  };
  for (ImGuiKey key : {ImGuiKey_Enter, ImGuiKey_Space, ImGuiKey_KeyPadEnter}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.screen) + " " + c.call + " key " + std::to_string(key));
      state.Reset(ui::StageIdle);
      h.frame(*u);  // each case starts from the start screen, as in the window
      if (std::string(c.screen) == "progress") state.Reset(ui::StageRunning);
      if (std::string(c.screen) == "results") toResults();
      h.frame(*u);
      h.frame(*u);
      tabThrough(c.tabs);
      calls.clear();
      h.key(*u, key);
      EXPECT_EQ(calls, (std::vector<std::string>{c.call}));
    }
  }
  // On a language button they switch the language.
  state.Reset(ui::StageRunning);
  h.frame(*u);
  h.frame(*u);
  tabThrough(2);
  h.key(*u, ImGuiKey_Space);
  EXPECT_EQ(diag::CurrentLang(), "pt");
  EXPECT_TRUE(state.IsRunning());
}

TEST_F(KeyboardTest, EachScreenChangeFocusesItsFirstControl) {
  tabThrough(2);  // to Quick test
  h.key(*u, ImGuiKey_Enter);
  EXPECT_EQ(ringed(), "cancel");
  h.key(*u, ImGuiKey_Escape);
  EXPECT_EQ(calls, (std::vector<std::string>{"quick@en", "cancel"}));
  h.frame(*u);
  EXPECT_EQ(ringed(), "field");
  EXPECT_TRUE(u->Animating());

  tabThrough(1);  // to Start test
  h.key(*u, ImGuiKey_Space);
  tabThrough(1);  // to EN
  state.Finish(ui::fakeReport("OK"));  // the run ends while the focus is on EN
  h.frame(*u);
  h.frame(*u);
  EXPECT_EQ(ringed(), "export");
  tabThrough(2);
  h.key(*u, ImGuiKey_Enter);  // Run again
  h.frame(*u);
  EXPECT_EQ(ringed(), "field");
  EXPECT_EQ(calls.back(), "again");
}

TEST_F(KeyboardTest, EscapeCancelsOnlyARun) {
  h.key(*u, ImGuiKey_Escape);
  toResults();
  h.key(*u, ImGuiKey_Escape);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(state.snapshot().Stage, ui::StageDone);

  // The Cancel button under the log, right-aligned, takes a mouse click too.
  state.Reset(ui::StageRunning);
  h.frame(*u);
  const ui::Clickable& cancel = impl().cancelBtn;
  ASSERT_TRUE(cancel.Drawn);
  EXPECT_NEAR(cancel.Max.x, 900 - 28, 1);
  h.click(*u, centre(cancel));
  EXPECT_EQ(calls, (std::vector<std::string>{"cancel"}));
  EXPECT_EQ(state.snapshot().Stage, ui::StageIdle);
}

TEST_F(KeyboardTest, TheRingShowsFromTheFirstTabAndAMouseClickHidesIt) {
  // A mouse-only user never sees it.
  h.click(*u, centre(impl().quickBtn));
  EXPECT_EQ(ringed(), "");
  h.click(*u, centre(impl().ptBtn));
  EXPECT_EQ(ringed(), "");

  // Tab shows it; it goes on from the button clicked last.
  EXPECT_EQ(tabThrough(1), (std::vector<std::string>{"ES"}));
  h.click(*u, centre(impl().enBtn));
  EXPECT_EQ(ringed(), "");
  EXPECT_EQ(tabThrough(1), (std::vector<std::string>{"PT"}));
  // A click on nothing hides it and leaves nothing focused: Enter does nothing.
  h.click(*u, ImVec2(450, 300));
  calls.clear();
  h.key(*u, ImGuiKey_Enter);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(ringed(), "");
  EXPECT_EQ(diag::CurrentLang(), "en");
}

// What a screen reader is told unasked, as a new notice each time: the
// progress screen, the verdict as the results appear, the export's files,
// a test cancelled with Escape. Nothing is told again without a change.
TEST_F(KeyboardTest, ScreenReadersAreToldEachScreenTheVerdictTheExportAndACancel) {
  u->SetAccessible(true);
  auto notice = [&]() -> const ui::AccessItem* {
    const ui::AccessItem* found = nullptr;
    for (const ui::AccessItem& it : u->AccessibleTree()->Items)
      if (it.Role == ui::AccessRole::Notice) {
        EXPECT_EQ(found, nullptr) << "two notices";
        found = &it;
      }
    return found;
  };
  h.frame(*u);
  EXPECT_EQ(notice(), nullptr);  // the start screen opens silent

  state.Reset(ui::StageRunning);
  h.frame(*u);
  ASSERT_NE(notice(), nullptr);
  EXPECT_EQ(notice()->Name.rfind("Running...", 0), 0u);

  const auto r = ui::fakeReport("CRITICAL");
  state.Finish(r);
  h.frame(*u);
  ASSERT_NE(notice(), nullptr);
  EXPECT_EQ(notice()->Name.rfind("Result: CRITICAL. " + r->Conclusions[0].Title + ", ", 0), 0u) << notice()->Name;
  const ui::AccessId verdict = notice()->Id;
  h.frame(*u);
  EXPECT_EQ(notice()->Id, verdict);

  state.SetSaved("/r/dorvantex-hopwise-x.txt", "/r/dorvantex-hopwise-x.json", std::nullopt, "/r/dorvantex-hopwise-x.png");
  h.frame(*u);
  EXPECT_NE(notice()->Id, verdict);
  EXPECT_EQ(notice()->Name, "Report saved: dorvantex-hopwise-x.txt, .json and .png in /r");

  state.Reset(ui::StageRunning);
  h.frame(*u);
  h.key(*u, ImGuiKey_Escape);
  h.frame(*u);
  EXPECT_EQ(state.snapshot().Stage, ui::StageIdle);
  ASSERT_NE(notice(), nullptr);
  EXPECT_EQ(notice()->Name, "Test cancelled");
}

// The language buttons are named by their languages, and on the results
// screen each finding is one focusable text, after the buttons, in the
// report's language; every item lies within the window, also in lists
// longer than it (on both screens) where most items are out of view.
TEST_F(KeyboardTest, ScreenReadersFindNamedButtonsFindingsAsUnitsAndItemsInTheWindow) {
  u->SetAccessible(true);
  auto many = std::make_shared<diag::Report>(*ui::fakeReport("DEGRADED"));
  const auto first = many->Conclusions[0];
  for (int k = 0; k < 12; ++k) many->Conclusions.push_back(first);
  toResults(many);
  const auto& items = u->AccessibleTree()->Items;
  std::vector<std::string> names;
  for (const ui::AccessItem& it : items)
    if (it.Role == ui::AccessRole::Toggle) names.push_back(it.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"English", "Portugues", "Espanol"}));

  std::size_t units = 0;
  for (const ui::AccessItem& it : items) {
    if (it.Role != ui::AccessRole::Text || !it.Focusable) continue;
    EXPECT_EQ(it.Text, ui::cardSpeech(many->Conclusions[units], "en"));
    EXPECT_EQ(it.Id, impl().cardStops[units].Id);
    ++units;
  }
  EXPECT_EQ(units, many->Conclusions.size());

  auto inWindow = [&](const char* screen) {
    int hidden = 0;
    for (const ui::AccessItem& it : u->AccessibleTree()->Items) {
      EXPECT_TRUE(it.X >= 0 && it.Y >= 0 && it.X + it.W <= 900.5f && it.Y + it.H <= 680.5f)
          << screen << ": " << it.Name << " at " << it.X << "," << it.Y << " " << it.W << "x" << it.H;
      hidden += !it.Showing;
      if (!it.Showing) EXPECT_EQ(it.W * it.H, 0) << screen << ": " << it.Name;
    }
    EXPECT_GT(hidden, 0) << screen;  // the lists do not fit
  };
  inWindow("results");
  toPaths();
  h.frame(*u);
  inWindow("paths");
}

TEST_F(KeyboardTest, ScrollKeysMoveTheConclusionsButNeverTheFocus) {
  auto many = std::make_shared<diag::Report>(*ui::fakeReport("DEGRADED"));
  const auto first = many->Conclusions[0];
  for (int k = 0; k < 20; ++k) many->Conclusions.push_back(first);
  toResults(many);
  tabThrough(1);
  ASSERT_EQ(ringed(), "folder");
  auto scrollAfter = [&](ImGuiKey key) {
    h.key(*u, key);
    h.frame(*u);
    EXPECT_EQ(ringed(), "folder") << "key " << key;
    return impl().concList.ScrollY;
  };
  const float down = scrollAfter(ImGuiKey_DownArrow);
  EXPECT_GT(down, 0);
  const float page = scrollAfter(ImGuiKey_PageDown);
  EXPECT_GT(page, down + 100);
  const float end = scrollAfter(ImGuiKey_End);
  EXPECT_GT(end, page);
  EXPECT_EQ(scrollAfter(ImGuiKey_DownArrow), end);  // no further than the end
  EXPECT_LT(scrollAfter(ImGuiKey_PageUp), end);
  EXPECT_LT(scrollAfter(ImGuiKey_UpArrow), end);
  EXPECT_EQ(scrollAfter(ImGuiKey_Home), 0);
  EXPECT_TRUE(calls.empty());
}

// Tab onto a card below the fold scrolls its list until the card is in
// view, on both lists; the arrow keys still scroll.
TEST_F(KeyboardTest, ACardTabbedToIsScrolledIntoView) {
  auto many = std::make_shared<diag::Report>(*ui::fakeReport("DEGRADED"));
  const auto first = many->Conclusions[0];
  for (int k = 0; k < 12; ++k) many->Conclusions.push_back(first);
  toResults(many);
  const int buttons = 7;
  const std::size_t last = impl().cardStops.size() - 1;
  tabThrough(buttons - 1 + static_cast<int>(last) + 1);  // from Export to the last card
  h.frame(*u);
  ASSERT_EQ(ringed(), "card" + std::to_string(last));
  EXPECT_GT(impl().concList.ScrollY, 0);
  const ui::Clickable& card = impl().cardStops[last];
  EXPECT_LE(card.Max.y, 680);
  // Back round to Export and down to the first card: scrolled back up.
  tabThrough(buttons + 1);
  h.frame(*u);
  ASSERT_EQ(ringed(), "card0");
  EXPECT_EQ(impl().concList.ScrollY, 0);

  toPaths();
  const std::size_t lastPath = impl().pathStops.size() - 1;
  tabThrough(3 + static_cast<int>(lastPath) + 1);
  h.frame(*u);
  ASSERT_EQ(ringed(), "path" + std::to_string(lastPath));
  EXPECT_GT(impl().pathsList.ScrollY, 0);
  EXPECT_LE(impl().pathStops[lastPath].Max.y, 680);
  EXPECT_TRUE(calls.empty());
}

// "Paths" opens the Paths screen with its Back button focused; Back, by
// Enter, Space or the mouse, and Escape return to the results screen, with
// Export focused as on any arrival there. None of it runs an action.
TEST_F(KeyboardTest, PathsOpensByKeyOrClickAndBackOrEscapeReturn) {
  toPaths();
  EXPECT_TRUE(impl().pathsShown);
  EXPECT_TRUE(impl().backBtn.Drawn);
  EXPECT_FALSE(impl().saveBtn.Drawn);
  EXPECT_EQ(ringed(), "back");
  h.key(*u, ImGuiKey_Space);
  h.frame(*u);
  EXPECT_FALSE(impl().pathsShown);
  EXPECT_EQ(ringed(), "export");

  h.click(*u, centre(impl().pathsBtn));
  EXPECT_TRUE(impl().pathsShown);
  h.key(*u, ImGuiKey_Escape);
  h.frame(*u);
  EXPECT_FALSE(impl().pathsShown);
  EXPECT_TRUE(impl().saveBtn.Drawn);

  h.click(*u, centre(impl().pathsBtn));
  h.click(*u, centre(impl().backBtn));
  EXPECT_FALSE(impl().pathsShown);
  EXPECT_TRUE(calls.empty());

  // A new run's results open on the results screen, not where the last
  // one was left.
  h.click(*u, centre(impl().pathsBtn));
  ASSERT_TRUE(impl().pathsShown);
  state.Reset(ui::StageIdle);
  h.frame(*u);
  toResults();
  EXPECT_FALSE(impl().pathsShown);
  EXPECT_TRUE(impl().saveBtn.Drawn);
}

TEST_F(KeyboardTest, ScrollKeysAndTheWheelMoveThePaths) {
  toPaths();
  ASSERT_EQ(ringed(), "back");
  auto scrollAfter = [&](ImGuiKey key) {
    h.key(*u, key);
    h.frame(*u);
    EXPECT_EQ(ringed(), "back") << "key " << key;
    return impl().pathsList.ScrollY;
  };
  const float down = scrollAfter(ImGuiKey_DownArrow);
  EXPECT_GT(down, 0);
  const float page = scrollAfter(ImGuiKey_PageDown);
  EXPECT_GT(page, down + 100);
  const float end = scrollAfter(ImGuiKey_End);
  EXPECT_GT(end, page);
  EXPECT_EQ(scrollAfter(ImGuiKey_DownArrow), end);
  EXPECT_EQ(scrollAfter(ImGuiKey_Home), 0);

  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(450, 500);
  h.frame(*u);
  io.MouseWheel = -1;
  h.frame(*u);
  io.MouseWheel = 0;
  h.frame(*u);
  EXPECT_GT(impl().pathsList.ScrollY, 0);
  EXPECT_TRUE(impl().pathsShown);
  // The language switch works here too, and leaves the screen as it is.
  h.click(*u, centre(impl().esBtn));
  EXPECT_EQ(diag::CurrentLang(), "es");
  EXPECT_TRUE(impl().pathsShown);
  EXPECT_GT(impl().pathsList.ScrollY, 0);
  EXPECT_TRUE(calls.empty());
}

}  // namespace

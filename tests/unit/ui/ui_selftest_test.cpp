// The layout self-test, the forked trials it runs in and the judging of one layout.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "text/i18n.h"
#include "ui/forked_trials.h"
#include "ui/headless.h"
#include "ui/primitives.h"
#include "ui/selftest.h"
#include "ui/state.h"
#include "unit/support/ui_harness.h"

namespace {

struct Check {
  std::string name;
  bool passed;
  std::string detail;
};

TEST(SelfTestLayout, EveryScreenLanguageAndSizePasses) {
  diag::SetLang("es");
  std::vector<Check> checks;
  const int failures = ui::SelfTestLayout(uitest::testLogo(), [&](const std::string& n, bool p, const std::string& d) {
    checks.push_back({n, p, d});
  });
  EXPECT_EQ(failures, 0);
  ASSERT_EQ(checks.size(), 73u);
  for (const Check& c : checks) EXPECT_TRUE(c.passed) << c.name << ": " << c.detail;
  EXPECT_EQ(checks[0].name, "en / idle / 900x680");
  EXPECT_EQ(checks[1].name, "en / idle / 720x540");
  EXPECT_EQ(checks[3].name, "en / running / 900x680");
  EXPECT_EQ(checks[18].name, "en / watching / 900x680");
  EXPECT_EQ(checks[23].name, "en / watch-close / 1600x900");
  EXPECT_EQ(checks[71].name, "es / watch-close / 1600x900");
  EXPECT_EQ(checks[72].name, "language switch changes the interface strings");
  EXPECT_EQ(diag::CurrentLang(), "es");  // restored
}

TEST(JudgeLayout, FaultEmptyOverflowAndFit) {
  const diag::Size win{900, 680};
  struct Case {
    ui::LayoutResult r;
    bool passed;
    std::string detail;
  };
  const std::vector<Case> cases = {
      {{{900, 680, 0}, ""}, true, ""},
      {{{900, 0, 0}, ""}, false, "empty layout (900,0)"},
      {{{0, 680, 0}, ""}, false, "empty layout (0,680)"},
      {{{905, 680, 0}, ""}, false, "overflows the window: (905,680) > (900,680)"},
      {{{900, 681, 0}, ""}, false, "overflows the window: (900,681) > (900,680)"},
      // A fault wins over the zero size it leaves behind.
      {{{0, 0, 0}, "panic: boom"}, false, "panic: boom"},
  };
  for (const Case& c : cases) {
    const ui::Verdict v = ui::judgeLayout(c.r, win);
    EXPECT_EQ(v.Passed, c.passed) << c.detail;
    EXPECT_EQ(v.Detail, c.detail);
  }
}

// What a layout draws is measured, not what it claims: content larger than
// the window shows as overflow even when the layout yields the window size.
TEST(LayoutOnce, ReportsTheExtentOfWhatWasDrawn) {
  const diag::Size win{900, 680};
  auto drawBox = [](float w, float h) {
    return [w, h](ui::Frame& f) -> ui::Dims {
      ImGui::Begin("##t", nullptr, ImGuiWindowFlags_NoDecoration);
      ui::Extent ext;
      ui::Ctx ctx;
      ctx.C = {{0, 0}, {static_cast<int>(f.Width), static_cast<int>(f.Height)}};
      ctx.Ext = &ext;
      ui::roundedRect(ctx, static_cast<int>(w), static_cast<int>(h), ui::colSurface, 8);
      ImGui::End();
      return ext.dims();
    };
  };
  ui::LayoutResult fits = ui::layoutOnceWith(drawBox(900, 680), win);
  EXPECT_EQ(fits.Fault, "");
  EXPECT_EQ(fits.D.W, 900);
  EXPECT_EQ(fits.D.H, 680);
  EXPECT_TRUE(ui::judgeLayout(fits, win).Passed);

  ui::LayoutResult big = ui::layoutOnceWith(drawBox(1200, 300), win);
  EXPECT_EQ(ui::judgeLayout(big, win).Detail, "overflows the window: (1200,300) > (900,680)");

  // Text counts too: a glyph wider than the window sticks out even when wrapped.
  ui::LayoutResult word = ui::layoutOnceWith(
      [](ui::Frame& f) -> ui::Dims {
        ImGui::Begin("##t", nullptr, ImGuiWindowFlags_NoDecoration);
        ui::Extent ext;
        ui::Ctx ctx;
        ctx.C = {{0, 0}, {static_cast<int>(f.Width), static_cast<int>(f.Height)}};
        ctx.Ext = &ext;
        ui::label(ui::Weight::Normal, ui::colText, "WW", 26)(ctx);
        ImGui::End();
        return ext.dims();
      },
      {10, 400});
  EXPECT_GT(word.D.W, 10);
  EXPECT_GT(word.D.H, 26);  // wrapped onto two lines
  EXPECT_FALSE(ui::judgeLayout(word, {10, 400}).Passed);
}

TEST(LayoutOnce, FaultsBecomePanicTexts) {
  const diag::Size win{720, 540};
  // A bad index in the first pass: the fault text, not an empty layout.
  ui::LayoutResult badIndex = ui::layoutOnceWith(
      [](ui::Frame&) -> ui::Dims {
        std::vector<int> v;
        return {v.at(3), 1, 0};
      },
      win);
  EXPECT_EQ(badIndex.D.W, 0);
  EXPECT_EQ(badIndex.Fault.rfind("panic: ", 0), 0u) << badIndex.Fault;
  EXPECT_EQ(ui::judgeLayout(badIndex, win).Detail, badIndex.Fault);

  // A failed internal check of the toolkit (an item of no size) in the
  // second pass only: the first pass alone would have passed.
  ui::LayoutResult check = ui::layoutOnceWith(
      [pass = 0](ui::Frame&) mutable -> ui::Dims {
        ImGui::Begin("##t", nullptr, ImGuiWindowFlags_NoDecoration);
        if (++pass == 2) ImGui::InvisibleButton("##zero", ImVec2(0, 0));
        ImGui::End();
        return {720, 540, 0};
      },
      win);
  EXPECT_EQ(check.D.W, 0);
  EXPECT_EQ(check.Fault.rfind("panic: assertion failed: size_arg", 0), 0u) << check.Fault;

  // A failed check inside a toolkit function that has cleanup to run on the
  // way out: no exception can leave it, so this must not be unwound.
  ui::LayoutResult table = ui::layoutOnceWith(
      [](ui::Frame&) -> ui::Dims {
        ImGui::Begin("##t", nullptr, ImGuiWindowFlags_NoDecoration);
        if (ImGui::BeginTable("##none", 0)) ImGui::EndTable();
        ImGui::End();
        return {720, 540, 0};
      },
      win);
  EXPECT_EQ(table.D.W, 0);
  EXPECT_EQ(table.Fault.rfind("panic: assertion failed: ", 0), 0u) << table.Fault;
  EXPECT_NE(table.Fault.find("imgui_tables.cpp"), std::string::npos) << table.Fault;

  // The next layout runs normally in its own context.
  ui::State state;
  auto u = ui::UI::New("linux", uitest::testLogo(), state, {});
  EXPECT_TRUE(ui::judgeLayout(ui::layoutOnce(*u, win), win).Passed);
}

// Each way a trial can end is one outcome, in trial order, and the trials
// after a child ends run on in a fresh one.
TEST(ForkedTrials, EveryEndingIsAnOutcomeAndLaterTrialsRunOn) {
  static int touched = 0;
  const std::vector<std::function<std::string()>> trials = {
      [] {
        touched = 1;
        return std::string("first");
      },
      []() -> std::string {
        ui::HeadlessContext context({100, 100});
        ImGui::NewFrame();
        ImGui::InvisibleButton("##zero", ImVec2(0, 0));
        return "not reached";
      },
      []() -> std::string { throw std::runtime_error("boom"); },
      [] { return std::string("after a throw"); },
      []() -> std::string { std::abort(); },
      []() -> std::string {
        std::this_thread::sleep_for(std::chrono::seconds(30));
        return "too late";
      },
      [] { return std::string("last"); },
  };
  struct Want {
    bool ran;
    std::string textStart;
  };
  const std::vector<Want> want = {
      {true, "first"},
      {false, "panic: assertion failed: size_arg"},
      {false, "panic: boom"},
      {true, "after a throw"},
      {false, "panic: died of signal 6 (Aborted)"},
      {false, "panic: no result within 3000 ms"},
      {true, "last"},
  };
  const auto start = std::chrono::steady_clock::now();
  const std::vector<ui::TrialOutcome> got = ui::runForkedTrials(
      static_cast<int>(trials.size()), [&](int i) { return trials[static_cast<std::size_t>(i)](); },
      std::chrono::milliseconds(3000));  // long enough for a child on a busy machine
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));  // the sleeper was cut short
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].Ran, want[i].ran) << i << ": " << got[i].Text;
    EXPECT_EQ(got[i].Text.rfind(want[i].textStart, 0), 0u) << i << ": " << got[i].Text;
  }
  EXPECT_EQ(touched, 0);  // the trials ran in other processes
  EXPECT_TRUE(ui::runForkedTrials(0, [](int) { return std::string("x"); }, std::chrono::seconds(1)).empty());
}

// Only a layout trial turns the toolkit's failed checks into faults; the
// window itself still stops at one, as it always did.
TEST(AssertHookDeathTest, OutsideALayoutTrialAFailedCheckAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ui::HeadlessContext context({100, 100});
        ImGui::NewFrame();
        ImGui::InvisibleButton("##zero", ImVec2(0, 0));
      },
      "Assertion .*size_arg.* failed");
}

TEST(FakeReport, ConclusionsFollowTheState) {
  diag::SetLang("en");
  struct Case {
    std::string state;
    std::vector<std::string> levels;
  };
  for (const Case& c : std::vector<Case>{{"OK", {"OK"}},
                                         {"DEGRADED", {"OK", "WARNING"}},
                                         {"CRITICAL", {"OK", "WARNING", "CRITICAL"}},
                                         {"weird", {"OK"}}}) {
    auto r = ui::fakeReport(c.state);
    EXPECT_EQ(r->OverallState, c.state);
    ASSERT_EQ(r->Conclusions.size(), c.levels.size()) << c.state;
    for (size_t i = 0; i < c.levels.size(); ++i) {
      EXPECT_EQ(r->Conclusions[i].Level, c.levels[i]);
      EXPECT_FALSE(r->Conclusions[i].Title.empty());
      EXPECT_EQ(r->Conclusions[i].Confidence, "HIGH");
    }
    EXPECT_EQ(r->Conclusions[0].Title, diag::TextsIn(diag::CurrentLang())("c.ctrl.ok.title"));
    EXPECT_EQ(r->Method, diag::TextsIn(diag::CurrentLang())("method.unix", "ping", "traceroute", "linux"));
    EXPECT_TRUE(r->Customer.empty());
    EXPECT_TRUE(r->Paths.empty());
  }
}

}  // namespace

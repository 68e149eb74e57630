// The shell's actions: what reaches the engine from a click, the one-run
// rule, saving, opening the report folder without leaving a zombie, and
// where reports go.
#include "app/actions.h"
#include "app/paths_picture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Polls until pred holds or the bound passes; the bound is generous, as a
// busy machine may hold a worker back for seconds.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds bound = 30000ms) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return pred();
}

// A run function that records its options and can be held until released.
struct FakeRun {
  std::mutex mu;
  std::condition_variable cv;
  bool hold = false;
  std::vector<diag::Options> calls;

  RunFn fn() {
    return [this](const diag::Options& o, const diag::ProgressFn& progress) {
      {
        std::unique_lock<std::mutex> lock(mu);
        calls.push_back(o);
        cv.wait_for(lock, 10s, [this] { return !hold; });
      }
      progress(1, 3, 0, "Phase one", "");
      progress(1, 3, 1, "", "1.1.1.1  ok");
      auto r = std::make_shared<diag::Report>();
      r->Customer = o.Customer;
      return std::shared_ptr<const diag::Report>(r);
    };
  }
  void holdNext() {
    std::lock_guard<std::mutex> lock(mu);
    hold = true;
  }
  void release() {
    std::lock_guard<std::mutex> lock(mu);
    hold = false;
    cv.notify_all();
  }
  std::size_t count() {
    std::lock_guard<std::mutex> lock(mu);
    return calls.size();
  }
};

struct ActionsFixture : ::testing::Test {
  std::shared_ptr<ui::State> state = std::make_shared<ui::State>();
  std::shared_ptr<FakeRun> fake = std::make_shared<FakeRun>();
  std::shared_ptr<std::atomic<int>> wakes = std::make_shared<std::atomic<int>>(0);
  std::string typed;
  Actions actions;

  void SetUp() override {
    actions.state = state;
    actions.run = fake->fn();
    auto w = wakes;
    actions.wake = [w] { ++*w; };
    actions.clientName = [this] { return typed; };
  }
  void TearDown() override {
    fake->release();
    // The worker co-owns the fake and the state; wait for it so the next
    // test starts clean.
    eventually([&] { return !state->IsRunning(); });
  }
};

TEST_F(ActionsFixture, StartPassesQuickFlagAndNameAndLeavesEveryOtherOptionZero) {
  struct Case {
    bool quick;
    std::string name;
  } cases[] = {{false, ""}, {true, "ACME Corp"}, {false, "  Padded Name  "}, {true, "Jo\xC3\xA3o"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    typed = c.name;
    const std::size_t before = fake->count();
    actions.Start(c.quick);
    ASSERT_TRUE(eventually([&] { return state->snapshot().Stage == ui::StageDone; }));
    ASSERT_EQ(fake->count(), before + 1);
    const diag::Options o = fake->calls.back();
    EXPECT_EQ(o.Quick, c.quick);
    EXPECT_EQ(o.Customer, c.name);  // exactly as typed, spaces kept
    EXPECT_EQ(o.Packets, 0);
    EXPECT_EQ(o.HopPackets, 0);
    EXPECT_EQ(o.MaxTTL, 0);
    EXPECT_EQ(o.Parallel, 0);
    EXPECT_EQ(o.Timeout.count(), 0);
    ASSERT_TRUE(state->CurrentReport());
    EXPECT_EQ(state->CurrentReport()->Customer, c.name);
  }
}

TEST_F(ActionsFixture, WorkerFeedsProgressAndWakesTheWindowForEveryCallAndTheEnd) {
  actions.Start(false);
  ASSERT_TRUE(eventually([&] { return state->snapshot().Stage == ui::StageDone; }));
  const ui::Snapshot s = state->snapshot();
  EXPECT_EQ(s.Phase, 1);
  EXPECT_EQ(s.Done, 1);
  EXPECT_EQ(s.Total, 3);
  EXPECT_EQ(s.Lines, (std::vector<std::string>{"Phase one", "    1.1.1.1  ok"}));
  EXPECT_TRUE(eventually([&] { return wakes->load() == 3; }));  // two progress calls + finish
}

TEST_F(ActionsFixture, StartWhileRunningStartsNothingAndChangesNothing) {
  fake->holdNext();
  actions.Start(false);
  ASSERT_TRUE(eventually([&] { return fake->count() == 1; }));
  state->OnProgress(2, 6, 3, "held", "");
  const ui::Snapshot before = state->snapshot();

  typed = "someone else";
  actions.Start(true);
  actions.Start(false);
  const ui::Snapshot after = state->snapshot();
  EXPECT_EQ(fake->count(), 1u);
  EXPECT_EQ(after.Stage, ui::StageRunning);
  EXPECT_EQ(after.Phase, before.Phase);
  EXPECT_EQ(after.Lines, before.Lines);

  fake->release();
  ASSERT_TRUE(eventually([&] { return state->snapshot().Stage == ui::StageDone; }));
  EXPECT_EQ(fake->count(), 1u);
  EXPECT_FALSE(fake->calls[0].Quick);
}

TEST_F(ActionsFixture, StartAfterAFinishedRunClearsTheOldReport) {
  actions.Start(false);
  ASSERT_TRUE(eventually([&] { return state->snapshot().Stage == ui::StageDone; }));
  state->SetSaved("/x/a.txt", "/x/a.json", std::nullopt);
  fake->holdNext();
  actions.Start(true);
  const ui::Snapshot s = state->snapshot();
  EXPECT_EQ(s.Stage, ui::StageRunning);
  EXPECT_FALSE(s.Report);
  EXPECT_EQ(s.TxtPath, "");
}

// A run that reports once, then waits to be cancelled like the engine's
// probes do; a cancelled one still reports and returns afterwards, late.
// `ended` counts the runs that returned, `dropped` the reports let go, which
// a worker does last, after it has decided whether its report is shown.
RunFn cancellableRun(std::chrono::milliseconds lateBy, std::atomic<int>& ended,
                     std::atomic<int>& dropped) {
  return [lateBy, &ended, &dropped](const diag::Options& o, const diag::ProgressFn& progress) {
    progress(1, 3, 0, "Phase one of " + o.Customer, "");
    const auto token = diag::currentCancel();
    const bool cancelled = token && token->sleepFor(o.Quick ? 0s : 10s);
    if (cancelled) std::this_thread::sleep_for(lateBy);
    progress(1, 3, 1, "", cancelled ? "late line" : "line");
    std::shared_ptr<diag::Report> r(new diag::Report, [&dropped](diag::Report* p) {
      delete p;
      ++dropped;
    });
    r->Customer = o.Customer;
    ++ended;
    return std::shared_ptr<const diag::Report>(r);
  };
}

TEST_F(ActionsFixture, CancelEndsTheRunAndItsReportIsNeverShown) {
  std::atomic<int> ended{0}, dropped{0};
  actions.run = cancellableRun(0ms, ended, dropped);
  actions.cancelWait = 30s;  // generous: only a worker that never ends could reach it
  typed = "first";
  actions.Start(false);
  ASSERT_TRUE(eventually([&] { return state->snapshot().Lines.size() == 1; }));
  actions.Cancel();
  // Cancel returns once the worker is done, so nothing of the run can come
  // after: the start screen, nothing of the run.
  EXPECT_EQ(ended.load(), 1);
  const ui::Snapshot s = state->snapshot();
  EXPECT_EQ(s.Stage, ui::StageIdle);
  EXPECT_TRUE(s.Lines.empty());
  EXPECT_FALSE(s.Report);

  // A new run right away runs and finishes as usual.
  typed = "second";
  actions.Start(true);
  ASSERT_TRUE(eventually([&] { return state->snapshot().Stage == ui::StageDone; }));
  EXPECT_EQ(state->CurrentReport()->Customer, "second");
  EXPECT_EQ(state->snapshot().Lines, (std::vector<std::string>{"Phase one of second", "    line"}));
  state->Reset(ui::StageIdle);  // the state lets go of the shown report
  ASSERT_TRUE(eventually([&] { return dropped.load() == 2; }));  // both live on this stack
}

TEST_F(ActionsFixture, AWorkerTooLateForCancelCannotDisturbTheNextRun) {
  std::atomic<int> ended{0}, dropped{0};
  actions.run = cancellableRun(300ms, ended, dropped);
  actions.cancelWait = 0ms;  // the window does not wait for this worker
  typed = "first";
  actions.Start(false);
  ASSERT_TRUE(eventually([&] { return state->snapshot().Lines.size() == 1; }));
  actions.Cancel();
  EXPECT_EQ(ended.load(), 0);
  EXPECT_EQ(state->snapshot().Stage, ui::StageIdle);

  typed = "second";
  actions.Start(false);  // waits for its own cancel
  // The first worker's late end: its report let go, so whatever it did to
  // the state is done.
  ASSERT_TRUE(eventually([&] { return dropped.load() == 1; }));
  EXPECT_EQ(ended.load(), 1);
  const ui::Snapshot s = state->snapshot();
  EXPECT_EQ(s.Stage, ui::StageRunning);
  EXPECT_FALSE(s.Report);
  EXPECT_EQ(s.Lines, (std::vector<std::string>{"Phase one of second"}));
  actions.Cancel();
  ASSERT_TRUE(eventually([&] { return dropped.load() == 2; }));  // both live on this stack
}

// Closing the window ends the run as Cancel does: Close returns only once
// the worker has ended (its probes killed), and its report is never shown.
TEST_F(ActionsFixture, CloseEndsTheRunInProgressBeforeReturning) {
  std::atomic<int> ended{0}, dropped{0};
  actions.run = cancellableRun(100ms, ended, dropped);
  actions.closeWait = 30s;  // generous: only a worker that never ends could reach it
  actions.Start(false);
  ASSERT_TRUE(eventually([&] { return state->snapshot().Lines.size() == 1; }));
  actions.Close();
  EXPECT_EQ(ended.load(), 1);
  EXPECT_NE(state->snapshot().Stage, ui::StageDone);
  EXPECT_FALSE(state->CurrentReport());
  actions.Close();  // nothing left to end
  ASSERT_TRUE(eventually([&] { return dropped.load() == 1; }));
  state->Reset(ui::StageIdle);  // what the closed window leaves is not the fixture's to wait on
}

TEST_F(ActionsFixture, CancelOutsideARunChangesNothing) {
  actions.Cancel();
  EXPECT_EQ(state->snapshot().Stage, ui::StageIdle);
  actions.Start(false);
  ASSERT_TRUE(eventually([&] { return state->snapshot().Stage == ui::StageDone; }));
  actions.Cancel();
  EXPECT_EQ(state->snapshot().Stage, ui::StageDone);
  EXPECT_TRUE(state->CurrentReport());
}

TEST_F(ActionsFixture, SaveWithoutAReportCallsNothing) {
  int writes = 0;
  actions.write = [&](const std::string&, const diag::Report&) {
    ++writes;
    return diag::SavedReports{};
  };
  actions.Save();
  state->Reset(ui::StageDone);  // the results stage, still without a report
  actions.Save();
  EXPECT_EQ(writes, 0);
  const ui::Snapshot s = state->snapshot();
  EXPECT_EQ(s.TxtPath, "");
  EXPECT_EQ(s.SaveErr, "");
}

TEST_F(ActionsFixture, SaveWritesIntoTheOutputFolderAndRecordsTheOutcome) {
  const fs::path dir = fs::temp_directory_path() / ("hopwise-actions-" + std::to_string(getpid()));
  fs::create_directories(dir);
  actions.folder = [dir] { return dir.string(); };
  auto r = std::make_shared<diag::Report>();
  r->Machine = "Front Desk";
  r->StartLocal = "2026-08-10 14:30:00";
  r->OverallState = "OK";
  state->Finish(r);

  actions.Save();
  ui::Snapshot s = state->snapshot();
  EXPECT_EQ(s.SaveErr, "");
  EXPECT_EQ(s.TxtPath, (dir / "dorvantex-hopwise-Front_Desk-20260810-143000.txt").string());
  EXPECT_TRUE(fs::exists(s.TxtPath));
  EXPECT_TRUE(fs::exists(s.JSONPath));
  // The picture of the paths beside them, in the report's language.
  EXPECT_EQ(s.PNGPath, (dir / "dorvantex-hopwise-Front_Desk-20260810-143000.png").string());
  std::string picture;
  ASSERT_FALSE(EncodePathsPicture(*r, r->Language, picture));
  std::ifstream in(s.PNGPath, std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == picture);

  // A later failure keeps the paths of the earlier success.
  actions.write = [](const std::string&, const diag::Report&) {
    return diag::SavedReports{"/nowhere/a.txt", "/nowhere/a.json",
                              diag::Error("open /nowhere/a.txt: permission denied")};
  };
  actions.Save();
  s = state->snapshot();
  EXPECT_EQ(s.SaveErr, "open /nowhere/a.txt: permission denied");
  EXPECT_EQ(s.TxtPath, (dir / "dorvantex-hopwise-Front_Desk-20260810-143000.txt").string());
  fs::remove_all(dir);
}

// Without a folder of its own the action leaves the choice to the report
// writer, so the files land where diag::ReportFolder says.
TEST_F(ActionsFixture, SaveWithoutAFolderUsesTheReportFolder) {
  auto r = std::make_shared<diag::Report>();
  r->Machine = "hopwise-actions-" + std::to_string(getpid());
  r->StartLocal = "2026-08-10 14:30:00";
  state->Finish(r);

  actions.Save();
  const ui::Snapshot s = state->snapshot();
  std::error_code ec;
  fs::remove(s.TxtPath, ec);
  fs::remove(s.JSONPath, ec);
  fs::remove(s.PNGPath, ec);
  EXPECT_EQ(s.SaveErr, "");
  EXPECT_EQ(fs::path(s.TxtPath).parent_path().string(), diag::ReportFolder());
}

// The picture goes where the .txt went, also when one of the reports
// failed; the first failure is the one shown, and a failed save names no
// files.
TEST_F(ActionsFixture, SavePutsThePictureBesideTheTextAndReportsTheFirstFailure) {
  state->Finish(std::make_shared<diag::Report>());
  std::vector<std::string> pictures;
  diag::MaybeError pictureErr;
  actions.picture = [&](const std::string& path, const diag::Report&) {
    pictures.push_back(path);
    return pictureErr;
  };
  diag::SavedReports saved{"/w/r.txt", "/w/r.json", std::nullopt};
  actions.write = [&](const std::string&, const diag::Report&) { return saved; };

  actions.Save();
  EXPECT_EQ(state->snapshot().PNGPath, "/w/r.png");
  pictureErr = diag::Error("open /w/r.png: no space left on device");
  actions.Save();
  EXPECT_EQ(state->snapshot().SaveErr, "open /w/r.png: no space left on device");
  EXPECT_EQ(state->snapshot().PNGPath, "/w/r.png");  // the earlier save's, kept
  saved.err = diag::Error("write /w/r.json: disk quota exceeded");
  actions.Save();
  EXPECT_EQ(state->snapshot().SaveErr, "write /w/r.json: disk quota exceeded");
  EXPECT_EQ(pictures, (std::vector<std::string>{"/w/r.png", "/w/r.png", "/w/r.png"}));

  // A writer that names no .txt gets no picture.
  saved = diag::SavedReports{};
  actions.Save();
  EXPECT_EQ(pictures.size(), 3u);
}

TEST_F(ActionsFixture, AgainReturnsToTheStartScreen) {
  actions.Start(false);
  ASSERT_TRUE(eventually([&] { return state->snapshot().Stage == ui::StageDone; }));
  actions.Again();
  const ui::Snapshot s = state->snapshot();
  EXPECT_EQ(s.Stage, ui::StageIdle);
  EXPECT_FALSE(s.Report);
  EXPECT_TRUE(s.Lines.empty());
}

// A fake xdg-open first on PATH records its arguments.
class RevealTest : public ::testing::Test {
 protected:
  fs::path dir;
  fs::path record;
  std::string oldPath;

  void SetUp() override {
    dir = fs::temp_directory_path() / ("hopwise-reveal-" + std::to_string(getpid()));
    fs::create_directories(dir / "bin");
    record = dir / "args";
    const fs::path fake = dir / "bin" / "xdg-open";
    std::ofstream(fake) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << record.string()
                        << ".tmp\" && mv \"" << record.string() << ".tmp\" \"" << record.string()
                        << "\"\n";
    fs::permissions(fake, fs::perms::owner_all);
    const char* p = std::getenv("PATH");
    oldPath = p != nullptr ? p : "";
    setenv("PATH", ((dir / "bin").string() + ":" + oldPath).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    fs::remove_all(dir);
  }
  std::string recorded() {
    std::ifstream in(record);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST_F(RevealTest, OpensTheFolderOfTheSavedFileAndLeavesNoChildBehind) {
  auto state = std::make_shared<ui::State>();
  Actions actions;
  actions.state = state;
  state->Reset(ui::StageDone);
  state->SetSaved("/srv/reports//x/../dorvantex-hopwise-PC-20260810-143000.txt",
                  "/srv/reports/dorvantex-hopwise-PC-20260810-143000.json", std::nullopt);
  actions.Reveal();
  ASSERT_TRUE(eventually([&] { return fs::exists(record); }));
  EXPECT_EQ(recorded(), "1\n/srv/reports\n");
  // The intermediate was reaped at once and the opener belongs to init:
  // this process has no child left to wait for, dead or alive.
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(RevealTest, DoesNothingBeforeASuccessfulSave) {
  auto state = std::make_shared<ui::State>();
  Actions actions;
  actions.state = state;
  state->Reset(ui::StageDone);
  state->SetSaved("", "", diag::Error("open x: permission denied"));
  actions.Reveal();
  revealInFileManager("");
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(fs::exists(record));
}

TEST(RevealWithoutOpener, IsSilentWhenXdgOpenIsMissing) {
  const char* p = std::getenv("PATH");
  const std::string old = p != nullptr ? p : "";
  setenv("PATH", "/nonexistent-hopwise", 1);
  revealInFileManager("/tmp/r.txt");  // must neither crash nor leave a child
  setenv("PATH", old.c_str(), 1);
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

}  // namespace
}  // namespace app

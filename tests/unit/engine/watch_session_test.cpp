// A watch session over fake probes: Orlando goes dark, the episode is raised
// and its diagnosis taken at once while the monitor sends nothing, the
// journal holds the rounds, a second copy is refused, and stop keeps it all.
#include "engine/watch_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <filesystem>
#include <thread>

#include "fakes/fake_probes.h"
#include "report/watch_report.h"

namespace diag {
namespace {

using namespace std::chrono_literals;
using hopwise_test::FakeProbes;

bool waitFor(const std::function<bool()>& done, std::chrono::seconds bound = 60s) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST(WatchSession, AnEpisodeGetsItsDiagnosisAndTheJournalKeepsTheWatch) {
  FakeProbes fakes;
  fakes.recordCalls();
  fakes.stream("default", "rtt=12.5");
  for (int i = 1; i <= 4; ++i) fakes.stream("198.18.10." + std::to_string(i), "lost=all");  // Orlando answers nothing
  const std::string dir = (std::filesystem::temp_directory_path() /
                           ("hopwise-watch-session-" + std::to_string(getpid()))).string();
  std::filesystem::remove_all(dir);

  std::atomic<int> diagnoses{0};
  std::atomic<std::size_t> echoesWhenDiagnosing{0}, echoesDiagnosed{0};
  WatchSetup setup;
  setup.Monitor.Control = hopwise_test::labControlTargets();
  setup.Monitor.Datacenter = hopwise_test::labDatacenterTargets();
  setup.Monitor.Gateway = "198.18.0.254";
  setup.Monitor.Env = fakes.env();
  setup.JournalPath = dir + "/watch.journal";
  setup.Diagnose = [&](const ProbeEnv& env) {
    ++diagnoses;
    EXPECT_NE(env.origin, std::chrono::steady_clock::time_point{});
    echoesWhenDiagnosing = fakes.echoes().size();
    std::this_thread::sleep_for(2500ms);  // two rounds' slots: the monitor must stay silent
    echoesDiagnosed = fakes.echoes().size();
    auto report = std::make_shared<Report>();
    Result orlando;
    orlando.target = hopwise_test::labDatacenterTargets()[0];
    orlando.ping.Sent = 2;
    orlando.ping.Samples = List<Sample>({Sample{1, 100, 0, 0, false}, Sample{2, 350, 0, 0, false}});
    report->Targets = List<Result>({orlando});
    report->Customer = "taken at the moment";
    return std::shared_ptr<const Report>(report);
  };
  WatchSession watch;
  ASSERT_FALSE(watch.start(setup));

  WatchSession second;  // another copy of the program, on the same journal
  const MaybeError refused = second.start(setup);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->message.find("another copy"), std::string::npos);

  ASSERT_TRUE(waitFor([&] {
    const WatchSnapshot s = watch.snapshot();
    return !s.Diagnosing && s.State.Diagnoses.size() == 1;
  }));
  EXPECT_EQ(echoesDiagnosed.load(), echoesWhenDiagnosing.load()) << "the monitor pinged while the diagnosis ran";
  ASSERT_TRUE(waitFor([&] { return fakes.echoes().size() > echoesDiagnosed; }));  // and resumes after it
  watch.stop();

  const WatchSnapshot s = watch.snapshot();
  EXPECT_EQ(diagnoses.load(), 1);
  ASSERT_EQ(s.State.Tracker.Episodes.size(), 1u);
  const Episode& e = s.State.Tracker.Episodes[0];
  EXPECT_EQ(e.Kind, kEpisodeLoss);
  EXPECT_EQ(e.Groups, std::vector<std::string>{"orlando"});
  EXPECT_FALSE(e.Open);  // stop ended it
  EXPECT_EQ(s.State.Diagnoses.at(0).Customer, "taken at the moment");
  EXPECT_TRUE(s.Error.empty()) << s.Error;

  JournalContents journal;
  ASSERT_FALSE(ReadJournal(setup.JournalPath, journal));
  EXPECT_TRUE(std::any_of(journal.Rounds.begin(), journal.Rounds.end(),
                          [](const WatchRound& r) { return r.FromDiagnosis; }));
  // Read back, the journal is the watch, all but the diagnosis itself.
  WatchState replayed = ReplayJournal(journal);
  CloseAll(replayed.Tracker);
  WatchState live = s.State;
  live.Diagnoses.clear();
  std::string fromJournal, fromWatch;
  ASSERT_FALSE(EncodeWatchJSON(AssembleWatch(replayed, WatchReport{}), fromJournal));
  ASSERT_FALSE(EncodeWatchJSON(AssembleWatch(live, WatchReport{}), fromWatch));
  EXPECT_EQ(fromJournal, fromWatch);
  // The lock went with stop: the watch can be continued.
  ASSERT_FALSE(second.start(WatchSetup{setup.Monitor, setup.JournalPath, nullptr}));
  second.stop();
  std::filesystem::remove_all(dir);
}

// A watch that crashed goes on: its rounds and its diagnosis are read back,
// the time it was gone is a gap, and the new rounds follow on its clock, in
// the same journal.
TEST(WatchSession, ContinueGoesOnWithAnUnfinishedJournal) {
  FakeProbes fakes;
  fakes.ping("default", hopwise_test::replyLines(1, 12.5, 60));
  const std::string dir = (std::filesystem::temp_directory_path() /
                           ("hopwise-watch-continue-" + std::to_string(getpid()))).string();
  std::filesystem::remove_all(dir);
  const std::string journalPath = dir + "/watch.journal";

  // Two minutes of rounds, the second with Orlando dark, that ended 30 s ago.
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  const int64_t firstWall = now - 30'000 - 120'000;
  int64_t lastMono = 0;
  {
    WatchJournal j;
    ASSERT_FALSE(OpenJournal(j, journalPath));
    for (int64_t mono = 0; mono <= 120'000; mono += 1000) {
      const int64_t lost = mono >= 60'000 ? 4 : 0;
      WatchRound r{mono, firstWall + mono, "198.18.0.254", false,
                   {GroupRound{"control", 3, 0, {10, 11, 12}},
                    GroupRound{"orlando", 4, lost, std::vector<double>(4 - lost, 20.0)}}};
      ASSERT_FALSE(AppendRound(j, r));
      lastMono = mono;
    }
    CloseJournal(j);
  }
  std::filesystem::copy_file(std::string(HOPWISE_TEST_DIR) + "/fixtures/json/full.json",
                             DiagnosisFilePath(journalPath, 0));

  WatchSetup setup;
  setup.Monitor.Control = hopwise_test::labControlTargets();
  setup.Monitor.Datacenter = hopwise_test::labDatacenterTargets();
  setup.Monitor.Gateway = "198.18.0.254";
  setup.Monitor.Env = fakes.env();
  setup.JournalPath = journalPath;
  setup.Continue = true;
  WatchSession watch;
  ASSERT_FALSE(watch.start(setup));
  const int64_t roundsBefore = watch.snapshot().State.Rounds;
  EXPECT_EQ(roundsBefore, 121);
  ASSERT_TRUE(waitFor([&] { return watch.snapshot().State.Rounds >= roundsBefore + 3; }));
  watch.stop();

  const WatchState s = watch.snapshot().State;
  ASSERT_FALSE(s.Tracker.Episodes.empty());
  EXPECT_EQ(s.Tracker.Episodes[0].Groups, std::vector<std::string>{"orlando"});
  EXPECT_EQ(s.Tracker.Episodes[0].StartWallMs - firstWall, s.Tracker.Episodes[0].StartMonoMs)
      << "the episode keeps the old watch's clock";
  ASSERT_EQ(s.Diagnoses.count(0), 1u) << "the diagnosis is read back from its file";
  EXPECT_EQ(s.Diagnoses.at(0).Customer, "ACME Corp");
  ASSERT_EQ(s.Tracker.Gaps.size(), 1u);
  const WatchGap& gap = s.Tracker.Gaps[0];
  EXPECT_EQ(gap.Kind, kGapSuspend);
  EXPECT_EQ(gap.StartMonoMs, lastMono);
  EXPECT_GE(gap.EndMonoMs, lastMono + 29'000);  // the time it was gone, on the watch's clock
  EXPECT_LT(gap.EndMonoMs, lastMono + 30'000 + 60'000);

  // One journal, in one clock: the old rounds, then the new.
  JournalContents journal;
  ASSERT_FALSE(ReadJournal(journalPath, journal));
  ASSERT_GE(journal.Rounds.size(), 124u);
  EXPECT_EQ(journal.Rounds[120].MonoMs, lastMono);
  EXPECT_EQ(journal.Rounds[121].MonoMs, gap.EndMonoMs);
  for (std::size_t i = 1; i < journal.Rounds.size(); ++i) {
    EXPECT_GT(journal.Rounds[i].MonoMs, journal.Rounds[i - 1].MonoMs) << i;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace diag

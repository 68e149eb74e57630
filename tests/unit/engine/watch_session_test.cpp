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

}  // namespace
}  // namespace diag

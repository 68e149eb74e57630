// The light monitor over fake probes: aligned rounds of one echo per target,
// each group's figures, the hold while a diagnosis runs, a bounded stop, and
// the rounds a diagnosis's own echoes make.
#include "engine/watch_monitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "fakes/fake_probes.h"

namespace diag {
namespace {

using namespace std::chrono_literals;
using hopwise_test::FakeProbes;

const char* kRouter = "198.18.0.254";

std::string lostEcho(const std::string& ip) {
  return "PING " + ip + " (" + ip + ") 56(84) bytes of data.\n\n--- " + ip +
         " ping statistics ---\n1 packets transmitted, 0 received, 100% packet loss, time 0ms\n";
}

struct Collected {
  std::mutex mu;
  std::vector<WatchRound> rounds;
  std::size_t size() {
    std::lock_guard<std::mutex> lock(mu);
    return rounds.size();
  }
};

MonitorConfig labConfig(const FakeProbes& fakes) {
  MonitorConfig c;
  c.Control = hopwise_test::labControlTargets();
  c.Datacenter = hopwise_test::labDatacenterTargets();
  c.Gateway = kRouter;
  c.Env = fakes.env();
  return c;
}

bool waitFor(const std::function<bool()>& done, std::chrono::seconds bound = 30s) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

const GroupRound* group(const WatchRound& r, const std::string& name) {
  for (const GroupRound& g : r.Groups) {
    if (g.Group == name) return &g;
  }
  return nullptr;
}

TEST(WatchMonitor, AlignedRoundsOfOneEchoPerTargetByGroup) {
  FakeProbes fakes;
  fakes.ping("default", hopwise_test::replyLines(1, 12.5, 60));
  fakes.ping("198.18.10.5", lostEcho("198.18.10.5"));
  fakes.set("ping", "198.18.10.5.exit", "1");
  Collected got;
  WatchMonitor m;
  m.start(labConfig(fakes), [&](const WatchRound& r) {
    std::lock_guard<std::mutex> lock(got.mu);
    got.rounds.push_back(r);
  });
  ASSERT_TRUE(waitFor([&] { return got.size() >= 3; }));
  m.stop();
  const std::size_t after = got.size();
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(got.size(), after) << "a round handed on after stop";

  int64_t before = -1;
  for (const WatchRound& r : got.rounds) {
    EXPECT_EQ(r.MonoMs % kRoundInterval.count(), 0);  // on its slot, not wherever the last ended
    EXPECT_GT(r.MonoMs, before);
    before = r.MonoMs;
    EXPECT_GT(r.WallMs, 1'600'000'000'000);
    EXPECT_EQ(r.Gateway, kRouter);
    EXPECT_FALSE(r.FromDiagnosis);
    struct Want {
      const char* group;
      int64_t sent, lost;
    };
    for (const Want& w : {Want{"control", 3, 0}, Want{"orlando", 4, 0}, Want{"miami", 2, 1}, Want{"gateway", 1, 0}}) {
      const GroupRound* g = group(r, w.group);
      ASSERT_TRUE(g) << w.group;
      EXPECT_EQ(g->Sent, w.sent) << w.group;
      EXPECT_EQ(g->Lost, w.lost) << w.group;
      EXPECT_EQ(g->RTTs, std::vector<double>(static_cast<std::size_t>(w.sent - w.lost), 12.5)) << w.group;
    }
  }
}

TEST(WatchMonitor, HeldItSendsNothingAndAStopCutsAHangingRoundShort) {
  FakeProbes fakes;
  fakes.recordCalls();
  fakes.ping("default", hopwise_test::replyLines(1, 12.5, 60));
  Collected got;
  WatchMonitor m;
  m.hold(true);
  MonitorConfig config = labConfig(fakes);
  config.Env = diag::ProbeEnv{};  // a hanging probe keeps the program's own limit
  m.start(config, [&](const WatchRound& r) {
    std::lock_guard<std::mutex> lock(got.mu);
    got.rounds.push_back(r);
  });
  std::this_thread::sleep_for(3s);  // two rounds' slots and more
  EXPECT_EQ(got.size(), 0u);
  EXPECT_TRUE(fakes.calls().empty());
  m.hold(false);
  ASSERT_TRUE(waitFor([&] { return got.size() >= 1; }));

  fakes.set("ping", "default.hang", "");
  const std::size_t calls = fakes.calls().size();
  ASSERT_TRUE(waitFor([&] { return fakes.calls().size() > calls; }));  // a round is under way, hanging
  const auto t0 = std::chrono::steady_clock::now();
  m.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);  // not the ping's own 15 s limit
}

TEST(WatchRounds, IntervalKeepsTheLoadAtMostEightEchoesASecond) {
  struct Case {
    std::size_t targets;
    int64_t ms;
  };
  for (const Case& c : {Case{0, 1250}, Case{10, 1250}, Case{11, 1375}, Case{16, 2000}}) {
    EXPECT_EQ(RoundInterval(c.targets).count(), c.ms) << c.targets;
  }
}

TEST(WatchRounds, PingsThatCouldNotMeasureAreNotLossUnlessTheRouteWentAway) {
  const std::vector<WatchTarget> targets = {
      {"198.18.0.1", "control"}, {"198.18.0.2", "control"}, {"198.18.0.3", "control"}, {"198.18.0.4", "control"}};
  std::vector<Ping> pings(4);
  pings[0].Sent = 1;
  pings[0].Samples = List<Sample>({Sample{1, 0, 9.5, 60, true}});
  pings[1].Cause = Cause::Denied;
  pings[2].Cause = Cause::NoRoute;
  pings[3].Cause = Cause::Missing;
  const WatchRound r = RoundOf(targets, pings, 2500, 7, "");
  ASSERT_EQ(r.Groups.size(), 1u);
  EXPECT_EQ(r.Groups[0].Sent, 2);
  EXPECT_EQ(r.Groups[0].Lost, 1);
  EXPECT_EQ(r.Groups[0].RTTs, std::vector<double>{9.5});
}

TEST(WatchRounds, TheEchoesOfADiagnosisBySendTime) {
  Report report;
  Result a;
  a.target.Site = "control";
  a.ping.Sent = 4;
  // Sent at 0, 250, 1300 and 2600 ms after the diagnosis's origin; one lost,
  // one of unknown time.
  a.ping.Samples = List<Sample>({Sample{1, 0, 10, 60, true}, Sample{2, 250, 0, 0, false},
                                 Sample{3, 1300, 11, 60, true}, Sample{4, -1, 12, 60, true}});
  Result b;
  b.target.Site = "miami";
  b.ping.Sent = 1;
  b.ping.Samples = List<Sample>({Sample{1, 2600, 40, 60, true}});
  Result unmeasured;
  unmeasured.target.Site = "orlando";
  report.Control = List<Result>({a});
  report.Targets = List<Result>({b, unmeasured});

  const std::vector<WatchRound> rounds = RoundsFromReport(report, 60'000, 5'000'000, kRouter, 1250ms);
  ASSERT_EQ(rounds.size(), 3u);
  EXPECT_EQ(rounds[0].MonoMs, 60'000);
  EXPECT_EQ(rounds[1].MonoMs, 61'250);
  EXPECT_EQ(rounds[2].MonoMs, 62'500);
  EXPECT_EQ(rounds[2].WallMs, 5'002'500);
  for (const WatchRound& r : rounds) {
    EXPECT_TRUE(r.FromDiagnosis);
    EXPECT_EQ(r.Gateway, kRouter);
    ASSERT_EQ(r.Groups.size(), 1u);  // the unmeasured orlando target adds no group
  }
  EXPECT_EQ(rounds[0].Groups[0].Sent, 2);
  EXPECT_EQ(rounds[0].Groups[0].Lost, 1);
  EXPECT_EQ(rounds[2].Groups[0].Group, "miami");
  EXPECT_EQ(rounds[2].Groups[0].RTTs, std::vector<double>{40});
}

}  // namespace
}  // namespace diag

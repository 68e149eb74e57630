// The light monitor over long-lived fake pings: aligned rounds of one echo
// per target, each reply in its round by its number (lost, copied, late),
// a ping that ends, the hold while a diagnosis runs, a new router, a stop
// that leaves no child, and the rounds a diagnosis's own echoes make.
#include "engine/watch_monitor.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "fakes/fake_probes.h"

namespace diag {
namespace {

using namespace std::chrono_literals;
using hopwise_test::FakeProbes;

const char* kRouter = "198.18.0.254";

struct Collected {
  std::mutex mu;
  std::vector<WatchRound> rounds;
  std::size_t size() {
    std::lock_guard<std::mutex> lock(mu);
    return rounds.size();
  }
  std::vector<WatchRound> all() {
    std::lock_guard<std::mutex> lock(mu);
    return rounds;
  }
  RoundSink sink() {
    return [this](const WatchRound& r) {
      std::lock_guard<std::mutex> lock(mu);
      rounds.push_back(r);
    };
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

bool alive(int pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// Every long-lived ping the fakes started is gone: killed and reaped.
bool allGone(const FakeProbes& fakes) {
  const std::vector<int> pids = fakes.streamPids();
  return std::none_of(pids.begin(), pids.end(), alive);
}

TEST(WatchMonitor, AlignedRoundsFromOneLongLivedPingPerTarget) {
  FakeProbes fakes;
  fakes.recordCalls();
  fakes.stream("default", "rtt=12.5");
  fakes.stream("198.18.10.5", "lost=all");
  Collected got;
  WatchMonitor m;
  m.start(labConfig(fakes), got.sink());
  ASSERT_TRUE(waitFor([&] { return got.size() >= 4; }));
  m.stop();
  const std::size_t after = got.size();
  EXPECT_EQ(fakes.calls().size(), 10u) << "one ping per target for all the rounds";
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(got.size(), after) << "a round handed on after stop";

  int64_t before = -1;
  for (const WatchRound& r : got.all()) {
    EXPECT_EQ(r.MonoMs % kRoundInterval.count(), 0);  // on its slot, not wherever the last ended
    if (before >= 0) EXPECT_EQ(r.MonoMs, before + kRoundInterval.count());  // one round per slot
    before = r.MonoMs;
    EXPECT_GT(r.WallMs, 1'600'000'000'000);
    EXPECT_EQ(r.Gateway, kRouter);
    EXPECT_FALSE(r.FromDiagnosis);
    struct Want {
      const char* group;
      int64_t sent, lost;
    };
    for (const Want& w :
         {Want{"control", 3, 0}, Want{"orlando", 4, 0}, Want{"miami", 2, 1}, Want{"gateway", 1, 0}}) {
      const GroupRound* g = group(r, w.group);
      ASSERT_TRUE(g) << w.group;
      EXPECT_EQ(g->Sent, w.sent) << w.group;
      EXPECT_EQ(g->Lost, w.lost) << w.group;
      EXPECT_EQ(g->RTTs, std::vector<double>(static_cast<std::size_t>(w.sent - w.lost), 12.5)) << w.group;
    }
  }
}

TEST(WatchMonitor, EachReplyGoesToItsRoundByItsSequenceNumber) {
  FakeProbes fakes;
  fakes.recordCalls();
  fakes.stream("default", "rtt=12.5");
  // Request 2 lost, 3 answered twice, 4 answered late but within the wait,
  // 5 answered after the wait: lost, and its reply changes nothing.
  fakes.stream("198.18.0.1", "rtt=20 lost=2 dup=3 late=\"4:600 5:1600\"");
  Collected got;
  WatchMonitor m;
  m.start(labConfig(fakes), got.sink());
  ASSERT_TRUE(waitFor([&] { return got.size() >= 7; }));
  m.stop();
  ASSERT_EQ(fakes.callsOf("198.18.0.1"), 1u);  // the numbers below are of one ping's requests

  const std::vector<WatchRound> rounds = got.all();
  struct Want {
    int64_t lost;
    std::vector<double> rtts;
  };
  const std::vector<Want> wants = {{0, {20, 12.5, 12.5}},  {1, {12.5, 12.5}}, {0, {20, 12.5, 12.5}},
                                   {0, {600, 12.5, 12.5}}, {1, {12.5, 12.5}}, {0, {20, 12.5, 12.5}}};
  for (std::size_t seq = 1; seq <= wants.size(); ++seq) {
    const GroupRound* g = group(rounds[seq - 1], "control");
    ASSERT_TRUE(g) << seq;
    EXPECT_EQ(g->Sent, 3) << "request " << seq;
    EXPECT_EQ(g->Lost, wants[seq - 1].lost) << "request " << seq;
    std::vector<double> rtts = g->RTTs;
    std::sort(rtts.begin(), rtts.end(), std::greater<>());
    EXPECT_EQ(rtts, wants[seq - 1].rtts) << "request " << seq;
  }
}

TEST(WatchMonitor, APingThatEndsCountsAsItsCauseAndStartsAgainAtABoundedRate) {
  struct Case {
    const char* settings;
    int64_t lostWhileDown;  // orlando's loss in a round its ping does not run for
  };
  // No route is the line going down: loss. Not permitted measures nothing.
  // Either way it is started again after 1, 2, 4 and 8 rounds, whether it
  // answered before it ended or not: at most three starts in eight rounds.
  for (const Case& c : {Case{"end=1 say=\"ping: connect: Network is unreachable\"", 1},
                        Case{"lost=all end=1 say=\"ping: socket: Operation not permitted\"", 0}}) {
    SCOPED_TRACE(c.settings);
    FakeProbes fakes;
    fakes.recordCalls();
    fakes.stream("default", "rtt=12.5");
    fakes.stream("198.18.10.1", c.settings);
    Collected got;
    WatchMonitor m;
    m.start(labConfig(fakes), got.sink());
    ASSERT_TRUE(waitFor([&] { return got.size() >= 8; }));
    m.stop();
    std::vector<WatchRound> rounds = got.all();
    rounds.resize(8);
    const std::size_t starts = fakes.callsOf("198.18.10.1");
    EXPECT_GE(starts, 2u);
    EXPECT_LE(starts, 3u);
    int64_t down = 0;
    for (const WatchRound& r : rounds) {
      const GroupRound* g = group(r, "orlando");
      ASSERT_TRUE(g);
      if (g->Sent == 4 && g->Lost == 0) continue;  // a round it answered
      ++down;
      EXPECT_EQ(g->Sent, 3 + c.lostWhileDown);
      EXPECT_EQ(g->Lost, c.lostWhileDown);
    }
    EXPECT_GE(down, 4);
    EXPECT_TRUE(allGone(fakes));
  }
}

TEST(WatchMonitor, HeldItRunsNoPingAndReleasedItStartsThemOnTheNextSlot) {
  FakeProbes fakes;
  fakes.recordCalls();
  fakes.stream("default", "rtt=12.5");
  Collected got;
  WatchMonitor m;
  m.hold(true);
  m.start(labConfig(fakes), got.sink());
  std::this_thread::sleep_for(3s);  // two rounds' slots and more
  EXPECT_EQ(got.size(), 0u);
  EXPECT_TRUE(fakes.calls().empty());
  m.hold(false);
  ASSERT_TRUE(waitFor([&] { return got.size() >= 2; }));

  m.hold(true);
  ASSERT_TRUE(waitFor([&] { return allGone(fakes); })) << "a ping still runs while held";
  const std::size_t echoes = fakes.echoes().size(), rounds = got.size();
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(fakes.echoes().size(), echoes) << "an echo sent while held";
  EXPECT_EQ(got.size(), rounds) << "a round handed on while held";

  m.hold(false);
  ASSERT_TRUE(waitFor([&] { return got.size() >= rounds + 2; }));
  m.stop();
  EXPECT_EQ(fakes.calls().size(), 20u);  // every ping started again once
  const std::vector<WatchRound> all = got.all();
  EXPECT_GT(all[rounds].MonoMs,
            all[rounds - 1].MonoMs + 2 * kRoundInterval.count());  // the held slots are a gap
  for (const WatchRound& r : all) EXPECT_EQ(r.MonoMs % kRoundInterval.count(), 0);
}

TEST(WatchMonitor, ANewRouterRestartsOnlyItsOwnPing) {
  FakeProbes fakes;
  fakes.recordCalls();
  fakes.stream("default", "rtt=12.5");
  const std::string newRouter = "198.18.1.254";
  fakes.stream(newRouter, "rtt=3");
  Collected got;
  WatchMonitor m;
  m.start(labConfig(fakes), got.sink());
  ASSERT_TRUE(waitFor([&] { return got.size() >= 2; }));
  m.setGateway(newRouter);
  ASSERT_TRUE(waitFor([&] {
    const std::vector<WatchRound> r = got.all();
    return r.back().Gateway == newRouter && group(r.back(), "gateway")->RTTs == std::vector<double>{3};
  }));
  ASSERT_TRUE(waitFor([&] { return got.size() >= 6; }));
  m.stop();
  EXPECT_EQ(fakes.callsOf(kRouter), 1u);
  EXPECT_EQ(fakes.callsOf(newRouter), 1u);
  EXPECT_EQ(fakes.calls().size(), 11u) << "another ping was started again";
  for (const WatchRound& r : got.all()) {
    const GroupRound* g = group(r, "gateway");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Sent, 1);
    EXPECT_EQ(g->RTTs, std::vector<double>{r.Gateway == newRouter ? 3 : 12.5});
  }
}

TEST(WatchMonitor, StopKillsAndReapsEveryPingWithinTheReplyWait) {
  FakeProbes fakes;
  fakes.recordCalls();
  fakes.stream("default", "rtt=12.5");
  fakes.set("ping", "198.18.10.6.hang", "");  // a ping that prints nothing and never ends, with a child
  Collected got;
  WatchMonitor m;
  m.start(labConfig(fakes), got.sink());
  ASSERT_TRUE(waitFor([&] { return got.size() >= 2; }));
  const auto t0 = std::chrono::steady_clock::now();
  m.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
  ASSERT_EQ(fakes.streamPids().size(), 9u);
  EXPECT_TRUE(allGone(fakes));  // reaped as well: a zombie would still answer kill(pid, 0)
  std::istringstream hung(hopwise_test::readFile(fakes.dir() / "state" / "hung_children"));
  int child = 0;
  ASSERT_TRUE(hung >> child);
  EXPECT_TRUE(waitFor([&] { return !alive(child); }, 10s)) << "the hanging ping's own child outlived it";
  // A ping that runs and prints nothing is one whose every reply is lost.
  for (const WatchRound& r : got.all()) EXPECT_EQ(group(r, "miami")->Lost, 1);
}

TEST(WatchMonitor, APingFallingBehindItsSlotsIsStartedAgainOnOne) {
  FakeProbes fakes;
  fakes.recordCalls();
  fakes.stream("default", "rtt=12.5");
  fakes.stream("198.18.0.2", "rtt=12.5 behind=60");  // each request 60 ms later than the last should be
  Collected got;
  WatchMonitor m;
  m.start(labConfig(fakes), got.sink());
  ASSERT_TRUE(waitFor([&] { return got.size() >= 8; }));
  m.stop();
  EXPECT_GE(fakes.callsOf("198.18.0.2"), 2u);
  for (const WatchRound& r : got.all()) {
    EXPECT_EQ(group(r, "control")->Lost, 0) << r.MonoMs;  // its echoes still land in their rounds
  }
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

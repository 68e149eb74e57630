// The watch's episode rules on a simulated clock: when loss, latency and the
// line's darkness start and end an episode, the hysteresis that keeps one
// trouble one episode, the gaps that are never loss, and when a diagnosis is due.
#include "engine/episodes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace diag {
namespace {

constexpr int64_t kStep = 1250;  // the monitor's round interval
constexpr int64_t kWall0 = 1'800'000'000'000;

struct Group {
  const char* name;
  int targets;
  double ms;
};
const Group kGroups[] = {{"control", 3, 14}, {"orlando", 4, 38}, {"miami", 2, 44}, {"gateway", 1, 1.5}};

// Whether echo `i` of `group` in the round at `t` ms is lost, and its time.
using LostFn = std::function<bool(const std::string& group, int64_t t, int i)>;
using RttFn = std::function<double(const std::string& group, int64_t t, double base)>;

WatchRound round(int64_t t, const LostFn& lost, const RttFn& rtt = nullptr, int64_t wall = -1,
                 std::string gateway = "198.18.0.1") {
  WatchRound r{t, wall < 0 ? kWall0 + t : wall, std::move(gateway), false, {}};
  for (const Group& g : kGroups) {
    GroupRound gr{g.name, g.targets, 0, {}};
    for (int i = 0; i < g.targets; ++i) {
      if (lost && lost(g.name, t, i)) {
        ++gr.Lost;
      } else {
        gr.RTTs.push_back(rtt ? rtt(g.name, t, g.ms) : g.ms);
      }
    }
    r.Groups.push_back(std::move(gr));
  }
  return r;
}

void feed(EpisodeTracker& t, int64_t from, int64_t to, const LostFn& lost, const RttFn& rtt = nullptr) {
  for (int64_t ms = from; ms < to; ms += kStep) AddRound(t, round(ms, lost, rtt));
}

// One of Orlando's four echoes lost every other round (12.5 %) in [from, to).
LostFn orlandoLoss(int64_t from, int64_t to) {
  return [=](const std::string& g, int64_t t, int i) {
    return g == "orlando" && t >= from && t < to && i == 0 && (t / kStep) % 2 == 0;
  };
}

TEST(Episodes, LossStartsNearItsTrueStartAndEndsAtItsLastLostEcho) {
  EpisodeTracker t;
  const int64_t start = 120'000, end = 180'000;
  feed(t, 0, 360'000, orlandoLoss(start, end));
  ASSERT_EQ(t.Episodes.size(), 1u);
  const Episode& e = t.Episodes[0];
  EXPECT_EQ(e.Kind, kEpisodeLoss);
  EXPECT_EQ(e.Groups, std::vector<std::string>{"orlando"});
  EXPECT_LE(std::llabs(e.StartMonoMs - start), 15'000);
  EXPECT_EQ(e.StartWallMs - e.StartMonoMs, kWall0);
  EXPECT_LE(e.RaisedMonoMs - start, 60'000);
  EXPECT_GT(e.RaisedMonoMs, start);
  EXPECT_FALSE(e.Open);
  EXPECT_GT(e.EndMonoMs, end - 5'000);
  EXPECT_LT(e.EndMonoMs, end);
  EXPECT_NEAR(e.WorstLossPct, 12.5, 3);
}

// Where a loss episode's start is placed when the echoes around the onset
// mislead: a lone background loss shortly before it, a first lost echo that
// came late at Miami's two echoes a round, and a sharp onset, which must not
// be set back by the slack the uncertain cases need.
TEST(Episodes, LossStartLiesNearTheOnsetWhenItsFirstEchoesMislead) {
  const int64_t onset = 120'000;
  struct Case {
    const char* name;
    int64_t lateMs;      // the first lost echo after the onset, ms after it
    int everyRounds;     // then one echo lost every so many rounds
    bool loneLossBefore; // one background loss 12 s before the onset
    int64_t within;      // how near the onset the start must lie
  };
  const Case cases[] = {
      {"lone loss 12 s before", 2'500, 5, true, 15'000},
      {"first loss 15 s late", 15'000, 5, false, 15'000},
      {"sharp onset", 0, 1, false, 5'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t first = onset + c.lateMs;
    EpisodeTracker t;
    feed(t, 0, 300'000, [&](const std::string& g, int64_t ms, int i) {
      if (g != "miami" || i != 0) return false;
      if (c.loneLossBefore && ms == onset - 12'500) return true;
      return ms >= first && ms < onset + 60'000 && (ms - first) / kStep % c.everyRounds == 0;
    });
    ASSERT_EQ(t.Episodes.size(), 1u);
    const Episode& e = t.Episodes[0];
    EXPECT_EQ(e.Groups, std::vector<std::string>{"miami"});
    EXPECT_LE(e.RaisedMonoMs - onset, 60'000);
    EXPECT_LE(std::llabs(e.StartMonoMs - onset), c.within) << "start off by " << e.StartMonoMs - onset << " ms";
    EXPECT_EQ(e.StartWallMs - e.StartMonoMs, kWall0);
  }
}

TEST(Episodes, CleanAndBackgroundLossRaiseNothing) {
  EpisodeTracker t;
  // One echo in 400 lost, spread out: what a healthy line does.
  int n = 0;
  feed(t, 0, 3'600'000, [&](const std::string&, int64_t, int) { return ++n % 400 == 0; });
  EXPECT_TRUE(t.Episodes.empty());
  EXPECT_TRUE(t.Gaps.empty());
}

TEST(Episodes, HysteresisKeepsOneTroubleOneEpisode) {
  EpisodeTracker t;
  // A burst, then a lone loss every 20 s for two minutes: below the raise
  // rule, but never a quiet half minute, so the episode goes on to the last.
  const LostFn burst = orlandoLoss(60'000, 120'000);
  const int64_t lastLone = 120'000 + 6 * 20'000;
  feed(t, 0, 400'000, [&](const std::string& g, int64_t ms, int i) {
    const bool lone = g == "orlando" && i == 1 && ms > 120'000 && ms <= lastLone && ms % 20'000 < kStep;
    return burst(g, ms, i) || lone;
  });
  ASSERT_EQ(t.Episodes.size(), 1u);
  EXPECT_FALSE(t.Episodes[0].Open);
  EXPECT_GE(t.Episodes[0].EndMonoMs, lastLone - kStep);
  // Once it ended, what is left of its losses in the window raises no new
  // one with a single loss more, whenever that comes.
  for (int64_t lone = 150'000; lone < 230'000; lone += kStep) {
    EpisodeTracker u;
    feed(u, 0, 300'000, [&](const std::string& g, int64_t ms, int i) {
      return orlandoLoss(60'000, 120'000)(g, ms, i) || (g == "orlando" && i == 3 && ms == lone);
    });
    ASSERT_EQ(u.Episodes.size(), 1u) << "a lone loss at " << lone << " ms";
  }
}

TEST(Episodes, TroubleInTwoGroupsAtOnceIsOneEpisodeOfBoth) {
  EpisodeTracker t;
  const LostFn orlando = orlandoLoss(60'000, 150'000);
  feed(t, 0, 300'000, [&](const std::string& g, int64_t ms, int i) {
    const bool miami = g == "miami" && ms >= 90'000 && ms < 150'000 && i == 0 && (ms / kStep) % 3 == 0;
    return orlando(g, ms, i) || miami;
  });
  ASSERT_EQ(t.Episodes.size(), 1u);
  EXPECT_EQ(t.Episodes[0].Groups, (std::vector<std::string>{"orlando", "miami"}));
}

TEST(Episodes, ADarkLineIsTheLinesEpisodeAndNoGroupsLoss) {
  const int64_t from = 100'000, to = 105'000;  // four rounds dark
  // Orlando lost a few echoes in the minute before, one short of an episode
  // with the four it loses in a round that goes dark only part of the way.
  const int64_t prior = MinLostForWindow(4 * 48) - 4;
  struct Case {
    const char* what;
    int64_t partial;  // the round in which only one echo of all came back
  };
  const Case cases[] = {{"the round before", from - kStep}, {"the round after", to}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EpisodeTracker t;
    feed(t, 0, 300'000, [&](const std::string& g, int64_t ms, int i) {
      const bool earlier = g == "orlando" && i == 0 && ms < from - kStep && ms >= from - kStep - prior * 5 * kStep &&
                           (from - kStep - ms) % (5 * kStep) == 0;
      const bool partial = ms == c.partial && !(g == "control" && i == 0);
      return (ms >= from && ms < to) || partial || earlier;
    });
    ASSERT_EQ(t.Episodes.size(), 1u);
    const Episode& e = t.Episodes[0];
    EXPECT_EQ(e.Kind, kEpisodeLine);
    EXPECT_EQ(e.StartMonoMs, from);
    EXPECT_EQ(e.EndMonoMs, to - kStep);
    EXPECT_EQ(e.Groups, (std::vector<std::string>{"control", "orlando", "miami", "gateway"}));
    EXPECT_FALSE(e.Open);
  }
}

TEST(Episodes, LatencyAboveTheBaselineByTheMargin) {
  struct Case {
    const char* what;
    double slowMs;  // orlando's replies in [240 s, 300 s); its baseline is 38 ms
    bool episode;
  };
  const Case cases[] = {
      {"well above", 150, true},
      {"within the margin", 38 + 25, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EpisodeTracker t;
    feed(t, 0, 480'000, nullptr, [&](const std::string& g, int64_t ms, double base) {
      return g == "orlando" && ms >= 240'000 && ms < 300'000 ? c.slowMs : base;
    });
    ASSERT_EQ(t.Episodes.size(), c.episode ? 1u : 0u);
    if (!c.episode) continue;
    const Episode& e = t.Episodes[0];
    EXPECT_EQ(e.Kind, kEpisodeLatency);
    EXPECT_EQ(e.Groups, std::vector<std::string>{"orlando"});
    EXPECT_LE(std::llabs(e.StartMonoMs - 240'000), 15'000);
    EXPECT_NEAR(e.WorstMs, c.slowMs, 1);
    EXPECT_NEAR(e.EndMonoMs, 300'000, 2 * kStep);
  }
}

TEST(Episodes, GapsAreMarkedAndNeverLoss) {
  struct Case {
    const char* what;
    int64_t afterMono;  // the next round's monotonic time after the gap
    int64_t afterWall;  // and its wall clock
    std::string gateway;
    bool pause;
    const char* kind;
    bool episodeEnds;
  };
  const int64_t at = 150'000;  // inside a loss episode that began at 120 s
  const Case cases[] = {
      {"suspended for ten minutes", at + 600'000, kWall0 + at + 600'000, "198.18.0.1", false, kGapSuspend, true},
      {"clock set an hour forward", at + kStep, kWall0 + at + 3'600'000, "198.18.0.1", false, kGapClock, false},
      {"another network", at + kStep, kWall0 + at + kStep, "198.19.7.1", false, kGapNetwork, true},
      {"paused", at + 60'000, kWall0 + at + 60'000, "198.18.0.1", true, kGapPause, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EpisodeTracker t;
    const LostFn loss = orlandoLoss(120'000, 10'000'000);
    feed(t, 0, at + kStep, loss);
    ASSERT_EQ(t.Episodes.size(), 1u);
    ASSERT_TRUE(t.Episodes[0].Open);
    if (c.pause) NotePause(t);
    AddRound(t, round(c.afterMono, nullptr, nullptr, c.afterWall, c.gateway));
    ASSERT_EQ(t.Gaps.size(), 1u);
    EXPECT_EQ(t.Gaps[0].Kind, c.kind);
    EXPECT_EQ(t.Gaps[0].StartMonoMs, at);
    EXPECT_EQ(t.Gaps[0].EndMonoMs, c.afterMono);
    EXPECT_EQ(t.Gaps[0].EndWallMs, c.afterWall);
    EXPECT_EQ(t.Episodes[0].Open, !c.episodeEnds);
    EXPECT_LE(t.Episodes[0].EndMonoMs, at);  // the gap itself took nothing
    // Ten clean minutes after it raise nothing more.
    for (int64_t ms = c.afterMono + kStep; ms < c.afterMono + 600'000; ms += kStep) {
      AddRound(t, round(ms, nullptr, nullptr, c.afterWall + (ms - c.afterMono), c.gateway));
    }
    EXPECT_EQ(t.Episodes.size(), 1u);
    EXPECT_FALSE(t.Episodes[0].Open);
  }
}

TEST(Episodes, TheTimeADiagnosisMeasuredInsteadIsNoGap) {
  EpisodeTracker t;
  const LostFn loss = orlandoLoss(120'000, 10'000'000);
  feed(t, 0, 150'000, loss);
  ASSERT_EQ(t.Episodes.size(), 1u);
  NoteHold(t);
  feed(t, 190'000, 200'000, loss);  // forty seconds later: the rounds go on
  EXPECT_TRUE(t.Gaps.empty());
  ASSERT_EQ(t.Episodes.size(), 1u);
  EXPECT_TRUE(t.Episodes[0].Open);
  EXPECT_GE(t.Episodes[0].EndMonoMs, 190'000);
}

TEST(Episodes, ADiagnosisAtMostOnceInFiveMinutes) {
  EpisodeTracker t;
  feed(t, 0, 100'000, orlandoLoss(30'000, 10'000'000));
  ASSERT_EQ(t.Episodes.size(), 1u);
  const int64_t first = t.Episodes[0].RaisedMonoMs;
  EXPECT_EQ(DiagnosisDue(t, first), 0);
  NoteDiagnosis(t, 0, first);
  EXPECT_EQ(DiagnosisDue(t, first + kStep), -1);
  // The line goes dark two minutes later: an episode of its own, whose
  // diagnosis waits for the five minutes, and goes when the line stays dark.
  const LostFn orlando = orlandoLoss(30'000, 10'000'000);
  const int64_t dark = first + 120'000;
  for (int64_t ms = 100'000; ms < first + 400'000; ms += kStep) {
    AddRound(t, round(ms, [&](const std::string& g, int64_t m, int i) { return m >= dark || orlando(g, m, i); }));
    const int due = DiagnosisDue(t, ms);
    if (ms < first + kDiagnosisSpacingMs) {
      ASSERT_EQ(due, -1) << ms;
    } else {
      ASSERT_EQ(due, 1) << ms;
      ASSERT_EQ(t.Episodes[1].Kind, kEpisodeLine);
    }
  }
}

TEST(Episodes, MinLostGrowsWithTheWindow) {
  int64_t before = 0;
  for (int64_t sent : {10, 48, 96, 144, 192, 400, 1000}) {
    const int64_t k = MinLostForWindow(sent);
    EXPECT_GE(k, before);
    EXPECT_GE(k, 3) << sent;
    before = k;
  }
  EXPECT_EQ(MinLostForWindow(144), 6);  // the public services: three addresses a round
}

}  // namespace
}  // namespace diag

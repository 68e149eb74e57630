// Ping statistics: Round, stats and BuildPing on small fixed series.
#include <gtest/gtest.h>

#include "probe/stats.h"

namespace diag {
namespace {

Sample reply(double rtt, int64_t ttl) { return Sample{0, -1, rtt, ttl, true}; }
Sample lost() { return Sample{}; }

TEST(Round, HalvesAwayFromZeroAndPlaces) {
  struct Case {
    double v;
    int places;
    double want;
  } cases[] = {
      {0.25, 1, 0.3},     {-0.25, 1, -0.3}, {2.5, 0, 3},       {-2.5, 0, -3},
      {8.164965, 2, 8.16}, {33.33333, 1, 33.3}, {66.66667, 1, 66.7}, {95.26, 1, 95.3},
      {0, 2, 0},          {12.345, 0, 12},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(Round(c.v, c.places), c.want) << c.v << " to " << c.places;
  }
}

TEST(Stats, EmptySingleAndPopulationDeviation) {
  const RttStats none = stats({});
  EXPECT_EQ(none.Min, 0);
  EXPECT_EQ(none.Avg, 0);
  EXPECT_EQ(none.Max, 0);
  EXPECT_EQ(none.Jitter, 0);

  const RttStats one = stats({5});
  EXPECT_EQ(one.Min, 5);
  EXPECT_EQ(one.Avg, 5);
  EXPECT_EQ(one.Max, 5);
  EXPECT_EQ(one.Jitter, 0);

  // Divides by n, not n-1: sqrt(200/3), not 10.
  const RttStats three = stats({20, 10, 30});
  EXPECT_EQ(three.Min, 10);
  EXPECT_EQ(three.Max, 30);
  EXPECT_DOUBLE_EQ(three.Avg, 20);
  EXPECT_NEAR(three.Jitter, 8.164965809, 1e-9);
}

TEST(BuildPing, MixedSeriesGivesEveryFigure) {
  const std::vector<Sample> samples = {reply(10, 55), reply(20, 55), lost(), reply(30, 54)};
  const Ping p = BuildPing("10.0.0.1", samples);
  EXPECT_EQ(p.IP, "10.0.0.1");
  EXPECT_EQ(p.Sent, 4);
  EXPECT_EQ(p.Received, 3);
  EXPECT_EQ(p.LossPct, 25);
  EXPECT_EQ(p.MinMs, 10);
  EXPECT_EQ(p.AvgMs, 20);
  EXPECT_EQ(p.MaxMs, 30);
  EXPECT_EQ(p.JitterMs, 8.16);
  EXPECT_EQ(p.TTLs, (List<int64_t>{54, 55}));
  EXPECT_TRUE(p.TTLUnstable);
  EXPECT_TRUE(p.Error.empty());
  ASSERT_EQ(p.Samples.size(), 4u);
  EXPECT_FALSE(p.Samples[2].OK);
  EXPECT_EQ(p.Samples[3].RTT, 30);
}

TEST(BuildPing, EdgeSeries) {
  // Nothing received: full loss, no figures, no TTLs.
  const Ping none = BuildPing("a", std::vector<Sample>(20, lost()));
  EXPECT_EQ(none.Sent, 20);
  EXPECT_EQ(none.Received, 0);
  EXPECT_EQ(none.LossPct, 100);
  EXPECT_EQ(none.AvgMs + none.MinMs + none.MaxMs + none.JitterMs, 0);
  EXPECT_FALSE(none.TTLs.present());
  EXPECT_FALSE(none.TTLUnstable);

  // No samples at all: not measured, and no division by zero.
  const Ping empty = BuildPing("a", {});
  EXPECT_EQ(empty.Sent, 0);
  EXPECT_EQ(empty.LossPct, 0);
  EXPECT_FALSE(empty.Measured());

  // One reply: min = avg = max, jitter 0.
  const Ping one = BuildPing("a", {reply(5, 60)});
  EXPECT_EQ(one.MinMs, 5);
  EXPECT_EQ(one.AvgMs, 5);
  EXPECT_EQ(one.MaxMs, 5);
  EXPECT_EQ(one.JitterMs, 0);

  EXPECT_EQ(BuildPing("a", {reply(1, 1), reply(1, 1), lost()}).LossPct, 33.3);
  EXPECT_EQ(BuildPing("a", {reply(1, 1), lost(), lost()}).LossPct, 66.7);

  // A reply with TTL 0 counts as received but is not a TTL of its own.
  const Ping ttl0 = BuildPing("a", {reply(4, 57), reply(6, 0), reply(5, 57)});
  EXPECT_EQ(ttl0.Received, 3);
  EXPECT_EQ(ttl0.AvgMs, 5);
  EXPECT_EQ(ttl0.TTLs, (List<int64_t>{57}));
  EXPECT_FALSE(ttl0.TTLUnstable);

  // A lost sample's leftover figures are ignored.
  const Ping stale = BuildPing("a", {reply(10, 50), Sample{0, -1, 999, 99, false}});
  EXPECT_EQ(stale.MaxMs, 10);
  EXPECT_EQ(stale.TTLs, (List<int64_t>{50}));
}

TEST(BuildPing, RoundsTimesToTwoPlaces) {
  const Ping p = BuildPing("a", {reply(1.004, 1), reply(1.006, 1), reply(2.3333, 1)});
  EXPECT_EQ(p.MinMs, 1.0);
  EXPECT_EQ(p.MaxMs, 2.33);
  EXPECT_EQ(p.AvgMs, 1.45);  // 4.3433/3 = 1.44777
}

}  // namespace
}  // namespace diag

// Evidence about loss: confidence bounds of a lost fraction, and the pooling
// of every echo result one address gave during a run.
#include "engine/evidence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace diag {
namespace {

List<Sample> samples(int lost, int sent, double rtt) {
  List<Sample> out = List<Sample>::Empty();
  for (int i = 0; i < sent; ++i) {
    Sample s;
    s.Seq = i + 1;
    s.OK = i >= lost;
    s.RTT = s.OK ? rtt : 0;
    out.push_back(s);
  }
  return out;
}

Hop measuredHop(int64_t index, std::string ip, int lost, int sent, double rtt) {
  Hop h;
  h.Index = index;
  h.IP = std::move(ip);
  h.HasData = true;
  h.Samples = samples(lost, sent, rtt);
  h.LossPct = 100.0 * lost / sent;
  h.AvgMs = rtt;
  return h;
}

TEST(Evidence, WilsonBoundsOnSmallCounts) {
  struct Case {
    int64_t lost, sent;
    double low, high;
  };
  // One-sided 95 % Wilson score bounds, worked out by hand.
  const std::vector<Case> cases = {
      {0, 10, 0.0, 0.212942}, {1, 10, 0.022635, 0.347719}, {3, 10, 0.126877, 0.558300},
      {10, 10, 0.787058, 1.0}, {1, 60, 0.003727, 0.071315}, {18, 60, 0.213051, 0.404208},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lost) + " of " + std::to_string(c.sent));
    EXPECT_NEAR(LossLowerBound({c.sent, c.lost}), c.low, 1e-6);
    EXPECT_NEAR(LossUpperBound({c.sent, c.lost}), c.high, 1e-6);
  }
  // Nothing sent: nothing known.
  EXPECT_EQ(LossLowerBound({}), 0);
  EXPECT_EQ(LossUpperBound({}), 1);
  // More of the same evidence narrows the bounds.
  EXPECT_GT(LossLowerBound({60, 18}), LossLowerBound({10, 3}));
  EXPECT_LT(LossUpperBound({60, 18}), LossUpperBound({10, 3}));
}

TEST(Evidence, CountOfReadsTheEchoResults) {
  const Hop h = measuredHop(1, "a", 3, 10, 5);
  const LossCount c = CountOf(h);
  EXPECT_EQ(c.Sent, 10);
  EXPECT_EQ(c.Lost, 3);
  Hop figuresOnly;
  figuresOnly.HasData = true;
  figuresOnly.LossPct = 30;
  EXPECT_EQ(CountOf(figuresOnly).Sent, 0);
}

TEST(Evidence, PoolByAddressJoinsPathsAndTheTargetsOwnPing) {
  // Router r is on both paths, lost 1 of 10 in one and 5 of 10 in the other;
  // target t2 lost 2 of its 10 hop pings and 6 of its 20 own pings.
  Path p1, p2, failed;
  p1.Hops = {measuredHop(1, "r", 1, 10, 10), measuredHop(2, "t1", 0, 10, 20)};
  Hop repeat;  // the same address again in one path is not measured
  repeat.Index = 3;
  repeat.IP = "r";
  p2.Hops = {measuredHop(1, "r", 5, 10, 30), measuredHop(2, "t2", 2, 10, 40), repeat};
  Hop handMade;  // figures without echo results keep their figures
  handMade.Index = 3;
  handMade.IP = "r";
  handMade.HasData = true;
  handMade.LossPct = 77;
  p2.Hops.push_back(handMade);
  failed.Error = "no hop answered";
  List<Path> paths{p1, p2, failed};

  Result t2;
  t2.target.IP = "t2";
  t2.ping.Samples = samples(6, 20, 40);
  Result other;  // a target no path reached adds nothing
  other.target.IP = "t9";
  other.ping.Samples = samples(20, 20, 0);
  PoolByAddress(List<Result>{t2, other}, paths);

  for (const Path* p : {&paths[0], &paths[1]}) {
    const Hop& r = p->Hops[0];
    EXPECT_EQ(CountOf(r).Sent, 20);
    EXPECT_EQ(CountOf(r).Lost, 6);
    EXPECT_EQ(r.LossPct, 30);
    EXPECT_EQ(r.AvgMs, 17.14);  // (9 x 10 + 5 x 30) / 14, rounded as a ping's figures are
    EXPECT_TRUE(r.RespondsICMP);
  }
  EXPECT_EQ(paths[0].Hops[1].LossPct, 0);
  EXPECT_EQ(CountOf(paths[0].Hops[1]).Sent, 10);
  const Hop& dest = paths[1].Hops[1];
  EXPECT_EQ(CountOf(dest).Sent, 30);
  EXPECT_EQ(CountOf(dest).Lost, 8);
  EXPECT_EQ(dest.LossPct, 26.7);
  EXPECT_FALSE(paths[1].Hops[2].HasData);
  EXPECT_TRUE(paths[1].Hops[2].Samples.empty());
  EXPECT_EQ(paths[1].Hops[3].LossPct, 77);
  EXPECT_TRUE(paths[1].Hops[3].Samples.empty());
  EXPECT_TRUE(paths[2].Hops.empty());
}

}  // namespace
}  // namespace diag

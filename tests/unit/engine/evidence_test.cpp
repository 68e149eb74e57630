// Evidence about loss: confidence bounds of a lost fraction, the comparison
// of two counts, and the pooling of every echo result one address gave
// during a run.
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

TEST(Evidence, ExactBoundsOnSmallCounts) {
  struct Case {
    int64_t lost, sent;
    double low, high;
  };
  // One-sided 95 % Clopper-Pearson bounds (the beta quantiles, worked out
  // independently of the code under test).
  const std::vector<Case> cases = {
      {0, 10, 0.0, 0.258866},       {1, 10, 0.005116, 0.394163}, {3, 10, 0.087264, 0.606624},
      {10, 10, 0.741134, 1.0},      {0, 30, 0.0, 0.095034},      {2, 30, 0.011976, 0.195326},
      {0, 60, 0.0, 0.048703},       {1, 60, 0.000855, 0.076640}, {18, 60, 0.203706, 0.411737},
      {4, 120, 0.011465, 0.074653}, {299, 300, 0.984285, 0.999829}, {0, 1, 0.0, 0.95},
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
    EXPECT_NEAR(WilsonLowerBound({c.sent, c.lost}), c.low, 1e-6);
    EXPECT_NEAR(WilsonUpperBound({c.sent, c.lost}), c.high, 1e-6);
  }
  EXPECT_EQ(WilsonLowerBound({}), 0);
  EXPECT_EQ(WilsonUpperBound({}), 1);
}

TEST(Evidence, OutcomeOfPooledCounts) {
  struct Case {
    int64_t lost, sent;
    LossOutcome outcome;
  } cases[] = {
      {1, 10, LossOutcome::Undecided},     // one lost reply proves no loss
      {2, 30, LossOutcome::Loss},          // at least 1.2 %
      {2, 60, LossOutcome::Undecided},     // at least 0.6 %, at most 10.1 %
      {0, 30, LossOutcome::CleanMedium},   // below 9.5 %
      {0, 60, LossOutcome::CleanHigh},     // below 4.9 %
      {1, 60, LossOutcome::CleanMedium},   // below 7.7 %
      {3, 120, LossOutcome::CleanMedium},  // at least 0.7 %, below 6.5 %
      {0, 0, LossOutcome::Undecided},      // nothing sent
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OutcomeOf({c.sent, c.lost}), c.outcome) << c.lost << " of " << c.sent;
  }
}

TEST(Evidence, MoreLossIsFishersOneSidedTest) {
  // All 3 lost replies at the 10 of 30: C(10,3) / C(30,3).
  EXPECT_NEAR(MoreLossP({10, 3}, {20, 0}), 120.0 / 4060.0, 1e-12);
  // 2 of the 2 lost at the first of two equal groups: C(10,2) / C(20,2).
  EXPECT_NEAR(MoreLossP({10, 2}, {10, 0}), 45.0 / 190.0, 1e-12);
  // Losing less is no evidence of losing more.
  EXPECT_NEAR(MoreLossP({60, 0}, {120, 6}), 1.0, 1e-12);
  EXPECT_LT(MoreLossP({120, 12}, {60, 0}), 0.01);
  EXPECT_GT(MoreLossP({120, 6}, {60, 0}), 0.05);
  // Nothing lost, or nothing sent on one side: no evidence.
  EXPECT_EQ(MoreLossP({10, 0}, {10, 0}), 1);
  EXPECT_EQ(MoreLossP({10, 3}, {}), 1);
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

TEST(Evidence, JoinEchoesExtendsOneSeries) {
  Ping series;
  series.IP = "t";
  series.Sent = 10;
  series.Samples = samples(0, 10, 5);
  Ping more;
  more.Sent = 10;
  more.Samples = samples(4, 10, 7);
  JoinEchoes(series, more);
  EXPECT_EQ(series.Sent, 20);
  EXPECT_EQ(series.Received, 16);
  EXPECT_EQ(series.LossPct, 20);
  EXPECT_FALSE(series.Samples[10].OK);  // the second series follows the first
  EXPECT_EQ(series.Samples[10].RTT, 0);
  EXPECT_EQ(series.IP, "t");

  // A ping that sent nothing adds nothing; a series that sent nothing is
  // replaced; a series that never had a reply keeps its reason.
  Ping before = series;
  JoinEchoes(series, Ping{});
  EXPECT_EQ(series.Samples.size(), before.Samples.size());
  Ping unmeasured;
  unmeasured.Error = "no route";
  JoinEchoes(unmeasured, more);
  EXPECT_EQ(unmeasured.Sent, 10);
  Ping silent;
  silent.IP = "s";
  silent.Sent = 5;
  silent.Samples = samples(5, 5, 0);
  silent.Error = "no reply";
  silent.Cause = Cause::NoReply;
  Ping stillSilent;
  stillSilent.Sent = 5;
  stillSilent.Samples = samples(5, 5, 0);
  JoinEchoes(silent, stillSilent);
  EXPECT_EQ(silent.Sent, 10);
  EXPECT_EQ(silent.Error, "no reply");
  EXPECT_EQ(silent.Cause, Cause::NoReply);
}

}  // namespace
}  // namespace diag

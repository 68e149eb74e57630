// The paths as the report shows them: one series per router address, the
// same figures on every path that passes it, a target's own series as its
// last hop, and nothing of what an outage took.
#include "engine/path_survey.h"

#include <gtest/gtest.h>

#include "engine/evidence.h"
#include "probe/stats.h"

namespace diag {
namespace {

std::vector<Sample> series(int lost, int sent, double rtt, int64_t fromMs) {
  std::vector<Sample> out;
  for (int i = 0; i < sent; ++i) {
    Sample s;
    s.Seq = i + 1;
    s.SentMs = fromMs + 250 * i;
    s.OK = i >= lost;
    s.RTT = s.OK ? rtt : 0;
    out.push_back(s);
  }
  return out;
}

TEST(PathSurvey, EachAddressOneSeriesShownOnEveryPath) {
  PathSurvey survey;
  survey.Traced = {{"t1", "orlando", "T1", "", true}, {"t2", "orlando", "T2", "", true},
                   {"t3", "miami", "T3", "", true}};
  survey.Traces.resize(3);
  // Router r is on both traced paths, and t2's path shows r twice and a silent hop.
  survey.Traces[0].Hops = {"r", "t1"};
  survey.Traces[1].Hops = {"r", "", "r", "t2"};
  survey.Traces[2].Error = "no hop answered";
  survey.Echoes["r"] = series(4, 20, 10, 0);
  survey.Names["r"] = "r.example";

  List<Result> targets;
  for (const char* ip : {"t1", "t2"}) {
    Result t;
    t.target.IP = ip;
    t.ping = BuildPing(ip, series(ip[1] == '2' ? 6 : 0, 30, 30, 0));
    targets.push_back(t);
  }

  const List<Path> paths = AssemblePaths(survey, targets, {}, "en");
  ASSERT_EQ(paths.size(), 3u);
  for (const Path* p : {&paths[0], &paths[1]}) {
    const Hop& r = p->Hops[0];
    EXPECT_EQ(CountOf(r).Sent, 20);
    EXPECT_EQ(CountOf(r).Lost, 4);
    EXPECT_EQ(r.LossPct, 20);
    EXPECT_EQ(r.RDNS, "r.example");
    EXPECT_TRUE(r.RespondsICMP);
  }
  EXPECT_FALSE(paths[1].Hops[1].HasData);  // silent
  EXPECT_FALSE(paths[1].Hops[2].HasData);  // r again: figures only at its first place
  const Hop& dest = paths[1].Hops[3];      // the target's own series
  EXPECT_EQ(dest.Index, 4);
  EXPECT_EQ(CountOf(dest).Sent, 30);
  EXPECT_EQ(dest.LossPct, targets[1].ping.LossPct);
  EXPECT_EQ(paths[2].Error, "no hop answered");
  EXPECT_TRUE(paths[2].Hops.empty());

  // An outage whose last reply before was sent at 0.5 s and first after at
  // 2.5 s takes the seven echoes sent from 0.75 s to 2.25 s.
  const std::vector<Outage> outage = {Outage{750, 2500, {"control", "orlando"}, 7, 500, 2500}};
  const List<Path> judged = AssemblePaths(survey, targets, outage, "en");
  EXPECT_EQ(CountOf(judged[0].Hops[0]).Sent, 20 - 7);
  EXPECT_EQ(CountOf(judged[1].Hops[3]).Sent, 30 - 7);
}

TEST(PathSurvey, RouterEchoesCountOnlyBesideTheRounds) {
  PathSurvey survey;
  survey.Traced = {{"t1", "orlando", "T1", "", true}};
  survey.Traces.resize(1);
  survey.Traces[0].Hops = {"r", "t1"};
  // The router's series runs from 0 to 4.75 s; the target's rounds from 0 to
  // 1.75 s and again from 3.5 s: they paused between, as while a round waits
  // for its last reply.
  std::vector<Sample> router = series(0, 20, 10, 0);
  for (int64_t lostAt : {1750, 2250, 2750, 3750}) router[static_cast<std::size_t>(lostAt / 250)].OK = false;
  survey.Echoes["r"] = router;
  std::vector<Sample> rounds = series(0, 8, 30, 0);
  const std::vector<Sample> later = series(0, 6, 30, 3500);
  rounds.insert(rounds.end(), later.begin(), later.end());
  List<Result> targets;
  Result t;
  t.target.IP = "t1";
  t.ping = BuildPing("t1", rounds);
  targets.push_back(t);

  const auto paths = AssemblePaths(survey, targets, {}, "en");
  const Hop& r = paths[0].Hops[0];
  // 2.25 s and 2.75 s went out more than a quarter second from every target
  // echo: left out, with the replies of 2.5 s and 3 s. 1.75 s and 3.75 s went
  // out beside one: lost.
  EXPECT_EQ(CountOf(r).Sent, 20 - 4);
  EXPECT_EQ(CountOf(r).Lost, 2);
  // The target's own series is its own moments: all of it.
  EXPECT_EQ(CountOf(paths[0].Hops[1]).Sent, 14);
}

TEST(PathSurvey, TracesAnOutageRanInto) {
  PathSurvey survey;
  survey.Traces.resize(3);
  survey.Traces[0].StartMs = 0, survey.Traces[0].EndMs = 40;        // long before
  survey.Traces[1].StartMs = 2900, survey.Traces[1].EndMs = 3200;   // within the margin after
  survey.Traces[2].StartMs = 2000, survey.Traces[2].EndMs = 2100;   // inside
  const std::vector<Outage> outage = {Outage{1500, 2500, {"control", "orlando"}, 12, 1250, 2750}};
  EXPECT_EQ(TracesHitBy(survey, outage), (std::vector<std::size_t>{1, 2}));
  survey.Traces[2].Repeated = true;  // traced again once already
  EXPECT_EQ(TracesHitBy(survey, outage), (std::vector<std::size_t>{1}));
}

}  // namespace
}  // namespace diag

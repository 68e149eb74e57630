// The monitor's open rounds: what each turn of a target's echo (a reply, a
// copy, one too slow, a ping that ended) leaves in the round handed on, and
// when a round is settled.
#include "engine/watch_echoes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

namespace diag {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

OpenRound twoTargets(Clock::time_point due) {
  return OpenEchoRound(4, 5000, 77, "198.18.0.254", due,
                       {{"198.18.0.1", "control"}, {"198.18.0.2", "control"}}, {1, 2});
}

TEST(WatchEchoes, WhatEachEchoLeavesInItsRound) {
  using Turn = std::function<void(OpenRound&)>;
  const auto reply = [](double rtt) { return Turn([rtt](OpenRound& r) { NoteReply(r, 0, {7, rtt, 60}); }); };
  const auto ended = [](Cause c) { return Turn([c](OpenRound& r) { NoteNoEcho(r, 0, c); }); };
  struct Case {
    const char* what;
    std::vector<Turn> turns;
    int64_t sent, lost;
    std::vector<double> rtts;
  } cases[] = {
      {"a reply", {reply(20)}, 2, 0, {20, 9}},
      {"a reply at the very end of the wait", {reply(1000)}, 2, 0, {1000, 9}},
      {"a reply that took longer than the wait", {reply(1000.5)}, 2, 1, {9}},
      {"a copy after the reply", {reply(20), reply(30)}, 2, 0, {20, 9}},
      {"no reply at all", {}, 2, 1, {9}},
      {"its ping found no route: the line is down", {ended(Cause::NoRoute)}, 2, 1, {9}},
      {"its ping was not permitted: nothing measured", {ended(Cause::Denied)}, 1, 0, {9}},
      {"its ping was stopped before the reply", {ended(Cause::None)}, 1, 0, {9}},
      {"its ping ended after the reply", {reply(20), ended(Cause::NoRoute)}, 2, 0, {20, 9}},
      {"a reply from a ping that had ended", {ended(Cause::Missing), reply(20)}, 1, 0, {9}},
  };
  for (const Case& c : cases) {
    OpenRound r = twoTargets(Clock::now() + 1h);
    NoteReply(r, 1, {7, 9, 60});
    for (const Turn& t : c.turns) t(r);
    const WatchRound w = CloseEchoRound(r);
    EXPECT_EQ(w.MonoMs, 5000) << c.what;
    EXPECT_EQ(w.WallMs, 77) << c.what;
    EXPECT_EQ(w.Gateway, "198.18.0.254") << c.what;
    ASSERT_EQ(w.Groups.size(), 1u) << c.what;
    EXPECT_EQ(w.Groups[0].Sent, c.sent) << c.what;
    EXPECT_EQ(w.Groups[0].Lost, c.lost) << c.what;
    EXPECT_EQ(w.Groups[0].RTTs, c.rtts) << c.what;
  }
}

TEST(WatchEchoes, SettledOnceNothingWaitsOrWhenDue) {
  const Clock::time_point due = Clock::now() + 1s;
  OpenRound r = twoTargets(due);
  NoteReply(r, 0, {1, 5, 60});
  EXPECT_FALSE(Settled(r, due - 1ms));
  EXPECT_TRUE(Settled(r, due));
  NoteReply(r, 1, {1, 2000, 60});  // too slow: it still waits
  EXPECT_FALSE(Settled(r, due - 1ms));
  NoteNoEcho(r, 1, Cause::Failed);
  EXPECT_TRUE(Settled(r, due - 1ms));
}

}  // namespace
}  // namespace diag
